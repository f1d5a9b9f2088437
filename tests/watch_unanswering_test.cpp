// A program that has stopped taking messages must not hold us up: every command that acts on
// other programs' windows finishes without waiting for it, lists and unlists what it would for
// a window with that visible flag, and what it asked for happens once the program answers.
#include <algorithm>

#include "tests/fixture.h"
#include "watch/watch.h"

namespace pw::test {
namespace {

class Unanswering : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Fresh());
    }
    // Our program, one answering program and one whose window has a child and an owned pop-up.
    void Fresh() {
        sim::Reset();
        ResetProgramState();
        ASSERT_NO_FATAL_FAILURE(Start());
        answering = sim::CreateForeignWindow("Fine", "answering", true, nullptr, 1);
        hung = sim::CreateForeignWindow("Stuck", "not answering", true, nullptr, 2);
        child = sim::CreateForeignChild(hung, "StuckChild", "child of the stuck one");
        popup = sim::CreateForeignWindow("StuckPopup", "its pop-up", true, hung, 2);
    }
    // The program of `hung` stops answering: its windows all belong to one thread.
    void Hang(bool stop = true) {
        for (HWND w : {hung, child, popup}) sim::SetNotAnswering(w, stop);
    }
    void Target(HWND window, const std::string& label) {
        TargetWindow = window;
        LookupState.foundText = label;
    }
    std::vector<std::string> Rows() { return sim::ListRows(ListBox); }
    // One command pressed for one message, with the answer to its question if it asks one.
    void Run(HWND button, int answer = 0) {
        if (answer != 0) sim::ScriptMessageBox(answer);
        Click(button);
    }

    HWND answering = nullptr, hung = nullptr, child = nullptr, popup = nullptr;
};

