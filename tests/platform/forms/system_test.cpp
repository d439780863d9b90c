/*
 * Tests the services that act on the whole application: the mouse pointer, event processing, popup
 * menus, the clipboard and ending the program. Results are read from Qt's own state or through a
 * replacement hook. Hooks outlast the test that sets them, and their lambdas refer to that test's
 * locals, so each is cleared with an empty one before the test returns.
 */
#include "platform/forms/form.h"
#include "platform/forms/system.h"
#include "tests/support/widgets/widget_support.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace forms = platform::forms;
using kiv::testing::showWindow;

// Qt keeps override cursors on a stack, so two pushes would need two restores. A single Default
// must leave none, which holds only if the second Hourglass adds nothing.
TEST(MousePointer, HourglassNeverStacks) {
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
    forms::setMousePointer(forms::Pointer::Hourglass);
    forms::setMousePointer(forms::Pointer::Hourglass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Hourglass);
    // One Default takes it away again, however often the hourglass was asked for.
    forms::setMousePointer(forms::Pointer::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
    forms::setMousePointer(forms::Pointer::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(DoEvents, ProcessesPostedEventsAndTimers) {
    bool queued = false;
    bool timer = false;
    QMetaObject::invokeMethod(
        qApp, [&] { queued = true; }, Qt::QueuedConnection);
    QTimer::singleShot(0, [&] { timer = true; });
    // Both callbacks have to run inside this one call, since the flags are read straight after it.
    forms::DoEvents();
    EXPECT_TRUE(queued);
    EXPECT_TRUE(timer);
}

TEST(PopupMenu, OpensAtTheFormPointAndTriggersTheChoice) {
    forms::Form form;
    form.setClientSizeTwips(7500, 6000);
    // Moves the form off the screen's origin so that form and global coordinates differ.
    form.move(40, 30);
    showWindow(&form);
    QMenu menu(&form);
    QAction* first = menu.addAction("Check for movements in the whole drive");
    menu.addSeparator();
    QAction* clear = menu.addAction("Clear Clipboard");
    bool cleared = false;
    QObject::connect(clear, &QAction::triggered, [&] { cleared = true; });

    QPoint openedAt;
    // Queued before the menu opens, because the call below returns only once the menu has closed.
    // The callback runs while the menu is up, notes its place, triggers the choice and closes it.
    QTimer::singleShot(0, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) return;
        openedAt = popup->pos();
        menu.setActiveAction(clear);
        clear->trigger();
        menu.close();
    });
    forms::PopupMenu(&form, &menu, 825, 3405);
    EXPECT_TRUE(cleared);
    // 825 / 15 = 55 and 3405 / 15 = 227, taken from the form's corner and turned into screen
    // coordinates.
    EXPECT_EQ(openedAt, form.mapToGlobal(QPoint(55, 227)));
    EXPECT_NE(first, nullptr);

    // The test hook sees the same place instead.
    QPoint hooked;
    forms::setPopupMenuHookForTesting([&](QMenu* m, int x, int y) {
        EXPECT_EQ(m, &menu);
        hooked = QPoint(x, y);
    });
    forms::PopupMenu(&form, &menu, 825, 3405);
    forms::setPopupMenuHookForTesting({});
    EXPECT_EQ(hooked, form.mapToGlobal(QPoint(55, 227)));
}

TEST(Clipboard, ClearEmptiesIt) {
    QGuiApplication::clipboard()->setText("secret");
    // Without this, a clipboard that never took the text would pass the check below.
    ASSERT_EQ(QGuiApplication::clipboard()->text(), "secret");
    forms::clearClipboard();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST(EndProgram, TestsCanReplaceIt) {
    int ended = 0;
    forms::setEndProgramHookForTesting([&] { ++ended; });
    forms::endProgram();
    forms::setEndProgramHookForTesting({});
    EXPECT_EQ(ended, 1);
}

TEST(EndProgram, EndsAtOnceWithoutUnloading) {
    // The real end, in a child process: no unload hook runs, the exit status is 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct Noisy : forms::Form {
                // Gives an unload its own exit status, 3, so the expected 0 shows that none ran.
                void onUnload() override { std::_Exit(3); }
            };
            Noisy form;
            form.showModeless();
            forms::endProgram();
        },
        ::testing::ExitedWithCode(0), "");
}
