// What each backend gives the responsiveness guard (platform/responsive.cpp): the calls that can
// wait for another program's thread, in their plain form, and the calls that never wait.
// Nothing but the guard uses these; the app calls the seam's operations of the same names.
#pragma once

#include "platform/winsys.h"

namespace pw::backend {

// Each of these waits for the window's thread when that is another program's.
BOOL ShowWindow(HWND window, int command);
BOOL ShowOwnedPopups(HWND owner, BOOL show);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL FlashWindow(HWND window, BOOL invert);

// These answer at once, whatever the window's thread is doing.
BOOL ShowWindowAsync(HWND window, int command);
bool IsWindowOfOtherThread(HWND window);  // false for the null handle and for no window
bool HasVisibleStyle(HWND window);        // the window's own visible flag (WS_VISIBLE)

}  // namespace pw::backend
