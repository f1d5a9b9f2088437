#include "lookup/lookup.h"
#include "state/state.h"
#include "state/text.h"

namespace pw {

// Lists a visible window by its DisplayText.
BOOL AddCandidate(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    // The item is one buffer of kTextBuffer bytes: a class name gets what follows the "#".
    const std::string text = DisplayText(window, ReadWindowText(window), kTextBuffer - 1);
    SendMessageA(ComboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return TRUE;
}

// Rebuilt from scratch on every pass while the list is closed. Deleting the items can empty the
// edit field, so what the user typed is saved first and put back.
void RefillCandidates() {
    std::string typed = ReadWindowText(ComboBox);
    for (LRESULT item = SendMessageA(ComboBox, CB_GETCOUNT, 0, 0) - 1; item >= 0; --item) {
        SendMessageA(ComboBox, CB_DELETESTRING, static_cast<WPARAM>(item), 0);
    }
    EnumWindows(AddCandidate, 0);
    if (ReadWindowText(ComboBox).empty()) SetWindowTextA(ComboBox, typed.c_str());
}

}  // namespace pw
