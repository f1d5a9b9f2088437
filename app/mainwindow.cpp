#include "app/app.h"
#include "state/state.h"
#include "watch/watch.h"

namespace pw {

namespace {

constexpr DWORD kMainStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
constexpr DWORD kComboStyle = WS_CHILD | WS_VISIBLE | CBS_DROPDOWN;
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_DISABLENOSCROLL | LBS_EXTENDEDSEL;

struct ControlRow {
    HWND* handle;
    const char* className;
    const char* caption;
    int x, y, width, height;
    DWORD style;
};

// Creation order; the poll asks them in an order of its own.
const ControlRow kControls[] = {
    {&ComboBox, "COMBOBOX", "", 8, 8, 420, 480, kComboStyle},
    {&FindButton, "BUTTON", "Find", 434, 8, 40, 24, kButtonStyle},
    {&MouseButton, "BUTTON", "Mouse", 478, 8, 50, 24, kButtonStyle},
    {&HideWindowButton, "BUTTON", "Hide Window", 8, 40, 96, 28, kButtonStyle},
    {&ShowWindowButton, "BUTTON", "Show Window", 8, 72, 96, 28, kButtonStyle},
    {&FlashWindowButton, "BUTTON", "Flash Window", 108, 40, 96, 20, kButtonStyle},
    {&ShowChildrenButton, "BUTTON", "Show Children", 204, 40, 96, 20, kButtonStyle},
    {&HideChildrenButton, "BUTTON", "Hide Children", 300, 40, 96, 20, kButtonStyle},
    {&StayOnTopButton, "BUTTON", "Stay on Top", 108, 60, 96, 20, kButtonStyle},
    {&SendToTopButton, "BUTTON", "Send to Top", 204, 60, 96, 20, kButtonStyle},
    {&SendToBackButton, "BUTTON", "Send to Back", 300, 60, 96, 20, kButtonStyle},
    {&MinimizeButton, "BUTTON", "Minimize it", 108, 80, 96, 20, kButtonStyle},
    {&MaximizeButton, "BUTTON", "Maximize it", 204, 80, 96, 20, kButtonStyle},
    {&RestoreButton, "BUTTON", "Restore it", 300, 80, 96, 20, kButtonStyle},
    {&ShowAllButton, "BUTTON", "+ALL", 496, 40, 32, 30, kButtonStyle},
    {&HideAllButton, "BUTTON", "Hide all", 432, 40, 64, 30, kButtonStyle},
    {&UnhideAllButton, "BUTTON", "Unhide All", 432, 70, 96, 30, kButtonStyle},
    {&ListBox, "LISTBOX", "", 8, 112, 480, 256, kListStyle},
    {&PickRowButton, "BUTTON", "^", 496, 112, 32, 30, kButtonStyle},
    {&ForgetRowsButton, "BUTTON", "X", 496, 152, 32, 20, kButtonStyle},
    {&RestoreRowsButton, "BUTTON", "=>", 496, 182, 32, 20, kButtonStyle},
    {&AboutButton, "BUTTON", "[A]", 496, 322, 32, 20, kButtonStyle},
    {&VanishButton, "BUTTON", "[V]", 496, 346, 32, 20, kButtonStyle},
};

// Closing only ends the loop; while windows are listed the user is asked first, since the list
// is the only record of them.
void RequestClose() {
    if (WatchCount() != 0 &&
        MessageBoxA(MainWindow, "Close PAnewarden?", "Confirm", MB_YESNO) != IDYES) {
        return;
    }
    PostQuitMessage(0);
}

// A second start shows us again and resumes the poll. Any other value of the wake message
// closes us as a close request would: a stray sender must not drop the watch list unasked.
void HandleWake(WPARAM code) {
    if (code != WakeCode) {
        RequestClose();
        return;
    }
    ShowWindow(MainWindow, SW_SHOW);
    Dormant = false;
    FlashWindow(MainWindow, TRUE);
}

}  // namespace

bool RegisterMainWindowClass(HINSTANCE instance) {
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour index plus one stands for that colour's brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_SCROLLBAR + 1));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kMainClassName;
    windowClass.hIconSm = icon;
    return RegisterClassExA(&windowClass) != 0;
}

bool CreateMainWindow(HINSTANCE instance) {
    MainWindow = CreateWindowExA(0, kMainClassName, "PAnewarden", kMainStyle, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 544, 412, nullptr, nullptr, instance, nullptr);
    if (MainWindow == nullptr) return false;
    for (const ControlRow& control : kControls) {
        *control.handle = CreateWindowExA(0, control.className, control.caption, control.style,
                                          control.x, control.y, control.width, control.height,
                                          MainWindow, nullptr, instance, nullptr);
        if (*control.handle == nullptr) return false;
    }
    return true;
}

// Each message taken runs one poll pass before it is dispatched, so the pass sees the controls
// as they were before the message took effect. A dormant copy only sleeps. Our own settle
// message only settles: it must not add a pass, or a held button would fire once more for each
// late call. Every other message settles first too, so no pass reads a list that a late answer
// already in would change.
int RunMessageLoop() {
    MSG msg = {};
    for (;;) {
        BOOL taken = GetMessageA(&msg, nullptr, 0, 0);
        if (taken == 0) return static_cast<int>(msg.wParam);
        if (taken == -1) return 0;
        SettleLateHides();
        if (msg.hwnd == MainWindow && msg.message == SettleMessage) continue;
        if (!Dormant) {
            PollControls();
            Sleep(1);
        } else {
            Sleep(250);
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            RequestClose();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WakeMessage:
            HandleWake(wParam);
            return 0;
        case SettleMessage:  // taken by a message box's own loop
            SettleLateHides();
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace pw
