#include "lookup/lookup.h"
#include "state/state.h"

namespace pw {

// Lists a visible window by its caption, or "#" and its class name when it has none.
BOOL AddCandidate(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    char text[kTextBuffer];
    GetWindowTextA(window, text, kTextBuffer);
    if (text[0] == '\0') {
        text[0] = '#';
        GetClassNameA(window, text + 1, kTextBuffer - 1);
    }
    SendMessageA(ComboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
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
