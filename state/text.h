// Reading window texts and naming windows to the user: the texts that lookup, the candidate list
// and the watch list show, all read through buffers of kTextBuffer bytes.
#pragma once

#include <string>

#include "platform/winsys.h"
#include "state/state.h"

namespace pw {

// A window text as a standard string, read through a 1024-byte buffer; a class name through
// the first `size` bytes of one.
std::string ReadWindowText(HWND window);
std::string ReadClassName(HWND window, int size = kTextBuffer);

// A leading "#" names a window by its class, in a search text as in a window's name.
inline constexpr char kClassMark = '#';
// "#" followed by the class name.
std::string ClassText(const std::string& className);

// How a window is named to the user: `name`, the caption or label the caller already has for it,
// or "#" and its class name when that is empty. The class name is read only then, through a
// buffer of `classSize` bytes.
std::string DisplayText(HWND window, const std::string& name, int classSize = kTextBuffer);

}  // namespace pw
