// Shows or hides a top-level window where it stands, for a program that changes its window as
// its thread wakes. ShowWindow would also re-stack the pop-ups the window owns above it (so does
// SetWindowPos at HWND_TOP, with or without SWP_NOZORDER), and for another thread's pop-up that
// is a call which waits for that thread; while it waits, our thread takes what other threads sent
// it meanwhile, which then reaches the window before the change that was to come first. Placed
// after HWND_BOTTOM the pop-ups are left where they are, unless the window lies below its own
// owner.
#pragma once

#include "platform/win32/lean_windows.h"

namespace e2e {

inline BOOL ShowInPlace(HWND window, bool visible) {
    return SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0,
                        SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE |
                            (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

}  // namespace e2e