TEST_F(Unanswering, HidingCommandsListTheStuckWindowAndHideItOnceItAnswers) {
    struct Case {
        int line;
        HWND* button;
        bool targetTheStuckOne;
        std::vector<std::string> rows;
    } const cases[] = {
        {__LINE__, &HideWindowButton, true, {"label"}},
        {__LINE__, &HideAllButton, false, {"its pop-up", "not answering", "answering"}},
        {__LINE__, &HideChildrenButton, true, {"child of the stuck one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        ASSERT_NO_FATAL_FAILURE(Fresh());
        if (c.targetTheStuckOne) Target(hung, "label");
        Hang();
        sim::ResetCounters();
        Run(*c.button);
        EXPECT_EQ(sim::Waits(), 0);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(WatchCount(), static_cast<int>(c.rows.size()));
        Hang(false);
        EXPECT_FALSE(sim::OwnVisible(c.button == &HideChildrenButton ? child : hung));
    }
}

TEST_F(Unanswering, RestoringCommandsUnlistTheStuckWindowAndShowItOnceItAnswers) {
    struct Case {
        int line;
        HWND* button;
        int answer;
        bool rowsLeft;  // "+ALL" leaves the list as it is
    } const cases[] = {
        {__LINE__, &ShowWindowButton, 0, false},
        {__LINE__, &UnhideAllButton, 0, false},
        {__LINE__, &RestoreRowsButton, 0, false},
        {__LINE__, &ShowChildrenButton, 0, false},
        {__LINE__, &ShowAllButton, IDYES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        ASSERT_NO_FATAL_FAILURE(Fresh());
        // Listed while its program still answered.
        HWND listed = c.button == &ShowChildrenButton ? child : hung;
        HideAndWatch(listed, "listed");
        ASSERT_EQ(WatchCount(), 1);
        sim::SelectListRow(ListBox, 0, true);
        Target(hung, "listed");
        Hang();
        sim::ResetCounters();
        Run(*c.button, c.answer);
        EXPECT_EQ(sim::Waits(), 0);
        EXPECT_EQ(WatchCount(), c.rowsLeft ? 1 : 0);
        EXPECT_EQ(Rows().size(), c.rowsLeft ? 1u : 0u);
        EXPECT_FALSE(sim::OwnVisible(listed)) << "not before its program answers";
        Hang(false);
        EXPECT_TRUE(sim::OwnVisible(listed));
    }
}

TEST_F(Unanswering, TargetCommandsDoNotWaitAndLandOnceTheProgramAnswers) {
    HWND other = sim::CreateForeignWindow("Fine", "above the stuck one");
    Target(hung, "not answering");
    Hang();
    sim::ResetCounters();
    Run(FlashWindowButton);
    Run(StayOnTopButton);
    Run(MinimizeButton);
    Run(MaximizeButton);
    EXPECT_EQ(sim::Waits(), 0);
    EXPECT_EQ(sim::FlashCount(hung), 0) << "queued, not yet done";
    EXPECT_FALSE(sim::IsTopmost(hung)) << "queued, not yet done";
    Hang(false);
    EXPECT_EQ(sim::FlashCount(hung), 1);
    EXPECT_TRUE(sim::IsTopmost(hung));
    EXPECT_EQ(sim::GetShowState(hung), sim::ShowState::Maximized) << "the last state asked for";

    // A restore activates, and so raises, the window: the re-stack comes last.
    Hang();
    Run(RestoreButton);
    Run(SendToBackButton);
    EXPECT_EQ(sim::Waits(), 0);
    Hang(false);
    EXPECT_EQ(sim::TopLevelZOrder().back(), hung);
    EXPECT_FALSE(sim::IsTopmost(hung));
    EXPECT_EQ(sim::GetShowState(hung), sim::ShowState::Normal);

    Hang();
    Run(SendToTopButton);
    Hang(false);
    EXPECT_EQ(sim::Waits(), 0);
    std::vector<HWND> order = sim::TopLevelZOrder();
    EXPECT_LT(std::find(order.begin(), order.end(), hung), std::find(order.begin(), order.end(), other));
}

TEST_F(Unanswering, AnsweringWindowsGetThePlainCallsInTime) {
    Target(answering, "answering");
    sim::ResetCounters();
    Run(HideWindowButton);
    Run(FlashWindowButton);
    EXPECT_EQ(sim::LateCalls(), 0);
    EXPECT_GE(FindCall("ShowWindow", answering), 0);
    EXPECT_EQ(sim::FlashCount(answering), 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"answering"}));
    EXPECT_FALSE(sim::OwnVisible(answering));
    EXPECT_EQ(sim::Calls("SendMessageTimeoutA"), 0) << "nobody is asked before a call";

    // Our own windows are called directly: they cannot hang while we run.
    Hang();
    sim::ResetCounters();
    Target(MainWindow, "PAnewarden");
    Run(FlashWindowButton);
    EXPECT_EQ(sim::LateCalls(), 0);
    EXPECT_EQ(sim::FlashCount(MainWindow), 1);
}

// A late ShowWindow answers the flag that our calls still queued for the window leave, or the
// flag before the call when none is: that is what a hide lists by.
TEST_F(Unanswering, ALateHideListsByTheFlagOurQueuedCallsLeave) {
    struct Case {
        int line;
        std::vector<HWND*> before;  // pressed while the window hangs, before the last "Hide Window"
        int answer;                 // for "X", the one that asks
        std::vector<std::string> rows;
    } const cases[] = {
        {__LINE__, {}, 0, {"label"}},
        // Its first hide is still queued: the second finds it hidden and lists nothing more.
        {__LINE__, {&HideWindowButton}, 0, {"label"}},
        {__LINE__, {&HideWindowButton, &ForgetRowsButton}, IDYES, {}},
        // A show queued after the hide: the window will be visible again when the hide comes.
        {__LINE__, {&HideWindowButton, &UnhideAllButton}, 0, {"label"}},
        {__LINE__, {&HideWindowButton, &ShowWindowButton}, 0, {"label"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        ASSERT_NO_FATAL_FAILURE(Fresh());
        Target(hung, "label");
        Hang();
        for (HWND* button : c.before) {
            if (button == &ForgetRowsButton) sim::SelectListRow(ListBox, 0, true);
            Run(*button, button == &ForgetRowsButton ? c.answer : 0);
        }
        Run(HideWindowButton);
        EXPECT_EQ(Rows(), c.rows);
        Hang(false);
        EXPECT_FALSE(sim::OwnVisible(hung)) << "the last hide is the last word";
        EXPECT_EQ(sim::Waits(), 0);
    }
}

// An owner's hide of its pop-ups that one hung pop-up holds in the owner's courier, then a show
// of another of its pop-ups, whose own courier is free: the show comes after the hide, and is the
// last word.
TEST_F(Unanswering, APopUpsShowComesAfterItsOwnersHideHeldByAnotherCourier) {
    HWND owner = sim::CreateForeignWindow("Owner", "owner", true, nullptr, 5);
    HWND shown = sim::CreateForeignWindow("Pop", "shown pop-up", true, owner, 5);
    HWND stuck = sim::CreateForeignWindow("Pop", "stuck pop-up", true, owner, 5);
    sim::SetThread(owner, 7);
    sim::SetThread(shown, 8);
    sim::SetThread(stuck, 9);
    sim::SetThreadNotAnswering(9, true);
    Target(owner, "owner");
    Run(HideChildrenButton);
    Target(shown, "shown pop-up");
    Run(ShowWindowButton);
    EXPECT_TRUE(sim::OwnVisible(shown)) << "nothing has landed yet";
    sim::SetThreadNotAnswering(9, false);
    EXPECT_FALSE(sim::OwnVisible(stuck));
    EXPECT_TRUE(sim::OwnVisible(shown)) << "the owner's hide came last";
    EXPECT_EQ(sim::Waits(), 0);
}

// A late call costs our thread its bound once, and a call queued behind it nothing: "Hide all"
// over many windows of one program that stalls waits for the first of them alone.
TEST_F(Unanswering, OnlyTheFirstCallForABusyCourierIsWaitedFor) {
    for (int i = 0; i < 20; ++i) sim::CreateForeignWindow("Stuck", "more " + std::to_string(i), true, nullptr, 2);
    sim::SetThreadStalling(sim::ThreadOf(hung), true);
    sim::ResetCounters();
    const std::uint64_t started = sim::Now();
    Run(HideAllButton);
    EXPECT_GE(sim::Now() - started, 100u) << "the first call of the stalling thread was waited for";
    EXPECT_LT(sim::Now() - started, 200u) << "more than one bound waited";
    EXPECT_EQ(WatchCount(), 23) << "all listed: each was visible when its hide was queued";
    EXPECT_EQ(sim::LateCalls(), 22);
    EXPECT_TRUE(sim::OwnVisible(hung));
    sim::SetThreadStalling(sim::ThreadOf(hung), false);
    EXPECT_FALSE(sim::OwnVisible(hung));
    EXPECT_FALSE(sim::OwnVisible(answering));
}

// Nothing of ours brings a pass of its own: with a hung window listed and a button held, each
// message taken is one pass, and the queue is empty after them.
TEST_F(Unanswering, AHeldButtonFiresOncePerMessageWhileAHungWindowIsListed) {
    Hang();
    Run(HideAllButton);
    ASSERT_EQ(WatchCount(), 3);
    Target(answering, "answering");
    sim::ResetCounters();
    Press(SendToBackButton);
    Messages(3);
    Release(SendToBackButton);
    EXPECT_EQ(sim::Calls("SetWindowPos"), 3);
    EXPECT_EQ(Passes(), 3);
    EXPECT_EQ(sim::QueuedMessages(), 0u);
}

// A late hide whose window its own program showed or hid before the hide landed, then a show of
// ours that leaves the rows as they are ("+ALL"): the rows are those the commands leave with each
// call returning as it lands, the program's change first.
TEST_F(Unanswering, AShowThatLeavesTheRowsKeepsWhatTheLateHideReallyFound) {
    for (bool programShows : {false, true}) {
        SCOPED_TRACE(programShows ? "its program shows it" : "its program hides it");
        ASSERT_NO_FATAL_FAILURE(Fresh());
        sim::SetOwnVisible(hung, !programShows);
        Target(hung, "label");
        Hang();
        Run(HideWindowButton);
        Run(ShowAllButton, IDYES);
        sim::SetOwnVisible(hung, programShows);
        Hang(false);
        Pump();
        EXPECT_TRUE(sim::OwnVisible(hung));
        const std::vector<std::string> rows = Rows();
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "label"), programShows ? 1 : 0);
    }
}

// Each late hide is settled by what it found when it reached the window. One that reached a
// window its program had closed hid nothing and lists nothing. Of two hides of ours, the first
// finding the window hidden by its program and the second finding it shown again by our restore,
// the second lists it: at the end of the list, under its own label, as when it landed.
TEST_F(Unanswering, ALateHideListsOnlyWhatItFoundShownWhenItLanded) {
    Target(hung, "closed");
    Hang();
    Run(HideWindowButton);
    ASSERT_EQ(Rows(), std::vector<std::string>{"closed"}) << "listed at once by what our calls leave";
    sim::DestroyWindow(hung);  // before our hide reaches it
    Hang(false);
    Pump();
    EXPECT_EQ(Rows(), std::vector<std::string>{});

    ASSERT_NO_FATAL_FAILURE(Fresh());
    Target(hung, "first");
    Hang();
    Run(HideWindowButton);
    sim::SetOwnVisible(hung, false);  // its program, before our first hide lands
    Run(RestoreButton);
    Target(answering, "answering");
    Run(HideWindowButton);
    Target(hung, "second");
    Run(HideWindowButton);
    ASSERT_EQ(Rows(), (std::vector<std::string>{"first", "answering"}));
    Hang(false);
    Pump();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"answering", "second"}));
    EXPECT_FALSE(sim::OwnVisible(hung));
}

