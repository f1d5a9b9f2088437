// Where the couriers (platform/courier.cpp) meet the watch list (watch/): what a show or hide of
// ours does to the list, noted on its record while the call is out, and the changes to the rows
// that the late calls' real answers bring once they are in. These are ours, not the window
// system's, so the seam (platform/winsys.h) does not have them.
#pragma once

#include <string>
#include <vector>

#include "platform/winsys.h"

namespace pw {

// What the ShowWindow just made does to the list: a hide that lists the window under `label`
// when it finds it visible, or a show that takes the window's row away. `listed`: whether the
// window had a row just before the call. Noted only where the call is out, or where one of
// ours on the same window still is.
enum class RowPart : unsigned char { kNone, kLists, kTakesRow };
void NoteRowPart(RowPart part, bool listed, const std::string& label);

// A row that the real answers of our calls change: the window is to be listed under `label`
// (empty: by its class), or its row is to go.
struct RowChange {
    HWND window;
    bool listed;
    std::string label;
};
// Applies the answers of the late calls that have returned: what each real answer changes of
// the rows our calls left, by the order the calls reached their windows. Oldest first.
std::vector<RowChange> TakeRowChanges();
// Where the couriers post `message` once answers of late calls are in.
void PostSettlesTo(HWND window, UINT message);
// Forgets every call of ours still out: the program's state starts afresh.
void ForgetCallsOut();

}  // namespace pw
