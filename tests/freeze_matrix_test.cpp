// The twin on the simulated desktop of the freeze matrix under Wine (e2e/freeze_e2e.cpp): the
// same rows and columns (cases/freeze_matrix.h). Here "would have waited" is counted by the sim,
// which knows which threads each call reaches, so every cell must end with no wait at all, its
// pass within the bound on the virtual clock, and with the end state the row gives once the
// thread answers again. A stall is one on the sim, whatever message it is in.
#include <algorithm>
#include <map>
#include <string>

#include "cases/freeze_matrix.h"
#include "tests/fixture.h"

namespace pw::test {
namespace {

// Holds the thread of one simulated foreign window, clicks the program's buttons meanwhile, and
// checks that no pass waited and that the desktop looks right once the thread answers again. The
// rows, columns and expected looks come from the tables in cases/freeze_matrix.h. The tests loop
// over whole tables inside one fixture instance, so each round first resets the simulator and the
// program's state and runs Start() again. The order within a round matters: windows are made and
// the target is found while every thread answers, then the hold begins, the commands run, the hold
// ends, and only then is the end state read.
class FreezeMatrix : public AppTest {
protected:
    // Only owner has a default, and only the test of pairs fills it. The other four handles are
    // indeterminate until assigned, so set them before passing a Scene to Read().
    struct Scene {
        HWND target, child, popup, unrelated, owner = nullptr;
    };

    // One program with the target on one thread, its child and its owned pop-up each on another;
    // the unrelated window belongs to a second program.
    Scene Make() {
        Scene scene;
        scene.target = sim::CreateForeignWindow("FreezeTarget", freeze::kTarget, true, nullptr, 2);
        scene.child = sim::CreateForeignChild(scene.target, "FreezeChild", freeze::kChild);
        // The child and the pop-up leave the target's thread so that a column can hold one of them
        // while the others still answer.
        sim::SetThread(scene.child, 2);
        scene.popup = sim::CreateForeignWindow("FreezePopup", freeze::kPopup, true, scene.target, 2);
        sim::SetThread(scene.popup, 3);
        scene.unrelated = sim::CreateForeignWindow("FreezeUnrelated", freeze::kUnrelated, true, nullptr, 3);
        return scene;
    }

    static HWND Button(const std::string& caption) {
        // The map is built once for the whole run, so it stores the addresses of the button
        // globals, not their handles: each round's Start() makes new buttons, and reading through
        // the pointer gives the current one. A caption that is not listed makes at() throw, which
        // fails the test.
        static const std::map<std::string, HWND*> kButtons = {
            {"Hide Window", &HideWindowButton},   {"Show Window", &ShowWindowButton},
            {"Flash Window", &FlashWindowButton}, {"Show Children", &ShowChildrenButton},
            {"Hide Children", &HideChildrenButton}, {"Stay on Top", &StayOnTopButton},
            {"Send to Top", &SendToTopButton},    {"Send to Back", &SendToBackButton},
            {"Minimize it", &MinimizeButton},     {"Maximize it", &MaximizeButton},
            {"Restore it", &RestoreButton},       {"Hide all", &HideAllButton},
            {"Unhide All", &UnhideAllButton},     {"=>", &RestoreRowsButton},
            {"+ALL", &ShowAllButton},             {"Find", &FindButton},
        };
        return *kButtons.at(caption);
    }

    // Each command for one pass, which must end within the bound on the virtual clock; a null one
    // is skipped.
    void ClickInTurn(const std::vector<const char*>& commands) {
        for (const char* command : commands) {
            if (command == nullptr) continue;
            // The clock is read anew for each command, so each has the full bound to itself and a
            // slow first one cannot use up the second one's time.
            const std::uint64_t started = sim::Now();
            Click(Button(command));
            EXPECT_LE(sim::Now() - started, freeze::kPassBoundMs) << "\"" << command << "\" waited";
        }
    }

    // Called before any thread is held, so that these clicks take effect at once and the command
    // under test starts from a settled state.
    void Prepare(freeze::Prep prep) {
        switch (prep) {
            case freeze::Prep::kNone: break;
            case freeze::Prep::kHideTarget: Click(HideWindowButton); break;
            case freeze::Prep::kHideChildren: Click(HideChildrenButton); break;
            case freeze::Prep::kMinimize: Click(MinimizeButton); break;
            case freeze::Prep::kHideAll: Click(HideAllButton); break;
            case freeze::Prep::kHideAllAndSelectEveryRow:
                Click(HideAllButton);
                // The rows exist only after the "Hide all" click above, so the selection has to
                // follow it.
                for (int row = 0; row < static_cast<int>(sim::ListRows(ListBox).size()); ++row) {
                    sim::SelectListRow(ListBox, row, true);
                }
                break;
        }
    }

