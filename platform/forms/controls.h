#pragma once
// The standard controls of a form, each created as a child at a rectangle in twips. Texts cross
// this interface as UTF-8 std::string; the Qt API of the base classes stays available.
//
// Naming: the members that stand for a property or method of the original form toolkit keep its
// name and its capital first letter (Caption(), ListIndex(), AddItem(), Click()); setters are
// set + that name (setCaption, setListIndex). Everything else follows the project's camelCase.

#include "platform/forms/twips.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <string>
#include <vector>

namespace platform::forms {

// A caption on a transparent background, top-left aligned; a long caption wraps at word
// boundaries within the label, as the original's labels did.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, TwipsRect rect, const std::string& caption = {});
    void setCaption(const std::string& caption);
    std::string Caption() const;
    // A filled background instead of the transparent one (an invalid colour: transparent again).
    void setBackColour(const QColor& colour);
    void setBold(bool bold);
    void setPointSize(double points);

    // A caption that is a path, shown on one line: one too wide for the label loses folders from
    // its middle ("c:\…\last folder\"), so its drive and its last folder stay readable, and
    // the tool tip holds it whole. Caption() is always the whole path; only the drawing elides.
    void setElidedPath(bool elided);
    // The caption as the label draws it at its present width and font.
    std::string shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString shown() const;
    bool elidedPath_ = false;
};

// A push button. By default Enter clicks the focused button, as on the original machine;
// setReactsToEnter(false) leaves Enter (and Esc) alone.
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    CommandButton(QWidget* parent, TwipsRect rect, const std::string& caption = {});
    void setCaption(const std::string& caption);
    std::string Caption() const;
    void setReactsToEnter(bool reacts) { reactsToEnter_ = reacts; }

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool reactsToEnter_ = true;
};

// The caption of an option button or check box: wrapped at word boundaries within the control
// and centred on its height, as the original's were, beside the indicator.
class ButtonCaption : public QLabel {
    Q_OBJECT
public:
    explicit ButtonCaption(QAbstractButton* button);
    // Lays the caption out beside the button's indicator (after a resize or a style change).
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* button_;
};

// A radio button; the option buttons with the same parent form one group. Click() fires when
// it becomes selected (by the user or by setValue(true)).
class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    OptionButton(QWidget* parent, TwipsRect rect, const std::string& caption = {});
    void setCaption(const std::string& caption);
    std::string Caption() const;
    bool Value() const { return isChecked(); }
    void setValue(bool selected) { setChecked(selected); }

signals:
    void Click();

protected:
    // The whole control answers the mouse, its wrapped caption too.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    ButtonCaption* caption_;
};

// Click() fires when the value changes (by the user or by setValue()).
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(QWidget* parent, TwipsRect rect, const std::string& caption = {});
    void setCaption(const std::string& caption);
    std::string Caption() const;
    // 0 cleared, 1 checked.
    int Value() const { return isChecked() ? 1 : 0; }
    void setValue(int value) { setChecked(value != 0); }

signals:
    void Click();

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    ButtonCaption* caption_;
};

// A single-line text box.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    TextBox(QWidget* parent, TwipsRect rect, const std::string& text = {});
    std::string Text() const;
    void setText(const std::string& text);

signals:
    // The text changed, by the user or by setText().
    void Change();
};

// A picture without a border, drawn at its natural size from the top-left corner (or stretched).
// It can hold child controls, placed in its own coordinates (a panel).
class PictureBox : public QWidget {
    Q_OBJECT
public:
    PictureBox(QWidget* parent, TwipsRect rect, const QString& picturePath = {});
    void setPicture(const QPixmap& picture);
    void setPicture(const QString& picturePath);
    const QPixmap& picture() const { return picture_; }
    void setStretch(bool stretch);
    // The background (default: the palette's window colour).
    void setBackColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    QColor back_;
    bool stretch_ = false;
};

// A timer: Tick() fires every Interval() ms while Enabled(). An interval of 0 never fires.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent, int intervalMs = 0, bool enabled = true);
    int Interval() const { return interval_; }
    void setInterval(int intervalMs);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);

signals:
    void Tick();

private:
    void restart();
    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = true;
};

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
    const std::string& at(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    int size() const { return static_cast<int>(rows_.size()); }

private:
    std::deque<std::string> rows_; // grows without moving what it holds
};

// An unsorted list box. A TAB in an item is shown as indentation (tab stops of four average
// characters); the item's text keeps the TAB. All items have one height and fill the list's
// width, so the view places them by arithmetic and never lays the list out: appending a line,
// selecting it and scrolling to it cost the same at 250,000 lines as at 10. It scrolls by whole
// items and has no horizontal scroll bar, as the original's list boxes.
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
