// pw_desk: one step of a test of scripts/run on the desktop, made through the window system only,
// each a run of its own, so that a shell script can take turns with scripts/run:
//
//   pw_desk program CAPTION        a program of the user's: one window, shown, until it is closed
//   pw_desk main                   waits for Panewarden's main window, shown and answering; prints
//                                  "<window> <process id>"
//   pw_desk copies                 prints "<window> <process id> shown|hidden" for every main window
//   pw_desk find CAPTION           "Find" with CAPTION typed: the combo box then holds that caption
//   pw_desk hide CAPTION           "Find", then "Hide Window": the program's window hidden and its
//                                  row the only one in the watch list
//   pw_desk vanish                 "[V]": the main window hidden
//   pw_desk close                  closes the main window, answering "Close PAnewarden?" Yes when
//                                  it asks, and waits until the window is gone
//   pw_desk answer yes|no          waits for "Close PAnewarden?" on the screen, answers it and
//                                  waits until the box has gone
//   pw_desk window CAPTION         prints "shown", "hidden" or "none" for the program's window
//   pw_desk close-program CAPTION  closes the program's window
//
// Exit value 0 when the step did what it says; otherwise 1, with a line on stderr naming what did
// not happen. Every wait is bounded (kTimeoutMs).
//
// A button is pressed for exactly one poll pass as the e2e driver does it: what the app has to
// paint is painted first, the held state 108 goes into the button's window extra bytes, and one
// BM_SETSTATE(FALSE) posted to the button is the message whose pass fires; the state read back
// tells that the pass is over. The two sends are made from a thread of their own, so that an app
// that does not answer fails the step in time instead of holding it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kTimeoutMs = 20000;
constexpr LONG kHeldState = 0x6C;
constexpr int kButtonStateOffset = 0;
constexpr const char* kProgramClass = "PwDeskProgram";

int Fail(const std::string& what) {
    std::fprintf(stderr, "pw_desk: %s\n", what.c_str());
    return 1;
}

template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs = kTimeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(10);
    }
}

std::string ClassOf(HWND window) {
    char name[256] = "";
    if (GetClassNameA(window, name, sizeof name) == 0) return "";
    return name;
}

std::string TextOf(HWND window) {
    char text[1024] = "";
    if (GetWindowTextA(window, text, sizeof text) <= 0) return "";
    return text;
}

bool SameText(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return "";
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(length, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr, nullptr);
    return text;
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) return L"";
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// ---- Finding windows -------------------------------------------------------------------------

struct Search {
    const char* className;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM data) {
    Search* search = reinterpret_cast<Search*>(data);
    // The app's class is compared exactly, as its own copies compare it.
    if (ClassOf(window) == search->className) search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevel(const char* className) {
    Search search{className, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool Answers(HWND window) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored) != 0;
}

// The one main window, shown and answering; null after kTimeoutMs.
HWND WaitForMain() {
    HWND main = nullptr;
    WaitFor([&] {
        std::vector<HWND> windows = TopLevel("Panewarden");
        main = windows.size() == 1 && IsWindowVisible(windows[0]) && Answers(windows[0]) ? windows[0] : nullptr;
        return main != nullptr;
    });
    return main;
}

HWND Program(const std::string& caption) { return FindWindowA(kProgramClass, caption.c_str()); }

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

HWND Child(HWND main, const char* className, const char* caption) {
    for (HWND child : Children(main)) {
        if (SameText(ClassOf(child), className) && (caption == nullptr || TextOf(child) == caption)) return child;
    }
    return nullptr;
}

// The visible dialog box that the main window owns, or null.
HWND Box(HWND main) {
    for (HWND window : TopLevel("#32770")) {
        if (GetWindow(window, GW_OWNER) == main && IsWindowVisible(window)) return window;
    }
    return nullptr;
}

std::string BoxText(HWND box) {
    for (HWND child : Children(box)) {
        std::string text = TextOf(child);
        if (SameText(ClassOf(child), "Static") && !text.empty()) return text;
    }
    return "";
}

// ---- Talking to the app ----------------------------------------------------------------------

// The W forms: the A forms of these arrive cut across processes under Wine.
bool SendText(HWND window, const std::string& text) {
    std::wstring wide = Widen(text);
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                               SMTO_ABORTIFHUNG, kTimeoutMs, &ignored) != 0;
}

