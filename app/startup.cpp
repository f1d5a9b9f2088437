#include "app/app.h"
#include "platform/late.h"
#include "state/state.h"
#include "state/text.h"
#include "watch/watch.h"

namespace pw {

// Whether the search at start-up found (and woke) a running copy.
static bool InstanceFound = false;

// A running copy that has stopped taking messages must not hang a second start: the send gives
// up after this long, or at once when the window system already calls the copy hung.
static constexpr UINT kWakeTimeoutMs = 5000;

void ResetProgramState() {
    InstanceFound = false;
    ResetSharedState();
    WatchReset();
    ForgetCallsOut();
}

// Copies find one another by the exact class name (same bytes, same length, same case), and
// only the first one found is woken.
BOOL FindRunningInstance(HWND window, LPARAM) {
    if (ReadClassName(window) != kMainClassName) return TRUE;
    std::uintptr_t ignored = 0;
    SendMessageTimeoutA(window, WakeMessage, WakeCode, 0, SMTO_ABORTIFHUNG, kWakeTimeoutMs,
                        &ignored);
    InstanceFound = true;
    return FALSE;
}

int AppMain() {
    ResetProgramState();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    EnumWindows(FindRunningInstance, 0);
    if (InstanceFound) return 0;
    if (!RegisterMainWindowClass(instance)) return 0;
    // Without every window there is nothing to work with: end rather than linger windowless.
    if (!CreateMainWindow(instance)) return 0;
    PostSettlesTo(MainWindow, SettleMessage);
    ShowWindow(MainWindow, SW_SHOW);
    return RunMessageLoop();
}

}  // namespace pw
