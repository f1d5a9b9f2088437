// What each backend gives the courier (platform/courier.cpp): the four calls that can wait for
// another program's thread, in their plain form, a worker of ours per foreign thread that makes
// them in order, and the few reads that never wait. Nothing but the courier uses these; the app
// calls the seam's operations of the same names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Hands `call` to the courier of `thread`, a worker of ours made on first use, which makes each
// call handed to it only after the one before has returned, and after the calls of the tickets
// in `after` (other couriers' calls that change the same window). Waits for it at most `boundMs`,
// and not at all while that courier is still busy with an earlier call or one of `after` is still
// out. Answers whether the call returned in time, with its answer in *answer; a late call is
// still made, in its turn, and its answer kept for TakeLateAnswers. `ticket` grows with every
// call handed to any courier.
bool Carry(DWORD thread, const Call& call, std::uint64_t ticket, const std::uint64_t* after, std::size_t afterCount,
           UINT boundMs, BOOL* answer);
// Whether the call of `ticket` has returned (true for one never handed).
bool Returned(std::uint64_t ticket);

struct LateAnswer {
    std::uint64_t ticket;
    BOOL answer;
};
// The answers of the late calls that have returned since the last take, in the order they
// returned. The window named by PostLateAnswersTo is posted one message once answers are kept,
// and no more until they are taken.
std::vector<LateAnswer> TakeLateAnswers();
void PostLateAnswersTo(HWND window, UINT message);

// Milliseconds on the clock that the couriers' bounds are measured by, and how many messages our
// thread has taken (GetMessageA's returns): the wait for couriers is bounded per message.
std::uint64_t Now();
std::uint64_t MessagesTaken();

DWORD ThreadOf(HWND window);  // 0 for the null handle and for no window
DWORD CurrentThread();
bool HasVisibleStyle(HWND window);  // the window's own visible flag (WS_VISIBLE)
HWND OwnerOf(HWND window);          // null for a child window and for an unowned one
HWND ParentOf(HWND window);         // null for a top-level window
// The plain IsWindowVisible: the window and every parent above it have their own flags set.
BOOL VisibleNow(HWND window);
// Whether ShowOwnedPopups(owner, TRUE), made now, would show `popup` again, had the owner's
// show or hide of its pop-ups hidden it.
bool ShowsPopupAgain(HWND owner, HWND popup);
// Whether the pop-up is hidden by its owner's hide of its pop-ups, as the window system marks it.
bool HiddenByOwner(HWND popup);

}  // namespace pw::courier
