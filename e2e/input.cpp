#include "e2e/input.h"

#include <cstdio>

namespace e2e {

namespace {

// What Wine's push button keeps in its state word while held.
constexpr LONG kPushedBit = 0x04;
// ... and what it keeps while it has the focus.
constexpr LONG kFocusBit = 0x08;

// Round trips to the thread under the pointer after a move, each a chance for it to take the X
// server's report of that move.
constexpr int kTripsAfterMove = 3;

bool Send(INPUT* inputs, UINT count) {
    return SendInput(count, inputs, sizeof(INPUT)) == count;
}

// SendInput's absolute coordinates span the primary screen as 0 to 65535; the ceiling of the
// scaled value lands on the pixel itself under both rounding rules in use.
LONG Absolute(LONG pixel, int extent) {
    return static_cast<LONG>((static_cast<LONGLONG>(pixel) * 65536 + extent - 1) / extent);
}

}  // namespace

std::string Describe(HWND window) {
    const HWND root = GetAncestor(window, GA_ROOT);
    DWORD process = 0;
    GetWindowThreadProcessId(root, &process);
    char line[160];
    std::snprintf(line, sizeof line, " (top level %p, process %lu, extended style %#lx)",
                  static_cast<void*>(root), process,
                  static_cast<unsigned long>(GetWindowLongW(root, GWL_EXSTYLE)));
    return ClassName(window) + " \"" + WindowText(window) + "\"" + line;
}

POINT Middle(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

bool BringToFront(HWND window) {
    return WaitFor([window] {
        if (GetForegroundWindow() == window) return true;
        SetForegroundWindow(window);
        return false;
    });
}

bool MoveMouse(POINT to) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = Absolute(to.x, GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = Absolute(to.y, GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    auto there = [to] {
        POINT now = {};
        return GetCursorPos(&now) && now.x == to.x && now.y == to.y;
    };
    // One move, made once the desktop is at rest, so that no late event of the X server's own
    // (seen under Xvfb: the pointer put back where it was) comes after it; a pointer that does
    // not stay there is the step's failure.
    Flush(nullptr);
    if (!Send(&input, 1) || !WaitFor(there)) return false;
    // The move warps the X server's pointer, and the X server reports that to the thread of the
    // window under it a moment later. Wine's X11 driver there takes from the report which keys
    // are down as X knows them: a key that only we pressed reads up again (under Wine 10 the
    // window even gets its WM_KEYUP). On a loaded machine a key pressed right after the move
    // can go in before that report is taken; so the thread under the pointer takes what the X
    // server has sent it first: it reads the X connection each time it looks for a message,
    // and the round trips that make it look leave the X server time to send.
    HWND under = GetAncestor(WindowFromPoint(to), GA_ROOT);
    for (int trip = 0; trip < kTripsAfterMove && under != nullptr; ++trip) {
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutW(under, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, kTimeoutMs, &ignored)) break;
    }
    return Flush(nullptr) && WaitFor(there);
}

bool LeftButton(bool down) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    return Send(&input, 1);
}

bool Key(WORD vk, bool down) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return Send(&input, 1);
}

