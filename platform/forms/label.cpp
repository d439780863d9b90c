#include "platform/forms/label.h"

#include <QPainter>
#include <QStyle>

namespace platform::forms {

namespace {
// path within width: whole when it fits, else its drive root, an ellipsis and as many of its last
// folders as fit ("c:\…\b\last\"). A last folder too wide even so loses its own middle.
QString elidePath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const QString ellipsis(QChar(0x2026));
    const qsizetype root = path.indexOf('\\') + 1; // "c:\" stays
    qsizetype lastSeparator = path.endsWith('\\') ? path.size() - 2 : path.size() - 1;
    lastSeparator = path.lastIndexOf('\\', lastSeparator);
    if (root > 0)
        for (qsizetype cut = path.indexOf('\\', root); cut > 0 && cut <= lastSeparator;
             cut = path.indexOf('\\', cut + 1)) {
            QString candidate = path.left(root) + ellipsis + path.mid(cut);
            if (metrics.horizontalAdvance(candidate) <= width) return candidate;
        }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}
} // namespace

Label::Label(QWidget* parent, TwipsRect rect, const std::string& caption)
    : QLabel(QString::fromStdString(caption), parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    setAutoFillBackground(false);
    placeTwips(this, rect);
}

void Label::setCaption(const std::string& caption) {
    setText(QString::fromStdString(caption));
    if (elidedPath_) setToolTip(text());
}
std::string Label::Caption() const {
    return text().toStdString();
}

void Label::setBackColour(const QColor& colour) {
    if (!colour.isValid()) {
        setAutoFillBackground(false);
        return;
    }
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    setAutoFillBackground(true);
}

void Label::setBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void Label::setPointSize(double points) {
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}

void Label::setElidedPath(bool elided) {
    elidedPath_ = elided;
    setWordWrap(!elided);
    // A folder may be named like markup; a path is shown as it is spelt.
    setTextFormat(elided ? Qt::PlainText : Qt::AutoText);
    setToolTip(elided ? text() : QString());
    update();
}

std::string Label::shownText() const {
    return shown().toStdString();
}

QString Label::shown() const {
    if (!elidedPath_) return text();
    return elidePath(text(), fontMetrics(), contentsRect().width());
}

void Label::paintEvent(QPaintEvent* event) {
    // Elided at paint time, so the text follows every change of caption, size and font.
    if (!elidedPath_) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown(), foregroundRole());
}

} // namespace platform::forms
