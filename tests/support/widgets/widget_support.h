#pragma once
// Shared pieces of the window tests: the one QApplication of the test program and small
// helpers to drive and read real widgets offscreen.

#include <QAbstractItemView>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <string>
#include <vector>

namespace kiv::testing {

// Shows the window holding widget and waits until it is exposed.
void showWindow(QWidget* widget);

// The centre of a list row in the list's viewport.
QPoint rowCentre(const QAbstractItemView& list, int row);

// The texts of all rows of a list, in order.
std::vector<std::string> rowTexts(const QAbstractItemView& list);

// The leftmost column in rect whose pixel differs from the colour at rect's top-left corner,
// or -1 when the whole rectangle has that colour.
int firstInkColumn(const QImage& image, const QRect& rect);

} // namespace kiv::testing
