// The shell on the simulated desktop: start-up and the handshake, the window layout, the loop,
// the poll's firing rule and order, dormancy and waking, closing and exit values.
#include <cstring>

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
        Start();
        if (c.fires) sim::ScriptMessageBox(IDOK);
        sim::SetButtonState(AboutButton, c.state);
        Messages(1);
        EXPECT_EQ(sim::MessageBoxes().size(), c.fires ? 1u : 0u) << "case at line " << c.line;
    }
}

TEST_F(Spine, HeldButtonFiresOncePerMessageTakenIncludingTheReleasingOne) {
    Start();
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

TEST_F(Spine, TwoHeldButtonsRunInPollOrderNotCreationOrder) {
    Start();
    // "[A]" was created before "[V]", but the poll tests "[V]" first.
    sim::ScriptMessageBox(IDOK);
    Press(AboutButton);
    Press(VanishButton);
    sim::ResetCounters();
    Messages(1);
    long hide = FindCall("ShowWindow", MainWindow);
    long about = FindCall("MessageBoxA", MainWindow);
    ASSERT_GE(hide, 0);
    ASSERT_GE(about, 0);
    EXPECT_LT(hide, about);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
}

TEST_F(Spine, NoPassRunsWhileACommandsMessageBoxIsOpen) {
    Start();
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
    Start();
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
    Start();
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
        Start();
        c.change();
        Messages(1);
        EXPECT_EQ(Dormant, c.dormant) << "case at line " << c.line;
    }
}

TEST_F(Spine, ShownAgainByAnotherProgramStaysDormantUntilAWake) {
    Start();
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

TEST_F(Spine, WakeWhileShownOnlyShowsAndFlashes) {
    Start();
    sim::SendFromOtherProgram(MainWindow, WakeMessage, WakeCode, 0);
    EXPECT_EQ(Pump(), static_cast<int>(sim::kRanDry));
    EXPECT_FALSE(Dormant);
    EXPECT_EQ(sim::FlashCount(MainWindow), 1);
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
        Start();
        if (c.listed) ListOneWindow();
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
        EXPECT_TRUE(sim::Exists(MainWindow)) << "closing never destroys the window";
        if (c.listed) {
            EXPECT_EQ(WatchCount(), 1) << "case at line " << c.line;
        }
    }
}

TEST_F(Spine, QuitPostedByAnotherProgramEndsWithItsValue) {
    Start();
    PostQuitMessage(7);
    EXPECT_EQ(Pump(), 7);
}

TEST_F(Spine, AboutBoxText) {
    Start();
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
    EXPECT_LE(sim::Now(), 5000u) << "the wake send is bounded";
    EXPECT_TRUE(sim::CreatedWindows().empty());
    ASSERT_EQ(sim::Calls("SendMessageTimeoutA"), 1);
    const sim::Call& send = sim::CallLog()[static_cast<std::size_t>(FindCall("SendMessageTimeoutA", hung))];
    // message, wParam, lParam, flags, timeout
    ASSERT_GE(send.args.size(), 5u);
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
        sim::Reset();
        sim::FailCreateWindowAt(failing);
        EXPECT_EQ(AppMain(), 0) << "creation " << failing;
        EXPECT_EQ(sim::Calls("GetMessageA"), 0) << "creation " << failing;
        EXPECT_EQ(sim::Calls("ShowWindow"), 0) << "creation " << failing;
    }
}

TEST_F(Spine, ArgumentsAndShowStateAreNotReadSoStartUpOnlyShows) {
    Start();
    EXPECT_TRUE(sim::OwnVisible(MainWindow));
    EXPECT_GE(FindCall("ShowWindow", MainWindow), 0);
    const sim::Call& show = sim::CallLog()[static_cast<std::size_t>(FindCall("ShowWindow", MainWindow))];
    EXPECT_EQ(show.args, (std::vector<std::intptr_t>{SW_SHOW}));
}

