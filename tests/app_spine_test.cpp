// The shell on the simulated desktop: start-up and the handshake, the window layout, the loop,
// the poll's firing rule and order, dormancy and waking, closing and exit values.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture.h"
#include "watch/watch.h"

namespace pw::test {
namespace {

using Spine = AppTest;

TEST_F(Spine, FiringRuleIsAnExactCompareWith108) {
    struct Case {
        int line;
        LRESULT state;
        bool fires;
    } const cases[] = {
        {__LINE__, 108, true},
        {__LINE__, 8, false},            // focus only
        {__LINE__, 0x4C, false},         // what Wine reports for a real mouse hold
        {__LINE__, 108 | 0x200, false},  // hot-tracked
        {__LINE__, 0, false},
        {__LINE__, 0x6D, false},
    };
    for (const Case& c : cases) {
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        if (c.fires) sim::ScriptMessageBox(IDOK);
        sim::SetButtonState(AboutButton, c.state);
        Messages(1);
        EXPECT_EQ(sim::MessageBoxes().size(), c.fires ? 1u : 0u) << "case at line " << c.line;
    }
}

TEST_F(Spine, HeldButtonFiresOncePerMessageTakenIncludingTheReleasingOne) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND target = sim::CreateForeignWindow("Target", "target");
    TargetWindow = target;
    Press(FlashWindowButton);
    Messages(3);
    EXPECT_EQ(sim::FlashCount(target), 3);
    // The message that releases the button still gets its pass first: here the release lands
    // after the pass and before that message is dispatched.
    sim::At(sim::Now() + 1, [] { sim::SetButtonState(FlashWindowButton, 0); });
    Messages(2);
    EXPECT_EQ(sim::FlashCount(target), 4);
    // No message, no pass: a held button alone does nothing.
    Press(FlashWindowButton);
    Pump();
    EXPECT_EQ(sim::FlashCount(target), 4);
}

// What the poll asks, named as the user sees the control: by its caption, or as the combo box or
// the main window.
std::string ControlName(HWND window) {
    if (window == MainWindow) return "main window";
    if (window == ComboBox) return "combo box";
    return sim::Info(window).caption;
}

// Every pass asks every control, in one fixed order that is not the creation order; with the
// list dropped down and nothing held, those queries are all that a pass does.
TEST_F(Spine, EveryPassAsksEveryControlInTheFixedOrder) {
    struct Query {
        const char* control;
        const char* op;
        UINT message;  // for SendMessageA
    };
    static const Query kOrder[] = {
        {"combo box", "SendMessageA", CB_GETCURSEL},
        {"combo box", "SendMessageA", CB_GETDROPPEDSTATE},
        {"Find", "SendMessageA", BM_GETSTATE},
        {"Mouse", "SendMessageA", BM_GETSTATE},
        {"Hide Window", "SendMessageA", BM_GETSTATE},
        {"Show Window", "SendMessageA", BM_GETSTATE},
        {"Flash Window", "SendMessageA", BM_GETSTATE},
        {"Show Children", "SendMessageA", BM_GETSTATE},
        {"Hide Children", "SendMessageA", BM_GETSTATE},
        {"Stay on Top", "SendMessageA", BM_GETSTATE},
        {"Send to Top", "SendMessageA", BM_GETSTATE},
        {"Send to Back", "SendMessageA", BM_GETSTATE},
        {"Minimize it", "SendMessageA", BM_GETSTATE},
        {"Maximize it", "SendMessageA", BM_GETSTATE},
        {"Restore it", "SendMessageA", BM_GETSTATE},
        {"Unhide All", "SendMessageA", BM_GETSTATE},
        {"+ALL", "SendMessageA", BM_GETSTATE},
        {"Hide all", "SendMessageA", BM_GETSTATE},
        {"[V]", "SendMessageA", BM_GETSTATE},
        {"^", "SendMessageA", BM_GETSTATE},
        {"X", "SendMessageA", BM_GETSTATE},
        {"=>", "SendMessageA", BM_GETSTATE},
        {"[A]", "SendMessageA", BM_GETSTATE},
        {"main window", "IsWindowVisible", 0},
    };
    constexpr std::size_t kSteps = sizeof kOrder / sizeof kOrder[0];
    constexpr int kPasses = 2;
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::SetComboDropped(ComboBox, true);
    sim::ResetCounters();
    Messages(kPasses);

    std::vector<sim::Call> asked;
    for (const sim::Call& call : sim::CallLog()) {
        if (call.op != "GetMessageA" && call.op != "Sleep" && call.op != "TranslateMessage" &&
            call.op != "DispatchMessageA" && call.op != "DefWindowProcA") {
            asked.push_back(call);
        }
    }
    ASSERT_EQ(asked.size(), kPasses * kSteps);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const Query& expected = kOrder[i % kSteps];
        const sim::Call& call = asked[i];
        SCOPED_TRACE("pass " + std::to_string(i / kSteps + 1) + ", step " + std::to_string(i % kSteps + 1) +
                     ": expected " + expected.op + " to \"" + expected.control + "\"");
        EXPECT_EQ(ControlName(call.window), expected.control);
        EXPECT_EQ(call.op, expected.op);
        if (call.op == "SendMessageA" && !call.args.empty()) {
            EXPECT_EQ(call.args[0], static_cast<std::intptr_t>(expected.message));
        }
    }
}

