/*
 * Exercises the message and input boxes in two ways: with prepared answers in place of a user, and
 * with the real Qt dialogs on screen. In the first way a recorder lives through the calls,
 * supplies the queued answers and keeps what was asked, so the test can compare texts, titles and
 * flags afterwards. In the second way a polling timer is armed first, because the box call blocks
 * until its dialog closes. The timer's callback reads the open dialog, then presses a button or
 * fills in text, and the blocked call returns that answer to the test.
 */
#include "platform/forms/dialogs.h"
#include "tests/support/widgets/recording_dialogs.h"
#include "tests/support/widgets/widget_support.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace forms = platform::forms;

TEST(Dialogs, MessageAndInputBoxesGoThroughTheSeam) {
    kiv::testing::RecordingDialogs dialogs;
    dialogs.answerMessage(forms::vbYes);
    dialogs.answerInput(std::string("d:\\backup"));
    // nullopt plays the part of Cancel, which InputBox reports as an empty string, the same as an
    // empty entry.
    dialogs.answerInput(std::nullopt);

    EXPECT_EQ(forms::MsgBox("Are you sure that you want to delete the file 'a.txt' ?",
                            forms::vbYesNo + forms::vbQuestion, "Delete File"),
              forms::vbYes);
    EXPECT_EQ(forms::InputBox("In which folder?", "Copy File"), "d:\\backup");
    EXPECT_EQ(forms::InputBox("Please enter name", "Create Uninstall File"), ""); // Cancel
    EXPECT_EQ(dialogs.unusedAnswers(), 0u);
    // Unanswered: the answer that goes on with nothing.
    EXPECT_EQ(forms::MsgBox("Sure?", forms::vbYesNo + forms::vbCritical, "Delete files"),
              forms::vbNo);
    // With no button part in the flags there is only OK, so going on with nothing means vbOK here
    // and vbNo for the question above.
    EXPECT_EQ(forms::MsgBox("Welcome", forms::vbInformation, "Welcome to kiv."), forms::vbOK);
    EXPECT_EQ(forms::InputBox("x"), "");

    const auto& asked = dialogs.asked();
    // Three answered and three unanswered calls: a question nobody prepared an answer for is
    // recorded too.
    ASSERT_EQ(asked.size(), 6u);
    EXPECT_FALSE(asked[0].input);
    EXPECT_EQ(asked[0].text, "Are you sure that you want to delete the file 'a.txt' ?");
    EXPECT_EQ(asked[0].title, "Delete File");
    // The flags arrive as the plain sum: vbYesNo 4 + vbQuestion 32 = 36. Further down, 4 +
    // vbCritical 16 = 20, and vbInformation alone is 64.
    EXPECT_EQ(asked[0].flags, 36);
    EXPECT_TRUE(asked[1].input);
    EXPECT_EQ(asked[1].text, "In which folder?");
    EXPECT_EQ(asked[1].title, "Copy File");
    EXPECT_EQ(asked[3].flags, 20);
    EXPECT_EQ(asked[4].flags, 64);
}

namespace {
// Acts on the real dialog once it is up, from inside the dialog's own event loop.
class WhenModalIsUp {
public:
    // Must be created before the blocking call. The lambda keeps this pointer, so the object has
    // to stay in place; its QTimer member rules out copying.
    explicit WhenModalIsUp(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // No dialog yet: the timer goes on and looks again 5 ms later.
            if (modal == nullptr) return;
            // Stopped before acting, so that act_ runs once even if closing the dialog lets
            // further events through.
            timer_.stop();
            act_(modal);
        });
        timer_.start(5);
    }

private:
    std::function<void(QWidget*)> act_;
    QTimer timer_;
};
} // namespace

TEST(Dialogs, RealMessageBoxHasTheAskedButtonsIconAndTitle) {
    struct Case {
        int flags;
        QMessageBox::StandardButton press;
        int answer;
        QMessageBox::Icon icon;
        int buttons;
    };
    const Case cases[] = {
        {forms::vbYesNo + forms::vbQuestion, QMessageBox::Yes, forms::vbYes, QMessageBox::Question,
         2},
        {forms::vbYesNo + forms::vbCritical, QMessageBox::No, forms::vbNo, QMessageBox::Critical,
         2},
        {forms::vbOKOnly + forms::vbCritical, QMessageBox::Ok, forms::vbOK, QMessageBox::Critical,
         1},
        {forms::vbOKCancel + forms::vbInformation, QMessageBox::Cancel, forms::vbCancel,
         QMessageBox::Information, 2},
        {forms::vbYesNoCancel + forms::vbExclamation, QMessageBox::Cancel, forms::vbCancel,
         QMessageBox::Warning, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // The results live outside the callback. Their starting values match no case, so the
        // checks below fail if the callback never ran.
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        qsizetype buttons = 0;
        WhenModalIsUp actor([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->buttons().size();
            // The click comes last because it ends the box; everything to be compared has been
            // read by then.
            box->button(c.press)->click();
        });
        EXPECT_EQ(forms::MsgBox("File could not be found in the dust bin.", c.flags, "Sorry..."),
                  c.answer);
        EXPECT_EQ(title, "Sorry...");
        EXPECT_EQ(text, "File could not be found in the dust bin.");
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(buttons, c.buttons);
    }
}

TEST(Dialogs, RealInputBoxReturnsTheTextOrEmptyOnCancel) {
    QString label;
    WhenModalIsUp actor([&](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        if (dialog == nullptr) return;
        label = dialog->labelText();
        dialog->findChild<QLineEdit*>()->setText("d:\\Spiele");
        dialog->accept();
    });
    EXPECT_EQ(
        forms::InputBox("In which folder do you want to copy the file 'a.txt' ?", "Copy File"),
        "d:\\Spiele");
    EXPECT_EQ(label, "In which folder do you want to copy the file 'a.txt' ?");

    // The first actor stopped its timer when it acted, so only this one reacts to the second
    // dialog.
    WhenModalIsUp canceller([](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        if (dialog == nullptr) return;
        // Text is entered before rejecting, to show that Cancel drops it and not merely that the
        // field was empty.
        dialog->findChild<QLineEdit*>()->setText("typed, then cancelled");
        dialog->reject();
    });
    EXPECT_EQ(forms::InputBox("Please enter name of the uninstall file (no extension).",
                              "Create Uninstall File"),
              "");
}
