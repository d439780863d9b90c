#include "platform/forms/form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace platform::forms {

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window) {
    // A program ends when its own code says so (its main form unloads, or it ends at once),
    // never because Qt finds no counted window left: tool windows, as a main window without a
    // task-bar entry is, are not counted, so closing any other form would end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    applyWindowFlags();
}

Form::~Form() {
    // A modal loop still running for this form must not wait for an unload that never comes.
    if (modalLoop_ != nullptr) modalLoop_->quit();
}

void Form::setCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

std::string Form::caption() const {
    return windowTitle().toStdString();
}

void Form::setClientSizeTwips(int widthTwips, int heightTwips) {
    client_ = QSize(px(widthTwips), px(heightTwips));
    applySize();
}

void Form::setBorder(Border border, bool controlBox, bool minButton, bool maxButton) {
    border_ = border;
    controlBox_ = controlBox;
    minButton_ = minButton;
    maxButton_ = maxButton;
    applyWindowFlags();
    applySize();
}

void Form::setShowInTaskbar(bool show) {
    showInTaskbar_ = show;
    applyWindowFlags();
}

void Form::applyWindowFlags() {
    Qt::WindowFlags flags;
    switch (border_) {
    case Border::None:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    case Border::FixedDialog:
        flags = Qt::Dialog;
        break;
    case Border::FixedSingle:
    case Border::Sizable:
        flags = Qt::Window;
        break;
    }
    // A tool window is what X11 task bars leave out; it keeps the other hints.
    if (!showInTaskbar_) flags = (flags & ~Qt::WindowType_Mask) | Qt::Tool;
    if (border_ != Border::None) {
        // Without a control box the window has a border but no title bar at all.
        flags |= Qt::CustomizeWindowHint;
        if (controlBox_) {
            flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (minButton_) flags |= Qt::WindowMinimizeButtonHint;
            if (maxButton_ && border_ == Border::Sizable) flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    if (flags == windowFlags()) return;
    const bool wasVisible = isVisible();
    setWindowFlags(flags); // hides the window
    if (wasVisible) show();
}

void Form::applySize() {
    if (!client_.isValid()) return;
    if (border_ == Border::Sizable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(client_);
    } else {
        setFixedSize(client_);
    }
}

void Form::centreOnScreen() {
    QScreen* target = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (target == nullptr) return;
    QRect frame = frameGeometry();
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}

void Form::place(QWidget* child, int leftTwips, int topTwips, int widthTwips, int heightTwips) {
    if (child->parentWidget() == nullptr) child->setParent(this);
    placeTwips(child, {leftTwips, topTwips, widthTwips, heightTwips});
}

void Form::setBackColourRole(QPalette::ColorRole role) {
    QWidget::setBackgroundRole(role);
    setAutoFillBackground(true);
}

void Form::load() {
    if (loaded_) return;
    loaded_ = true;
    onLoad();
}

int Form::showModal() {
    load();
    if (!loaded_) return result_; // onLoad unloaded it again
    result_ = 0;
    if (isVisible()) hide(); // modality only changes while hidden
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();

    QPointer<Form> self(this);
    QEventLoop loop;
    modalLoop_ = &loop;
    if (loaded_ && isVisible()) loop.exec(QEventLoop::DialogExec);
    if (self.isNull()) return 0; // deleted while it was open
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
    return result_;
}

void Form::showModeless() {
    load();
    if (!loaded_) return;
    show();
    raise();
    activateWindow();
}

void Form::unload(int result) {
    if (!loaded_ || unloading_) return;
    result_ = result;
    close();
    // close() of a form that is not on screen may send no close event.
    if (loaded_) {
        finishUnload();
        hide();
    }
}

void Form::setDeleteOnUnload(bool remove) {
    setAttribute(Qt::WA_DeleteOnClose, remove);
}

void Form::finishUnload() {
    unloading_ = true;
    onUnload();
    loaded_ = false;
    unloading_ = false;
    if (modalLoop_ != nullptr) modalLoop_->quit();
    emit unloaded();
}

void Form::closeEvent(QCloseEvent* event) {
    if (loaded_ && !unloading_) finishUnload();
    event->accept();
}

void Form::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        load(); // a plain show() loads too
        if (centredOnOpen_) centreOnScreen();
    }
    QWidget::showEvent(event);
}

void Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    onResize();
}

void Form::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // A title bar without a minimise button offers no minimising, yet some window managers
    // (openbox) add the button anyway; minimised, a form without a task-bar entry would be lost,
    // and a modal one would leave its program unusable. (Without a control box the system alone
    // may minimise the form, and it stays minimisable.)
    if (isMinimized() && controlBox_ && !minButton_) {
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~Qt::WindowMinimized); },
            Qt::QueuedConnection);
        return;
    }
    onResize();
}

} // namespace platform::forms