TEST_F(Spine, TwoHeldButtonsRunInPollOrderNotCreationOrder) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // "[A]" was created before "[V]", but the poll tests "[V]" first.
    sim::ScriptMessageBox(IDOK);
    Press(AboutButton);
    Press(VanishButton);
    sim::ResetCounters();
    Messages(1);
    ExpectCalls({"ShowWindow", "MessageBoxA"}, {{"ShowWindow", MainWindow, SW_HIDE}, {"MessageBoxA", MainWindow}});
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
}

TEST_F(Spine, NoPassRunsWhileACommandsMessageBoxIsOpen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND target = sim::CreateForeignWindow("Target", "target");
    TargetWindow = target;
    long passesInsideBox = -1;
    sim::ScriptMessageBox(IDOK, [&] {
        // The user holds "Flash Window" and moves the mouse while the box is up.
        sim::SetButtonState(FlashWindowButton, PressedState);
        sim::Post(MainWindow, WM_MOUSEMOVE);
        sim::Post(MainWindow, WM_MOUSEMOVE);
        passesInsideBox = sim::SendCalls(BM_GETSTATE);
    });
    Press(AboutButton);
    sim::ResetCounters();
    sim::At(sim::Now() + 1, [] { sim::SetButtonState(AboutButton, 0); });
    Messages(1);
    EXPECT_EQ(passesInsideBox, 21) << "\"[A]\" is the last button the poll asks";
    EXPECT_EQ(sim::SendCalls(BM_GETSTATE), 21) << "only the one pass ran";
    EXPECT_EQ(sim::FlashCount(target), 0);
    EXPECT_EQ(sim::QueuedMessages(), 0u) << "the box's own loop took the messages";
}

TEST_F(Spine, VanishHidesGoesDormantAndTheRestOfThatPassStillRuns) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::ScriptMessageBox(IDOK);
    Press(VanishButton);
    Press(AboutButton);
    Messages(1);
    EXPECT_TRUE(Dormant);
    EXPECT_FALSE(sim::OwnVisible(MainWindow));
    EXPECT_EQ(sim::MessageBoxes().size(), 1u) << "\"[A]\" comes after \"[V]\" in the same pass";

    // Dormant: no pass, 250 ms per message.
    sim::ResetCounters();
    std::size_t sleepsBefore = sim::Sleeps().size();
    Messages(3);
    EXPECT_EQ(sim::SendCalls(BM_GETSTATE), 0);
    EXPECT_EQ(sim::MessageBoxes().size(), 1u);
    std::vector<DWORD> sleeps(sim::Sleeps().begin() + static_cast<long>(sleepsBefore), sim::Sleeps().end());
    EXPECT_EQ(sleeps, (std::vector<DWORD>{250, 250, 250}));
}

