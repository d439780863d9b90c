/*
 * Drives the form controls on plain QWidget parents and checks what callers get back: geometry,
 * list contents, captions, values and signals. Rectangles are given in twips as left, top, width
 * and height, at 15 twips to the pixel. A typical test builds a control, shows it, attaches a
 * signal spy, sends mouse or keyboard input, then compares state and signal counts. A spy counts
 * just what is emitted after it is attached, so its place among the setup calls matters.
 */
#include "platform/forms/check_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/list_box.h"
#include "platform/forms/option_button.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/text_box.h"
#include "platform/forms/timer.h"
#include "tests/support/widgets/widget_support.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace forms = platform::forms;
using kiv::testing::firstInkColumn;
using kiv::testing::rowCentre;
using kiv::testing::showWindow;

// Results are whole pixels, rounded to the nearest: 7 / 15 is 0.47 and gives 0, while 8 / 15 is
// 0.53 and gives 1.
TEST(Twips, ConvertAtFifteenPerPixel) {
    EXPECT_EQ(forms::px(7500), 500);
    EXPECT_EQ(forms::px(4335), 289);
    EXPECT_EQ(forms::px(7), 0);
    EXPECT_EQ(forms::px(8), 1);
    EXPECT_EQ(forms::px(-15), -1);
    EXPECT_EQ(forms::twips(3), 45);
}

TEST(Twips, ControlsSitAtTheirRectangles) {
    QWidget parent;
    forms::Label label(&parent, {1200, 720, 2775, 255}, "Folder to check");
    // Left is 1200 / 15 = 80 and top 720 / 15 = 48. The right edge, (1200 + 2775) / 15 = 265,
    // makes the width 185; the bottom edge, (720 + 255) / 15 = 65, makes the height 17.
    EXPECT_EQ(label.geometry(), QRect(80, 48, 185, 17));
    // Edges, not sizes, are rounded: neighbours that touch in twips touch on screen.
    forms::Label left(&parent, {0, 0, 1007, 10});
    forms::Label right(&parent, {1007, 0, 1007, 10});
    // The shared edge, 1007 / 15 = 67.13, rounds to 67 for both labels. QRect::right() is the last
    // column inside the rectangle, here 66, hence the + 1.
    EXPECT_EQ(left.geometry().right() + 1, right.geometry().left());
}

TEST(ListBox, KeepsTabsAndAnswersLikeTheOriginal) {
    QWidget parent;
    forms::ListBox list(&parent, {120, 840, 3975, 1425});
    // -1 stands for no selection, both in a new list and after the selected entry is removed.
    EXPECT_EQ(list.ListIndex(), -1);
    list.AddItem("c:\\windows\\");
    list.AddItem("\tNotes.TXT");
    list.AddItem("c:\\b\\");
    ASSERT_EQ(list.ListCount(), 3);
    EXPECT_EQ(list.List(1), "\tNotes.TXT"); // not sorted, TAB kept
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"c:\\windows\\", "\tNotes.TXT", "c:\\b\\"}));
    // An index outside 0 to ListCount() - 1 gives an empty string, not a failure.
    EXPECT_EQ(list.List(3), "");
    EXPECT_EQ(list.List(-1), "");

    list.setListIndex(2);
    EXPECT_EQ(list.ListIndex(), 2);
    EXPECT_EQ(list.Text(), "c:\\b\\");
    // Removing another entry keeps the selection on its entry.
    list.RemoveItem(0);
    // The selection was at index 2; dropping entry 0 shifts it to 1, and the selected text stays
    // the same.
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_EQ(list.Text(), "c:\\b\\");
    // Removing the selected entry leaves none selected.
    list.RemoveItem(1);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.ListCount(), 1);
    list.RemoveItem(5); // out of range: nothing
    EXPECT_EQ(list.ListCount(), 1);
    list.setListIndex(-1);
    EXPECT_EQ(list.ListIndex(), -1);
    list.Clear();
    EXPECT_EQ(list.ListCount(), 0);
}

