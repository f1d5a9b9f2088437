#include "commands/target.h"

#include "state/state.h"

namespace pw {

void FlashTarget() { FlashWindow(TargetWindow, TRUE); }

// Position and size stay put; the first two also activate the target, "Send to Back" must not
// (it would pull the window forward again).
void StayOnTop() { SetWindowPos(TargetWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE); }

void SendToTop() { SetWindowPos(TargetWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE); }

void SendToBack() {
    SetWindowPos(TargetWindow, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

void MinimizeTarget() { ShowWindow(TargetWindow, SW_MINIMIZE); }

void MaximizeTarget() { ShowWindow(TargetWindow, SW_SHOWMAXIMIZED); }

void RestoreTarget() { ShowWindow(TargetWindow, SW_RESTORE); }

}  // namespace pw
