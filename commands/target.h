// The commands that act on the target window alone: each is one call of the seam (a show, a
// re-stack or a flash), on whatever TargetWindow names (null included; the window system then
// refuses the call quietly).
#pragma once

namespace pw {

void FlashTarget();       // "Flash Window"
void StayOnTop();         // "Stay on Top"
void SendToTop();         // "Send to Top"
void SendToBack();        // "Send to Back"
void MinimizeTarget();    // "Minimize it"
void MaximizeTarget();    // "Maximize it"
void RestoreTarget();     // "Restore it"

}  // namespace pw
