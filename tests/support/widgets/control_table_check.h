#pragma once
// A form's control table read back from the widgets built from it.

#include "platform/forms/control_table.h"

#include <QRect>
#include <QWidget>

#include <span>

namespace kiv::testing {

// Where a control at rect (twips) lies in its parent: its edges rounded to whole pixels.
QRect placed(platform::forms::TwipsRect rect);

// Every row of table is one control of form under the row's name: of the row's kind, in its
// panel, at its rectangle, with its caption (an image's tool tip), its picture and its line
// colour, and visible or not as the row says. Check a form built and not loaded yet, before its
// start-up changes what it shows.
void expectBuiltFrom(const QWidget& form, std::span<const platform::forms::ControlRow> table);

} // namespace kiv::testing
