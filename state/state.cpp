#include "state/state.h"

namespace pw {

HWND MainWindow = nullptr;
HWND TargetWindow = nullptr;
bool Dormant = false;
LookupRecord LookupState = {"", nullptr, "", false};

HWND ComboBox = nullptr;
HWND FindButton = nullptr;
HWND MouseButton = nullptr;
HWND HideWindowButton = nullptr;
HWND ShowWindowButton = nullptr;
HWND FlashWindowButton = nullptr;
HWND ShowChildrenButton = nullptr;
HWND HideChildrenButton = nullptr;
HWND StayOnTopButton = nullptr;
HWND SendToTopButton = nullptr;
HWND SendToBackButton = nullptr;
HWND MinimizeButton = nullptr;
HWND MaximizeButton = nullptr;
HWND RestoreButton = nullptr;
HWND ShowAllButton = nullptr;
HWND HideAllButton = nullptr;
HWND UnhideAllButton = nullptr;
HWND ListBox = nullptr;
HWND PickRowButton = nullptr;
HWND ForgetRowsButton = nullptr;
HWND RestoreRowsButton = nullptr;
HWND AboutButton = nullptr;
HWND VanishButton = nullptr;

std::string ReadWindowText(HWND window) {
    char buffer[kTextBuffer];
    GetWindowTextA(window, buffer, kTextBuffer);
    return buffer;
}

std::string ReadClassName(HWND window) {
    char buffer[kTextBuffer];
    GetClassNameA(window, buffer, kTextBuffer);
    return buffer;
}

}  // namespace pw
