// Real input for the e2e driver: SendInput from here goes through Wine's input queue as a
// user's mouse and keyboard do, so the app sees the same hardware messages, in the same order,
// that a person at the display would give it.
//
// Facts of Wine 8 under Xvfb (no window manager) that shaped these helpers:
// - SetForegroundWindow on another process's window works, and a click on an inactive window
//   activates it first, as on Windows.
// - A push button held with the left mouse button reads 0x4C through BM_GETSTATE (Windows: 0x6C),
//   holds the mouse capture, and its thread sees VK_LBUTTON down. Held with the space bar it
//   also reads 0x4C and holds the capture, with VK_LBUTTON up. Dragged off, it reads 0x48. When
//   its thread takes the WM_LBUTTONUP, VK_LBUTTON already reads up there, while the button
//   still reads 0x4C with the capture.
// - The app polls once per message it takes, before dispatching it; while a button is held, the
//   app takes a message for every pointer move, so one move is one more pass that reads the hold;
//   after a move that warped the X pointer, Wine now and then adds a move of its own.
#pragma once

#include "e2e/harness.h"

#include <string>

namespace e2e {

// A window's class, caption, top-level window, process and extended style, for a failure message.
std::string Describe(HWND window);

// The middle of a window on the screen (GetWindowRect, so any process's window).
POINT Middle(HWND window);

// Makes `window` (top level, any process) the foreground window and waits until it is.
bool BringToFront(HWND window);

// Moves the pointer to `to` on the screen, as one absolute SendInput move, and waits until the
// cursor is there and the window under it has had round trips in which to take the X server's
// own report of the move. Keys that a test holds go down after the pointer's last move: X never
// sees them, and Wine reads them up again from X's report of a move.
bool MoveMouse(POINT to);
// Presses (down) or releases the left mouse button where the pointer is.
bool LeftButton(bool down);
// Presses or releases the key `vk`.
bool Key(WORD vk, bool down);
// Types `text` (ANSI) as Unicode key strokes, one down and up per character.
bool TypeText(const std::string& text);

// A button's state word as it keeps it under Wine (its first window extra bytes), read without
// asking the button's thread anything; -1 when the window is gone.
LONG HeldState(HWND button);
// The window that holds the mouse capture on `window`'s thread, or null.
HWND CaptureOf(HWND window);

// Presses the push button `button` with the left mouse button and holds it: its window to the
// foreground, the pointer to its middle (which must be the button on screen, not something above
// it), the left button down, waited for until the button shows the press. Use as
// ASSERT_NO_FATAL_FAILURE(PressButton(...)); release with LeftButton(false).
void PressButton(HWND button);
// Clicks the push button `button` as a quick hand does: its window to the foreground, the
// pointer to its middle, then the press and the release at once, waited for until the button
// has taken them. The release's pass alone reads the hold.
// Use as ASSERT_NO_FATAL_FAILURE(ClickButton(...)).
void ClickButton(HWND button);
// Lets go of the left mouse button, the space bar and the control key when it goes out of scope,
// so that a test that fails while holding one leaves nothing held for the next, and parks the
// pointer in the screen's bottom-right corner, over no window. Measured under Xvfb: once real
// input has moved the pointer, a window that appears under it can take the foreground by itself
// (and a later test that waits for the foreground to move can miss the move).
struct ReleaseAtEnd {
    ReleaseAtEnd() = default;
    ReleaseAtEnd(const ReleaseAtEnd&) = delete;
    ReleaseAtEnd& operator=(const ReleaseAtEnd&) = delete;
    ~ReleaseAtEnd();
};

// A left click at `point`, down and up, without waiting for any window to take it.
bool ClickAt(POINT point);

// The screen point in the middle of row `index` of a list box (or a combo box's drop-down list),
// from its top row and row height; the row must be in view.
POINT RowPoint(HWND list, int index);

// The open drop-down list (class "ComboLBox") of process `processId`, waited for; null if none.
HWND WaitForDropDown(DWORD processId, DWORD timeoutMs = kTimeoutMs);

}  // namespace e2e
