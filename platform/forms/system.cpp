#include "platform/forms/system.h"

#include "platform/forms/twips.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>

namespace platform::forms {

namespace {
bool hourglassSet = false; // the one override cursor this module put up
std::function<void(QMenu*, int, int)> popupHook;
std::function<void()> endHook;
} // namespace

void useClassicLook() {
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
        QApplication::setStyle(classic);
        QApplication::setPalette(classic->standardPalette());
    }
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11); // the 8-point system font at 96 dots per inch
    QApplication::setFont(font);
}

void setMousePointer(Pointer pointer) {
    if (pointer == Pointer::Hourglass) {
        if (hourglassSet)
            QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        hourglassSet = true;
    } else if (hourglassSet) {
        QGuiApplication::restoreOverrideCursor();
        hourglassSet = false;
    }
}

Pointer mousePointer() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return hourglassSet && cursor != nullptr && cursor->shape() == Qt::WaitCursor
               ? Pointer::Hourglass
               : Pointer::Default;
}

void DoEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PopupMenu(QWidget* form, QMenu* menu, int xTwips, int yTwips) {
    const QPoint at = form->mapToGlobal(QPoint(px(xTwips), px(yTwips)));
    if (popupHook) {
        popupHook(menu, at.x(), at.y());
        return;
    }
    menu->exec(at);
}

void PopupMenu(QMenu* menu) {
    const QPoint at = QCursor::pos();
    if (popupHook) {
        popupHook(menu, at.x(), at.y());
        return;
    }
    menu->exec(at);
}

void setPopupMenuHookForTesting(std::function<void(QMenu*, int, int)> hook) {
    popupHook = std::move(hook);
}

void clearClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    if (clipboard->supportsSelection()) clipboard->clear(QClipboard::Selection);
}

void endProgram() {
    if (endHook) {
        endHook();
        return;
    }
    // At once, like the original's End: no window closes and no unload handler runs. Every file
    // is closed by the handler that opened it, so only the standard streams need flushing.
    std::fflush(nullptr);
    std::_Exit(0);
}

void setEndProgramHookForTesting(std::function<void()> hook) {
    endHook = std::move(hook);
}

} // namespace platform::forms
