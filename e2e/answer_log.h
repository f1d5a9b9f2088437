// Which of the app's calls came back, in the order the app saw them come back: the layout of the
// log that pw_e2e_answers.dll keeps inside the app's process, for the model run to read.
//
// Wine answers some calls on the caller's side without sending anything to the window's thread
// (a show of a shown window, a hide of a hidden one, a pop-up that ShowOwnedPopups would leave as
// it is): such a call reaches the window as it is made, even while its thread does not answer.
// Nothing the driver's windows take tells it that, so the driver loads the DLL into the app (a
// thread of the app's own that calls LoadLibraryA), and the DLL puts itself between the exe and
// user32 for the calls that show and hide windows: each call, once it has come back, is noted
// here in the order it came back.
#pragma once

#include "platform/win32/lean_windows.h"

#include <string>

namespace e2e::answers {

enum Op : DWORD { kShowWindow = 1, kShowOwnedPopups = 2 };

// A ring, which the driver reads every step, far more often than the app can go round it.
constexpr DWORD kSlots = 1u << 16;

struct Slot {
    volatile LONG number;  // the call's place in the log, from 1, once the slot is written
    DWORD op;
    ULONGLONG window;
};

struct Log {
    volatile LONG calls;  // noted so far
    volatile LONG patched;  // the imports that the DLL put itself in front of
    Slot slots[kSlots];
};

// The mapping's name, from the app's process id: the driver makes it before it loads the DLL.
inline std::string MappingName(DWORD process) { return "pw-e2e-answers-" + std::to_string(process); }

}  // namespace e2e::answers
