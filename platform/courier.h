// What each backend gives the courier (platform/courier.cpp): the four calls that can wait for
// another program's thread, in their plain form, a worker of ours per foreign thread that makes
// them in order, and the few reads that never wait. Nothing but the courier uses these; the app
// calls the seam's operations of the same names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/winsys.h"

namespace pw::courier {

// One such call, with the app's own arguments.
struct Call {
    enum Op : unsigned char { kShowWindow, kSetWindowPos, kFlashWindow, kShowOwnedPopups };
    Op op;
    HWND window;       // for ShowOwnedPopups, the owner
    int command;       // ShowWindow's command, FlashWindow's invert, ShowOwnedPopups' show
    HWND insertAfter;  // the rest is SetWindowPos's
    int x, y, cx, cy;
    UINT flags;
};

// The plain synchronous call. It waits for the window's thread when that is another program's,
// and, when it hides, shows or re-stacks a top-level window, for the threads of the pop-ups it
// owns as well; a child's waits for its parents' threads.
BOOL Make(const Call& call);

// An earlier call, still held by the courier of another thread, that a call must come after:
// both change the same window (a pop-up's own show or hide, and its owner's of its pop-ups).
struct Fence {
    DWORD thread;
    std::uint64_t ticket;
};

// Hands `call` to the courier of `thread`, a worker of ours made on first use, which makes each
// call handed to it only after the one before has returned, and after the calls of `fences`.
// Waits for it at most `boundMs`, and not at all while that courier is still busy with an
// earlier call or a fence still holds. Answers whether the call returned in time, with its
// answer in *answer; a late call is still made, in its turn. `ticket` grows with every call
// handed to any courier, so a fence's is always smaller.
bool Carry(DWORD thread, const Call& call, std::uint64_t ticket, const Fence* fences, std::size_t fenceCount,
           UINT boundMs, BOOL* answer);
// Whether the courier of `thread` has returned from the call of `ticket` (true once none is left).
bool Delivered(DWORD thread, std::uint64_t ticket);

DWORD ThreadOf(HWND window);  // 0 for the null handle and for no window
DWORD CurrentThread();
bool HasVisibleStyle(HWND window);  // the window's own visible flag (WS_VISIBLE)
HWND OwnerOf(HWND window);          // null for a child window and for an unowned one

}  // namespace pw::courier