// Display and data differ here. A name holding a control or non-ASCII byte is shown in quotes with
// C-style escapes, such as \351 for byte 0xE9 and \033 for ESC, while Items() and Text() return
// the bytes as they were added. A leading TAB stays outside the quotes, so it can still indent the
// row, and a plain name is shown without quotes.
TEST(ListBox, ShowsControlCharactersVisiblyAndKeepsTheLinesAsGiven) {
    QWidget parent;
    forms::ListBox list(&parent, {120, 840, 3975, 1425});
    const std::vector<std::string> lines = {"c:\\a\nb\\", "\tline\nfeed.txt", "\tcaf\xE9.txt",
                                            "\tplain.txt", "\t\x1b[2J"};
    for (const auto& line : lines)
        list.AddItem(line);
    const std::vector<std::string> pictures = {"\"c:\\\\a\\nb\\\\\"", "\t\"line\\nfeed.txt\"",
                                               "\t\"caf\\351.txt\"", "\tplain.txt",
                                               "\t\"\\033[2J\""};
    for (int row = 0; row < list.ListCount(); ++row) {
        const auto shown = list.model()->index(row, 0).data().toString().toStdString();
        EXPECT_EQ(shown, pictures[static_cast<std::size_t>(row)]) << row;
        // Even a name that contains a newline is displayed without one, so that one entry cannot
        // look like two.
        EXPECT_EQ(shown.find('\n'), std::string::npos) << row;
    }
    // What the actions read is the name itself.
    EXPECT_EQ(list.Items(), lines);
    list.setListIndex(1);
    EXPECT_EQ(list.Text(), "\tline\nfeed.txt");
}

TEST(ListBox, ShowsTabAsIndentation) {
    QWidget parent;
    parent.resize(400, 300);
    forms::ListBox list(&parent, {0, 0, 4000, 2000});
    list.AddItem("abc");
    list.AddItem("\tabc");
    list.AddItem("\t\tabc");
    showWindow(&list);
    const QImage shot = list.viewport()->grab().toImage();
    std::vector<int> starts;
    for (int row = 0; row < 3; ++row) {
        // Trimming two pixels at the sides and one at the top and bottom keeps anything drawn
        // along the row's edge out of the search for text.
        const QRect r = list.visualRect(list.model()->index(row, 0)).adjusted(2, 1, -2, -1);
        starts.push_back(firstInkColumn(shot, r));
    }
    ASSERT_GE(starts[0], 0);
    const int avg = QFontMetrics(list.font()).averageCharWidth();
    // Each TAB moves the text by one tab stop of four average characters.
    for (int step : {starts[1] - starts[0], starts[2] - starts[1]}) {
        EXPECT_GE(step, 3 * avg);
        EXPECT_LE(step, 5 * avg);
    }
}

TEST(ListBox, UserClickSelectsAndFiresClick) {
    QWidget parent;
    parent.resize(400, 300);
    forms::ListBox list(&parent, {0, 0, 3000, 2000});
    list.AddItem("one");
    list.AddItem("two");
    showWindow(&list);
    QSignalSpy clicks(&list, &forms::ListBox::Click);
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, rowCentre(list, 1));
    EXPECT_EQ(list.ListIndex(), -1); // the right button does not select
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(list, 1));
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_EQ(clicks.count(), 1);
    // Moving the selection by keyboard counts as a user action too, so the count goes from 1 to 2.
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.ListIndex(), 0);
    EXPECT_EQ(clicks.count(), 2);
    list.setListIndex(1); // by code: no Click
    EXPECT_EQ(clicks.count(), 2);
}

