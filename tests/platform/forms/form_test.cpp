/*
 * Checks how a form turns its border settings into window flags and how it passes through loading,
 * showing and unloading. The life-cycle tests use a form that counts its hooks, so that a hook
 * running twice or not at all is noticed. showModal blocks, so whatever must happen while it runs
 * is queued beforehand on a zero-delay timer and carried out in its event loop. The remaining
 * tests cover size and position, given in twips at 15 to a pixel, and minimising.
 */
#include "platform/forms/form.h"
#include "tests/support/widgets/widget_support.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace forms = platform::forms;
using Border = forms::Form::Border;

namespace {
// Counts the life-cycle hooks the way a real window's handlers would see them.
class CountingForm : public forms::Form {
public:
    int loads = 0;
    int unloads = 0;
    int resizes = 0;

protected:
    void onLoad() override { ++loads; }
    void onUnload() override { ++unloads; }
    void onResize() override { ++resizes; }
};
} // namespace

TEST(Form, BorderStylesMapToWindowFlags) {
    struct Case {
        Border border;
        bool controlBox, minButton, maxButton, taskbar;
        bool title, close, min, max, tool, fixed;
    };
    // Without a control box the title, close box and minimise button all go, even where minButton
    // is true, as in the first row. A form kept out of the task bar becomes a Qt::Tool window.
    const Case cases[] = {
        // Main: fixed dialog, no control box, not in the task bar.
        {Border::FixedDialog, false, true, false, false, false, false, false, false, true, true},
        // Info, UntouchableFolders, ChooseFolder: dialog with only the close box.
        {Border::FixedDialog, true, false, false, false, true, true, false, false, true, true},
        // CheckInDrive: fixed single, close box, in the task bar.
        {Border::FixedSingle, true, false, false, true, true, true, false, false, false, true},
        // Uninstaller: sizable with both buttons.
        {Border::Sizable, true, true, true, true, true, true, true, true, false, false},
    };
    for (const auto& c : cases) {
        forms::Form form;
        // 7500 / 15 = 500 and 6000 / 15 = 400. The size is set before the border and task bar
        // settings and must survive both.
        form.setClientSizeTwips(7500, 6000);
        form.setBorder(c.border, c.controlBox, c.minButton, c.maxButton);
        form.setShowInTaskbar(c.taskbar);
        const Qt::WindowFlags f = form.windowFlags();
        SCOPED_TRACE(static_cast<int>(c.border) * 10 + c.controlBox);
        EXPECT_EQ(f.testFlag(Qt::WindowTitleHint), c.title);
        EXPECT_EQ(f.testFlag(Qt::WindowCloseButtonHint), c.close);
        EXPECT_EQ(f.testFlag(Qt::WindowMinimizeButtonHint), c.min);
        EXPECT_EQ(f.testFlag(Qt::WindowMaximizeButtonHint), c.max);
        EXPECT_EQ(form.windowType() == Qt::Tool, c.tool);
        EXPECT_EQ(form.size(), QSize(500, 400));
        // A fixed border shows as equal smallest and largest sizes.
        EXPECT_EQ(form.minimumSize() == form.maximumSize(), c.fixed);
    }
}

