// The exe's poll pass with nothing around it: the same window-system calls in the same order,
// made straight to user32 against a main window with the same controls (a combo box, 21 push
// buttons and a list box, with the exe's styles, sizes and captions), by a GUI program that
// stands where the exe stands: its main thread owns its controls and runs the loop.
//
// Its loop is shaped like the exe's (a pass for every message taken, Sleep(1), dispatch), so the
// driver times it exactly as it times the exe. It also runs timed jobs that the driver sends to
// its main window (kJobMessage: wParam the job, lParam the count; the answer is the job's time
// in microseconds):
//   1  `count` passes back to back, no loop around them: the bare calls alone
//   2  `count` times Sleep(1)
//   3  the loop alone: `count` posted messages taken, Sleep(1) and dispatched, no pass
//   10 to 15: one kind of a pass's calls alone, `count` times (see SplitPart)
//   20 to 23: creating the main window alone, the combo box, the 21 buttons or the list box,
//      `count` times (see CreationPart)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "clock.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr UINT kJobMessage = WM_APP + 1;
constexpr LRESULT kPressedState = 108;
constexpr int kTextBuffer = 1024;

HWND g_main = nullptr;
HWND g_combo = nullptr;
std::vector<HWND> g_buttons;  // creation order: each is asked once a pass, in any order
bool g_sawPress = false;      // a button read as held: the baseline was disturbed

// A text read as the exe makes it: a 1024-byte buffer, ended where the read ended.
std::string ReadText(HWND window) {
    char buffer[kTextBuffer];
    int length = GetWindowTextA(window, buffer, kTextBuffer);
    buffer[std::clamp(length, 0, kTextBuffer - 1)] = '\0';
    return buffer;
}

BOOL CALLBACK AddCandidate(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    char text[kTextBuffer];
    int length = GetWindowTextA(window, text, kTextBuffer);
    text[std::clamp(length, 0, kTextBuffer - 1)] = '\0';
    if (text[0] == '\0') {
        text[0] = '#';
        length = GetClassNameA(window, text + 1, kTextBuffer - 1);
        text[1 + std::clamp(length, 0, kTextBuffer - 2)] = '\0';
    }
    SendMessageA(g_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

// One pass's calls: the two combo box steps (the refill while the list is closed), the 21
// button states and the visibility of the main window.
void Pass() {
    SendMessageA(g_combo, CB_GETCURSEL, 0, 0);
    if (SendMessageA(g_combo, CB_GETDROPPEDSTATE, 0, 0) == 0) {
        std::string typed = ReadText(g_combo);
        for (LRESULT item = SendMessageA(g_combo, CB_GETCOUNT, 0, 0) - 1; item >= 0; --item) {
            SendMessageA(g_combo, CB_DELETESTRING, static_cast<WPARAM>(item), 0);
        }
        EnumWindows(AddCandidate, 0);
        if (ReadText(g_combo).empty()) SetWindowTextA(g_combo, typed.c_str());
    }
    for (HWND button : g_buttons) {
        if (SendMessageA(button, BM_GETSTATE, 0, 0) == kPressedState) g_sawPress = true;
    }
    IsWindowVisible(g_main);
}

BOOL CALLBACK Collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

BOOL CALLBACK Visit(HWND, LPARAM) { return TRUE; }

// One kind of a pass's calls, against the desktop as it is now, `count` times; seconds in all.
// 0 the walk alone; 1 the visibility queries; 2 the caption reads; 3 the class reads of the
// untitled windows; 4 the combo box's deletions and additions; 5 the rest (two combo states,
// the edit text twice and its reset, 21 button states, the main window's visibility).
double SplitPart(int part, int count) {
    std::vector<HWND> all, shown, untitled;
    std::vector<std::string> items;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&all));
    for (HWND window : all) {
        if (!IsWindowVisible(window)) continue;
        shown.push_back(window);
        std::string text = ReadText(window);
        if (text.empty()) {
            untitled.push_back(window);
            char name[kTextBuffer];
            int length = GetClassNameA(window, name, kTextBuffer - 1);
            text = "#" + std::string(name, static_cast<std::size_t>(std::clamp(length, 0, kTextBuffer - 2)));
        }
        items.push_back(text);
    }
    char text[kTextBuffer];
    const double start = Now();
    for (int i = 0; i < count; ++i) {
        switch (part) {
            case 0: EnumWindows(Visit, 0); break;
            case 1: for (HWND window : all) IsWindowVisible(window); break;
            case 2: for (HWND window : shown) GetWindowTextA(window, text, kTextBuffer); break;
            case 3: for (HWND window : untitled) GetClassNameA(window, text + 1, kTextBuffer - 1); break;
            case 4:
                for (LRESULT item = SendMessageA(g_combo, CB_GETCOUNT, 0, 0) - 1; item >= 0; --item) {
                    SendMessageA(g_combo, CB_DELETESTRING, static_cast<WPARAM>(item), 0);
                }
                for (const std::string& item : items) {
                    SendMessageA(g_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
                }
                break;
            default: {
                SendMessageA(g_combo, CB_GETCURSEL, 0, 0);
                SendMessageA(g_combo, CB_GETDROPPEDSTATE, 0, 0);
                std::string typed = ReadText(g_combo);
                if (ReadText(g_combo).empty()) SetWindowTextA(g_combo, typed.c_str());
                for (HWND button : g_buttons) SendMessageA(button, BM_GETSTATE, 0, 0);
                IsWindowVisible(g_main);
                break;
            }
        }
    }
    return Now() - start;
}

// What start-up pays to create each part of the main window, `count` times; seconds in all. 0
// the main window alone (hidden, as start-up creates it); 1 the combo box; 2 the 21 push
// buttons; 3 the list box. Each repetition creates a fresh hidden main window (timed only for 0)
// and destroys it again afterwards.
double CreationPart(int part, int count) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const DWORD mainStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    double seconds = 0;
    for (int i = 0; i < count; ++i) {
        double start = Now();
        HWND parent = CreateWindowExA(0, "PwBenchBaseline", "PwBenchBaseline", mainStyle,
                                      CW_USEDEFAULT, CW_USEDEFAULT, 544, 412, nullptr, nullptr,
                                      instance, nullptr);
        if (part != 0) start = Now();
        if (part == 1) {
            CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 8, 8, 420, 480,
                            parent, nullptr, instance, nullptr);
        } else if (part == 2) {
            for (int b = 0; b < 21; ++b) {
                CreateWindowExA(0, "BUTTON", "Hide Window", WS_CHILD | WS_VISIBLE, 8, 40, 96, 28,
                                parent, nullptr, instance, nullptr);
            }
        } else if (part == 3) {
            CreateWindowExA(0, "LISTBOX", "",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_DISABLENOSCROLL | LBS_EXTENDEDSEL,
                            8, 112, 480, 256, parent, nullptr, instance, nullptr);
        }
        seconds += Now() - start;
        // Not the loop's window: its destruction must not end the program.
        SetWindowLongPtrA(parent, GWLP_USERDATA, 1);
        DestroyWindow(parent);
    }
    return seconds;
}

