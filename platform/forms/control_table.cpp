/*
 * Turns a form's table of rows into live widgets. buildControls() takes the rows in order: it
 * finds the parent, has create() construct the class that the slot's kind names, then names the
 * widget and stores it in the form's member through the slot. Later rows can therefore refer to
 * panels built by earlier ones.
 */
#include "platform/forms/control_table.h"

#include "platform/forms/check_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/dir_list.h"
#include "platform/forms/drive_list.h"
#include "platform/forms/file_list.h"
#include "platform/forms/image.h"
#include "platform/forms/label.h"
#include "platform/forms/list_box.h"
#include "platform/forms/option_button.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/text_box.h"

#include <QString>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace platform::forms {

namespace {
QString qs(std::string_view text) {
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A table that names a missing panel or lists a folder without a file system is a programming
// error of its window: it stops the program where it is made, not later in a null control.
void require(bool condition) {
    if (!condition) std::abort();
}

QWidget* create(QWidget* parent, const ControlRow& row, const dosfs::FileSystem* fs) {
    const std::string caption(row.caption);
    const TwipsRect& r = row.rect;
    switch (row.slot.kind) {
    case ControlKind::Label:
        return new Label(parent, r, caption);
    case ControlKind::CommandButton:
        return new CommandButton(parent, r, caption);
    case ControlKind::OptionButton:
        return new OptionButton(parent, r, caption);
    case ControlKind::CheckBox:
        return new CheckBox(parent, r, caption);
    case ControlKind::TextBox:
        return new TextBox(parent, r, caption);
    case ControlKind::PictureBox:
        return new PictureBox(parent, r, qs(row.picture));
    case ControlKind::Image: {
        auto* image = new Image(parent, r, qs(row.picture));
        if (!caption.empty()) image->setTip(caption);
        return image;
    }
    case ControlKind::ListBox:
        return new ListBox(parent, r);
    case ControlKind::FileList:
        // The list takes the file system by reference, so the pointer is checked before it is
        // dereferenced.
        require(fs != nullptr);
        return new FileListBox(parent, r, *fs);
    case ControlKind::DriveList:
        require(fs != nullptr);
        return new DriveListBox(parent, r, *fs);
    case ControlKind::DirList:
        require(fs != nullptr);
        return new DirListBox(parent, r, *fs);
    case ControlKind::Line:
        // Line takes two end points, not a size: left 100, top 50, width 200, height 0 runs from
        // (100, 50) to (300, 50).
        return new Line(parent, r.left, r.top, r.left + r.width, r.top + r.height, row.colour);
    }
    // Reached only when kind holds a value outside the enumeration.
    std::abort();
}
} // namespace

void buildControls(QWidget& form, std::span<const ControlRow> rows, const dosfs::FileSystem* fs) {
    for (const ControlRow& row : rows) {
        QWidget* parent = &form;
        if (!row.panel.empty()) {
            // The lookup goes by object name among the form's direct children, so a panel must
            // have its own row earlier in the table and cannot itself lie inside another panel.
            parent = form.findChild<PictureBox*>(qs(row.panel), Qt::FindDirectChildrenOnly);
            require(parent != nullptr);
        }
        QWidget* control = create(parent, row, fs);
        control->setObjectName(qs(row.name));
        if (!row.visible) control->setVisible(false);
        // store() casts both pointers without a check, so form must be of the class whose member
        // the slot names.
        row.slot.store(form, control);
    }
}

} // namespace platform::forms