TEST_F(Spine, ActiveLoopSleepsOneMillisecondAfterEachPass) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Messages(2);
    EXPECT_EQ(sim::Sleeps(), (std::vector<DWORD>{1, 1}));
    EXPECT_EQ(sim::Calls("DispatchMessageA"), 2);
    EXPECT_EQ(sim::Calls("TranslateMessage"), 2);
}

TEST_F(Spine, PassEndingWithTheMainWindowInvisibleMakesUsDormant) {
    struct Case {
        int line;
        void (*change)();
        bool dormant;
    } const cases[] = {
        {__LINE__, [] { sim::SetOwnVisible(MainWindow, false); }, true},   // another program hid it
        {__LINE__, [] { sim::SetShowState(MainWindow, sim::ShowState::Minimized); }, false},
        {__LINE__, [] {}, false},
    };
    for (const Case& c : cases) {
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        c.change();
        Messages(1);
        EXPECT_EQ(Dormant, c.dormant) << "case at line " << c.line;
    }
}

TEST_F(Spine, ShownAgainByAnotherProgramStaysDormantUntilAWake) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Click(VanishButton);
    ASSERT_TRUE(Dormant);
    sim::SetOwnVisible(MainWindow, true);
    Messages(2);
    EXPECT_TRUE(Dormant);

    // The wake arrives as a message sent by a second start: shown, poll resumed, one flash, and
    // no pass for the sent message itself.
    sim::SetOwnVisible(MainWindow, false);
    sim::ResetCounters();
    sim::SendFromOtherProgram(MainWindow, WakeMessage, WakeCode, 0);
    Pump();
    EXPECT_FALSE(Dormant);
    EXPECT_TRUE(sim::OwnVisible(MainWindow));
    EXPECT_EQ(sim::FlashCount(MainWindow), 1);
    EXPECT_EQ(sim::SendCalls(BM_GETSTATE), 0);
    Messages(1);
    EXPECT_EQ(sim::SendCalls(BM_GETSTATE), 21);
}

// A flash with invert false would only put the caption back as it was: nothing would show.
TEST_F(Spine, WakeWhileShownOnlyShowsAndFlashes) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::ResetCounters();
    sim::SendFromOtherProgram(MainWindow, WakeMessage, WakeCode, 0);
    EXPECT_EQ(Pump(), static_cast<int>(sim::kRanDry));
    EXPECT_FALSE(Dormant);
    EXPECT_EQ(sim::FlashCount(MainWindow), 1);
    ExpectCalls({"ShowWindow", "FlashWindow", "SetWindowPos"},
                {{"ShowWindow", MainWindow, SW_SHOW}, {"FlashWindow", MainWindow, TRUE}});
}

// Lists one window so that closing needs consent.
static void ListOneWindow() {
    HWND hidden = sim::CreateForeignWindow("Target", "listed");
    HideAndWatch(hidden, "listed");
    ASSERT_EQ(WatchCount(), 1);
}