TEST(ListBox, LongListScrollsToTheSelectedLineAndMapsClicksAndKeysBelowTheTop) {
    QWidget parent;
    parent.resize(400, 300);
    forms::ListBox list(&parent, {0, 0, 3000, 1425});
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i)
        lines.push_back("line " + std::to_string(i));
    // The 2000 entries go in with one call and one more follows singly, so the last row is index
    // 2000.
    list.AddItems(lines);
    list.AddItem("last");
    showWindow(&list);
    ASSERT_EQ(list.ListCount(), 2001);
    EXPECT_EQ(kiv::testing::rowTexts(list).back(), "last");

    const QRect inside = list.viewport()->rect();
    // A row counts as shown only when its whole rectangle lies in the viewport; a row cut off at
    // the edge does not.
    const auto shown = [&](int row) {
        return inside.contains(list.visualRect(list.model()->index(row, 0)));
    };
    list.setListIndex(2000);
    EXPECT_TRUE(shown(2000));
    EXPECT_FALSE(shown(0));
    EXPECT_EQ(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());

    // A click on the top line picks the line shown there, not the list's first.
    const int top = list.verticalScrollBar()->value();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(list, top));
    EXPECT_EQ(list.ListIndex(), top);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.ListIndex(), 0);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    QTest::keyClick(&list, Qt::Key_PageDown);
    const int page = list.ListIndex();
    EXPECT_GT(page, 1);
    EXPECT_TRUE(shown(page));
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.ListIndex(), 2000);
    EXPECT_TRUE(shown(2000));

    // Shortening the list shortens the scroll range with it.
    for (int i = 0; i < 1995; ++i)
        list.RemoveItem(0);
    // Each removal at index 0 moves the rest up by one, so 2001 - 1995 leaves six lines. They fit
    // in the box, which is 1425 / 15 = 95 pixels high, and nothing is left to scroll.
    EXPECT_EQ(list.ListCount(), 6);
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(shown(5));
    list.Clear();
    EXPECT_EQ(list.ListCount(), 0);
    // With no rows left, a hit test inside the viewport must give an invalid index and not a stale
    // row.
    EXPECT_FALSE(list.indexAt(QPoint(5, 5)).isValid());
}

// The scroll bar comes when the lines no longer fit, however they came, and a line selected while
// the list was hidden is in view once the list is shown.
TEST(ListBox, TheScrollBarComesWhenTheLinesOverflowAndTheSelectionStaysInView) {
    QWidget parent;
    parent.resize(400, 300);
    forms::ListBox growing(&parent, {0, 0, 3000, 1425});
    forms::ListBox hidden(&parent, {0, 1500, 3000, 1425});
    // An explicit hide() keeps this box hidden when the parent is shown; otherwise Qt would show
    // it along with the parent.
    hidden.hide();
    showWindow(&growing);
    const QRect inside = growing.viewport()->rect();
    int overflowAt = -1;
    for (int i = 0; i < 60; ++i) {
        growing.AddItems({"line " + std::to_string(i)});
        growing.setListIndex(i);
        // Lets pending events run before the row's position and the scroll bar's visibility are
        // read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(inside.contains(growing.visualRect(growing.model()->index(i, 0)))) << i;
        // Keeps the index of the first line that brought the bar up. It equals the number of lines
        // that fit without it.
        if (overflowAt < 0 && growing.verticalScrollBar()->isVisible()) overflowAt = i;
    }
    ASSERT_GT(overflowAt, 0);
    // The bar's maximum is the total less the lines that fit: if it first appears at i = 6, six
    // lines fit and the maximum is 60 - 6 = 54.
    EXPECT_EQ(growing.verticalScrollBar()->maximum(), 60 - overflowAt);
    EXPECT_EQ(growing.verticalScrollBar()->value(), growing.verticalScrollBar()->maximum());

    for (int i = 0; i < 60; ++i)
        hidden.AddItem("line " + std::to_string(i));
    // Selected while the box is still hidden, so the line has to be in view after show() without a
    // further call.
    hidden.setListIndex(59);
    hidden.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(hidden.verticalScrollBar()->isVisible());
    EXPECT_TRUE(
        hidden.viewport()->rect().contains(hidden.visualRect(hidden.model()->index(59, 0))));
    EXPECT_EQ(hidden.ListIndex(), 59);
}

