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

    // Retry ticks, each with its message, until the guard has forgotten every hand-over (bounded).
    void TickUntilForgotten() {
        for (int tick = 0; tick < 10 && sim::RetryTimerOn(); ++tick) {
            ASSERT_TRUE(sim::TickRetryTimer());
            Messages(1);
        }
    }
    // A window of thread 7 that owns a visible pop-up of thread 8, both of program 5.
    HWND WithPopupOfAnotherThread(const std::string& caption, bool visible, HWND* itsPopup) {
        HWND window = sim::CreateForeignWindow("Owner", caption, visible, nullptr, 5);
        *itsPopup = sim::CreateForeignWindow("Pop", "answering pop-up", true, window, 5);
        sim::SetThread(window, 7);
        sim::SetThread(*itsPopup, 8);
        return window;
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
    EXPECT_EQ(sim::FlashCount(hung), 0) << "a flash is not worth a freeze";
    EXPECT_FALSE(sim::IsTopmost(hung)) << "queued, not yet done";
    Hang(false);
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

TEST_F(Unanswering, AnsweringWindowsGetThePlainCalls) {
    Target(answering, "answering");
    sim::ResetCounters();
    Run(HideWindowButton);
    Run(FlashWindowButton);
    EXPECT_EQ(sim::Calls("ShowWindowAsync"), 0);
    EXPECT_GE(FindCall("ShowWindow", answering), 0);
    EXPECT_EQ(sim::FlashCount(answering), 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"answering"}));
    EXPECT_FALSE(sim::OwnVisible(answering));

    // Our own windows are never probed: they cannot hang while we run.
    sim::ResetCounters();
    Target(MainWindow, "PAnewarden");
    Run(FlashWindowButton);
    EXPECT_EQ(sim::Calls("SendMessageTimeoutA"), 0);
    EXPECT_EQ(sim::FlashCount(MainWindow), 1);
}

// A window that answers but whose pop-up does not takes a hide and waits inside it for the
// pop-up; the show that "Unhide All" hands over next lands first, and the hide after it. Once
// every thread answers, the next message makes the show again: the window must not end hidden
// with its row gone.
TEST_F(Unanswering, AShowOvertakenByTheHideBeforeItIsMadeAgainOnceAllAnswer) {
    HWND owner = sim::CreateForeignWindow("Owner", "owner of a stuck pop-up", true, nullptr, 5);
    HWND stuckPopup = sim::CreateForeignWindow("Pop", "stuck pop-up", true, owner, 5);
    sim::SetThread(stuckPopup, 7);
    sim::SetNotAnswering(stuckPopup, true);
    sim::ResetCounters();
    Run(HideAllButton);
    Run(UnhideAllButton);
    EXPECT_EQ(sim::Waits(), 0);
    EXPECT_EQ(WatchCount(), 0);
    ASSERT_TRUE(sim::RetryTimerOn());
    // While the pop-up still hangs, a message of any other kind asks nobody: each question to it
    // would cost the whole probe bound.
    sim::ResetCounters();
    Messages(3);
    EXPECT_EQ(sim::Calls("SendMessageTimeoutA"), 0);
    ASSERT_TRUE(sim::TickRetryTimer());
    Messages(1);
    EXPECT_TRUE(sim::RetryTimerOn()) << "given up while the pop-up still hangs";
    sim::SetNotAnswering(stuckPopup, false);
    EXPECT_FALSE(sim::OwnVisible(owner)) << "the overtaken hide landed last";
    Messages(1);
    EXPECT_FALSE(sim::OwnVisible(owner)) << "made again at a message that is not the timer's";
    ASSERT_TRUE(sim::TickRetryTimer());
    Messages(1);
    EXPECT_TRUE(sim::OwnVisible(owner)) << "the show was not made again";
    // The overtaken hide can land a little after its thread answers: the show stands watch for
    // a few ticks more.
    ASSERT_TRUE(sim::TickRetryTimer());
    Messages(1);
    sim::SetOwnVisible(owner, false);
    ASSERT_TRUE(sim::TickRetryTimer());
    Messages(1);
    EXPECT_TRUE(sim::OwnVisible(owner)) << "a hide that landed late undid the show";
    ASSERT_NO_FATAL_FAILURE(TickUntilForgotten());
    EXPECT_FALSE(sim::RetryTimerOn()) << "a show that has stood is not forgotten";
    sim::ResetCounters();
    Messages(1);
    EXPECT_EQ(sim::Calls("ShowWindow"), 0) << "a show that has stood is not forgotten";
}

