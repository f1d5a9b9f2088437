// The seam's four calls that can wait for another program's thread, without the courier, for the
// bench only: each one is the backend's plain call made by our own thread, so that the same app
// code can be timed with the couriers and without them.
#include "platform/courier.h"
#include "platform/late.h"
#include "platform/winsys.h"

namespace pw {

BOOL ShowWindow(HWND window, int command) {
    return courier::Make({courier::Call::kShowWindow, window, command, nullptr, 0, 0, 0, 0, 0});
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return courier::Make({courier::Call::kSetWindowPos, window, 0, insertAfter, x, y, cx, cy, flags});
}

BOOL FlashWindow(HWND window, BOOL invert) {
    return courier::Make({courier::Call::kFlashWindow, window, invert, nullptr, 0, 0, 0, 0, 0});
}

BOOL ShowOwnedPopups(HWND owner, BOOL show) {
    if (owner == nullptr) return FALSE;
    return courier::Make({courier::Call::kShowOwnedPopups, owner, show, nullptr, 0, 0, 0, 0, 0});
}

}  // namespace pw

namespace pw {

// With every call made at once there is nothing out to read through, and nothing to settle.
BOOL IsWindowVisible(HWND window) { return courier::VisibleNow(window); }
void NoteRowPart(RowPart, bool, const std::string&) {}
std::vector<RowChange> TakeRowChanges() { return {}; }
void PostSettlesTo(HWND, UINT) {}
void ForgetCallsOut() {}

}  // namespace pw
