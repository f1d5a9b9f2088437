// What each backend gives the responsiveness guard (platform/responsive.cpp): the calls that can
// wait for another program's thread, in their plain form, and the calls that never wait.
// Nothing but the guard uses these; the app calls the seam's operations of the same names.
#pragma once

#include <vector>

#include "platform/winsys.h"

namespace pw::backend {

// Each of these waits for the window's thread when that is another program's, and, when they
// hide, show or re-stack a top-level window, for the threads of the pop-ups it owns as well.
BOOL ShowWindow(HWND window, int command);
BOOL ShowOwnedPopups(HWND owner, BOOL show);  // FALSE and nothing done for the null owner
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL FlashWindow(HWND window, BOOL invert);

// The guard learns in these that time passes and the desktop may change meanwhile.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
void Sleep(DWORD milliseconds);

// These answer at once, whatever the window's thread is doing.
BOOL ShowWindowAsync(HWND window, int command);
// What ShowOwnedPopups asks of one pop-up, sent to it without waiting, in order with the
// changes ShowWindowAsync hands over: its own thread hides it (show FALSE) or shows it again if
// its owner had hidden it (show TRUE), whenever that thread runs.
BOOL NotifyOwnerShowing(HWND popup, BOOL show);
DWORD ThreadOf(HWND window);  // 0 for the null handle and for no window
DWORD CurrentThread();
HWND OwnerOf(HWND window);            // null for a child window and for an unowned one
HWND ParentOf(HWND window);           // null for a top-level window
bool HasVisibleStyle(HWND window);    // the window's own visible flag (WS_VISIBLE)
std::vector<HWND> TopLevelWindows();  // the desktop's top-level windows, in z-order
// A thread timer that posts our thread a message every `ms` while on (no window, no procedure).
void SetRetryTimer(bool on, UINT ms);
bool IsRetryTick(const MSG& msg);  // whether `msg` is that timer's message

}  // namespace pw::backend
