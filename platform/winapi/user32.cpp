#include "platform/winapi/user32.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace platform::winapi {

namespace {
std::function<void(HWND)> moveHook;

// Moves a window with the mouse until the left button is released. The move is done here rather
// than by the window manager: on X11, Qt 6.4's system move (with XInput 2) swallows the button
// release, so the window manager never ends its move and the window sticks to the pointer.
class MouseFollower : public QObject {
public:
    MouseFollower(QWidget* window, QPoint cursor, bool cursorKnown)
        : window_(window), startCursor_(cursor), startWindow_(window->pos()), based_(cursorKnown) {
        qApp->installEventFilter(this);
    }
    bool following() const { return following_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false; // each event once, as its widget gets it
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint cursor = mouse->globalPosition().toPoint();
            if (window_.isNull() || (mouse->buttons() & Qt::LeftButton) == 0) {
                finish();
            } else if (!based_) {
                // The first move sets the base: QCursor::pos() does not follow the mouse on
                // every platform (offscreen, for one).
                startCursor_ = cursor;
                startWindow_ = window_->pos();
                based_ = true;
            } else {
                window_->move(startWindow_ + (cursor - startCursor_));
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) finish();
        }
        return false;
    }

private:
    void finish() {
        following_ = false;
        qApp->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> window_;
    QPoint startCursor_;
    QPoint startWindow_;
    bool based_;
    bool following_ = true;
};

QPointer<MouseFollower> follower;
} // namespace

int ReleaseCapture() {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    return 1;
}

long SendMessageA(HWND window, unsigned message, long wParam, const void* /*lParam*/) {
    if (window == nullptr || message != WM_NCLBUTTONDOWN || wParam != HTCAPTION) return 0;
    QWidget* top = window->window();
    if (moveHook) {
        moveHook(top);
        return 0;
    }
    // Only Wayland keeps window positions from the program; there the compositor must move it.
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (QWindow* handle = top->windowHandle();
        wayland && handle != nullptr && handle->startSystemMove())
        return 0;
    // The drag strip keeps reporting moves with the button held while its window follows.
    if (!follower.isNull() && follower->following()) return 0;
    // Offscreen the cursor position does not follow the mouse; the first move sets the base.
    const bool cursorKnown = QGuiApplication::platformName() != QLatin1String("offscreen");
    follower = new MouseFollower(top, QCursor::pos(), cursorKnown);
    return 0;
}

void setSystemMoveHookForTesting(std::function<void(HWND)> hook) {
    moveHook = std::move(hook);
}

} // namespace platform::winapi
