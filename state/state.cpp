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

std::string ReadWindowText(HWND window) {
    char buffer[kTextBuffer];
    GetWindowTextA(window, buffer, kTextBuffer);
    return buffer;
}

std::string ReadClassName(HWND window, int size) {
    char buffer[kTextBuffer];
    GetClassNameA(window, buffer, size);
    return buffer;
}

std::string ClassText(const std::string& className) { return kClassMark + className; }

std::string DisplayText(HWND window, const std::string& name, int classSize) {
    return name.empty() ? ClassText(ReadClassName(window, classSize)) : name;
}

}  // namespace pw
