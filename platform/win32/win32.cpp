// The real backend of the seam: each operation forwards to user32/kernel32. The seam's own
// header comes first, before <windows.h> turns names such as TRUE and WM_CLOSE into macros.
// The code below is outside namespace pw: every name of the seam is written with "pw::", and a
// bare name, with or without "::", is the real one.
#include "platform/courier.h"
#include "platform/winsys.h"

#include "platform/win32/lean_windows.h"

namespace {

// The app registers one window class; the real class gets a procedure that hands every message
// to the app's.
pw::WNDPROC AppWindowProc = nullptr;

// The window that took the left button's last press, kept until the message after the release
// that ends it: under Wine a push button's hold is a left-button hold only when it began there.
::HWND leftPressedOn = nullptr;
bool leftReleaseTaken = false;

// The messages our thread has taken, by which the couriers bound their wait per message.
std::uint64_t messagesTaken = 0;

// The seam's handle types stand for the real ones one to one.
template <typename To, typename From>
To As(From handle) {
    return reinterpret_cast<To>(handle);
}

static_assert(sizeof(pw::WNDCLASSEXA) == sizeof(::WNDCLASSEXA),
              "cbSize is passed through, so both class records must have the same size");

// The app's callback and its value ride through the real LPARAM of an enumeration.
struct EnumForward {
    pw::WNDENUMPROC callback;
    pw::LPARAM value;
};

BOOL CALLBACK ForwardEnum(::HWND window, ::LPARAM forward) {
    const EnumForward* target = reinterpret_cast<const EnumForward*>(forward);
    return target->callback(As<pw::HWND>(window), target->value);
}

LRESULT CALLBACK ForwardWindowProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return AppWindowProc(As<pw::HWND>(window), message, wParam, lParam);
}

::MSG ToReal(const pw::MSG& msg) {
    ::MSG real = {};
    real.hwnd = As<::HWND>(msg.hwnd);
    real.message = msg.message;
    real.wParam = msg.wParam;
    real.lParam = msg.lParam;
    real.time = msg.time;
    real.pt.x = msg.pt.x;
    real.pt.y = msg.pt.y;
    return real;
}

// A read of `answer` bytes into `buffer`, made safe: the count is kept inside the buffer and the
// text always ends there, because the window system does not always terminate it.
int TerminateText(pw::LPSTR buffer, int size, int answer) {
    if (answer < 0) answer = 0;
    if (answer > size - 1) answer = size - 1;
    buffer[answer] = '\0';
    return answer;
}

