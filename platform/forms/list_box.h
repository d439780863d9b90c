#pragma once
// An unsorted list box. A TAB in an item is shown as indentation (tab stops of four average
// characters); the item's text keeps the TAB. All items have one height and fill the list's
// width, so the view places them by arithmetic and never lays the list out: appending a line,
// selecting it and scrolling to it cost the same at 250,000 lines as at 10. It scrolls by whole
// items and has no horizontal scroll bar, as the original's list boxes.

#include "platform/forms/twips.h"

#include <QAbstractListModel>
#include <QListView>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace platform::forms {

// How a list shows a line: a name holding a control character or bytes that are not UTF-8 quoted
// C-style, as the command line prints it (see platform/text/shown.h), so that it never draws over
// its neighbours; leading tabs stay its indent. The line itself stays as it is.
std::string shownLine(std::string_view line);

// The lines of a list box: a plain vector of texts behind a Qt model, so appending a line costs
// the same at 250,000 lines as at 10. The texts are kept as given (UTF-8) and converted only for
// the lines a view shows.
class ListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void append(std::string text);
    // All texts at the end, announced to the views once.
    void append(std::vector<std::string> texts);
    void remove(int row);
    void clear();
    // Tells the views to start again on the same texts, as after clearing and adding them anew.
    void restart();
    const std::string& at(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    int size() const { return static_cast<int>(rows_.size()); }

private:
    std::deque<std::string> rows_; // grows without moving what it holds
};

class ListBox : public QListView {
    Q_OBJECT
public:
    ListBox(QWidget* parent, TwipsRect rect);

    void AddItem(const std::string& text);
    // Appends the texts in order, as that many AddItem calls would.
    void AddItems(const std::vector<std::string>& texts);
    void AddItems(std::vector<std::string>&& texts);
    void RemoveItem(int index); // out of range: nothing happens
    void Clear();
    int ListCount() const;
    std::string List(int index) const;      // empty when out of range
    int ListIndex() const;                  // -1 when nothing is selected
    void setListIndex(int index);           // -1 selects nothing; otherwise scrolls to the item
    std::string Text() const;               // the selected item's text, or empty
    std::vector<std::string> Items() const; // every item's text, in list order

    // The view's geometry for items of one height, in place of the laid-out list's.
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

signals:
    // The selection moved to an item by the user (mouse or keys); setListIndex() does not fire it.
    void Click();

protected:
    // As Clear() and adding the same items again: nothing selected, the list at its top, no
    // Click; the items are not copied.
    void showAgain();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void selectionMoved();
    int rowHeight() const;
    int topRow() const;
    int fullRows() const; // items wholly inside the viewport, at least 1
    int rowAt(int y) const;

    ListModel* model_;
    bool byCode_ = false;
    int lastIndex_ = -1;
    mutable int rowHeight_ = 0; // 0 until measured for the current font and style
};

} // namespace platform::forms
