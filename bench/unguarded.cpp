// The seam's guarded operations without the guard, for the bench only: each one is the backend's
// plain call, so that the same app code can be timed with the guard and without it.
#include "platform/backend.h"
#include "platform/winsys.h"

namespace pw {

BOOL ShowWindow(HWND window, int command) { return backend::ShowWindow(window, command); }

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return backend::SetWindowPos(window, insertAfter, x, y, cx, cy, flags);
}

BOOL FlashWindow(HWND window, BOOL invert) { return backend::FlashWindow(window, invert); }

BOOL ShowOwnedPopups(HWND owner, BOOL show) { return backend::ShowOwnedPopups(owner, show); }

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    return backend::GetMessageA(msg, window, filterMin, filterMax);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return backend::MessageBoxA(owner, text, caption, type);
}

void Sleep(DWORD milliseconds) { backend::Sleep(milliseconds); }

void ForgetHandOvers() {}  // nothing is ever handed over without the guard

}  // namespace pw