TEST_F(Spine, ClosingAndOtherEndsGiveTheRightExitValue) {
    struct Case {
        int line;
        bool listed;
        UINT message;
        WPARAM wParam;
        int answer;  // 0: no box expected
        bool ends;
    } const cases[] = {
        {__LINE__, false, WM_CLOSE, 0, 0, true},
        {__LINE__, true, WM_CLOSE, 0, IDYES, true},
        {__LINE__, true, WM_CLOSE, 0, IDNO, false},
        {__LINE__, false, WM_DESTROY, 0, 0, true},
        {__LINE__, true, WM_DESTROY, 0, 0, true},
        // A stray wake value ends at once with an empty list, and asks like a close otherwise.
        {__LINE__, false, WakeMessage, 12345, 0, true},
        {__LINE__, true, WakeMessage, 12345, IDYES, true},
        {__LINE__, true, WakeMessage, 12345, IDNO, false},
    };
    for (const Case& c : cases) {
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        if (c.listed) {
            ASSERT_NO_FATAL_FAILURE(ListOneWindow());
        }
        if (c.answer != 0) sim::ScriptMessageBox(c.answer);
        if (c.message == WakeMessage) {
            sim::SendFromOtherProgram(MainWindow, c.message, c.wParam, 0);
        } else {
            sim::Post(MainWindow, c.message, c.wParam, 0);
        }
        int exit = Pump();
        EXPECT_EQ(exit, c.ends ? 0 : static_cast<int>(sim::kRanDry)) << "case at line " << c.line;
        if (c.answer != 0) {
            ASSERT_EQ(sim::MessageBoxes().size(), 1u) << "case at line " << c.line;
            const sim::MessageBoxCall& box = sim::MessageBoxes()[0];
            EXPECT_EQ(box.owner, MainWindow);
            EXPECT_EQ(box.text, "Close PAnewarden?");
            EXPECT_EQ(box.title, "Confirm");
            EXPECT_EQ(box.type, MB_YESNO);
        } else {
            EXPECT_TRUE(sim::MessageBoxes().empty()) << "case at line " << c.line;
        }
        // The default procedure would destroy the window on a close request.
        for (const sim::Call& call : sim::CallLog()) {
            if (call.op == "DefWindowProcA" && !call.args.empty()) {
                EXPECT_NE(call.args[0], static_cast<std::intptr_t>(WM_CLOSE)) << "case at line " << c.line;
                EXPECT_NE(call.args[0], static_cast<std::intptr_t>(WakeMessage)) << "case at line " << c.line;
            }
        }
        if (c.listed) {
            EXPECT_EQ(WatchCount(), 1) << "case at line " << c.line;
        }
    }
}

TEST_F(Spine, QuitPostedByAnotherProgramEndsWithItsValue) {
    ASSERT_NO_FATAL_FAILURE(Start());
    PostQuitMessage(7);
    EXPECT_EQ(Pump(), 7);
}

TEST_F(Spine, AboutBoxText) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::ScriptMessageBox(IDOK);
    Click(AboutButton);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    const sim::MessageBoxCall& box = sim::MessageBoxes()[0];
    EXPECT_EQ(box.owner, MainWindow);
    EXPECT_EQ(box.title, "About");
    EXPECT_EQ(box.type, MB_OK);
    const std::string prefix = "PAnewarden v1.0a\r\n\r\nA powerful window tool.\r\n";
    const std::string suffix =
        "\r\nNo help is available at this time: Just experiment. It's relatively easy to figure out.";
    ASSERT_GT(box.text.size(), prefix.size() + suffix.size());
    EXPECT_EQ(box.text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(box.text.substr(box.text.size() - suffix.size()), suffix);
    std::string attribution = box.text.substr(prefix.size(), box.text.size() - prefix.size() - suffix.size());
    EXPECT_EQ(attribution.find('\r'), std::string::npos) << "exactly five lines";
    EXPECT_EQ(attribution.find('\n'), std::string::npos) << "exactly five lines";
}

