/*
 * Sends Qt events to a shown form and checks which of them pass through a registered input guard.
 * The guard wraps each handler call, raising a depth counter and noting the event type; the click
 * handler and a timer callback read that counter to tell whether they ran inside it. Clicks, keys
 * and closes must be guarded, while moves, paints and timers must not.
 */
#include "platform/forms/application.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "tests/support/widgets/widget_support.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace forms = platform::forms;

namespace {
// Notes what it guards, and whether a handler ran inside it.
class Recorder : public forms::InputGuard {
public:
    Recorder() { forms::addInputGuard(this); }
    ~Recorder() override { forms::removeInputGuard(this); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool around(QObject* /*receiver*/, QEvent* event,
                const std::function<bool()>& handle) override {
        // The type is noted before the handler runs, and depth is raised only during handle(),
        // whose result is passed back unchanged.
        seen.push_back(event->type());
        ++depth;
        const bool handled = handle();
        --depth;
        return handled;
    }

    std::vector<QEvent::Type> seen;
    int depth = 0;
};
} // namespace

TEST(InputGuards, WrapTheHandlersOfClicksKeysAndClosesButNotMovesPaintsOrTimers) {
    forms::Form form;
    form.setClientSizeTwips(3000, 1500);
    auto* button = new forms::CommandButton(&form, {120, 120, 1455, 375}, "OK");
    kiv::testing::showWindow(&form);
    Recorder recorder;
    // -1 means the handler never ran, as distinct from 0, which means it ran outside the guard.
    int clickDepth = -1;
    QObject::connect(button, &forms::CommandButton::Click, [&] { clickDepth = recorder.depth; });
    // Starts true so that a callback that never fires fails the test.
    bool timerGuarded = true;
    QTimer::singleShot(0, [&] { timerGuarded = recorder.depth > 0; });

    QTest::mouseMove(button, button->rect().center());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QTest::keyClick(button, Qt::Key_A);
    // Runs the event loop so that the zero-delay timer gets to fire.
    QTest::qWait(1);
    form.repaint();
    form.close();

    // The click's handler ran inside the guard.
    EXPECT_EQ(clickDepth, 1);
    EXPECT_FALSE(timerGuarded);
    for (const QEvent::Type type : recorder.seen)
        EXPECT_TRUE(forms::isGuardedInput(type)) << type;
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::KeyPress, QEvent::KeyRelease, QEvent::Close})
        EXPECT_NE(std::find(recorder.seen.begin(), recorder.seen.end(), type), recorder.seen.end())
            << type;
    for (const QEvent::Type type : {QEvent::MouseMove, QEvent::Paint, QEvent::Timer})
        EXPECT_FALSE(forms::isGuardedInput(type)) << type;
}
