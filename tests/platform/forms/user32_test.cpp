/*
 * Tests the mouse capture and caption drag calls on Qt widgets. A caption message sent to a widget
 * either reaches the test hook, which records the window to be moved, or starts a drag in which
 * the window follows the mouse until the button is released. The last test needs the hook to be
 * empty, as the one before it leaves it.
 */
#include "platform/forms/image.h"
#include "platform/winapi/user32.h"
#include "tests/support/widgets/widget_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace forms = platform::forms;
namespace winapi = platform::winapi;
using kiv::testing::showWindow;

TEST(User32, ReleaseCaptureEndsAMouseGrab) {
    QWidget window;
    window.resize(100, 100);
    showWindow(&window);
    window.grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), &window);
    EXPECT_NE(winapi::ReleaseCapture(), 0);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_NE(winapi::ReleaseCapture(), 0); // nothing grabbed: still fine
}

TEST(User32, CaptionDragAsksToMoveTheTopLevelWindow) {
    QWidget window;
    forms::Image strip(&window, {45, 45, 7410, 360});
    std::vector<QWidget*> moved;
    winapi::setSystemMoveHookForTesting([&](winapi::HWND w) { moved.push_back(w); });
    const int zero = 0;
    EXPECT_EQ(winapi::SendMessageA(&strip, winapi::WM_NCLBUTTONDOWN, winapi::HTCAPTION, &zero), 0);
    EXPECT_EQ(winapi::SendMessageA(&strip, 0x201, winapi::HTCAPTION, &zero), 0); // other message
    EXPECT_EQ(winapi::SendMessageA(&strip, winapi::WM_NCLBUTTONDOWN, 1, &zero), 0);
    EXPECT_EQ(winapi::SendMessageA(nullptr, winapi::WM_NCLBUTTONDOWN, winapi::HTCAPTION, &zero), 0);
    winapi::setSystemMoveHookForTesting({});
    // Only the first message counts, and it names the window although it was sent to the strip
    // inside it. The other three each get one thing wrong: the message, the hit value or the
    // window.
    EXPECT_EQ(moved, (std::vector<QWidget*>{&window}));
}

TEST(User32, WithoutASystemMoveTheWindowFollowsTheMouse) {
    // Offscreen windows cannot be moved by the window system, so the fallback runs.
    QWidget window;
    window.resize(200, 100);
    window.move(100, 100);
    forms::Image strip(&window, {0, 0, 3000, 600});
    QObject::connect(&strip, &forms::Image::MouseMove, [&](int button, int, int, int) {
        // Ignores moves without the left button, which arrives here as 1.
        if (button != 1) return;
        winapi::ReleaseCapture();
        const int zero = 0;
        winapi::SendMessageA(&window, winapi::WM_NCLBUTTONDOWN, winapi::HTCAPTION, &zero);
    });
    showWindow(&window);
    const QPoint start = window.pos();

    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&strip, QPoint(12, 11)); // starts the move
    QTest::mouseMove(&window, QPoint(22, 16));
    QTest::mouseMove(&window, QPoint(52, 36));
    // The offset is the step between the two moves sent to the window, (52, 36) - (22, 16) = (30,
    // 20). The earlier step from the strip's (12, 11) is not part of it.
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(52, 36));
    const QPoint dropped = window.pos();
    QTest::mouseMove(&window, QPoint(80, 80)); // no button: it stays where it was dropped
    EXPECT_EQ(window.pos(), dropped);
}
