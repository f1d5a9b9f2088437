#include "lookup/lookup.h"

#include "state/state.h"
#include "state/text.h"

namespace pw {

static const char kForegroundPattern[] = "#at mouse";

std::string FoldCase(std::string text) {
    for (char& byte : text) {
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte + 32);
    }
    return text;
}

// Both matchers stop the walk at the first window whose folded text holds the pattern: the top
// of the z-order wins, even over a lower window whose text is the pattern exactly.
static BOOL MatchText(HWND window, const std::string& text, const std::string& foundText) {
    if (FoldCase(text).find(LookupState.pattern) == std::string::npos) return TRUE;
    LookupState.foundWindow = window;
    LookupState.foundText = foundText;
    LookupState.found = true;
    return FALSE;
}

BOOL MatchCaption(HWND window, LPARAM) {
    std::string caption = ReadWindowText(window);
    return MatchText(window, caption, caption);
}

BOOL MatchClass(HWND window, LPARAM) {
    std::string className = ReadClassName(window);
    return MatchText(window, className, ClassText(className));
}

// Waits, without a time limit, for the user to bring some other window to the front, then takes
// a fresh reading of the foreground and raises our main window again.
static bool TakeForegroundWindow() {
    while (GetForegroundWindow() == MainWindow) Sleep(50);
    LookupState.foundWindow = GetForegroundWindow();
    LookupState.foundText = ReadWindowText(LookupState.foundWindow);
    SetWindowPos(MainWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return true;
}

bool LookupWindow(const std::string& searchText) {
    LookupState.found = false;
    LookupState.pattern = searchText;
    if (LookupState.pattern == kForegroundPattern) return TakeForegroundWindow();
    if (!LookupState.pattern.empty() && LookupState.pattern[0] == kClassMark) {
        LookupState.pattern.erase(0, 1);
        EnumWindows(MatchClass, 0);
    } else {
        EnumWindows(MatchCaption, 0);
    }
    return LookupState.found;
}

// A successful lookup names the window in the combo box and makes it the target.
static void AdoptLookup() {
    SetWindowTextA(ComboBox, LookupState.foundText.c_str());
    TargetWindow = LookupState.foundWindow;
}

// The combo box has already put the picked item's text in its edit field; items carry no handle,
// so the pick is resolved by that text like a typed one.
void ResolvePick() {
    if (LookupWindow(FoldCase(ReadWindowText(ComboBox)))) {
        AdoptLookup();
    } else {
        SetWindowTextA(ComboBox, "Invalid window handle.");
    }
}

void FindCommand() {
    std::string searchText = FoldCase(ReadWindowText(ComboBox));
    if (LookupWindow(searchText)) {
        AdoptLookup();
        return;
    }
    const char* text =
        !searchText.empty() && searchText[0] == kClassMark
            ? "Text does not match any window caption. Check your spelling.\r\n\r\n"
              "Also be aware that prepending a '#' denotes a window class, not caption."
            : "Text does not match any window caption. Check your spelling, perhaps.";
    MessageBoxA(MainWindow, text, "Sorry", MB_OK);
}

void MouseCommand() {
    LookupWindow(kForegroundPattern);
    AdoptLookup();
}

}  // namespace pw
