// pw_close: asks Panewarden's main window to close, as the close button of its title bar does
// (WM_SYSCOMMAND with SC_CLOSE, which becomes the window's WM_CLOSE), so that it asks
// "Close PAnewarden?" first while it lists windows. Prints one word on stdout:
//
//   asking    the question is on the screen now                                    (exit value 0)
//   closed    the window has gone: nothing was listed                              (exit value 0)
//   posted    the close was posted, and neither of those had happened within 5 s    (exit value 0)
//   asked     the question from an earlier close is still on the screen; nothing posted (3)
//   none      there is no main window                                               (2)
//   hung      the main window does not answer; nothing posted                       (4)
//
// The main window is the first top-level window whose class is exactly "Panewarden", as a
// second start of the program finds the copy it wakes. Every wait is bounded.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char kQuestion[] = "Close PAnewarden?";

bool HasClass(HWND window, const char* name) {
    char text[256] = "";
    return GetClassNameA(window, text, sizeof text) > 0 && std::strcmp(text, name) == 0;
}

// A walk's catch; owner is what the question's box must belong to (the main window).
struct Found {
    HWND owner;
    HWND window;
};

BOOL CALLBACK FindMain(HWND window, LPARAM data) {
    if (!HasClass(window, "Panewarden")) return TRUE;
    reinterpret_cast<Found*>(data)->window = window;
    return FALSE;
}

BOOL CALLBACK IsQuestionText(HWND child, LPARAM data) {
    char text[256] = "";
    if (HasClass(child, "Static") && GetWindowTextA(child, text, sizeof text) > 0 &&
        std::strcmp(text, kQuestion) == 0) {
        *reinterpret_cast<bool*>(data) = true;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindQuestion(HWND window, LPARAM data) {
    Found* found = reinterpret_cast<Found*>(data);
    if (!HasClass(window, "#32770") || GetWindow(window, GW_OWNER) != found->owner || !IsWindowVisible(window)) {
        return TRUE;
    }
    bool asks = false;
    EnumChildWindows(window, IsQuestionText, reinterpret_cast<LPARAM>(&asks));
    if (!asks) return TRUE;
    found->window = window;
    return FALSE;
}

bool Asking(HWND main) {
    Found found{main, nullptr};
    EnumWindows(FindQuestion, reinterpret_cast<LPARAM>(&found));
    return found.window != nullptr;
}

int Say(const char* word, int status) {
    std::printf("%s\n", word);
    std::fflush(stdout);
    return status;
}

}  // namespace

int main() {
    Found main{nullptr, nullptr};
    EnumWindows(FindMain, reinterpret_cast<LPARAM>(&main));
    if (main.window == nullptr) return Say("none", 2);
    if (Asking(main.window)) return Say("asked", 3);
    // A copy that takes no messages would never see the close: the caller ends it instead.
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutA(main.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored)) return Say("hung", 4);
    if (!PostMessageA(main.window, WM_SYSCOMMAND, SC_CLOSE, 0)) return Say("hung", 4);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 5000) {
        if (!IsWindow(main.window)) return Say("closed", 0);
        if (Asking(main.window)) return Say("asking", 0);
        Sleep(20);
    }
    return Say("posted", 0);
}
