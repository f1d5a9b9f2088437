// The application shell: start-up and the single-instance handshake, the main window, the
// message loop and the control poll that runs every command.
#pragma once

#include "platform/winsys.h"

namespace pw {

// The whole program: finds a running copy or runs our own; answers the exit value.
int AppMain();
// Puts every program-wide variable, the watch list included, back to its start-up value.
void ResetProgramState();

BOOL FindRunningInstance(HWND window, LPARAM unused);
bool RegisterMainWindowClass(HINSTANCE instance);
// Creates the main window and its 23 controls; false when any of them could not be created.
bool CreateMainWindow(HINSTANCE instance);
int RunMessageLoop();
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PollControls();

// The shell's own commands.
void VanishCommand();  // "[V]"
void AboutCommand();   // "[A]"

}  // namespace pw
