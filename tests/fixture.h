// The common start of every app test: a fresh simulated desktop and the program's state as
// start-up leaves it, with helpers to drive the loop the way a user's input would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "platform/sim/sim.h"
#include "state/state.h"

namespace pw::test {

class AppTest : public ::testing::Test {
public:
    // The calls logged since the counters were reset, those of the operations `ops` alone, in order.
    static std::vector<sim::Call> LoggedCalls(const std::vector<std::string>& ops);

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the real start-up: no running copy, class, windows, shown; the loop then finds an
    // empty queue and returns. A start-up that went wrong fails fatally, so call it as
    // ASSERT_NO_FATAL_FAILURE(Start()): the test must not go on without a main window.
    void Start();
    // Runs the loop until every queued message is taken; answers its exit value (kRanDry when
    // the queue simply ran out).
    int Pump();
    // Takes `count` messages, that is `count` poll passes while active.
    int Messages(int count = 1);
    void Press(HWND button) { sim::SetButtonState(button, PressedState); }
    void Release(HWND button) { sim::SetButtonState(button, 0); }
    // Holds the button for exactly one message.
    void Click(HWND button);
    // One call that a step of a sequence expects: its operation, the window it names, and its
    // first argument (a ShowWindow's command, a SendMessageA's message) unless that is kAny.
    static constexpr std::intptr_t kAny = INTPTR_MIN;
    struct Expected {
        const char* op;
        HWND window;
        std::intptr_t first = kAny;
    };
    // The calls logged since the counters were reset, those of the operations `ops` alone, must
    // be `expected`, in order; a difference names the step, the call expected and the call made.
    static void ExpectCalls(const std::vector<std::string>& ops, const std::vector<Expected>& expected);
    // How many calls of each operation (or SendMessageA calls of a message, as "SendMessageA
    // 0x00F2") the log holds since the counters were reset; a difference names the operation.
    static void ExpectCounts(const std::vector<std::pair<std::string, long>>& counts);
    // Index of the first logged call of `op` naming `window` at or after `from`; -1 when none.
    static long FindCall(const std::string& op, HWND window, long from = 0);
    // The BM_GETSTATE sends so far: 21 for each poll pass.
    static long Passes() { return sim::SendCalls(BM_GETSTATE) / 21; }
};

}  // namespace pw::test
