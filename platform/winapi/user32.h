#pragma once
// Stand-ins for the user32 calls used to drag a window by its artwork.

#include <functional>

class QWidget;

namespace platform::winapi {

using HWND = QWidget*;
constexpr unsigned WM_NCLBUTTONDOWN = 0xA1;
constexpr long HTCAPTION = 2;

// Ends any mouse grab of the application. Returns nonzero on success.
int ReleaseCapture();

// Only WM_NCLBUTTONDOWN with HTCAPTION is understood: it starts moving the window with the mouse
// as if its title bar had been grabbed. Any other message is ignored and returns 0.
// The window follows the mouse until the left button is released. Only on Wayland, where a
// program cannot place its windows, the compositor's move is asked for instead.
long SendMessageA(HWND window, unsigned message, long wParam, const void* lParam);

// Tests: called with the top-level window instead of starting a move. An empty function
// restores the real move.
void setSystemMoveHookForTesting(std::function<void(HWND)> hook);

} // namespace platform::winapi