// A window whose own thread does not answer takes what was handed to it in order once it does,
// except where a change waits there for a pop-up's thread: the thread takes the show of "Unhide
// All" while its hide of "Hide all" waits, and the hide lands last. The retry timer's next tick
// makes the show again.
TEST_F(Unanswering, AHungOwnerCatchingUpTakesTheShowFirstAndTheShowIsMadeAgain) {
    HWND itsPopup = nullptr;
    HWND owner = WithPopupOfAnotherThread("stuck owner", true, &itsPopup);
    sim::SetNotAnswering(owner, true);
    Run(HideAllButton);
    Run(UnhideAllButton);
    EXPECT_EQ(sim::Waits(), 0);
    EXPECT_EQ(WatchCount(), 0);
    ASSERT_TRUE(sim::RetryTimerOn());
    sim::SetNotAnswering(owner, false);
    EXPECT_FALSE(sim::OwnVisible(owner)) << "the hide did not land last";
    ASSERT_TRUE(sim::TickRetryTimer());
    Messages(1);
    EXPECT_TRUE(sim::OwnVisible(owner)) << "the show was not made again";
    EXPECT_TRUE(sim::OwnVisible(itsPopup));
}

// "Hide Children" is the latest word on its target's pop-ups: a show that "+ALL" handed to one
// of them after "Hide all", and that the guard still remembers, must not undo it once every
// thread answers.
TEST_F(Unanswering, AnOwnersHideOfItsPopupsIsNotUndoneByARememberedShow) {
    HWND owner = sim::CreateForeignWindow("Owner", "answering owner", true, nullptr, 5);
    HWND popup = sim::CreateForeignWindow("Pop", "answering pop-up", true, owner, 5);
    HWND stuck = sim::CreateForeignWindow("Pop", "its stuck pop-up", true, popup, 5);
    sim::SetThread(owner, 7);
    sim::SetThread(popup, 8);
    sim::SetThread(stuck, 9);
    sim::SetNotAnswering(stuck, true);
    Run(HideAllButton);
    Run(ShowAllButton, IDYES);
    sim::SetNotAnswering(stuck, false);  // the hide overtaken lands last, and a retry shows it again
    ASSERT_TRUE(sim::TickRetryTimer());
    Messages(1);
    ASSERT_TRUE(sim::OwnVisible(popup));
    sim::SetNotAnswering(stuck, true);  // while the show is still remembered
    Target(owner, "answering owner");
    Run(HideChildrenButton);
    EXPECT_FALSE(sim::OwnVisible(popup));
    sim::SetNotAnswering(stuck, false);
    ASSERT_NO_FATAL_FAILURE(TickUntilForgotten());
    EXPECT_FALSE(sim::OwnVisible(popup)) << "the remembered show undid the owner's hide";
    EXPECT_EQ(sim::Waits(), 0);
}

// Only a hide of ours handed over earlier can overtake a show: after a show handed over alone, a
// hidden flag is the window's own program's doing, and no retry undoes it.
TEST_F(Unanswering, AShowHandedOverAloneLeavesALaterHideByItsOwnProgram) {
    HWND itsPopup = nullptr;
    HWND window = WithPopupOfAnotherThread("stuck window", false, &itsPopup);
    sim::SetNotAnswering(window, true);
    Run(ShowAllButton, IDYES);
    sim::SetNotAnswering(window, false);
    ASSERT_TRUE(sim::OwnVisible(window));
    sim::SetOwnVisible(window, false);  // its own program hides it again
    ASSERT_NO_FATAL_FAILURE(TickUntilForgotten());
    EXPECT_FALSE(sim::OwnVisible(window)) << "a retry undid its own program's hide";
}

// A hide, then two shows, all handed over while the window hung: the hide can still overtake
// the second show, so it is made again once every thread answers.
TEST_F(Unanswering, AShowAfterAnotherStillHasTheHideBeforeBothToFear) {
    HWND itsPopup = nullptr;
    HWND window = WithPopupOfAnotherThread("stuck window", true, &itsPopup);
    sim::SetNotAnswering(window, true);
    Target(window, "stuck window");
    Run(HideWindowButton);
    Run(ShowWindowButton);
    Run(ShowWindowButton);
    sim::SetNotAnswering(window, false);
    EXPECT_FALSE(sim::OwnVisible(window)) << "the hide did not land last";
    ASSERT_NO_FATAL_FAILURE(TickUntilForgotten());
    EXPECT_TRUE(sim::OwnVisible(window)) << "the last show was not made again";
}

TEST_F(Unanswering, HidingAgainWhileStillStuckKeepsOneRow) {
    Target(hung, "label");
    Hang();
    Run(HideWindowButton);
    Run(HideWindowButton);  // its flag still reads visible: hidden again, listed once
    EXPECT_EQ(Rows(), (std::vector<std::string>{"label"}));
    EXPECT_EQ(sim::Waits(), 0);
}

}  // namespace
}  // namespace pw::test
