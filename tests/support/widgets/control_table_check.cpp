/*
 * Checks a built form against the table of rows that describes its controls. expectBuiltFrom()
 * finds each row's control by name, then compares its class, parent, geometry, caption, picture
 * and visibility with the row. The helpers above it turn a row into the expected value or read the
 * actual one from the widget, depending on the control's kind. Failures are not fatal, so one run
 * reports the mismatches of many rows.
 */
#include "tests/support/widgets/control_table_check.h"

#include "platform/forms/check_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/image.h"
#include "platform/forms/label.h"
#include "platform/forms/line.h"
#include "platform/forms/option_button.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/text_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kiv::testing {

namespace forms = platform::forms;
using forms::ControlKind;

namespace {

// A string_view need not end in a zero byte, so the length is passed along.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The result is compared with the name in the widget's meta-object, so it must be spelled with its
// full namespace. A kind without a case yields "?", which matches no class and fails the check.
const char* classOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::Label:
        return "platform::forms::Label";
    case ControlKind::CommandButton:
        return "platform::forms::CommandButton";
    case ControlKind::OptionButton:
        return "platform::forms::OptionButton";
    case ControlKind::CheckBox:
        return "platform::forms::CheckBox";
    case ControlKind::TextBox:
        return "platform::forms::TextBox";
    case ControlKind::PictureBox:
        return "platform::forms::PictureBox";
    case ControlKind::Image:
        return "platform::forms::Image";
    case ControlKind::ListBox:
        return "platform::forms::ListBox";
    case ControlKind::FileList:
        return "platform::forms::FileListBox";
    case ControlKind::DriveList:
        return "platform::forms::DriveListBox";
    case ControlKind::DirList:
        return "platform::forms::DirListBox";
    case ControlKind::Line:
        return "platform::forms::Line";
    }
    return "?";
}

// One pixel thick from its first end point to its second, which is not drawn.
QRect lineGeometry(forms::TwipsRect rect) {
    // A line's width and height are signed offsets to its second end, so either end may be the
    // leftmost or topmost. In pixels, a line from (10, 20) to (4, 20) gives left 4, top 20, width
    // 6 and height 1.
    const QPoint a(forms::px(rect.left), forms::px(rect.top));
    const QPoint b(forms::px(rect.left + rect.width), forms::px(rect.top + rect.height));
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(1, std::abs(b.x() - a.x())),
            std::max(1, std::abs(b.y() - a.y()))};
}

// What the control shows as its caption; empty for the kinds that have none.
std::string captionOf(const QWidget* control, ControlKind kind) {
    switch (kind) {
    case ControlKind::Label:
        return qobject_cast<const forms::Label*>(control)->Caption();
    case ControlKind::CommandButton:
        return qobject_cast<const forms::CommandButton*>(control)->Caption();
    case ControlKind::OptionButton:
        return qobject_cast<const forms::OptionButton*>(control)->Caption();
    case ControlKind::CheckBox:
        return qobject_cast<const forms::CheckBox*>(control)->Caption();
    case ControlKind::TextBox:
        return qobject_cast<const forms::TextBox*>(control)->Text();
    case ControlKind::Image:
        return control->toolTip().toStdString();
    default:
        return {};
    }
}

// An image counts as having a picture when it is not transparent. Kinds other than Image and
// PictureBox give false, so their rows must leave the picture empty.
bool hasPicture(const QWidget* control, ControlKind kind) {
    if (kind == ControlKind::Image)
        return !qobject_cast<const forms::Image*>(control)->isTransparent();
    if (kind == ControlKind::PictureBox)
        return !qobject_cast<const forms::PictureBox*>(control)->picture().isNull();
    return false;
}

} // namespace

// Both edges are converted and the size is their difference, so controls that share an edge in
// twips also share it in pixels. If px gave 1 for 20 twips and 3 for 45, a control at 20 with
// width 25 would be 2 pixels wide, whatever px(25) gives.
QRect placed(forms::TwipsRect rect) {
    const int left = forms::px(rect.left);
    const int top = forms::px(rect.top);
    return {left, top, forms::px(rect.left + rect.width) - left,
            forms::px(rect.top + rect.height) - top};
}

// Only the table's rows are looked up, so an extra control on the form goes unnoticed unless it
// shares a row's name.
void expectBuiltFrom(const QWidget& form, std::span<const forms::ControlRow> table) {
    for (const forms::ControlRow& row : table) {
        const QString name = qs(row.name);
        SCOPED_TRACE(name.toStdString());
        const auto named = form.findChildren<QWidget*>(name);
        // The search covers all nested children, so a name must be unique across the whole form.
        // Without exactly one match there is no definite control to compare, and the row is
        // skipped.
        if (named.size() != 1) {
            ADD_FAILURE() << named.size() << " controls of this name";
            continue;
        }
        const QWidget* control = named.front();
        const ControlKind kind = row.slot.kind;
        EXPECT_STREQ(control->metaObject()->className(), classOf(kind));
        // An empty panel means the control sits directly on the form. A panel that is not found
        // gives null, which fails the parent comparison.
        const QWidget* parent = row.panel.empty() ? &form : form.findChild<QWidget*>(qs(row.panel));
        EXPECT_EQ(control->parentWidget(), parent);
        // geometry() is relative to the parent widget, so a row's rect counts from its panel's
        // corner, not the form's.
        EXPECT_EQ(control->geometry(),
                  kind == ControlKind::Line ? lineGeometry(row.rect) : placed(row.rect));
        EXPECT_EQ(captionOf(control, kind), row.caption);
        EXPECT_EQ(hasPicture(control, kind), !row.picture.empty());
        if (kind == ControlKind::Line) {
            EXPECT_EQ(qobject_cast<const forms::Line*>(control)->colour(), row.colour);
        }
        // isVisibleTo() also works while the form itself is not shown. A control inside a hidden
        // panel counts as not visible, even if it was not hidden itself.
        EXPECT_EQ(control->isVisibleTo(&form), row.visible);
    }
}

} // namespace kiv::testing