TEST_F(Spine, ClassAndWindowLayoutAsCreated) {
    Start();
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

    struct Expected {
        const char* className;
        const char* caption;
        int x, y, width, height;
        DWORD style;
    };
    const DWORD button = 0x50000000;
    const Expected expected[] = {
        {"COMBOBOX", "", 8, 8, 420, 480, 0x50000002},
        {"BUTTON", "Find", 434, 8, 40, 24, button},
        {"BUTTON", "Mouse", 478, 8, 50, 24, button},
        {"BUTTON", "Hide Window", 8, 40, 96, 28, button},
        {"BUTTON", "Show Window", 8, 72, 96, 28, button},
        {"BUTTON", "Flash Window", 108, 40, 96, 20, button},
        {"BUTTON", "Show Children", 204, 40, 96, 20, button},
        {"BUTTON", "Hide Children", 300, 40, 96, 20, button},
        {"BUTTON", "Stay on Top", 108, 60, 96, 20, button},
        {"BUTTON", "Send to Top", 204, 60, 96, 20, button},
        {"BUTTON", "Send to Back", 300, 60, 96, 20, button},
        {"BUTTON", "Minimize it", 108, 80, 96, 20, button},
        {"BUTTON", "Maximize it", 204, 80, 96, 20, button},
        {"BUTTON", "Restore it", 300, 80, 96, 20, button},
        {"BUTTON", "+ALL", 496, 40, 32, 30, button},
        {"BUTTON", "Hide all", 432, 40, 64, 30, button},
        {"BUTTON", "Unhide All", 432, 70, 96, 30, button},
        {"LISTBOX", "", 8, 112, 480, 256, 0x50201800},
        {"BUTTON", "^", 496, 112, 32, 30, button},
        {"BUTTON", "X", 496, 152, 32, 20, button},
        {"BUTTON", "=>", 496, 182, 32, 20, button},
        {"BUTTON", "[A]", 496, 322, 32, 20, button},
        {"BUTTON", "[V]", 496, 346, 32, 20, button},
    };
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
    const HWND handles[] = {ComboBox, FindButton, MouseButton, HideWindowButton, ShowWindowButton,
                            FlashWindowButton, ShowChildrenButton, HideChildrenButton,
                            StayOnTopButton, SendToTopButton, SendToBackButton, MinimizeButton,
                            MaximizeButton, RestoreButton, ShowAllButton, HideAllButton,
                            UnhideAllButton, ListBox, PickRowButton, ForgetRowsButton,
                            RestoreRowsButton, AboutButton, VanishButton};
    for (std::size_t i = 0; i < 23; ++i) {
        sim::WindowInfo info = sim::Info(created[i + 1]);
        const Expected& e = expected[i];
        SCOPED_TRACE(std::string("control ") + std::to_string(i + 1) + " \"" + e.caption + "\"");
        EXPECT_EQ(created[i + 1], handles[i]);
        EXPECT_EQ(info.className, e.className);
        EXPECT_EQ(info.caption, e.caption);
        EXPECT_EQ(info.style, e.style);
        EXPECT_EQ(info.exStyle, 0u);
        EXPECT_EQ(info.x, e.x);
        EXPECT_EQ(info.y, e.y);
        EXPECT_EQ(info.width, e.width);
        EXPECT_EQ(info.height, e.height);
        EXPECT_EQ(info.parent, MainWindow);
        EXPECT_EQ(info.menu, nullptr) << "control identifier 0";
        EXPECT_EQ(info.instance, GetModuleHandleA(nullptr));
        EXPECT_EQ(info.createParam, nullptr);
    }
}

TEST_F(Spine, WindowSystemCallsOfOnePass) {
    // Our main window and three of another program's: one visible with a caption, one visible
    // without (listed as "#" + class), one hidden (not listed).
    Start();
    sim::CreateForeignWindow("Hidden", "hidden", false);
    sim::CreateForeignWindow("Untitled", "", true);
    sim::CreateForeignWindow("Editor", "notes", true);
    Messages(1);  // the first pass fills the list: 3 items
    ASSERT_EQ(sim::ComboItems(ComboBox).size(), 3u);

    sim::ResetCounters();
    Messages(1);
    // Loop: GetMessageA for the message and for the empty queue, Sleep, Translate, Dispatch
    // (the main window passes a mouse move on to DefWindowProcA).
    EXPECT_EQ(sim::Calls("GetMessageA"), 2);
    EXPECT_EQ(sim::Calls("Sleep"), 1);
    EXPECT_EQ(sim::Calls("TranslateMessage"), 1);
    EXPECT_EQ(sim::Calls("DispatchMessageA"), 1);
    EXPECT_EQ(sim::Calls("DefWindowProcA"), 1);
    // The pass: CB_GETCURSEL, CB_GETDROPPEDSTATE, the refill (text saved, count, 3 deletions,
    // one walk, a visibility query per window, a caption read and an item per visible window,
    // one class read for the untitled one, the text read again and put back as it was empty),
    // 21 button states and the final visibility test.
    EXPECT_EQ(sim::SendCalls(CB_GETCURSEL), 1);
    EXPECT_EQ(sim::SendCalls(CB_GETDROPPEDSTATE), 1);
    EXPECT_EQ(sim::SendCalls(CB_GETCOUNT), 1);
    EXPECT_EQ(sim::SendCalls(CB_DELETESTRING), 3);
    EXPECT_EQ(sim::SendCalls(CB_ADDSTRING), 3);
    EXPECT_EQ(sim::SendCalls(BM_GETSTATE), 21);
    EXPECT_EQ(sim::Calls("SendMessageA"), 1 + 1 + 1 + 3 + 3 + 21);
    EXPECT_EQ(sim::Calls("EnumWindows"), 1);
    EXPECT_EQ(sim::Calls("IsWindowVisible"), 4 + 1);
    EXPECT_EQ(sim::Calls("GetWindowTextA"), 1 + 3 + 1);
    EXPECT_EQ(sim::Calls("GetClassNameA"), 1);
    EXPECT_EQ(sim::Calls("SetWindowTextA"), 1);
    EXPECT_EQ(sim::TotalCalls(), 6 + 30 + 1 + 5 + 5 + 1 + 1);
}

}  // namespace
}  // namespace pw::test
