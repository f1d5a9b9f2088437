#include "tests/fixture.h"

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

void AppTest::Click(HWND button) {
    Press(button);
    Messages(1);
    Release(button);
}

long AppTest::FindCall(const std::string& op, HWND window, long from) {
    const auto& log = sim::CallLog();
    for (long i = from; i < static_cast<long>(log.size()); ++i) {
        if (log[i].op == op && log[i].window == window) return i;
    }
    return -1;
}

}  // namespace pw::test