std::string SentText(HWND window) {
    wchar_t text[1024] = L"";
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             kTimeoutMs, &length)) {
        return "";
    }
    return Narrow(std::wstring(text, length));
}

bool ListRows(HWND list, std::vector<std::string>* rows) {
    rows->clear();
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &count)) return false;
    for (DWORD_PTR i = 0; i < count; i++) {
        DWORD_PTR length = 0;
        if (!SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &length)) return false;
        std::wstring text(length + 1, L'\0');
        DWORD_PTR got = 0;
        if (!SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG,
                                 kTimeoutMs, &got)) {
            return false;
        }
        rows->push_back(Narrow(text.substr(0, got)));
    }
    return true;
}

struct ButtonWrite {
    HWND main;
    HWND button;
    LONG state;
    bool post;  // and then the press's message
};

DWORD WINAPI WriteButton(LPVOID data) {
    const ButtonWrite* write = static_cast<const ButtonWrite*>(data);
    if (write->post) RedrawWindow(write->main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    SetWindowLongW(write->button, kButtonStateOffset, write->state);
    if (write->post) PostMessageA(write->button, BM_SETSTATE, FALSE, 0);
    return 0;
}

// A write that the app does not take in time fails the step; the thread is left behind with the
// write, which the end of this process takes with it.
bool WriteBounded(const ButtonWrite& write) {
    static ButtonWrite kept;
    kept = write;
    HANDLE thread = CreateThread(nullptr, 0, WriteButton, &kept, 0, nullptr);
    if (thread == nullptr) return false;
    const bool done = WaitForSingleObject(thread, kTimeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return done;
}

// Holds the button for one pass; answers "" once the pass is over or a box holds it open (*box),
// or what did not happen.
std::string Press(HWND main, const char* caption, HWND* box) {
    *box = nullptr;
    HWND button = Child(main, "Button", caption);
    if (button == nullptr) return std::string("no button \"") + caption + "\"";
    if (!WriteBounded({main, button, kHeldState, true})) return std::string("the app did not take the press of \"") + caption + "\"";
    bool over = false;
    WaitFor([&] {
        *box = Box(main);
        over = GetWindowLongW(button, kButtonStateOffset) != kHeldState;
        return over || *box != nullptr;
    });
    if (!over && *box == nullptr) return std::string("the pass of \"") + caption + "\" did not end";
    if (over && !WriteBounded({main, button, 0, false})) return std::string("the app did not take the release of \"") + caption + "\"";
    return "";
}

std::string PressNoBox(HWND main, const char* caption) {
    HWND box = nullptr;
    std::string failure = Press(main, caption, &box);
    if (failure.empty() && box != nullptr) {
        failure = std::string("\"") + caption + "\" opened a box: \"" + BoxText(box) + "\"";
    }
    return failure;
}

// ---- The steps -------------------------------------------------------------------------------

LRESULT CALLBACK ProgramProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int RunProgram(const std::string& caption) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ProgramProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kProgramClass;
    if (RegisterClassA(&windowClass) == 0) return Fail("the program's class was refused");
    HWND window = CreateWindowExA(0, kProgramClass, caption.c_str(), WS_OVERLAPPEDWINDOW, 600, 100, 300, 200,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) return Fail("the program's window was refused");
    ShowWindow(window, SW_SHOWNOACTIVATE);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

std::string FindStep(HWND main, const std::string& caption) {
    if (!WaitFor([&] { return Program(caption) != nullptr; })) return "no window \"" + caption + "\"";
    HWND combo = Child(main, "ComboBox", nullptr);
    if (combo == nullptr) return "no combo box";
    if (!SendText(combo, caption)) return "the combo box did not take the text";
    std::string failure = PressNoBox(main, "Find");
    if (!failure.empty()) return failure;
    std::string found = SentText(combo);
    if (found != caption) return "\"Find\" left \"" + found + "\" in the combo box, not \"" + caption + "\"";
    return "";
}

std::string HideStep(HWND main, const std::string& caption) {
    std::string failure = FindStep(main, caption);
    if (!failure.empty()) return failure;
    failure = PressNoBox(main, "Hide Window");
    if (!failure.empty()) return failure;
    HWND program = Program(caption);
    HWND list = Child(main, "ListBox", nullptr);
    std::vector<std::string> rows;
    const bool hidden = WaitFor([&] { return !IsWindowVisible(program); });
    const bool listed = WaitFor([&] { return ListRows(list, &rows) && rows == std::vector<std::string>{caption}; });
    if (!hidden) return "\"" + caption + "\" is still shown after \"Hide Window\"";
    if (!listed) return "the watch list holds " + std::to_string(rows.size()) + " rows, not the one of \"" + caption + "\"";
    return "";
}

std::string CloseStep(HWND main) {
    if (!PostMessageA(main, WM_CLOSE, 0, 0)) return "WM_CLOSE could not be posted";
    HWND box = nullptr;
    WaitFor([&] { return !IsWindow(main) || (box = Box(main)) != nullptr; });
    if (box != nullptr) {
        std::string text = BoxText(box);
        if (text != "Close PAnewarden?") return "closing asked \"" + text + "\"";
        if (!PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0)) return "the answer could not be posted";
    }
    if (!WaitFor([&] { return !IsWindow(main); })) return "the main window is still there after closing it";
    return "";
}

std::string AnswerStep(HWND main, const std::string& answer) {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = Box(main)) != nullptr; })) return "no question on the screen";
    std::string text = BoxText(box);
    if (text != "Close PAnewarden?") return "the box on the screen asks \"" + text + "\"";
    const WPARAM button = answer == "yes" ? IDYES : IDNO;
    if (!PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0)) return "the answer could not be posted";
    if (!WaitFor([&] { return !IsWindow(box); })) return "the question is still on the screen after the answer";
    return "";
}

