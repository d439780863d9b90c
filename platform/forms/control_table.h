#pragma once
// A form's controls as one table. A row names a control (its object name; "Line1(0)" for an
// element of a control array), the member of the form that holds it, whose type is the control's
// kind, its rectangle in twips and its caption. A window builds its controls from its table in
// its constructor, in table order, so that a later row lies above an earlier one; what else a
// control needs is set on its member afterwards.

#include "platform/dosfs/filesystem.h"
#include "platform/forms/line.h"
#include "platform/forms/twips.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

class QWidget;

namespace platform::forms {

class CheckBox;
class CommandButton;
class DirListBox;
class DriveListBox;
class FileListBox;
class Image;
class Label;
class ListBox;
class OptionButton;
class PictureBox;
class TextBox;

enum class ControlKind {
    Label,
    CommandButton,
    OptionButton,
    CheckBox,
    TextBox,
    PictureBox,
    Image,
    ListBox,
    FileList,
    DriveList,
    DirList,
    Line,
};

constexpr ControlKind kindOf(Label*) {
    return ControlKind::Label;
}
constexpr ControlKind kindOf(CommandButton*) {
    return ControlKind::CommandButton;
}
constexpr ControlKind kindOf(OptionButton*) {
    return ControlKind::OptionButton;
}
constexpr ControlKind kindOf(CheckBox*) {
    return ControlKind::CheckBox;
}
constexpr ControlKind kindOf(TextBox*) {
    return ControlKind::TextBox;
}
constexpr ControlKind kindOf(PictureBox*) {
    return ControlKind::PictureBox;
}
constexpr ControlKind kindOf(Image*) {
    return ControlKind::Image;
}
constexpr ControlKind kindOf(ListBox*) {
    return ControlKind::ListBox;
}
constexpr ControlKind kindOf(FileListBox*) {
    return ControlKind::FileList;
}
constexpr ControlKind kindOf(DriveListBox*) {
    return ControlKind::DriveList;
}
constexpr ControlKind kindOf(DirListBox*) {
    return ControlKind::DirList;
}
constexpr ControlKind kindOf(Line*) {
    return ControlKind::Line;
}

// The member of a form that a built control goes into.
struct ControlSlot {
    ControlKind kind;
    void (*store)(QWidget& form, QWidget* control);
};

namespace detail {
template <class Member> struct MemberOf;
// A control member: Label* Main::*.
template <class Form, class Control> struct MemberOf<Control * Form::*> {
    using Owner = Form;
    using Kind = Control;
    template <auto Member, std::size_t Index> static Control*& in(Form& form) {
        static_assert(Index == 0, "an element index needs a member array");
        return form.*Member;
    }
};
// A control array member: std::array<Line*, 4> Main::*.
template <class Form, class Control, std::size_t N>
struct MemberOf<std::array<Control*, N> Form::*> {
    using Owner = Form;
    using Kind = Control;
    template <auto Member, std::size_t Index> static Control*& in(Form& form) {
        static_assert(Index < N, "past the end of the member array");
        return (form.*Member)[Index];
    }
};

template <auto Member, std::size_t Index> void store(QWidget& form, QWidget* control) {
    using Of = MemberOf<decltype(Member)>;
    Of::template in<Member, Index>(static_cast<typename Of::Owner&>(form)) =
        static_cast<typename Of::Kind*>(control);
}
} // namespace detail

// The slot of a form's member: into<&Main::lstNew>, or into<&Main::Line1, 2> for element 2 of a
// member array.
template <auto Member, std::size_t Index = 0>
inline constexpr ControlSlot into{
    kindOf(static_cast<typename detail::MemberOf<decltype(Member)>::Kind*>(nullptr)),
    &detail::store<Member, Index>};

struct ControlRow {
    std::string_view name;
    ControlSlot slot;
    TwipsRect rect;                // a line runs from (left, top) to (left + width, top + height)
    std::string_view caption = {}; // a caption or a text box's text; an image's tool tip
    std::string_view picture = {}; // the resource an image or a picture box shows
    LineColour colour = LineColour::ButtonShadow; // a line's
    bool visible = true;
    std::string_view panel = {}; // the picture box of an earlier row it lies in; empty: the form
};

// The row of a line from (x1, y1) to (x2, y2).
constexpr ControlRow lineRow(std::string_view name, ControlSlot slot, int x1, int y1, int x2,
                             int y2, LineColour colour) {
    return {.name = name, .slot = slot, .rect = {x1, y1, x2 - x1, y2 - y1}, .colour = colour};
}

// Builds the rows' controls on form and fills form's members; the file-system lists list fs.
void buildControls(QWidget& form, std::span<const ControlRow> rows,
                   const dosfs::FileSystem* fs = nullptr);

} // namespace platform::forms
