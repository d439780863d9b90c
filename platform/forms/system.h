#pragma once
// Screen-wide services of the form toolkit: the classic look, the mouse pointer, DoEvents,
// popup menus, the clipboard and ending the program.

#include <functional>

class QMenu;
class QWidget;

namespace platform::forms {

// The classic look for the whole application: Qt's "Windows" style, its standard palette and a
// small sans-serif font. Call once after creating the QApplication.
void useClassicLook();

enum class Pointer { Default, Hourglass };
// The screen-wide pointer (the application's override cursor; never more than one stacked).
void setMousePointer(Pointer pointer);
Pointer mousePointer();

// Processes all pending events, posted ones included, then returns.
void DoEvents();

// Pops menu up with its top-left corner at (x, y) twips in form's client area and returns when
// an item was chosen (its action triggered) or the menu was dismissed.
void PopupMenu(QWidget* form, QMenu* menu, int xTwips, int yTwips);
// The same at the mouse position.
void PopupMenu(QMenu* menu);
// Tests: called instead of showing the menu, with the menu and the global position in pixels;
// the hook may trigger one of its actions. An empty function restores the real popup.
void setPopupMenuHookForTesting(std::function<void(QMenu* menu, int globalX, int globalY)> hook);

// Empties the clipboard and the selection.
void clearClipboard();

// Ends the program at once: no window closes, no unload handler runs.
void endProgram();
// Tests: called instead of ending the program. An empty function restores the real end.
void setEndProgramHookForTesting(std::function<void()> hook);

} // namespace platform::forms
