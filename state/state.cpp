/*
 * Defines the shared handles, flag and lookup record, expanding the control list twice: to define
 * the handles, and to null them again on reset.
 */
#include "state/state.h"

namespace pw {

HWND MainWindow = nullptr;
HWND TargetWindow = nullptr;
bool Dormant = false;
LookupRecord LookupState;

#define PW_DEFINE_CONTROL(name) HWND name = nullptr;
PW_CONTROLS(PW_DEFINE_CONTROL)
#undef PW_DEFINE_CONTROL

void ResetSharedState() {
    MainWindow = nullptr;
    TargetWindow = nullptr;
    Dormant = false;
    LookupState = LookupRecord{};
#define PW_RESET_CONTROL(name) name = nullptr;
    PW_CONTROLS(PW_RESET_CONTROL)
#undef PW_RESET_CONTROL
}

}  // namespace pw
