#include "platform/forms/controls.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <algorithm>
#include <iterator>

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
            const QString candidate = path.left(root) + ellipsis + path.mid(cut);
            if (metrics.horizontalAdvance(candidate) <= width) return candidate;
        }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}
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
    return qs(at(index.row()));
}

void ListModel::append(std::string text) {
    const int row = size();
    beginInsertRows({}, row, row);
    rows_.push_back(std::move(text));
    endInsertRows();
}

void ListModel::append(std::vector<std::string> texts) {
    if (texts.empty()) return;
    const int row = size();
    beginInsertRows({}, row, row + static_cast<int>(texts.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(texts.begin()),
                 std::make_move_iterator(texts.end()));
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
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new TabStopDelegate(this));
    placeTwips(this, rect);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ListBox::selectionMoved);
    // Removing lines and clearing shorten the list; the scroll range follows at once.
    const auto shortened = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(model_, &QAbstractItemModel::rowsRemoved, this, shortened);
    connect(model_, &QAbstractItemModel::modelReset, this, shortened);
}

void ListBox::selectionMoved() {
    const int index = ListIndex();
    const bool moved = index != lastIndex_;
    lastIndex_ = index;
    if (moved && index >= 0 && !byCode_) emit Click();
}

void ListBox::AddItem(const std::string& text) {
    model_->append(text);
}

void ListBox::AddItems(const std::vector<std::string>& texts) {
    model_->append(texts);
}

void ListBox::AddItems(std::vector<std::string>&& texts) {
    model_->append(std::move(texts));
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
    return model_->at(index);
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
        if (QAccessible::isActive() || !isVisible()) {
            selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        } else {
            // The view's own answer to a new current line (repaint the old and the new one, scroll,
            // try to open an editor, tell the scroll bar's listeners) costs many times what a list
            // box needs, and a walk selects a line after every folder: the selection changes
            // quietly, and the list repaints and scrolls here. An assistive tool, when one is
            // listening, still hears of the change, and a hidden list still scrolls to its
            // selection once it is shown at its size.
            const QSignalBlocker quiet(selectionModel());
            selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
            viewport()->update();
        }
        scrollTo(item);
    }
    byCode_ = false;
    lastIndex_ = ListIndex();
}

std::string ListBox::Text() const {
    const int index = ListIndex();
    return index >= 0 ? List(index) : std::string();
}

std::vector<std::string> ListBox::Items() const {
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(ListCount()));
    for (int i = 0; i < ListCount(); ++i)
        items.push_back(model_->at(i));
    return items;
}

// The geometry: item r lies at (r - top row) * item height in the viewport, as wide as the
// viewport; the vertical scroll bar's value is the top row.

int ListBox::rowHeight() const {
    if (rowHeight_ <= 0) {
        // What the delegate asks of the style for a line of text, without needing an item.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral("Xg");
        const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, {}, this);
        rowHeight_ = std::max(1, size.height());
    }
    return rowHeight_;
}

int ListBox::topRow() const {
    return verticalScrollBar()->value();
}

int ListBox::fullRows() const {
    return std::max(1, viewport()->height() / rowHeight());
}

int ListBox::rowAt(int y) const {
    // Rounds towards minus infinity, so that a point above the viewport is above the top row.
    const int h = rowHeight();
    return topRow() + (y >= 0 ? y / h : -((-y + h - 1) / h));
}

QRect ListBox::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model_ || index.row() >= ListCount()) return {};
    const int h = rowHeight();
    return {0, (index.row() - topRow()) * h, viewport()->width(), h};
}

void ListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model_) return;
    executeDelayedItemsLayout(); // the scroll range must hold the rows just added
    const int row = index.row();
    const int full = fullRows();
    int top = topRow();
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + full)
            top = row - full + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - full + 1;
        break;
    case PositionAtCenter:
        top = row - full / 2;
        break;
    }
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    {
        // Told of a moved bar, the item view would ask where the mouse is to follow the item under
        // it, which a list box never shows: the list repaints itself instead.
        const QSignalBlocker quiet(bar);
        bar->setValue(top); // the scroll bar keeps it within its range
    }
    if (bar->value() != before) viewport()->update();
}

QModelIndex ListBox::indexAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= viewport()->width() || point.y() < 0) return {};
    const int row = rowAt(point.y());
    return row < ListCount() ? model_->index(row) : QModelIndex();
}

void ListBox::doItemsLayout() {
    // Nothing to lay out: only the scroll range and the picture follow the list.
    QAbstractItemView::doItemsLayout();
}

QModelIndex ListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/) {
    const int count = ListCount();
    if (count == 0) return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return model_->index(0);
    // A page moves by one item less than a full view, so one item stays in sight.
    const int page = std::max(1, fullRows() - 1);
    int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model_->index(std::clamp(row, 0, count - 1));
}

int ListBox::horizontalOffset() const {
    return 0;
}

int ListBox::verticalOffset() const {
    return topRow() * rowHeight();
}

bool ListBox::isIndexHidden(const QModelIndex& /*index*/) const {
    return false;
}

void ListBox::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    QItemSelection selection;
    const QRect area = rect.normalized();
    const int first = std::max(0, rowAt(area.top()));
    const int last = std::min(ListCount() - 1, rowAt(area.bottom()));
    if (first <= last && area.right() >= 0 && area.left() < viewport()->width())
        selection.select(model_->index(first), model_->index(last));
    selectionModel()->select(selection, command);
}

QRegion ListBox::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int top = topRow();
    const int bottom = top + fullRows(); // the partly shown item below the full ones too
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.model() != model_) continue;
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first > last) continue;
        const QRect from = visualRect(model_->index(first));
        region += QRect(from.topLeft(), QSize(from.width(), (last - first + 1) * from.height()));
    }
    return region;
}

void ListBox::updateGeometries() {
    const int full = fullRows();
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(full);
    const int maximum = std::max(0, ListCount() - full);
    // The scroll area answers a new range by laying itself out again, in a queued call. A range
    // that only grows, where the bar was needed already or is still not, changes neither the
    // bar's presence nor its position: that call is left out.
    const bool unchanged = maximum >= bar->maximum() && (maximum > 0) == (bar->maximum() > 0);
    {
        const QSignalBlocker quiet(unchanged ? bar : nullptr);
        bar->setRange(0, maximum);
    }
    // Nothing of the item view's own: a list box has no editors and never fetches more.
}

void ListBox::scrollContentsBy(int /*dx*/, int /*dy*/) {
    viewport()->update();
}

void ListBox::rowsInserted(const QModelIndex& parent, int start, int end) {
    // In place of the full new layout the laid-out list would start for every insertion: the
    // scroll range follows once the inserting is over (or before anything scrolls).
    QAbstractItemView::rowsInserted(parent, start, end);
    scheduleDelayedItemsLayout();
}

void ListBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        rowHeight_ = 0;
        updateGeometries();
    }
    QListView::changeEvent(event);
}

void ListBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state & ~QStyle::State_MouseOver;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QRect area = event->rect();
    const int first = std::max(0, rowAt(area.top()));
    const int last = std::min(ListCount() - 1, rowAt(area.bottom()));
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model_->index(row);
        option.rect = visualRect(index);
        option.state = base;
        if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
        if (focus && index == current) option.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(&painter, option, index);
    }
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
}

} // namespace platform::forms
