#include "platform/forms/controls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <algorithm>

namespace platform::forms {

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Draws an item as the style does, but lays its text out with tab stops, so that a TAB shows as
// indentation while the item keeps it.
class TabStopDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget* widget = item.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        const QString text = item.text;
        item.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

        const QPalette::ColorGroup group =
            (item.state & QStyle::State_Enabled) == 0 ? QPalette::Disabled : QPalette::Normal;
        const bool selected = (item.state & QStyle::State_Selected) != 0;
        QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
        layout.setWrapMode(QTextOption::NoWrap);
        layout.setTabStopDistance(4.0 * QFontMetricsF(item.font).averageCharWidth());
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;

        painter->save();
        painter->setClipRect(textRect);
        painter->setFont(item.font);
        painter->setPen(
            item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRectF(textRect.adjusted(margin, 0, -margin, 0)), text, layout);
        painter->restore();
    }
};
} // namespace

// --- Label

Label::Label(QWidget* parent, TwipsRect rect, const std::string& caption)
    : QLabel(qs(caption), parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    setAutoFillBackground(false);
    placeTwips(this, rect);
}

void Label::setCaption(const std::string& caption) {
    setText(qs(caption));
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

// --- CommandButton

CommandButton::CommandButton(QWidget* parent, TwipsRect rect, const std::string& caption)
    : QPushButton(qs(caption), parent) {
    // Enter is handled here, not through the dialog default-button machinery, which would also
    // change the look of every button.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &CommandButton::Click);
    placeTwips(this, rect);
}

void CommandButton::setCaption(const std::string& caption) {
    setText(qs(caption));
}
std::string CommandButton::Caption() const {
    return text().toStdString();
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && reactsToEnter_ && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    if (enter || event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// --- OptionButton, CheckBox

ButtonCaption::ButtonCaption(QAbstractButton* button) : QLabel(button), button_(button) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Clicks on the caption belong to the button underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    button->installEventFilter(this);
}

void ButtonCaption::follow() {
    QStyleOptionButton option;
    option.initFrom(button_);
    const bool radio = qobject_cast<QRadioButton*>(button_) != nullptr;
    const int indicator = button_->style()->pixelMetric(
        radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &option, button_);
    const int spacing = button_->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                            : QStyle::PM_CheckBoxLabelSpacing,
                                                      &option, button_);
    const int left = indicator + spacing;
    setGeometry(left, 0, std::max(0, button_->width() - left), button_->height());
}

bool ButtonCaption::eventFilter(QObject* watched, QEvent* event) {
    if (watched == button_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange ||
         event->type() == QEvent::FontChange))
        follow();
    return QLabel::eventFilter(watched, event);
}

OptionButton::OptionButton(QWidget* parent, TwipsRect rect, const std::string& caption)
    : QRadioButton(parent), caption_(new ButtonCaption(this)) {
    // Qt's own exclusivity would also reach option buttons inside child panels; the original
    // grouped them by their direct container only.
    if (parent != nullptr) {
        auto* group = parent->findChild<QButtonGroup*>(QStringLiteral("optionButtons"),
                                                       Qt::FindDirectChildrenOnly);
        if (group == nullptr) {
            group = new QButtonGroup(parent);
            group->setObjectName(QStringLiteral("optionButtons"));
        }
        group->addButton(this);
    }
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on) emit Click();
    });
    setCaption(caption);
    placeTwips(this, rect);
    caption_->follow();
}

void OptionButton::setCaption(const std::string& caption) {
    caption_->setText(qs(caption));
    setAccessibleName(caption_->text());
}
std::string OptionButton::Caption() const {
    return caption_->text().toStdString();
}

CheckBox::CheckBox(QWidget* parent, TwipsRect rect, const std::string& caption)
    : QCheckBox(parent), caption_(new ButtonCaption(this)) {
    connect(this, &QCheckBox::toggled, this, &CheckBox::Click);
    setCaption(caption);
    placeTwips(this, rect);
    caption_->follow();
}

void CheckBox::setCaption(const std::string& caption) {
    caption_->setText(qs(caption));
    setAccessibleName(caption_->text());
}
std::string CheckBox::Caption() const {
    return caption_->text().toStdString();
}

// --- TextBox

