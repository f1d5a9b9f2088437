/*
 * Puts the simulated desktop and the program back to a known state before a test, drives the real
 * message loop with posted messages, and compares the logged window calls with what the test
 * expects. Control runs from SetUp to Start, then through the pumping helpers, which post to the
 * main window that Start has checked. The comparisons read the log and counts gathered since the
 * last counter reset, so a test resets the counters just before the step it measures.
 */
#include "tests/fixture.h"

#include <algorithm>

namespace pw::test {

void AppTest::SetUp() {
    sim::Reset();
    ResetProgramState();
}

void AppTest::TearDown() {
    EXPECT_EQ(sim::UnscriptedMessageBoxes(), 0) << "a message box opened that the test did not expect";
}

void AppTest::Start() {
    ASSERT_EQ(AppMain(), static_cast<int>(sim::kRanDry));
    ASSERT_NE(MainWindow, nullptr);
    ASSERT_NE(VanishButton, nullptr);
}

int AppTest::Pump() { return RunMessageLoop(); }

int AppTest::Messages(int count) {
    for (int i = 0; i < count; ++i) sim::Post(MainWindow, WM_MOUSEMOVE);
    return Pump();
}

// The release must follow the pumped message: the pass sees the button down, and the next pass
// must not see it down again.
void AppTest::Click(HWND button) {
    Press(button);
    Messages(1);
    Release(button);
}

std::vector<sim::Call> AppTest::LoggedCalls(const std::vector<std::string>& ops) {
    std::vector<sim::Call> made;
    for (const sim::Call& call : sim::CallLog()) {
        if (std::find(ops.begin(), ops.end(), call.op) != ops.end()) made.push_back(call);
    }
    return made;
}

void AppTest::ExpectCalls(const std::vector<std::string>& ops, const std::vector<Expected>& expected) {
    const std::vector<sim::Call> made = LoggedCalls(ops);
    const auto describe = [](const std::string& op, HWND window, std::intptr_t first) {
        std::string text = op + " on " + std::to_string(reinterpret_cast<std::uintptr_t>(window));
        if (first != kAny) text += " with " + std::to_string(first);
        return text;
    };
    // Runs to the longer of the two lists, so a missing or surplus call shows up as "no call" on
    // one side.
    for (std::size_t step = 0; step < std::max(made.size(), expected.size()); ++step) {
        const std::string want = step < expected.size()
                                     ? describe(expected[step].op, expected[step].window, expected[step].first)
                                     : "no call";
        std::string got = "no call";
        if (step < made.size()) {
            const sim::Call& call = made[step];
            // The real first argument is printed only where the expectation names one; otherwise
            // both texts leave it out and it cannot cause a difference.
            const bool checked = step < expected.size() && expected[step].first != kAny;
            got = describe(call.op, call.window, checked && !call.args.empty() ? call.args[0] : kAny);
        }
        EXPECT_EQ(got, want) << "step " << step + 1 << " of " << expected.size();
    }
}

void AppTest::ExpectCounts(const std::vector<std::pair<std::string, long>>& counts) {
    for (const auto& [op, count] : counts) {
        const std::size_t space = op.find(' ');
        // An entry with a blank counts one message: "SendMessageA 0x00F2" parses "0x00F2" as
        // hexadecimal, 242.
        const long made = space == std::string::npos
                              ? sim::Calls(op)
                              : sim::SendCalls(static_cast<UINT>(std::stoul(op.substr(space + 1), nullptr, 16)));
        EXPECT_EQ(made, count) << op;
    }
}

long AppTest::FindCall(const std::string& op, HWND window, long from) {
    const auto& log = sim::CallLog();
    for (long i = from; i < static_cast<long>(log.size()); ++i) {
        if (log[i].op == op && log[i].window == window) return i;
    }
    return -1;
}

}  // namespace pw::test