// "Hide all" over many windows of programs that do not answer, and one of them wakes in the
// middle of the pass, hides its window itself and only then takes our hide of it: that window
// is not listed, however many other hides are out around it.
TEST_F(Unanswering, AHideThatLandsAmongManyOthersOutSettlesByWhatItFound) {
    for (int others : {10, 70}) {
        SCOPED_TRACE(std::to_string(others) + " other windows");
        ASSERT_NO_FATAL_FAILURE(Fresh());
        constexpr int kOthersThread = 5, kItsThread = 6;
        // Created bottom first: the ones after it, the one whose hide follows it, it, the rest.
        std::vector<HWND> made;
        for (int i = 0; i < others / 2; ++i) made.push_back(sim::CreateForeignWindow("Many", "after " + std::to_string(i)));
        const HWND next = sim::CreateForeignWindow("Many", "next");
        const HWND woken = sim::CreateForeignWindow("Woken", "woken");
        for (int i = 0; i < others - others / 2; ++i) {
            made.push_back(sim::CreateForeignWindow("Many", "before " + std::to_string(i)));
        }
        made.push_back(next);
        for (HWND w : made) sim::SetThread(w, kOthersThread);
        sim::SetThread(woken, kItsThread);
        sim::SetThreadNotAnswering(kOthersThread, true);
        sim::SetThreadNotAnswering(kItsThread, true);
        sim::OnceHanded(next, [woken] {
            sim::SetOwnVisible(woken, false);
            sim::SetThreadNotAnswering(kItsThread, false);
        });
        Run(HideAllButton);
        sim::SetThreadNotAnswering(kOthersThread, false);
        Pump();
        const std::vector<std::string> rows = Rows();
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "woken"), 0);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "next"), 1);
        EXPECT_EQ(WatchCount(), static_cast<int>(rows.size()));
        EXPECT_EQ(WatchCount(), others + 1 + 3) << "the other windows, and the fixture's answering, hung and pop-up";
        EXPECT_FALSE(sim::OwnVisible(woken));
    }
}

