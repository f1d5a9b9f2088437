/*
 * Reads texts through stack buffers and names a window by its caption, else by its marked class.
 */
#include "state/text.h"

namespace pw {

std::string ReadWindowText(HWND window) {
    char buffer[kTextBuffer];
    GetWindowTextA(window, buffer, kTextBuffer);
    return buffer;
}

std::string ReadClassName(HWND window, int size) {
    char buffer[kTextBuffer];
    // `size` must not exceed kTextBuffer, the real buffer length.
    GetClassNameA(window, buffer, size);
    return buffer;
}

std::string ClassText(const std::string& className) { return kClassMark + className; }

std::string DisplayText(HWND window, const std::string& name, int classSize) {
    return name.empty() ? ClassText(ReadClassName(window, classSize)) : name;
}

}  // namespace pw
