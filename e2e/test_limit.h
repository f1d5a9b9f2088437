// The longest any one e2e test may run, which the driver enforces and its helper outlives.
#pragma once

#include "platform/win32/lean_windows.h"

#include <cstdlib>

namespace e2e {

// No test may run longer than this. Every wait inside a test has a bound of its own, far
// shorter; this is for a driver that hangs where no bound reaches, and it names the test. The
// CI's model run of 1,000 steps takes about two minutes alone and may take three times that on
// a machine that other runs load.
// PW_TEST_LIMIT_S sets another limit, for a long run such as a model run with many steps.
inline DWORD TestLimitMs() {
    const char* seconds = std::getenv("PW_TEST_LIMIT_S");
    const long value = seconds != nullptr ? std::strtol(seconds, nullptr, 10) : 0;
    return value > 0 ? static_cast<DWORD>(value) * 1000 : 480000;
}

}  // namespace e2e
