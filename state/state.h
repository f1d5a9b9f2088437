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
// Posted to the main window by a courier whose late hide must be settled, so that it is settled
// without waiting for the user: the loop settles before and after every pass.
inline constexpr UINT SettleMessage = 0x8001;  // WM_APP + 1
// The button state of a push button held down with the left mouse button.
inline constexpr LRESULT PressedState = 108;

// Window texts are read into buffers of this size, so at most 1023 bytes of any take part.
inline constexpr int kTextBuffer = 1024;

// The record of the last lookup; its start value is the one written here.
struct LookupRecord {
    std::string pattern;
    HWND foundWindow = nullptr;
    std::string foundText;
    bool found = false;
};

extern HWND MainWindow;
extern HWND TargetWindow;
extern bool Dormant;
extern LookupRecord LookupState;

// The controls, in creation order, one handle variable each. The list is the one place that
// names them: it declares them here, and defines and resets them in state.cpp.
#define PW_CONTROLS(X)                      \
    X(ComboBox)                             \
    X(FindButton)                           \
    X(MouseButton)                          \
    X(HideWindowButton)                     \
    X(ShowWindowButton)                     \
    X(FlashWindowButton)                    \
    X(ShowChildrenButton)                   \
    X(HideChildrenButton)                   \
    X(StayOnTopButton)                      \
    X(SendToTopButton)                      \
    X(SendToBackButton)                     \
    X(MinimizeButton)                       \
    X(MaximizeButton)                       \
    X(RestoreButton)                        \
    X(ShowAllButton)     /* "+ALL" */       \
    X(HideAllButton)     /* "Hide all" */   \
    X(UnhideAllButton)   /* "Unhide All" */ \
    X(ListBox)                              \
    X(PickRowButton)     /* "^" */          \
    X(ForgetRowsButton)  /* "X" */          \
    X(RestoreRowsButton) /* "=>" */         \
    X(AboutButton)       /* "[A]" */        \
    X(VanishButton)      /* "[V]" */

#define PW_DECLARE_CONTROL(name) extern HWND name;
PW_CONTROLS(PW_DECLARE_CONTROL)
#undef PW_DECLARE_CONTROL

// MainWindow, TargetWindow, Dormant, LookupState and every control back to their start values.
void ResetSharedState();

}  // namespace pw
