#pragma once
// Shared pieces of the window tests: the one QApplication of the test program and small
// helpers to drive and read real widgets offscreen.

#include <QAbstractItemView>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace platform::forms {
class DirListBox;
}

namespace kiv::testing {

// Shows the window holding widget and waits until it is exposed.
void showWindow(QWidget* widget);

// A left click at the centre of widget, as a user clicks a button or a picture.
void click(QWidget* widget);

// The centre of a list row in the list's viewport.
QPoint rowCentre(const QAbstractItemView& list, int row);
// A click with button on a list's row.
void clickRow(QAbstractItemView* list, int row, Qt::MouseButton button = Qt::LeftButton);

// Opens a line of a folder list the way a user does: selects it and presses Enter, or
// double-clicks it.
void openFolder(platform::forms::DirListBox* list, const QString& lineText,
                bool byDoubleClick = false);

// The texts of all rows of a list, in order.
std::vector<std::string> rowTexts(const QAbstractItemView& list);

// The leftmost column in rect whose pixel differs from the colour at rect's top-left corner,
// or -1 when the whole rectangle has that colour.
int firstInkColumn(const QImage& image, const QRect& rect);

} // namespace kiv::testing
