/*
 * Fills one form with labels, lists, buttons, pictures and lines over a temporary drive tree,
 * shows it and grabs it into an image. The checks then read single pixels and compare them with
 * the form's palette or a known icon colour, so position and colour are proved together. Controls
 * are placed in twips but checked in pixels, at 15 twips to the pixel. The folders and the second
 * drive are made before any control is created.
 */
#include "platform/forms/check_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/dir_list.h"
#include "platform/forms/drive_list.h"
#include "platform/forms/file_list.h"
#include "platform/forms/form.h"
#include "platform/forms/image.h"
#include "platform/forms/label.h"
#include "platform/forms/line.h"
#include "platform/forms/list_box.h"
#include "platform/forms/option_button.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/text_box.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/widgets/widget_support.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace forms = platform::forms;
using kiv::testing::firstInkColumn;
using kiv::testing::TempPrefix;

namespace {
// The one-pixel outline runs from (1, 2) to (14, 13), which leaves a transparent margin and a
// solid middle in the given colour, where the test samples it.
QPixmap icon(QColor colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(colour);
    painter.drawRect(1, 2, 13, 11);
    return pixmap;
}
} // namespace

// One form holding every kind of control, laid out as the program's windows are. Set
// KIV_FORMS_SCREENSHOT to a file name to keep the picture for a look.
TEST(Screenshot, FormWithEveryControl) {
    TempPrefix prefix;
    for (const char* folder : {"Program Files/Kiv", "games", "windows/system"})
        std::filesystem::create_directories(prefix.driveC() / folder);
    prefix.addDrive('d', "Data");

    // Declared before its controls so that it is destroyed after them. A Qt parent deletes the
    // children it still has, and these live on the stack.
    forms::Form form;
    form.setCaption("Controls");
    form.setClientSizeTwips(7500, 6000);
    form.setBorder(forms::Form::Border::FixedDialog, true, false, false);
    form.setBackColourRole(QPalette::Window);

    forms::Label heading(&form, {120, 120, 2775, 255}, "Folder to check");
    forms::DriveListBox drives(&form, {120, 360, 2775, 315}, prefix.fs());
    forms::DirListBox dirs(&form, {120, 780, 2775, 2400}, prefix.fs());
    // The folder was created as "Program Files", so this also needs the lookup to ignore case.
    ASSERT_TRUE(dirs.setPath("c:\\program files"));
    forms::Label path(&form, {3120, 120, 3135, 255}, "c:\\program files\\");
    forms::Line shadow(&form, 3120, 480, 7320, 480, forms::LineColour::ButtonShadow);
    forms::Line light(&form, 3120, 495, 7320, 495, forms::LineColour::ButtonHighlight);
    forms::Label newFiles(&form, {3120, 600, 3255, 255}, "New files");
    forms::ListBox list(&form, {3120, 840, 3855, 1815});
    for (const char* line :
         {"c:\\windows\\", "\tsetup.log", "\tKIV.DAT", "c:\\games\\", "\tgo.bat"})
        list.AddItem(line);
    list.setListIndex(4);
    forms::Image copy(&form, {7080, 840, 240, 240});
    copy.setPicture(icon(Qt::yellow));
    forms::Image remove(&form, {7080, 1200, 240, 240});
    remove.setPicture(icon(Qt::red));
    forms::Line shadow2(&form, 3120, 2760, 7320, 2760, forms::LineColour::ButtonShadow);
    forms::Line light2(&form, 3120, 2775, 7320, 2775, forms::LineColour::ButtonHighlight);
    forms::OptionButton files(&form, {3120, 2880, 3015, 375}, "Uninstall files only");
    forms::OptionButton folders(&form, {3120, 3240, 3015, 375}, "Uninstall folders and files");
    files.setValue(true);
    forms::CheckBox check(&form, {3120, 3600, 3855, 375}, "Delete Uninstall file after completing");
    forms::TextBox text(&form, {120, 3360, 2775, 285}, "c:\\Kiv");
    forms::PictureBox picture(&form, {120, 3840, 735, 1335});
    // 735 by 1335 twips is 49 by 89 pixels, so the icon is already scaled to the size of its box.
    picture.setPicture(icon(Qt::darkCyan).scaled(49, 89));
    picture.setStretch(true);
    forms::FileListBox fileList(&form, {960, 3840, 1935, 1335}, prefix.fs());
    fileList.setShowHidden(true);
    fileList.setShowSystem(true);
    fileList.setPath("c:\\");
    forms::Line grey(&form, 120, 5280, 7320, 5280, forms::LineColour::GrayText);
    forms::Line light3(&form, 120, 5295, 7320, 5295, forms::LineColour::ButtonHighlight);
    forms::CommandButton ok(&form, {120, 5460, 1455, 375}, "OK");
    forms::CommandButton cancel(&form, {1680, 5460, 1455, 375}, "Cancel");

    kiv::testing::showWindow(&form);
    const QImage shot = form.grab().toImage();
    if (const char* keep = std::getenv("KIV_FORMS_SCREENSHOT")) shot.save(keep);

    // 7500 / 15 = 500 and 6000 / 15 = 400. The fixed coordinates below mean nothing at another
    // size, hence the assertion that stops the test.
    ASSERT_EQ(shot.size(), QSize(500, 400));
    const QPalette& p = form.palette();
    // The shadow line at 480 twips falls on row 32 and its highlight at 495 on row 33. Both run
    // from column 208 to 488, so column 300 is well inside them.
    EXPECT_EQ(shot.pixelColor(300, 32), p.color(QPalette::Dark));
    EXPECT_EQ(shot.pixelColor(300, 33), p.color(QPalette::Light));
    EXPECT_EQ(shot.pixelColor(100, 352), p.color(QPalette::Disabled, QPalette::Text));
    // Column 200 lies in the gap between the left controls, which end at 193, and the right ones,
    // which start at 208.
    EXPECT_EQ(shot.pixelColor(200, 30), p.color(QPalette::Window)); // the form's own colour
    // Captions are drawn where their controls are.
    EXPECT_GE(firstInkColumn(shot, heading.geometry()), heading.x());
    // Shrinking the rectangle by four pixels a side keeps the button's frame from being taken for
    // its caption.
    EXPECT_GE(firstInkColumn(shot, ok.geometry().adjusted(4, 4, -4, -4)), ok.x());
    // The image starts at (472, 56) and is 16 pixels square, so its centre shows icon pixel (7,
    // 7), inside the outline.
    EXPECT_EQ(shot.pixelColor(copy.geometry().center()), QColor(Qt::yellow));
    EXPECT_EQ(drives.Drive(), "c:");
    EXPECT_EQ(fileList.ListCount(), 2); // autoexec.bat, config.sys
}
