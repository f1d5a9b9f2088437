#include "app/app.h"
#include "commands/target.h"
#include "lookup/lookup.h"
#include "state/state.h"
#include "watch/watch.h"

namespace pw {

namespace {

// Exactly the state of a push button held with the left mouse button: a button that only has
// the focus (8), or that shows any further bit, does not fire.
bool ButtonPressed(HWND button) { return SendMessageA(button, BM_GETSTATE, 0, 0) == PressedState; }

bool ComboHasSelection(HWND combo) { return SendMessageA(combo, CB_GETCURSEL, 0, 0) >= 0; }

bool ComboListClosed(HWND combo) { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; }

bool WindowNotVisible(HWND window) { return !IsWindowVisible(window); }

void GoDormant() { Dormant = true; }

struct PollStep {
    HWND* control;
    bool (*fires)(HWND);
    void (*command)();
};

// One pass, in this fixed order (not the creation order). Every step runs in every pass, and a
// command runs to its end, message boxes included, before the next step is tested.
const PollStep kPollSteps[] = {
    {&ComboBox, ComboHasSelection, ResolvePick},
    {&ComboBox, ComboListClosed, RefillCandidates},
    {&FindButton, ButtonPressed, FindCommand},
    {&MouseButton, ButtonPressed, MouseCommand},
    {&HideWindowButton, ButtonPressed, HideTargetWindow},
    {&ShowWindowButton, ButtonPressed, ShowTargetWindow},
    {&FlashWindowButton, ButtonPressed, FlashTarget},
    {&ShowChildrenButton, ButtonPressed, ShowTargetChildren},
    {&HideChildrenButton, ButtonPressed, HideTargetChildren},
    {&StayOnTopButton, ButtonPressed, StayOnTop},
    {&SendToTopButton, ButtonPressed, SendToTop},
    {&SendToBackButton, ButtonPressed, SendToBack},
    {&MinimizeButton, ButtonPressed, MinimizeTarget},
    {&MaximizeButton, ButtonPressed, MaximizeTarget},
    {&RestoreButton, ButtonPressed, RestoreTarget},
    {&UnhideAllButton, ButtonPressed, UnhideAll},
    {&ShowAllButton, ButtonPressed, ShowEveryWindow},
    {&HideAllButton, ButtonPressed, HideAllWindows},
    {&VanishButton, ButtonPressed, VanishCommand},
    {&PickRowButton, ButtonPressed, PickFirstSelectedRow},
    {&ForgetRowsButton, ButtonPressed, ForgetSelectedRows},
    {&RestoreRowsButton, ButtonPressed, RestoreSelectedRows},
    {&AboutButton, ButtonPressed, AboutCommand},
    {&MainWindow, WindowNotVisible, GoDormant},
};

}  // namespace

void PollControls() {
    for (const PollStep& step : kPollSteps) {
        if (!step.fires(*step.control)) continue;
        step.command();
        // Before the next command, which may open a message box over the list.
        EndListChanges();
    }
}

// Dormant first, so the rest of this pass still runs but no later pass does until a wake.
void VanishCommand() {
    Dormant = true;
    ShowWindow(MainWindow, SW_HIDE);
}

void AboutCommand() {
    MessageBoxA(MainWindow,
                "PAnewarden v1.0a\r\n"
                "\r\n"
                "A powerful window tool.\r\n"
                "Written by the Panewarden developers.\r\n"
                "No help is available at this time: Just experiment. It's relatively easy to "
                "figure out.",
                "About", MB_OK);
}

}  // namespace pw
