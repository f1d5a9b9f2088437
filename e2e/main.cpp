// The e2e driver: pw_e2e.exe [GoogleTest flags] <path of panewarden.exe>
#include "e2e/harness.h"
#include "e2e/test_limit.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>
#include <string>

namespace {

std::set<HWND> g_visibleAtStart;  // at the start of the running test

std::mutex g_running;
std::string g_test;        // the test that runs now, "" between tests
ULONGLONG g_started = 0;

// Each test ends with no process of ours left, no window thread of ours alive and no window of
// another program shown that was hidden before it, passed or not.
class Listener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        g_visibleAtStart = e2e::VisibleTopLevel();
        std::lock_guard<std::mutex> lock(g_running);
        g_test = std::string(test.test_suite_name()) + "." + test.name();
        g_started = GetTickCount64();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        e2e::CleanUpAfterTest();
        // What a test showed goes back into hiding, so that no later test finds it listed or in
        // its way.
        e2e::HideShownSince(g_visibleAtStart);
        std::lock_guard<std::mutex> lock(g_running);
        g_test.clear();
    }
};

DWORD WINAPI Watchdog(LPVOID) {
    const DWORD limit = e2e::TestLimitMs();
    for (;;) {
        Sleep(250);
        std::lock_guard<std::mutex> lock(g_running);
        if (g_test.empty() || GetTickCount64() - g_started < limit) continue;
        std::printf("[  FAILED  ] %s ran past the driver's limit of %lu s and was stopped\n",
                    g_test.c_str(), static_cast<unsigned long>(limit / 1000));
        std::fflush(stdout);
        std::fflush(stderr);
        e2e::KillLaunched();
        TerminateProcess(GetCurrentProcess(), 3);
    }
}

// A fault that ends the driver names the test it ended in, like the watchdog does.
void OnTerminate() {
    std::string test;
    if (g_running.try_lock()) {
        test = g_test;
        g_running.unlock();
    }
    std::printf("[  FAILED  ] %s ended the driver: std::terminate (a joinable thread destroyed, or an exception "
                "that nothing caught)\n",
                test.empty() ? "the run between tests" : test.c_str());
    std::fflush(stdout);
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) e2e::SetPanewardenExe(argv[1]);
    const std::string& exe = e2e::PanewardenExe();
    if (exe.empty() || GetFileAttributesA(exe.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "usage: pw_e2e [gtest flags] <panewarden.exe> (or set PW_EXE); got \"%s\"\n",
                     exe.c_str());
        return 2;
    }
    std::set_terminate(OnTerminate);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
    CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
    return RUN_ALL_TESTS();
}