TEST(CommandButton, EnterClicksOnlyWhenAllowed) {
    QWidget parent;
    forms::CommandButton ok(&parent, {120, 4200, 1455, 375}, "OK");
    forms::CommandButton quiet(&parent, {1680, 4200, 1455, 375}, "Cancel");
    quiet.setReactsToEnter(false);
    showWindow(&ok);
    QSignalSpy okClicks(&ok, &forms::CommandButton::Click);
    QSignalSpy quietClicks(&quiet, &forms::CommandButton::Click);

    ok.setFocus();
    QTest::keyClick(&ok, Qt::Key_Return);
    EXPECT_EQ(okClicks.count(), 1);
    quiet.setFocus();
    QTest::keyClick(&quiet, Qt::Key_Return);
    QTest::keyClick(&quiet, Qt::Key_Escape);
    // Neither Return nor Escape presses this button once its reaction to Enter is off.
    EXPECT_EQ(quietClicks.count(), 0);
    QTest::keyClick(&quiet, Qt::Key_Space); // still a button
    EXPECT_EQ(quietClicks.count(), 1);
    QTest::mouseClick(&quiet, Qt::LeftButton);
    EXPECT_EQ(quietClicks.count(), 2);
    EXPECT_EQ(quiet.Caption(), "Cancel");
    quiet.setCaption("Close");
    EXPECT_EQ(quiet.Caption(), "Close");
}

TEST(OptionButton, SiblingsFormOneGroupPerParent) {
    QWidget form;
    // The panel lies inside the form but is a parent of its own, so its button must not be cleared
    // by a choice made among the form's buttons.
    QWidget panel(&form);
    forms::OptionButton files(&form, {120, 2880, 3015, 375}, "Uninstall files only");
    forms::OptionButton folders(&form, {120, 3240, 3015, 375}, "Uninstall folders and files");
    forms::OptionButton install(&panel, {240, 600, 2175, 375}, "Install");
    showWindow(&form);
    files.setValue(true);
    install.setValue(true);
    // Attached after the setValue calls, so the count of 1 below comes from the mouse click alone.
    QSignalSpy folderClicks(&folders, &forms::OptionButton::Click);
    QTest::mouseClick(&folders, Qt::LeftButton);
    EXPECT_TRUE(folders.Value());
    EXPECT_FALSE(files.Value());
    EXPECT_TRUE(install.Value()); // another parent, another group
    EXPECT_EQ(folderClicks.count(), 1);
}

TEST(CheckBox, ValueIsZeroOrOne) {
    QWidget parent;
    forms::CheckBox check(&parent, {3360, 2880, 2895, 375},
                          "Delete Uninstall file after completing");
    showWindow(&check);
    QSignalSpy clicks(&check, &forms::CheckBox::Click);
    EXPECT_EQ(check.Value(), 0);
    // Six pixels from the left edge and halfway down is where the indicator is, not the caption.
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(6, check.height() / 2));
    EXPECT_EQ(check.Value(), 1);
    check.setValue(0);
    EXPECT_EQ(check.Value(), 0);
    // One Click comes from the mouse and one from setValue(0): unlike a list selection made by
    // code, a value changed by code does raise the signal.
    EXPECT_EQ(clicks.count(), 2);
}