TextBox::TextBox(QWidget* parent, TwipsRect rect, const std::string& text)
    : QLineEdit(qs(text), parent) {
    connect(this, &QLineEdit::textChanged, this, &TextBox::Change);
    placeTwips(this, rect);
}

std::string TextBox::Text() const {
    return text().toStdString();
}
void TextBox::setText(const std::string& text) {
    QLineEdit::setText(qs(text));
}

// --- PictureBox

PictureBox::PictureBox(QWidget* parent, TwipsRect rect, const QString& picturePath)
    : QWidget(parent) {
    if (!picturePath.isEmpty()) picture_.load(picturePath);
    placeTwips(this, rect);
}

void PictureBox::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PictureBox::setPicture(const QString& picturePath) {
    setPicture(QPixmap(picturePath));
}

void PictureBox::setStretch(bool stretch) {
    stretch_ = stretch;
    update();
}

void PictureBox::setBackColour(const QColor& colour) {
    back_ = colour;
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), back_.isValid() ? back_ : palette().color(QPalette::Window));
    if (picture_.isNull()) return;
    if (stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), picture_);
    } else {
        painter.drawPixmap(0, 0, picture_);
    }
}

// --- Timer

Timer::Timer(QObject* parent, int intervalMs, bool enabled)
    : QObject(parent), interval_(intervalMs), enabled_(enabled) {
    connect(&timer_, &QTimer::timeout, this, &Timer::Tick);
    restart();
}

void Timer::setInterval(int intervalMs) {
    interval_ = intervalMs;
    restart();
}

void Timer::setEnabled(bool enabled) {
    enabled_ = enabled;
    restart();
}

void Timer::restart() {
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

// --- ListBox

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : size();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= size()) return {};
    return at(index.row());
}

void ListModel::append(const QString& text) {
    const int row = size();
    beginInsertRows({}, row, row);
    rows_.push_back(text);
    endInsertRows();
}

void ListModel::remove(int row) {
    if (row < 0 || row >= size()) return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void ListModel::clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    endResetModel();
}

ListBox::ListBox(QWidget* parent, TwipsRect rect) : QListView(parent), model_(new ListModel(this)) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // A single-pass layout walks every line after each append; batches keep appending O(1).
    setLayoutMode(QListView::Batched);
    setBatchSize(1000);
    setItemDelegate(new TabStopDelegate(this));
    placeTwips(this, rect);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ListBox::selectionMoved);
}

void ListBox::selectionMoved() {
    const int index = ListIndex();
    const bool moved = index != lastIndex_;
    lastIndex_ = index;
    if (moved && index >= 0 && !byCode_) emit Click();
}

void ListBox::AddItem(const std::string& text) {
    model_->append(qs(text));
}

void ListBox::RemoveItem(int index) {
    if (index < 0 || index >= ListCount()) return;
    const bool wasSelected = index == ListIndex();
    byCode_ = true;
    model_->remove(index);
    // Removing the selected entry leaves no entry selected.
    if (wasSelected) setListIndex(-1);
    byCode_ = false;
    lastIndex_ = ListIndex();
}

void ListBox::Clear() {
    byCode_ = true;
    model_->clear();
    byCode_ = false;
    lastIndex_ = -1;
}

int ListBox::ListCount() const {
    return model_->size();
}

std::string ListBox::List(int index) const {
    if (index < 0 || index >= ListCount()) return {};
    return model_->at(index).toStdString();
}

int ListBox::ListIndex() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

void ListBox::setListIndex(int index) {
    byCode_ = true;
    if (index < 0 || index >= ListCount()) {
        selectionModel()->clear();
    } else {
        const QModelIndex item = model_->index(index);
        selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        scrollTo(item);
    }
    byCode_ = false;
    lastIndex_ = ListIndex();
}

std::string ListBox::Text() const {
    const int index = ListIndex();
    return index >= 0 ? List(index) : std::string();
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    // Only the left button selects, as on the original machine.
    if (event->button() != Qt::LeftButton) return;
    QListView::mousePressEvent(event);
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & ~Qt::LeftButton) != 0) return; // no drag-selecting with other buttons
    QListView::mouseMoveEvent(event);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    QListView::mouseReleaseEvent(event);
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    QListView::mouseDoubleClickEvent(event);
    if (indexAt(event->position().toPoint()).isValid()) emit DblClick();
}

} // namespace platform::forms
