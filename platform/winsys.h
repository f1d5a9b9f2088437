// The window-system seam: the only window-system surface the app code sees.
//
// Every operation keeps its Win32 name and argument order, and every constant its real numeric
// value, so app code reads like ordinary Win32 code. ShowWindow, SetWindowPos, FlashWindow and
// ShowOwnedPopups, which can wait for another program's thread, belong to the courier
// (platform/courier.cpp), above the backends; a backend implements the rest: platform/win32
// forwards to user32/kernel32, platform/sim runs an in-memory desktop for the native tests.
// The constants are those that the app code and the courier use; the further ones that the sim
// models and its tests use are in platform/sim/sim.h. App code includes this header and
// state/state.h, never <windows.h> and never anything of sim/.
#pragma once

#include <cstdint>

namespace pw {

// ---- Types -----------------------------------------------------------------------------------

struct HWND__;
struct HINSTANCE__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMENU__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HMENU = HMENU__*;

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using ATOM = std::uint16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPCSTR = const char*;
using LPSTR = char*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct POINT {
    long x;
    long y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// ---- Constants (real Win32 values) -----------------------------------------------------------

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Pseudo-handles for SetWindowPos's insert-after argument.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// Stock resources (MAKEINTRESOURCE values).
inline LPCSTR const IDI_APPLICATION = reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(32512));
inline LPCSTR const IDC_ARROW = reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(32512));

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Window messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;

// Button, combo box and list box messages.
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETSELCOUNT = 0x0190;

// Window styles.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr DWORD BS_PUSHBUTTON = 0x0000;

// Class styles.
constexpr UINT CS_DBLCLKS = 0x0008;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Message boxes.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_YESNO = 0x0004;
constexpr int IDYES = 6;

// SendMessageTimeoutA flags.
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// System colour index of the scroll bar.
constexpr int COLOR_SCROLLBAR = 0;

// ---- Operations ------------------------------------------------------------------------------

// Top-level windows in z-order from the top, hidden ones included; stops when the callback
// answers 0.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM value);
// Every descendant of `parent`, depth first. The null handle enumerates the top-level windows,
// as EnumWindows does (the documented behaviour, on every backend).
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM value);
// True only when the window and every parent above it are visible; for another program's
// window, as our calls still out with its courier will leave them (platform/courier.cpp).
BOOL IsWindowVisible(HWND window);
// Answers nonzero when the window's own visible flag was set before the call. On another
// program's window these four wait at most a short bound for its thread; see platform/courier.cpp
// for what a late call answers.
BOOL ShowWindow(HWND window, int command);
BOOL ShowOwnedPopups(HWND owner, BOOL show);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL FlashWindow(HWND window, BOOL invert);
HWND GetForegroundWindow();
// Both text reads always leave a NUL-terminated text in `buffer` (size > 0), empty whenever the
// window system gives none; they answer the number of bytes before the NUL.
int GetWindowTextA(HWND window, LPSTR buffer, int size);
int GetClassNameA(HWND window, LPSTR buffer, int size);
BOOL SetWindowTextA(HWND window, LPCSTR text);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Bounded send, so that a peer which has stopped taking messages cannot hold us up.
LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, std::uintptr_t* result);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR caption, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
void Sleep(DWORD milliseconds);
HINSTANCE GetModuleHandleA(LPCSTR moduleName);

}  // namespace pw
