// Counts the calls that the guard hands over instead of waiting (ShowWindowAsync, and the
// message an owner's pop-ups are sent without waiting), for the guarded build of the guard bench
// only: a round in which the other program's thread was too slow to answer the guard's probe did not make the plain
// calls, and is no fair comparison. The link wraps the backend's two calls (--wrap, see
// bench/CMakeLists.txt), so the guard reaches them through here.
#include "bench/guard_commands.h"
#include "platform/winsys.h"

namespace {
long handedOver = 0;
}

extern "C" {
pw::BOOL __real__ZN2pw7backend15ShowWindowAsyncEPNS_6HWND__Ei(pw::HWND window, int command);
pw::BOOL __real__ZN2pw7backend18NotifyOwnerShowingEPNS_6HWND__Ei(pw::HWND popup, pw::BOOL show);

pw::BOOL __wrap__ZN2pw7backend15ShowWindowAsyncEPNS_6HWND__Ei(pw::HWND window, int command) {
    ++handedOver;
    return __real__ZN2pw7backend15ShowWindowAsyncEPNS_6HWND__Ei(window, command);
}

pw::BOOL __wrap__ZN2pw7backend18NotifyOwnerShowingEPNS_6HWND__Ei(pw::HWND popup, pw::BOOL show) {
    ++handedOver;
    return __real__ZN2pw7backend18NotifyOwnerShowingEPNS_6HWND__Ei(popup, show);
}
}

long pw_bench::HandedOver() { return handedOver; }