// Our settle message only settles: a button held while a late hide comes back fires once per
// message of the user's, as it does with no call of ours out, and the row is settled all the same.
TEST_F(Unanswering, ASettleWhileAButtonIsHeldAddsNoPass) {
    Target(hung, "label");
    Hang();
    Run(HideWindowButton);
    ASSERT_EQ(Rows(), std::vector<std::string>{"label"});
    Target(answering, "answering");
    sim::ResetCounters();
    Press(SendToBackButton);
    sim::SetOwnVisible(hung, false);  // before our hide lands
    Hang(false);
    ASSERT_EQ(sim::QueuedMessages(), 1u) << "the settle message";
    Messages(3);
    Release(SendToBackButton);
    EXPECT_EQ(sim::Calls("SetWindowPos"), 3);
    EXPECT_EQ(Passes(), 3);
    EXPECT_TRUE(Rows().empty()) << "settled";
}

// A late answer that comes in while a message box of ours is open is settled in the box's own
// loop, which takes our settle message: once the pass is over the rows are right, with no
// further message.
TEST_F(Unanswering, ALateAnswerInWhileABoxIsOpenIsSettledThere) {
    HideAndWatch(answering, "answering");
    Target(hung, "label");
    Hang();
    Run(HideWindowButton);
    ASSERT_EQ(Rows(), (std::vector<std::string>{"answering", "label"}));
    sim::SelectListRow(ListBox, 0, true);
    sim::ScriptMessageBox(IDNO, [this] {
        sim::SetOwnVisible(hung, false);
        Hang(false);
    });
    Click(ForgetRowsButton);
    EXPECT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(Rows(), std::vector<std::string>{"answering"});
    EXPECT_EQ(sim::QueuedMessages(), 0u);
}

}  // namespace
}  // namespace pw::test