TEST_F(Spine, HandshakeMatchesTheClassNameExactly) {
    struct Case {
        int line;
        const char* className;
        bool woken;
    } const cases[] = {
        {__LINE__, "Panewarden", true},
        {__LINE__, "panewarden", false},
        {__LINE__, "PANEWARDEN", false},
        {__LINE__, "Panewarde", false},
        {__LINE__, "Panewarden2", false},
        {__LINE__, "XPanewarden", false},
        {__LINE__, "Panewarden ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        sim::Reset();
        ResetProgramState();
        HWND other = sim::CreateForeignWindow(c.className, "other", false);
        int exit = AppMain();
        const auto& received = sim::ReceivedByOthers();
        if (c.woken) {
            EXPECT_EQ(exit, 0) << "case at line " << c.line;
            ASSERT_EQ(received.size(), 1u) << "case at line " << c.line;
            EXPECT_EQ(received[0].to, other);
            EXPECT_EQ(received[0].message, WakeMessage);
            EXPECT_EQ(received[0].wParam, WakeCode);
            EXPECT_EQ(received[0].lParam, 0);
            EXPECT_TRUE(received[0].timed) << "a bounded send, so that a hung copy cannot hold us";
            EXPECT_FALSE(sim::ClassRegistered("Panewarden")) << "case at line " << c.line;
            EXPECT_TRUE(sim::CreatedWindows().empty()) << "case at line " << c.line;
        } else {
            EXPECT_EQ(exit, static_cast<int>(sim::kRanDry)) << "ran its own loop; line " << c.line;
            EXPECT_TRUE(received.empty()) << "case at line " << c.line;
            EXPECT_EQ(sim::CreatedWindows().size(), 24u) << "case at line " << c.line;
        }
    }
}

TEST_F(Spine, HandshakeWakesOnlyTheFirstCopyInZOrder) {
    HWND lower = sim::CreateForeignWindow("Panewarden", "PAnewarden", true, nullptr, 1);
    sim::CreateForeignWindow("Other", "between", true, nullptr, 3);
    HWND upper = sim::CreateForeignWindow("Panewarden", "PAnewarden", false, nullptr, 2);
    EXPECT_EQ(AppMain(), 0);
    ASSERT_EQ(sim::ReceivedByOthers().size(), 1u);
    EXPECT_EQ(sim::ReceivedByOthers()[0].to, upper);
    (void)lower;
}

TEST_F(Spine, HungRunningCopyDoesNotHangTheSecondStart) {
    HWND hung = sim::CreateForeignWindow("Panewarden", "PAnewarden");
    sim::SetNotAnswering(hung, true);
    EXPECT_EQ(AppMain(), 0);
    EXPECT_TRUE(sim::CreatedWindows().empty());
    // The send itself carries the bound: a hung verdict ends it at once, and 5 s at the most.
    ExpectCalls({"SendMessageTimeoutA", "SendMessageA"}, {{"SendMessageTimeoutA", hung, WakeMessage}});
    ASSERT_EQ(sim::Calls("SendMessageTimeoutA"), 1);
    const sim::Call& send = sim::CallLog()[static_cast<std::size_t>(FindCall("SendMessageTimeoutA", hung))];
    // message, wParam, lParam, flags, timeout
    ASSERT_EQ(send.args.size(), 5u);
    EXPECT_EQ(send.args[0], static_cast<std::intptr_t>(WakeMessage));
    EXPECT_EQ(send.args[1], static_cast<std::intptr_t>(WakeCode));
    EXPECT_EQ(send.args[3] & static_cast<std::intptr_t>(SMTO_ABORTIFHUNG), static_cast<std::intptr_t>(SMTO_ABORTIFHUNG));
    EXPECT_EQ(send.args[4], 5000);
}

TEST_F(Spine, FailedClassRegistrationEndsWithZeroAndNoWindow) {
    sim::FailNextRegisterClass();
    EXPECT_EQ(AppMain(), 0);
    EXPECT_TRUE(sim::CreatedWindows().empty());
    EXPECT_EQ(sim::Calls("GetMessageA"), 0);
}

TEST_F(Spine, FailedWindowCreationEndsBeforeTheLoop) {
    for (int failing : {0, 1, 12, 23}) {  // the main window, the combo box, a button, "[V]"
        SCOPED_TRACE("creation " + std::to_string(failing));
        sim::Reset();
        sim::FailCreateWindowAt(failing);
        EXPECT_EQ(AppMain(), 0);
        ExpectCalls({"GetMessageA", "ShowWindow"}, {});
    }
}

TEST_F(Spine, StartUpShowsTheMainWindowOnceWithSwShow) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(sim::OwnVisible(MainWindow));
    ExpectCalls({"ShowWindow"}, {{"ShowWindow", MainWindow, SW_SHOW}});
}

