// <windows.h> as every Win32 file of ours includes it: without min and max as macros, which would
// break std::min and std::max, and without the rarely used parts that only slow the build.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