bool TypeText(const std::string& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    }
    for (wchar_t character : wide) {
        INPUT strokes[2] = {};
        for (INPUT& stroke : strokes) {
            stroke.type = INPUT_KEYBOARD;
            stroke.ki.wScan = character;
            stroke.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        strokes[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        if (!Send(strokes, 2)) return false;
    }
    return true;
}

LONG HeldState(HWND button) {
    if (!IsWindow(button)) return -1;
    return GetWindowLongW(button, 0);
}

HWND CaptureOf(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndCapture;
}

namespace {

// The pointer over the middle of `button`, its window in front and the desktop at rest: what a
// press or a click needs first. Use as ASSERT_NO_FATAL_FAILURE(ReadyToPress(...)).
void ReadyToPress(HWND button) {
    ASSERT_NE(button, nullptr);
    const POINT middle = Middle(button);
    const HWND seen = WindowFromPoint(middle);
    ASSERT_EQ(seen, button) << "\"" << WindowText(button) << "\" is covered by " << Describe(seen);
    const HWND root = GetAncestor(button, GA_ROOT);
    // A user's click activates the window it lands on; here it is activated first, so that a
    // late activation elsewhere cannot leave the press with the wrong window.
    ASSERT_TRUE(BringToFront(root));
    ASSERT_TRUE(WaitFor([&] { return Flush(nullptr) && GetForegroundWindow() == root; }))
        << "\"" << WindowText(root) << "\" did not stay in front";
    ASSERT_TRUE(MoveMouse(middle));
}

}  // namespace

void PressButton(HWND button) {
    ASSERT_NO_FATAL_FAILURE(ReadyToPress(button));
    auto pushed = [button] { return (HeldState(button) & kPushedBit) != 0; };
    ASSERT_TRUE(LeftButton(true));
    const bool taken = WaitFor(pushed);
    ASSERT_TRUE(taken) << "\"" << WindowText(button) << "\" did not take the press: state "
                       << HeldState(button) << ", capture " << CaptureOf(button)
                       << ", foreground \"" << WindowText(GetForegroundWindow()) << "\"";
}

void ClickButton(HWND button) {
    ASSERT_NO_FATAL_FAILURE(ReadyToPress(button));
    const std::string caption = WindowText(button);
    const HWND root = GetAncestor(button, GA_ROOT);
    ReleaseAtEnd release;
    // The press and the release go in together. A hold that lasts while the app takes another
    // message (the button's own repaint as pushed, taken before a release that comes late on a
    // loaded machine) is a pass that fires the command in the middle of the click; a command
    // that shows a window (Unhide All, =>) then has that window take the foreground, and the
    // focus and the capture with it, before the driver has seen the press. Together, the
    // release is taken right after the press, its pass fires as on Windows, and any activation
    // comes after the click is over.
    INPUT click[2] = {};
    for (INPUT& input : click) input.type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_TRUE(Send(click, 2));
    // Taken: the button let go and either keeps the focus that the press gave it, or the
    // command has moved the foreground on (its message box, a window it showed) or closed the
    // button's box.
    const bool taken = WaitFor([&] {
        const LONG state = HeldState(button);
        if (state == -1) return true;
        if ((state & (kPushedBit | 0x40)) != 0) return false;
        return (state & kFocusBit) != 0 || GetForegroundWindow() != root;
    });
    EXPECT_TRUE(taken) << "\"" << caption << "\" did not take the click: state " << HeldState(button)
                       << ", foreground \"" << WindowText(GetForegroundWindow()) << "\"";
}

ReleaseAtEnd::~ReleaseAtEnd() {
    LeftButton(false);
    Key(VK_SPACE, false);
    Key(VK_CONTROL, false);
    MoveMouse(POINT{GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1});
}

bool ClickAt(POINT point) { return MoveMouse(point) && LeftButton(true) && LeftButton(false); }

POINT RowPoint(HWND list, int index) {
    DWORD_PTR top = 0;
    DWORD_PTR height = 0;
    SendMessageTimeoutW(list, LB_GETTOPINDEX, 0, 0, SMTO_NORMAL, 5000, &top);
    SendMessageTimeoutW(list, LB_GETITEMHEIGHT, 0, 0, SMTO_NORMAL, 5000, &height);
    POINT point = {20, (index - static_cast<int>(top)) * static_cast<int>(height) +
                           static_cast<int>(height) / 2};
    ClientToScreen(list, &point);
    return point;
}

HWND WaitForDropDown(DWORD processId, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor(
        [&] {
            for (HWND window : TopLevelWindows("ComboLBox", processId)) {
                if (IsWindowVisible(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

}  // namespace e2e
