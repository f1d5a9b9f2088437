// The harness's own promises, which every other e2e test builds on, checked against the real
// exe under Wine.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

using HarnessTest = AppTest;

// Makes a window of ours on `thread` the app's target through "Find"; `window` receives it. Use
// as ASSERT_NO_FATAL_FAILURE(MakeTarget(...)).
void MakeTarget(const App& app, WindowThread& thread, const std::string& caption, HWND* window) {
    *window = thread.Create(Captioned(caption));
    ASSERT_NE(*window, nullptr);
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, caption));
}

// "Send to Back" makes one SetWindowPos per firing pass, which the target sees as one
// WM_WINDOWPOSCHANGING. A paint left pending before the press, or left behind by its pass, would
// start a pass of its own while the button is held; the Tick after the press would fire too if
// the button were still held.
TEST_F(HarnessTest, PressFiresInExactlyOnePassEvenWithPaintPending) {
    WindowThread thread;
    HWND target = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeTarget(app, thread, "harness counter", &target));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        int before = MessageCount(target, WM_WINDOWPOSCHANGING);
        RedrawWindow(app.list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
        Pass pass = Hold(app, app.Button("Send to Back"));
        RedrawWindow(app.main, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        ASSERT_TRUE(WaitForPass(pass));
        ASSERT_TRUE(Tick(app).over);
        EXPECT_EQ(MessageCount(target, WM_WINDOWPOSCHANGING) - before, 1);
        EXPECT_EQ(GetWindowLongW(pass.button, 0), 0) << "the button is not back at rest";
    }
}

// A box holds its pass open; the pass ends only once the box is answered.
TEST_F(HarnessTest, PressStopsAtABoxAndThePassEndsAfterTheAnswer) {
    Pass pass = Press(app, "[A]");
    ASSERT_NE(pass.box, nullptr);
    EXPECT_FALSE(pass.over);
    EXPECT_EQ(WindowText(pass.box), "About");
    EXPECT_EQ(BoxText(pass.box).rfind("PAnewarden v1.0a\r\n\r\n", 0), 0u) << BoxText(pass.box);
    EXPECT_FALSE(WaitForPass(pass, 300)) << "the pass ended under an open box";
    EXPECT_EQ(pass.box, FindBox(app.main));
    ASSERT_TRUE(AnswerBox(pass.box, IDOK));
    EXPECT_TRUE(WaitForPass(pass));
    EXPECT_EQ(FindBox(app.main), nullptr);
}

// The A forms of the item reads arrive cut to one character across processes under Wine.
TEST_F(HarnessTest, ItemReadersGiveWholeTexts) {
    const std::string caption = "A rather long caption, with punctuation: [x] #1";
    WindowThread thread;
    HWND target = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeTarget(app, thread, caption, &target));
    std::vector<std::string> items = ComboItems(app.combo);
    EXPECT_NE(std::find(items.begin(), items.end(), caption), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "PAnewarden"), items.end());
    ASSERT_TRUE(Press(app, "Hide Window").over);
    EXPECT_EQ(ListRows(app.list), std::vector<std::string>{caption});
}

// A hung window thread takes neither sent nor posted messages until it is resumed; then it
// handles what came meanwhile.
TEST(Harness, HungWindowThreadTakesNoMessagesUntilResumed) {
    WindowThread thread;
    HWND window = thread.Create(Captioned("harness hung"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Responsive(window));
    thread.Hang();
    EXPECT_FALSE(Responsive(window, 300));
    const UINT kPosted = WM_APP + 7;
    ASSERT_TRUE(PostMessageA(window, kPosted, 0, 0));
    EXPECT_FALSE(WaitFor([&] { return MessageCount(window, kPosted) != 0; }, 300));
    thread.Resume();
    EXPECT_TRUE(WaitFor([&] { return MessageCount(window, kPosted) == 1; }));
    EXPECT_TRUE(Responsive(window));
}

// "Mouse" sleeps without taking messages until another window comes to the front.
TEST_F(HarnessTest, HoldLetsTheMouseWaitRunUntilTheForegroundMoves) {
    WindowThread thread;
    WindowPlan plan = Captioned("harness foreground");
    plan.style = WS_OVERLAPPEDWINDOW;  // shown only once the app waits
    HWND other = thread.Create(plan);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.main; }));
    Pass pass = Hold(app, app.Button("Mouse"));
    ASSERT_TRUE(WaitFor([&] { return !Responsive(app.main, 100); })) << "the app never waited";
    EXPECT_FALSE(pass.over);
    thread.Run([other] {
        ShowWindow(other, SW_SHOW);
        SetForegroundWindow(other);
    });
    ASSERT_TRUE(WaitForPass(pass));
    EXPECT_EQ(SentText(app.combo), "harness foreground");
}

}  // namespace
}  // namespace e2e