    // The fields of wanted also decide what is read: one left at kUnchecked is skipped and keeps
    // its default in the result, so that both descriptions agree on it.
    static freeze::Looks Read(const Scene& scene, const freeze::Looks& wanted) {
        freeze::Looks looks;
        looks.targetVisible = sim::OwnVisible(scene.target);
        if (wanted.targetShow != freeze::Show::kUnchecked) {
            static const freeze::Show kShows[] = {freeze::Show::kNormal, freeze::Show::kMinimized,
                                                  freeze::Show::kMaximized};
            // The simulator's show state is used as an index, so kShows must keep the order of
            // that enum: 0 normal, 1 minimized, 2 maximized.
            looks.targetShow = kShows[static_cast<int>(sim::GetShowState(scene.target))];
        }
        const std::vector<HWND> order = sim::TopLevelZOrder();
        if (wanted.targetTopmost != freeze::Flag::kUnchecked) {
            looks.targetTopmost = sim::IsTopmost(scene.target) ? freeze::Flag::kYes : freeze::Flag::kNo;
        }
        // The order runs from top to bottom, so the last entry is the bottom window. If the target
        // is elsewhere, the field keeps its default and the comparison with kYes fails.
        if (wanted.targetAtBottom == freeze::Flag::kYes && order.back() == scene.target) {
            looks.targetAtBottom = freeze::Flag::kYes;
        }
        if (wanted.targetAboveUnrelated != freeze::Flag::kUnchecked) {
            // An earlier position means higher up: with the order pop-up, target, unrelated, the
            // target is at 1 and the unrelated window at 2, which gives kYes. A target missing
            // from the list yields end() and so kNo.
            looks.targetAboveUnrelated = std::find(order.begin(), order.end(), scene.target) <
                                                 std::find(order.begin(), order.end(), scene.unrelated)
                                             ? freeze::Flag::kYes
                                             : freeze::Flag::kNo;
        }
        looks.popupVisible = sim::OwnVisible(scene.popup);
        looks.childVisible = sim::OwnVisible(scene.child);
        looks.unrelatedVisible = sim::OwnVisible(scene.unrelated);
        looks.rows = sim::ListRows(ListBox);
        return looks;
    }
};

TEST_F(FreezeMatrix, EveryCommandEndsItsPassWhereverAThreadStopsAnsweringAndCatchesUpAfter) {
    for (const freeze::Row& row : freeze::Rows()) {
        for (freeze::Hung hung : freeze::kColumns) {
            SCOPED_TRACE(testing::Message()
                         << "freeze_matrix.h:" << row.line << " \"" << row.command << "\""
                         << (row.withTarget ? " on the target" : " with no target")
                         << ", not answering: " << freeze::Name(hung));
            // The program keeps its state in globals that outlive a round, so resetting the
            // desktop alone would leave handles and lists from the cell before.
            sim::Reset();
            ResetProgramState();
            ASSERT_NO_FATAL_FAILURE(Start());
            const Scene scene = Make();
            if (row.withTarget) {
                sim::TypeText(ComboBox, freeze::kTarget);
                Click(FindButton);
                // Fatal on purpose: with another target, the command would act on the wrong window
                // and the later checks would mean nothing.
                ASSERT_EQ(TargetWindow, scene.target);
            }
            Prepare(row.prep);

            const bool stalls = freeze::StallOf(hung) != freeze::Stall::kNone;
            const HWND held = freeze::WindowOf(scene, freeze::PlaceOf(hung));
            // Begins and ends the hold through the same pair of calls, so a stall is never
            // released as a hang. The kNowhere column holds nothing and shows what the command
            // does undisturbed.
            const auto hold = [&](bool on) {
                if (hung == freeze::Hung::kNowhere) return;
                if (stalls) {
                    sim::SetStalling(held, on);
                } else {
                    sim::SetNotAnswering(held, on);
                }
            };
            hold(true);
            // Comes after the preparation, so that Waits() below counts the command's own pass
            // alone.
            sim::ResetCounters();
            // Scripted just before the click, so that the answer is ready for the question this
            // command asks.
            if (row.answerYes) sim::ScriptMessageBox(IDYES);
            const std::uint64_t started = sim::Now();
            Click(Button(row.command));
            EXPECT_LE(sim::Now() - started, freeze::kPassBoundMs) << "the pass did not end in time";
            // Checked apart from the time, because a wait short enough to stay within the bound
            // would pass the check above.
            EXPECT_EQ(sim::Waits(), 0) << "a call waited for a thread that does not answer";
            // Has to come before Read(): what was handed to the held thread lands only when it
            // answers. No Pump() follows, so the looks must be right without another pass of the
            // loop.
            hold(false);

            const freeze::Looks& wanted = row.Expected(freeze::Desktop::kSim);
            // Comparing descriptions rather than structures makes a failure print both states in
            // words.
            EXPECT_EQ(freeze::Describe(Read(scene, wanted)), freeze::Describe(wanted));
        }
    }
}

// The same commands in pairs, wherever a thread hangs or stalls (freeze::Sequences()).
TEST_F(FreezeMatrix, TheSecondOfTwoCommandsIsTheLastWordWhereverAThreadHangsOrStalls) {
    for (const freeze::Sequence& sequence : freeze::Sequences()) {
        for (freeze::Holder holder : freeze::kHolders) {
            for (bool stalls : {false, true}) {
                SCOPED_TRACE(testing::Message() << "freeze_matrix.h:" << sequence.line << " \"" << sequence.first
                                                << "\" then \"" << (sequence.second ? sequence.second : "nothing")
                                                << "\", " << freeze::Name(holder)
                                                << (stalls ? " stalls" : " does not answer"));
                sim::Reset();
                ResetProgramState();
                ASSERT_NO_FATAL_FAILURE(Start());
                // The target is a pop-up of a window on another thread of its program.
                Scene scene;
                scene.owner = sim::CreateForeignWindow("FreezeOwner", freeze::kOwner, true, nullptr, 2);
                scene.target = sim::CreateForeignWindow("FreezeTarget", freeze::kTarget, true, scene.owner, 2);
                scene.child = sim::CreateForeignChild(scene.target, "FreezeChild", freeze::kChild);
                // Not part of Scene, so Read() does not look at it; it gives the target's tree a
                // second level.
                const HWND grandchild = sim::CreateForeignChild(scene.child, "FreezeGrandchild", freeze::kGrandchild);
                scene.popup = sim::CreateForeignWindow("FreezePopup", freeze::kPopup, true, scene.target, 2);
                scene.unrelated = sim::CreateForeignWindow("FreezeUnrelated", freeze::kUnrelated, true, nullptr, 3);
                // The numbers only need to differ: owner 7, target 8, pop-up 9, and child and
                // grandchild together on 10. Holding the target, the pop-up or the owner thus
                // stops that one thread while the rest of the same program answers.
                sim::SetThread(scene.owner, 7);
                sim::SetThread(scene.target, 8);
                sim::SetThread(scene.child, 10);
                sim::SetThread(grandchild, 10);
                sim::SetThread(scene.popup, 9);
                sim::TypeText(ComboBox, freeze::kTarget);
                Click(FindButton);
                ASSERT_EQ(TargetWindow, scene.target);

                // Whatever is neither kTarget nor kPopup falls through to the owner, so a new
                // Holder value needs its own branch here.
                const HWND held = holder == freeze::Holder::kTarget  ? scene.target
                                  : holder == freeze::Holder::kPopup ? scene.popup
                                                                     : scene.owner;
                const auto hold = [&](bool on) {
                    if (stalls) {
                        sim::SetStalling(held, on);
                    } else {
                        sim::SetNotAnswering(held, on);
                    }
                };
                hold(true);
                sim::ResetCounters();
                // Both commands run under the same hold, so the second is given while the first
                // may still be pending on the held thread. After the release the looks must be
                // those of the sequence as a whole.
                ClickInTurn({sequence.first, sequence.second});
                EXPECT_EQ(sim::Waits(), 0);
                hold(false);
                const freeze::Looks wanted = sequence.Expected(freeze::Desktop::kSim);
                EXPECT_EQ(freeze::Describe(Read(scene, wanted)), freeze::Describe(wanted));
            }
        }
    }
}

// The target's own program shows or hides it while our calls on it wait (freeze::OwnChanges()).
TEST_F(FreezeMatrix, WhatItsOwnProgramDidMeanwhileSettlesTheListOnceTheCallsLand) {
    for (const freeze::OwnChange& change : freeze::OwnChanges()) {
        SCOPED_TRACE(testing::Message() << "freeze_matrix.h:" << change.line);
        sim::Reset();
        ResetProgramState();
        ASSERT_NO_FATAL_FAILURE(Start());
        const HWND target =
            sim::CreateForeignWindow(freeze::kTargetClass, freeze::kTarget, change.startsVisible, nullptr, 2);
        // A leading "#" makes "Find" search by class instead of caption, so both ways of naming
        // the target are covered.
        sim::TypeText(ComboBox, change.byClass ? std::string("#") + freeze::kTargetClass : freeze::kTarget);
        Click(FindButton);
        ASSERT_EQ(TargetWindow, target);
        sim::SetNotAnswering(target, true);
        ClickInTurn(change.commands);
        // It wakes, changes its window, and only then takes what we handed it; or it changes its
        // window in reply to our re-stack.
        const bool shows = change.programShows;
        // The hook has to be set while the target is still held, because the re-stack lands on
        // release. In the other cases the program's change is made right away, ahead of our
        // waiting calls.
        if (change.when == freeze::When::kAfterRestack) {
            sim::OnceRestacked(target, [target, shows] { sim::SetOwnVisible(target, shows); });
        } else {
            sim::SetOwnVisible(target, shows);
        }
        // Here the program changes its mind: with programShows true, the window is shown first and
        // hidden again when the re-stack arrives.
        if (change.when == freeze::When::kOnWakeAndBackAfterRestack) {
            sim::OnceRestacked(target, [target, shows] { sim::SetOwnVisible(target, !shows); });
        }
        sim::SetNotAnswering(target, false);
        // The settle comes by itself, with the message the courier posts.
        Pump();
        // Only visibility and rows are filled in, so change.after can expect nothing of the other
        // fields.
        freeze::Looks looks;
        looks.targetVisible = sim::OwnVisible(target);
        looks.rows = sim::ListRows(ListBox);
        EXPECT_EQ(freeze::Describe(looks), freeze::Describe(change.after));
    }
}

// A window of another program owned by our main window, on a thread that does not answer
// (freeze::WithOurPopup()).
TEST_F(FreezeMatrix, OurOwnWindowsShowAndHideWithoutWaitingForAPopUpOfAnotherProgram) {
    for (const char* step : freeze::WithOurPopup()) {
        SCOPED_TRACE(step);
        sim::Reset();
        ResetProgramState();
        ASSERT_NO_FATAL_FAILURE(Start());
        const HWND popup = sim::CreateForeignWindow("FreezeOurPopup", freeze::kOurPopup, true, MainWindow, 2);
        const std::string which = step;
        // A wake needs a hidden main window to bring back. It is hidden before the pop-up is held
        // and the counters are reset, so this click is not measured.
        if (which == "a wake") Click(VanishButton);
        sim::SetNotAnswering(popup, true);
        sim::ResetCounters();
        const std::uint64_t started = sim::Now();
        // The step names choose the action, so these strings must match those of
        // freeze::WithOurPopup() letter for letter.
        if (which == "[V]") Click(VanishButton);
        if (which == "a wake") {
            sim::SendFromOtherProgram(MainWindow, WakeMessage, WakeCode, 0);
            Pump();
        }
        if (which == "Hide all") Click(HideAllButton);
        if (which == "Hide Children" || which == "Show Children") {
            // Set directly instead of through "Find". With our main window as the target, the
            // pop-up it owns is among the windows these two commands show or hide.
            TargetWindow = MainWindow;
            Click(which == "Hide Children" ? HideChildrenButton : ShowChildrenButton);
        }
        EXPECT_LE(sim::Now() - started, freeze::kPassBoundMs);
        EXPECT_EQ(sim::Waits(), 0) << "a call waited for the pop-up's thread";
        EXPECT_EQ(sim::OwnVisible(MainWindow), which != "[V]");
        sim::SetNotAnswering(popup, false);
        // This is the pop-up's own flag, not whether it can be seen: after "[V]" its owner is
        // hidden, yet the flag must still be set. It is read after the release, when a hide handed
        // to the held thread has landed.
        EXPECT_EQ(sim::OwnVisible(popup), which != "Hide all" && which != "Hide Children");
        // The pop-up must be the single row, so "Hide all" may not list our main window, which the
        // check above expects to stay visible.
        if (which == "Hide all") EXPECT_EQ(sim::ListRows(ListBox), std::vector<std::string>{freeze::kOurPopup});
    }
}

}  // namespace
}  // namespace pw::test