void PrintWindow(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    std::printf("%p %lu", static_cast<void*>(window), static_cast<unsigned long>(processId));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string step = argc > 1 ? argv[1] : "";
    const std::string caption = argc > 2 ? argv[2] : "";
    const bool needsCaption = step == "program" || step == "find" || step == "hide" || step == "window" ||
                              step == "close-program" || step == "answer";
    if (step.empty() || (needsCaption && caption.empty())) {
        return Fail("usage: pw_desk program|main|copies|find|hide|vanish|close|answer|window|close-program [CAPTION|yes|no]");
    }

    if (step == "program") return RunProgram(caption);
    if (step == "window") {
        HWND program = Program(caption);
        std::printf("%s\n", program == nullptr ? "none" : IsWindowVisible(program) ? "shown" : "hidden");
        return 0;
    }
    if (step == "close-program") {
        HWND program = Program(caption);
        if (program == nullptr) return Fail("no window \"" + caption + "\"");
        PostMessageA(program, WM_CLOSE, 0, 0);
        return WaitFor([&] { return !IsWindow(program); }) ? 0 : Fail("\"" + caption + "\" did not close");
    }
    if (step == "copies") {
        for (HWND window : TopLevel("Panewarden")) {
            PrintWindow(window);
            std::printf(" %s\n", IsWindowVisible(window) ? "shown" : "hidden");
        }
        return 0;
    }

    HWND main = WaitForMain();
    if (main == nullptr) return Fail("no main window of Panewarden, shown and answering");
    std::string failure;
    if (step == "main") {
        PrintWindow(main);
        std::printf("\n");
    } else if (step == "find") {
        failure = FindStep(main, caption);
    } else if (step == "hide") {
        failure = HideStep(main, caption);
    } else if (step == "vanish") {
        failure = PressNoBox(main, "[V]");
        if (failure.empty() && !WaitFor([&] { return !IsWindowVisible(main); })) failure = "the main window is still shown after \"[V]\"";
    } else if (step == "close") {
        failure = CloseStep(main);
    } else if (step == "answer") {
        if (caption != "yes" && caption != "no") return Fail("answer: yes or no, not \"" + caption + "\"");
        failure = AnswerStep(main, caption);
    } else {
        return Fail("no step \"" + step + "\"");
    }
    return failure.empty() ? 0 : Fail(step + ": " + failure);
}