double RunJob(int job, int count) {
    const double start = Now();
    if (job == 1) {
        for (int i = 0; i < count; ++i) Pass();
    } else if (job == 2) {
        for (int i = 0; i < count; ++i) Sleep(1);
    } else if (job == 3) {
        for (int i = 0; i < count; ++i) PostMessageA(g_main, WM_NULL, 0, 0);
        MSG msg;
        for (int i = 0; i < count && GetMessageA(&msg, nullptr, 0, 0) > 0; ++i) {
            Sleep(1);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    } else if (job >= 10 && job <= 15) {
        return SplitPart(job - 10, count);
    } else if (job >= 20 && job <= 23) {
        return CreationPart(job - 20, count);
    }
    return Now() - start;
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kJobMessage:
            return static_cast<LRESULT>(RunJob(static_cast<int>(wParam), static_cast<int>(lParam)) * 1e6);
        case WM_DESTROY:
            if (GetWindowLongPtrA(window, GWLP_USERDATA) == 0) PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

void CreateControls(HINSTANCE instance) {
    g_main = CreateWindowExA(0, "PwBenchBaseline", "PwBenchBaseline",
                             WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT,
                             544, 412, nullptr, nullptr, instance, nullptr);
    struct Control {
        const char* className;
        const char* caption;
        int x, y, w, h;
        DWORD style;
    };
    const DWORD button = WS_CHILD | WS_VISIBLE;
    const Control controls[] = {
        {"COMBOBOX", "", 8, 8, 420, 480, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN},
        {"BUTTON", "Find", 434, 8, 40, 24, button},
        {"BUTTON", "Mouse", 478, 8, 50, 24, button},
        {"BUTTON", "Hide Window", 8, 40, 96, 28, button},
        {"BUTTON", "Show Window", 8, 72, 96, 28, button},
        {"BUTTON", "Flash Window", 108, 40, 96, 20, button},
        {"BUTTON", "Show Children", 204, 40, 96, 20, button},
        {"BUTTON", "Hide Children", 300, 40, 96, 20, button},
        {"BUTTON", "Stay on Top", 108, 60, 96, 20, button},
        {"BUTTON", "Send to Top", 204, 60, 96, 20, button},
        {"BUTTON", "Send to Back", 300, 60, 96, 20, button},
        {"BUTTON", "Minimize it", 108, 80, 96, 20, button},
        {"BUTTON", "Maximize it", 204, 80, 96, 20, button},
        {"BUTTON", "Restore it", 300, 80, 96, 20, button},
        {"BUTTON", "+ALL", 496, 40, 32, 30, button},
        {"BUTTON", "Hide all", 432, 40, 64, 30, button},
        {"BUTTON", "Unhide All", 432, 70, 96, 30, button},
        {"LISTBOX", "", 8, 112, 480, 256,
         WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_DISABLENOSCROLL | LBS_EXTENDEDSEL},
        {"BUTTON", "^", 496, 112, 32, 30, button},
        {"BUTTON", "X", 496, 152, 32, 20, button},
        {"BUTTON", "=>", 496, 182, 32, 20, button},
        {"BUTTON", "[A]", 496, 322, 32, 20, button},
        {"BUTTON", "[V]", 496, 346, 32, 20, button},
    };
    for (const Control& s : controls) {
        HWND control = CreateWindowExA(0, s.className, s.caption, s.style, s.x, s.y, s.w, s.h,
                                       g_main, nullptr, instance, nullptr);
        if (s.className[0] == 'C') {
            g_combo = control;
        } else if (s.className[0] == 'B') {
            g_buttons.push_back(control);
        }
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = MainProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_SCROLLBAR + 1);
    windowClass.lpszClassName = "PwBenchBaseline";
    windowClass.hIconSm = windowClass.hIcon;
    if (RegisterClassExA(&windowClass) == 0) return 1;
    CreateControls(instance);
    if (g_main == nullptr || g_combo == nullptr || g_buttons.size() != 21) return 1;
    ShowWindow(g_main, SW_SHOW);
    MSG msg;
    BOOL taken;
    while ((taken = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
        Pass();
        Sleep(1);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // A held button that nobody pressed would mean the baseline did not measure what it says.
    return g_sawPress ? 2 : static_cast<int>(msg.wParam);
}
