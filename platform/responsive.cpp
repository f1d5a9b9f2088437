// Another program that has stopped taking messages must not freeze us: a ShowWindow or a
// FlashWindow on its window would wait for it for as long as it hangs, and while we wait the
// windows we hid cannot be brought back. So before a call that waits for the window's thread,
// we ask whether that thread answers at all; if it does not, the call is made in a form that
// does not wait. Windows whose program answers get exactly the plain call and its answer.
#include "platform/backend.h"
#include "platform/winsys.h"

namespace pw {

namespace {

// How long a program may take to answer before we treat it as not answering. The window
// system's own hung verdict (about 5 s without an answer) ends the probe at once.
constexpr UINT kAnswerBoundMs = 100;

bool WouldWait(HWND window) {
    if (!backend::IsWindowOfOtherThread(window)) return false;
    std::uintptr_t ignored = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerBoundMs, &ignored) == 0;
}

}  // namespace

// The change is queued and happens as soon as the program answers again; the answer is the
// window's own visible flag before the call, as the plain call would give it.
BOOL ShowWindow(HWND window, int command) {
    if (!WouldWait(window)) return backend::ShowWindow(window, command);
    const BOOL wasVisible = backend::HasVisibleStyle(window) ? TRUE : FALSE;
    backend::ShowWindowAsync(window, command);
    return wasVisible;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (WouldWait(window)) flags |= SWP_ASYNCWINDOWPOS;
    return backend::SetWindowPos(window, insertAfter, x, y, cx, cy, flags);
}

// A flash or the owned pop-ups of a program that does not answer are not worth a freeze.
BOOL FlashWindow(HWND window, BOOL invert) {
    if (WouldWait(window)) return FALSE;
    return backend::FlashWindow(window, invert);
}

BOOL ShowOwnedPopups(HWND owner, BOOL show) {
    if (WouldWait(owner)) return FALSE;
    return backend::ShowOwnedPopups(owner, show);
}

}  // namespace pw