TEST(TextBox, TextIsUtf8BothWays) {
    QWidget parent;
    forms::TextBox box(&parent, {960, 2160, 5775, 285}, "c:\\Kiv");
    showWindow(&box);
    QSignalSpy changes(&box, &forms::TextBox::Change);
    EXPECT_EQ(box.Text(), "c:\\Kiv");
    box.setText("d:\\Spiele\\Müller");
    // text() is Qt's QString and Text() the UTF-8 std::string. The u-umlaut is one character in
    // the first and two bytes in the second, so a wrong conversion shows up here.
    EXPECT_EQ(box.text(), QString::fromUtf8("d:\\Spiele\\Müller"));
    box.setFocus();
    // Moves the cursor to the end without selecting, so the typed letter is appended and does not
    // replace text.
    box.end(false);
    QTest::keyClicks(&box, "s");
    EXPECT_EQ(box.Text(), "d:\\Spiele\\Müllers");
    // One Change for setText and one for the typed letter; the text given to the constructor came
    // before the spy.
    EXPECT_EQ(changes.count(), 2);
}

TEST(Label, CaptionAndLook) {
    QWidget parent;
    forms::Label label(&parent, {1080, 120, 2415, 255}, "Kiv");
    label.setBold(true);
    label.setPointSize(8.25);
    EXPECT_TRUE(label.font().bold());
    EXPECT_DOUBLE_EQ(label.font().pointSizeF(), 8.25);
    EXPECT_FALSE(label.autoFillBackground()); // transparent
    label.setBackColour(Qt::white);
    EXPECT_TRUE(label.autoFillBackground());
    EXPECT_EQ(label.palette().color(QPalette::Window), QColor(Qt::white));
    label.setCaption("Checking c:\\windows\\ ...");
    EXPECT_EQ(label.Caption(), "Checking c:\\windows\\ ...");
}

// Eliding affects what is displayed, not what is stored: shownText() may be shortened, while
// Caption() and the tooltip keep the full path for each case.
TEST(Label, AnElidedPathKeepsItsDriveAndLastFolderOnOneLine) {
    QWidget parent;
    forms::Label label(&parent, {4200, 720, 3135, 255}, "Path");
    label.setElidedPath(true);
    // One character in a QString but three bytes in UTF-8, so it is converted with toStdString()
    // before being compared with the shown text.
    const QString ellipsis(QChar(0x2026));
    const std::string longFolder = "c:\\program files\\" + std::string(60, 'x') + "\\";
    const struct {
        std::string caption;
        std::string starts; // what the shown text begins with
        std::string ends;   // and ends with
        bool elided;
    } cases[] = {
        {"c:\\", "c:\\", "c:\\", false},
        {"c:\\windows\\system\\", "c:\\windows", "system\\", false},
        {"c:\\program files\\common files\\microsoft shared\\web folders\\setup\\",
         "c:\\" + ellipsis.toStdString() + "\\", "\\web folders\\setup\\", true},
        // A last folder too wide by itself keeps the drive and the end of its own name.
        {longFolder, "c:\\", "xxx\\", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        label.setCaption(c.caption);
        const std::string shown = label.shownText();
        EXPECT_EQ(label.Caption(), c.caption);
        EXPECT_EQ(label.toolTip().toStdString(), c.caption);
        EXPECT_TRUE(shown.starts_with(c.starts)) << shown;
        EXPECT_TRUE(shown.ends_with(c.ends)) << shown;
        EXPECT_EQ(shown.find(ellipsis.toStdString()) != std::string::npos, c.elided) << shown;
        // Measured in the label's own font, since fitting is a matter of pixels and not of
        // character count. The label is 3135 / 15 = 209 pixels wide.
        EXPECT_LE(label.fontMetrics().horizontalAdvance(QString::fromStdString(shown)),
                  label.contentsRect().width());
        // One line: the label does not grow to show a second one.
        EXPECT_FALSE(label.wordWrap());
    }

    // A larger font or a narrower label elides again at the next look.
    label.setCaption("c:\\windows\\system\\");
    // The path has to fit in full first, or the checks after it would not show that the font or
    // the width caused the eliding.
    ASSERT_EQ(label.shownText(), label.Caption());
    label.setPointSize(20);
    EXPECT_NE(label.shownText(), label.Caption());
    // Back to the small font, so that the narrower width alone accounts for the next difference.
    label.setPointSize(8.25);
    label.resize(40, label.height());
    EXPECT_NE(label.shownText(), label.Caption());
}

TEST(Timer, TicksWhileEnabledAndStopsWhenDisabled) {
    QObject owner;
    forms::Timer timer(&owner, 0, true);
    QSignalSpy ticks(&timer, &forms::Timer::Tick);
    EXPECT_EQ(timer.Interval(), 0);
    // The timer was built enabled with an interval of 0; giving it a real interval is enough to
    // make it tick, with no further setEnabled call.
    timer.setInterval(5);
    ASSERT_TRUE(ticks.wait(5000));
    // Disabled from within its own tick, as a walk that must run once does.
    QObject::connect(&timer, &forms::Timer::Tick, &timer, [&timer] { timer.setEnabled(false); });
    // The spy was connected before the lambda, but both run within the same emission, so the timer
    // is already disabled when the wait returns.
    ASSERT_TRUE(ticks.wait(5000));
    EXPECT_FALSE(timer.Enabled());
    const auto seen = ticks.count();
    QTest::qWait(60); // a dozen intervals
    EXPECT_EQ(ticks.count(), seen);
}

TEST(PictureBox, PanelHoldsChildrenInItsOwnCoordinates) {
    QWidget form;
    form.resize(466, 226);
    forms::PictureBox panel(&form, {960, 840, 5775, 1695});
    forms::OptionButton install(&panel, {240, 600, 2175, 375}, "Install");
    EXPECT_EQ(install.parentWidget(), &panel);
    EXPECT_EQ(install.geometry().topLeft(), QPoint(16, 40));
    // Positions add up through the parents: the panel sits at 960 / 15 = 64 and 840 / 15 = 56, and
    // the button inside it at 240 / 15 = 16 and 600 / 15 = 40.
    EXPECT_EQ(install.mapTo(&form, QPoint(0, 0)), QPoint(64 + 16, 56 + 40));

    QPixmap red(10, 10);
    red.fill(Qt::red);
    // This box is 49 by 226 pixels, larger than the 10 by 10 picture, so the point (20, 20)
    // checked below is inside the control but outside the picture.
    forms::PictureBox picture(&form, {0, 0, 735, 3390});
    picture.setPicture(red);
    const QImage shot = picture.grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::red));   // natural size at the top left
    EXPECT_NE(shot.pixelColor(20, 20), QColor(Qt::red)); // not stretched
}