TEST(Form, CentresOnTheScreenWhenItOpens) {
    forms::Form form;
    form.setClientSizeTwips(4335, 3990);
    form.setBorder(Border::FixedDialog, true, false, false);
    form.setCentredOnOpen(true);
    // Moved to the corner first, so that the centring can only come from opening the form.
    form.move(0, 0);
    form.showModeless();
    const QRect screen = form.screen()->availableGeometry();
    // Allows for rounding to whole pixels; the length is the horizontal and vertical distance
    // added together.
    EXPECT_LE((form.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    form.unload();
}

TEST(Form, ShowModalReturnsWhenTheFormUnloads) {
    CountingForm form;
    form.setClientSizeTwips(3000, 2000);
    // Has to be queued before showModal, as nothing after that call runs until the form is
    // unloaded.
    QTimer::singleShot(0, &form, [&form] {
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.windowModality(), Qt::ApplicationModal);
        form.unload(7);
    });
    // The number given to unload comes back as the result of showModal.
    EXPECT_EQ(form.showModal(), 7);
    EXPECT_EQ(form.loads, 1);
    EXPECT_EQ(form.unloads, 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.isLoaded());
    // A form can be opened again; it loads afresh.
    QTimer::singleShot(0, &form, [&form] { form.close(); }); // the close box
    // The close box gives 0; the 7 from the first round must not linger.
    EXPECT_EQ(form.showModal(), 0);
    EXPECT_EQ(form.loads, 2);
    EXPECT_EQ(form.unloads, 2);
}

TEST(Form, UnloadHookRunsOncePerClosing) {
    CountingForm form;
    form.showModeless();
    EXPECT_TRUE(form.isLoaded());
    form.unload();
    // Only the first call finds the form loaded; the second unload and the close must pass without
    // running the hook again.
    form.unload();
    form.close();
    EXPECT_EQ(form.unloads, 1);
    // A form that is loaded but was never shown still unloads.
    CountingForm hidden;
    hidden.load();
    hidden.unload();
    EXPECT_EQ(hidden.loads, 1);
    EXPECT_EQ(hidden.unloads, 1);
}

TEST(Form, DeletingAFormDuringItsModalLoopEndsTheLoop) {
    QPointer<forms::Form> form = new forms::Form;
    // The form is gone when its loop ends, so showModal must not touch any member on the way out,
    // and its answer is 0.
    QTimer::singleShot(0, [form] { delete form.data(); });
    EXPECT_EQ(form->showModal(), 0);
    EXPECT_TRUE(form.isNull());
}

TEST(Form, DeleteOnUnloadFreesTheFormLater) {
    QPointer<forms::Form> form = new forms::Form;
    form->setDeleteOnUnload(true);
    form->showModeless();
    form->unload();
    EXPECT_FALSE(form.isNull()); // still there for code that yielded inside it
    // No event loop runs here to carry out the deferred deletion, so it is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST(Form, ResizeHookSeesMinimising) {
    CountingForm form;
    form.setClientSizeTwips(3000, 2000);
    form.showModeless();
    // Showing the form may call the hook as well, so only the growth after this point counts.
    const int before = form.resizes;
    form.setWindowState(Qt::WindowMinimized);
    EXPECT_GT(form.resizes, before);
    form.unload();
}

TEST(Form, OnlyAFormOfferingMinimisingStaysMinimised) {
    const struct {
        bool controlBox;
        bool minButton;
        // No control box does not prevent minimising, as in the second case; a control box without
        // the minimise button does.
        bool staysMinimised;
    } cases[] = {{true, true, true}, {false, false, true}, {true, false, false}};
    for (const auto& c : cases) {
        forms::Form form;
        form.setBorder(Border::FixedDialog, c.controlBox, c.minButton, false);
        form.setClientSizeTwips(3000, 2000);
        form.showModeless();
        form.setWindowState(Qt::WindowMinimized); // as a window manager's button would
        // Lets the form handle the state change, and undo it if need be, before the state is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(form.isMinimized(), c.staysMinimised) << c.controlBox << c.minButton;
        form.unload();
    }
}

TEST(Form, PlaceAdoptsAndPositionsAChild) {
    forms::Form form;
    form.setBackColourRole(QPalette::Window);
    // The background role only shows if the widget fills its own background.
    EXPECT_TRUE(form.autoFillBackground());
    auto* child = new QWidget;
    // The child is created without a parent; from here on the form owns and deletes it. 4200, 720,
    // 3135 and 255 twips become 280, 48, 209 and 17 pixels.
    form.place(child, 4200, 720, 3135, 255);
    EXPECT_EQ(child->parentWidget(), &form);
    EXPECT_EQ(child->geometry(), QRect(280, 48, 209, 17));
}