// Wine's ntdll exports wine_get_version; Windows' does not. Asked once.
bool WindowSystemIsWine() {
    static const bool wine = [] {
        HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
        return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

}  // namespace

pw::BOOL pw::EnumWindows(pw::WNDENUMPROC callback, pw::LPARAM value) {
    EnumForward forward = {callback, value};
    return ::EnumWindows(ForwardEnum, reinterpret_cast<::LPARAM>(&forward));
}

// Wine 8 visits nothing for the null parent, where Win32 documents the top-level walk (Wine 10
// walks as documented).
pw::BOOL pw::EnumChildWindows(pw::HWND parent, pw::WNDENUMPROC callback, pw::LPARAM value) {
    if (parent == nullptr) return pw::EnumWindows(callback, value);
    EnumForward forward = {callback, value};
    return ::EnumChildWindows(As<::HWND>(parent), ForwardEnum,
                              reinterpret_cast<::LPARAM>(&forward));
}

pw::BOOL pw::courier::VisibleNow(pw::HWND window) { return ::IsWindowVisible(As<::HWND>(window)); }

// The calls that can wait for another program's thread, in their plain form; the courier
// (platform/courier.cpp) decides which thread makes them.
pw::BOOL pw::courier::Make(const pw::courier::Call& call) {
    switch (call.op) {
        case Call::kShowWindow:
            return ::ShowWindow(As<::HWND>(call.window), call.command);
        case Call::kSetWindowPos:
            return ::SetWindowPos(As<::HWND>(call.window), As<::HWND>(call.insertAfter), call.x, call.y, call.cx,
                                  call.cy, call.flags);
        case Call::kFlashWindow:
            return ::FlashWindow(As<::HWND>(call.window), call.command);
        case Call::kShowOwnedPopups:
            return ::ShowOwnedPopups(As<::HWND>(call.window), call.command);
    }
    return FALSE;
}

pw::DWORD pw::courier::ThreadOf(pw::HWND window) {
    if (window == nullptr) return 0;
    return ::GetWindowThreadProcessId(As<::HWND>(window), nullptr);
}

pw::DWORD pw::courier::CurrentThread() { return ::GetCurrentThreadId(); }

bool pw::courier::HasVisibleStyle(pw::HWND window) {
    return (::GetWindowLongA(As<::HWND>(window), GWL_STYLE) & WS_VISIBLE) != 0;
}

pw::HWND pw::courier::OwnerOf(pw::HWND window) {
    return As<pw::HWND>(::GetWindow(As<::HWND>(window), GW_OWNER));
}

pw::HWND pw::courier::ParentOf(pw::HWND window) {
    if ((::GetWindowLongA(As<::HWND>(window), GWL_STYLE) & WS_CHILD) == 0) return nullptr;
    return As<pw::HWND>(::GetAncestor(As<::HWND>(window), GA_PARENT));
}

// Wine 8 shows again only the pop-ups of the calling process (another process's window flags are
// out of its reach); Windows shows every pop-up that the owner's hide of its pop-ups hid.
bool pw::courier::ShowsPopupAgain(pw::HWND, pw::HWND popup) {
    if (!WindowSystemIsWine()) return true;
    ::DWORD process = 0;
    ::GetWindowThreadProcessId(As<::HWND>(popup), &process);
    return process == ::GetCurrentProcessId();
}

// The window system's mark is not readable from outside; a hidden pop-up may be one it marked, and
// taking it so errs towards listing: a pop-up that the call does not show again is then hidden
// by our later hide, which finds it hidden and drops its row again.
bool pw::courier::HiddenByOwner(pw::HWND popup) { return !HasVisibleStyle(popup); }

std::uint64_t pw::courier::Now() { return ::GetTickCount64(); }

std::uint64_t pw::courier::MessagesTaken() { return messagesTaken; }

pw::HWND pw::GetForegroundWindow() { return As<pw::HWND>(::GetForegroundWindow()); }

// Under Wine 8 the null handle answers 2 and writes two stray bytes; Windows answers 0.
int pw::GetWindowTextA(pw::HWND window, pw::LPSTR buffer, int size) {
    if (size <= 0) return 0;
    if (window == nullptr) return TerminateText(buffer, size, 0);
    return TerminateText(buffer, size, ::GetWindowTextA(As<::HWND>(window), buffer, size));
}

// A failed read leaves the buffer untouched under Wine 8, not even terminated.
int pw::GetClassNameA(pw::HWND window, pw::LPSTR buffer, int size) {
    if (size <= 0) return 0;
    return TerminateText(buffer, size, ::GetClassNameA(As<::HWND>(window), buffer, size));
}

pw::BOOL pw::SetWindowTextA(pw::HWND window, pw::LPCSTR text) {
    return ::SetWindowTextA(As<::HWND>(window), text);
}

static_assert(sizeof(pw::RECT) == sizeof(::RECT), "a rectangle is passed through as it is");

pw::BOOL pw::RedrawWindow(pw::HWND window, const pw::RECT* update, pw::HRGN region, pw::UINT flags) {
    return ::RedrawWindow(As<::HWND>(window), reinterpret_cast<const ::RECT*>(update), As<::HRGN>(region), flags);
}

// Wine 8's push button reports 0x4C while the left mouse button holds it down, where Windows
// reports 0x6C; held with the space bar it reports 0x4C too and holds the capture as well. What
// tells the two apart is where the hold began: a mouse hold began with the left button's press
// on that very button, and lasts until the message that releases it has been taken (that
// message reads the left button up already under Wine, where Windows still reports 0x6C, so a
// click that never moves fires as it does on Windows). A space-bar hold, with the left button
// held anywhere else or not at all, never reads as pressed.
namespace {
bool MouseHoldUnderWine(::HWND button, LRESULT state) {
    return state == 0x4C && leftPressedOn == button && ::GetCapture() == button && WindowSystemIsWine();
}
}  // namespace

pw::LRESULT pw::SendMessageA(pw::HWND window, pw::UINT message, pw::WPARAM wParam,
                             pw::LPARAM lParam) {
    LRESULT answer = ::SendMessageA(As<::HWND>(window), message, wParam, lParam);
    if (message == BM_GETSTATE && MouseHoldUnderWine(As<::HWND>(window), answer)) return 0x6C;
    return answer;
}

pw::LRESULT pw::SendMessageTimeoutA(pw::HWND window, pw::UINT message, pw::WPARAM wParam,
                                    pw::LPARAM lParam, pw::UINT flags, pw::UINT timeoutMs,
                                    std::uintptr_t* result) {
    return ::SendMessageTimeoutA(As<::HWND>(window), message, wParam, lParam, flags, timeoutMs,
                                 reinterpret_cast<PDWORD_PTR>(result));
}

int pw::MessageBoxA(pw::HWND owner, pw::LPCSTR text, pw::LPCSTR caption, pw::UINT type) {
    return ::MessageBoxA(As<::HWND>(owner), text, caption, type);
}

pw::ATOM pw::RegisterClassExA(const pw::WNDCLASSEXA* windowClass) {
    AppWindowProc = windowClass->lpfnWndProc;
    ::WNDCLASSEXA real = {};
    real.cbSize = windowClass->cbSize;
    real.style = windowClass->style;
    real.lpfnWndProc = ForwardWindowProc;
    real.cbClsExtra = windowClass->cbClsExtra;
    real.cbWndExtra = windowClass->cbWndExtra;
    real.hInstance = As<::HINSTANCE>(windowClass->hInstance);
    real.hIcon = As<::HICON>(windowClass->hIcon);
    real.hCursor = As<::HCURSOR>(windowClass->hCursor);
    real.hbrBackground = As<::HBRUSH>(windowClass->hbrBackground);
    real.lpszMenuName = windowClass->lpszMenuName;
    real.lpszClassName = windowClass->lpszClassName;
    real.hIconSm = As<::HICON>(windowClass->hIconSm);
    return ::RegisterClassExA(&real);
}

pw::HICON pw::LoadIconA(pw::HINSTANCE instance, pw::LPCSTR name) {
    return As<pw::HICON>(::LoadIconA(As<::HINSTANCE>(instance), name));
}

pw::HCURSOR pw::LoadCursorA(pw::HINSTANCE instance, pw::LPCSTR name) {
    return As<pw::HCURSOR>(::LoadCursorA(As<::HINSTANCE>(instance), name));
}

pw::HWND pw::CreateWindowExA(pw::DWORD exStyle, pw::LPCSTR className, pw::LPCSTR caption,
                             pw::DWORD style, int x, int y, int width, int height,
                             pw::HWND parent, pw::HMENU menu, pw::HINSTANCE instance,
                             void* param) {
    return As<pw::HWND>(::CreateWindowExA(exStyle, className, caption, style, x, y, width, height,
                                          As<::HWND>(parent), As<::HMENU>(menu),
                                          As<::HINSTANCE>(instance), param));
}

// Notes where the left button's press went, for MouseHoldUnderWine.
pw::BOOL pw::GetMessageA(pw::MSG* msg, pw::HWND window, pw::UINT filterMin, pw::UINT filterMax) {
    if (leftReleaseTaken) {
        leftPressedOn = nullptr;
        leftReleaseTaken = false;
    }
    ::MSG real = {};
    BOOL taken = ::GetMessageA(&real, As<::HWND>(window), filterMin, filterMax);
    ++messagesTaken;
    if (taken > 0 && (real.message == WM_LBUTTONDOWN || real.message == WM_LBUTTONDBLCLK)) leftPressedOn = real.hwnd;
    if (taken > 0 && real.message == WM_LBUTTONUP) leftReleaseTaken = true;
    msg->hwnd = As<pw::HWND>(real.hwnd);
    msg->message = real.message;
    msg->wParam = real.wParam;
    msg->lParam = real.lParam;
    msg->time = real.time;
    msg->pt.x = real.pt.x;
    msg->pt.y = real.pt.y;
    return taken;
}

pw::BOOL pw::TranslateMessage(const pw::MSG* msg) {
    ::MSG real = ToReal(*msg);
    return ::TranslateMessage(&real);
}

pw::LRESULT pw::DispatchMessageA(const pw::MSG* msg) {
    ::MSG real = ToReal(*msg);
    return ::DispatchMessageA(&real);
}

pw::LRESULT pw::DefWindowProcA(pw::HWND window, pw::UINT message, pw::WPARAM wParam,
                               pw::LPARAM lParam) {
    return ::DefWindowProcA(As<::HWND>(window), message, wParam, lParam);
}

void pw::PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

void pw::Sleep(pw::DWORD milliseconds) { ::Sleep(milliseconds); }

pw::HINSTANCE pw::GetModuleHandleA(pw::LPCSTR moduleName) {
    return As<pw::HINSTANCE>(::GetModuleHandleA(moduleName));
}
