#pragma once
// Stand-ins for the user32 calls used to drag a window by its artwork.

class QWidget;

namespace platform::winapi {

using HWND = QWidget*;
constexpr unsigned WM_NCLBUTTONDOWN = 0xA1;
constexpr long HTCAPTION = 2;

// Ends any mouse grab of the application. Returns nonzero on success.
int ReleaseCapture();

// Only WM_NCLBUTTONDOWN with HTCAPTION is understood: it starts moving the window with the mouse
// as if its title bar had been grabbed. Any other message is ignored and returns 0.
long SendMessageA(HWND window, unsigned message, long wParam, const void* lParam);

} // namespace platform::winapi
