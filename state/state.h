// Program-wide state that several subsystems read. It lives for the whole run; only the UI
// thread touches it. Each subsystem's own state (the watch list, the start-up flag) stays in
// that subsystem's file.
#pragma once

#include <string>

#include "platform/winsys.h"

namespace pw {

// The class name by which a second start finds the running copy.
inline constexpr const char* kMainClassName = "Panewarden";
// The private message, and the value in its wParam, with which a second start wakes us.
inline constexpr UINT WakeMessage = 1337;
inline constexpr WPARAM WakeCode = 0x50574B31;  // "PWK1"
// The button state of a push button held down with the left mouse button.
inline constexpr LRESULT PressedState = 108;

// Window texts are read into buffers of this size, so at most 1023 bytes of any take part.
inline constexpr int kTextBuffer = 1024;

// The record of the last lookup.
struct LookupRecord {
    std::string pattern;
    HWND foundWindow;
    std::string foundText;
    bool found;
};

extern HWND MainWindow;
extern HWND TargetWindow;
extern bool Dormant;
extern LookupRecord LookupState;

// The controls, in creation order.
extern HWND ComboBox;
extern HWND FindButton;
extern HWND MouseButton;
extern HWND HideWindowButton;
extern HWND ShowWindowButton;
extern HWND FlashWindowButton;
extern HWND ShowChildrenButton;
extern HWND HideChildrenButton;
extern HWND StayOnTopButton;
extern HWND SendToTopButton;
extern HWND SendToBackButton;
extern HWND MinimizeButton;
extern HWND MaximizeButton;
extern HWND RestoreButton;
extern HWND ShowAllButton;     // "+ALL"
extern HWND HideAllButton;     // "Hide all"
extern HWND UnhideAllButton;   // "Unhide All"
extern HWND ListBox;
extern HWND PickRowButton;     // "^"
extern HWND ForgetRowsButton;  // "X"
extern HWND RestoreRowsButton; // "=>"
extern HWND AboutButton;       // "[A]"
extern HWND VanishButton;      // "[V]"

// A window text as a standard string, read through a 1024-byte buffer.
std::string ReadWindowText(HWND window);
std::string ReadClassName(HWND window);

}  // namespace pw
