#include "platform/forms/list_box.h"

#include "platform/text/shown.h"

#include <QAccessible>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <iterator>

namespace platform::forms {

namespace {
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

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : size();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= size()) return {};
    return QString::fromStdString(shownLine(at(index.row())));
}

std::string shownLine(std::string_view line) {
    // Leading tabs indent (a file line's one tab puts it under its folder line); the rest is a
    // name.
    const std::size_t indent = std::min(line.find_first_not_of('\t'), line.size());
    return std::string(indent, '\t') + platform::text::shown(line.substr(indent));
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

void ListModel::restart() {
    beginResetModel();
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

void ListBox::showAgain() {
    byCode_ = true;
    model_->restart();
    verticalScrollBar()->setValue(0);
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
    // Nothing to lay out: only the scroll range and the picture follow the list, so QListView's
    // layout of every row is passed over on purpose.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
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
    // scroll range follows once the inserting is over (or before anything scrolls). QListView's
    // own handler is passed over on purpose.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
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