// The controls' table is read back from the real exe by the e2e layout test.
TEST_F(Spine, ClassAndMainWindowAsCreated) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::ClassInfo cls = sim::RegisteredClass("Panewarden");
    EXPECT_EQ(cls.fields.style, CS_DBLCLKS);
    EXPECT_EQ(cls.fields.lpfnWndProc, &MainWindowProc);
    EXPECT_EQ(cls.fields.cbClsExtra, 0);
    EXPECT_EQ(cls.fields.cbWndExtra, 0);
    EXPECT_EQ(cls.fields.hInstance, GetModuleHandleA(nullptr));
    EXPECT_EQ(cls.fields.hIcon, LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_EQ(cls.fields.hIconSm, LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_EQ(cls.fields.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(cls.fields.hbrBackground), 1);
    EXPECT_EQ(cls.fields.lpszMenuName, nullptr);

    std::vector<HWND> created = sim::CreatedWindows();
    ASSERT_EQ(created.size(), 24u);
    sim::WindowInfo main = sim::Info(created[0]);
    EXPECT_EQ(created[0], MainWindow);
    EXPECT_EQ(main.className, "Panewarden");
    EXPECT_EQ(main.caption, "PAnewarden");
    EXPECT_EQ(main.style, 0x00CA0000u);
    EXPECT_EQ(main.exStyle, 0u);
    EXPECT_EQ(main.x, CW_USEDEFAULT);
    EXPECT_EQ(main.y, CW_USEDEFAULT);
    EXPECT_EQ(main.width, 544);
    EXPECT_EQ(main.height, 412);
    EXPECT_EQ(main.parent, nullptr);
    EXPECT_EQ(main.owner, nullptr);
    EXPECT_EQ(main.menu, nullptr);
    EXPECT_EQ(main.createParam, nullptr);
}

TEST_F(Spine, WindowSystemCallsOfOnePass) {
    // Our main window and three of another program's: one visible with a caption, one visible
    // without (listed as "#" + class), one hidden (not listed).
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::CreateForeignWindow("Hidden", "hidden", false);
    sim::CreateForeignWindow("Untitled", "", true);
    sim::CreateForeignWindow("Editor", "notes", true);
    Messages(1);  // the first pass fills the list: 3 items
    ASSERT_EQ(sim::ComboItems(ComboBox).size(), 3u);

    sim::ResetCounters();
    Messages(1);
    // Loop: GetMessageA for the message and for the empty queue, Sleep, Translate, Dispatch
    // (the main window passes a mouse move on to DefWindowProcA).
    ExpectCounts({{"GetMessageA", 2}, {"Sleep", 1}, {"TranslateMessage", 1}, {"DispatchMessageA", 1},
                  {"DefWindowProcA", 1}});
    // The pass: CB_GETCURSEL, CB_GETDROPPEDSTATE, the refill (text saved, count, 3 deletions,
    // one walk, a visibility query per window, a caption read and an item per visible window,
    // one class read for the untitled one, the text read again and put back as it was empty),
    // 21 button states and the final visibility test.
    ExpectCounts({
        {"SendMessageA 0x147", 1},  // CB_GETCURSEL
        {"SendMessageA 0x157", 1},  // CB_GETDROPPEDSTATE
        {"SendMessageA 0x146", 1},  // CB_GETCOUNT
        {"SendMessageA 0x144", 3},  // CB_DELETESTRING
        {"SendMessageA 0x143", 3},  // CB_ADDSTRING
        {"SendMessageA 0xF2", 21},  // BM_GETSTATE
        {"SendMessageA", 1 + 1 + 1 + 3 + 3 + 21},
        {"EnumWindows", 1},
        {"IsWindowVisible", 4 + 1},
        {"GetWindowTextA", 1 + 3 + 1},
        {"GetClassNameA", 1},
        {"SetWindowTextA", 1},
    });
    EXPECT_EQ(sim::TotalCalls(), 6 + 30 + 1 + 5 + 5 + 1 + 1);
}

}  // namespace
}  // namespace pw::test