TEST(CheckBox, LongCaptionWrapsWithinTheControlAndAClickOnItToggles) {
    QWidget parent;
    parent.resize(500, 200);
    forms::CheckBox check(&parent, {3360, 0, 2895, 375}, "Delete Uninstall file after completing");
    forms::OptionButton option(&parent, {0, 600, 3015, 375}, "Uninstall folders and files");
    showWindow(&check);
    // The caption is drawn by a child QLabel, which is what lets it wrap; its layout is measured
    // here directly.
    const auto* caption = check.findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);
    // The height the text needs when wrapped at the label's real width. The control is 375 / 15 =
    // 25 pixels high, so up to 26 pass below.
    const int height = caption->heightForWidth(caption->width());
    const int line = QFontMetrics(caption->font()).height();
    EXPECT_GT(height, line) << "wraps to a second line";
    EXPECT_LE(height, check.height() + 1) << "and both lines are shown (but for their leading)";
    EXPECT_GT(caption->x(), 0) << "beside the indicator";
    EXPECT_EQ(check.Caption(), "Delete Uninstall file after completing");

    // A click on the caption, far from the indicator, is a click on the control.
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(check.width() - 5, check.height() / 2));
    EXPECT_EQ(check.Value(), 1);
    // The option button's caption must react in the same way, here to a click at the middle of the
    // control.
    QTest::mouseClick(&option, Qt::LeftButton, {}, QPoint(option.width() / 2, option.height() / 2));
    EXPECT_TRUE(option.Value());
}
