// The seven target commands: one seam call each, with exactly these arguments, on
// whatever the target is; its effect on the desktop, nothing with no target, and a watched
// target keeps its row.
#include <string>
#include <tuple>
#include <vector>

#include "tests/fixture.h"
#include "watch/watch.h"

namespace pw::test {
namespace {

// What a target command may change on the desktop, for "nothing changed" comparisons.
struct WindowState {
    HWND window;
    bool visible;
    sim::ShowState show;
    bool topmost;
    int flashes;
    // operator== compares only what is tied here, so a new field must join the tuple or its
    // changes go unnoticed.
    auto Tie() const { return std::tie(window, visible, show, topmost, flashes); }
    bool operator==(const WindowState& other) const { return Tie() == other.Tie(); }
};

struct DesktopState {
    std::vector<HWND> zorder;
    HWND foreground;
    std::vector<WindowState> windows;
    bool operator==(const DesktopState& other) const {
        return zorder == other.zorder && foreground == other.foreground && windows == other.windows;
    }
};

DesktopState Capture() {
    DesktopState state{sim::TopLevelZOrder(), sim::Foreground(), {}};
    std::vector<HWND> all = state.zorder;
    // Goes by index because push_back may move the vector's storage, and rereads size() so that
    // appended children are visited in turn: a grandchild is captured too.
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (HWND child : sim::Children(all[i])) all.push_back(child);
    }
    for (HWND w : all) {
        state.windows.push_back({w, sim::OwnVisible(w), sim::GetShowState(w), sim::IsTopmost(w), sim::FlashCount(w)});
    }
    return state;
}

// The calls that can change a window's place, show state or caption, since the log was reset.
std::vector<sim::Call> ActingCalls() {
    // ShowOwnedPopups belongs to no command in the table; it is listed so that a stray call would
    // break the one-call check.
    return AppTest::LoggedCalls({"ShowWindow", "SetWindowPos", "FlashWindow", "ShowOwnedPopups"});
}

// The desktop each command runs on: from the top "high" (the foreground), "target", "low", our
// main window; the target is neither first nor last.
struct Desk {
    HWND low;
    HWND target;
    HWND high;
};

struct Command {
    int line;
    // Points at the handle variable rather than holding its value: the table is built once, while
    // Fresh starts the program anew for each command, so the handle is read at the click.
    HWND* button;
    const char* op;
    std::vector<std::intptr_t> args;
    // For a show-state command this must differ from the state its effect expects: Restore starts
    // from Minimized, since a target already Normal would pass without the call doing anything.
    sim::ShowState startState;
    void (*effect)(const Desk&);
};

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {__LINE__, &FlashWindowButton, "FlashWindow", {TRUE}, sim::ShowState::Normal,
         [](const Desk& d) {
             EXPECT_EQ(sim::FlashCount(d.target), 1);
             EXPECT_EQ(sim::Foreground(), d.high);
         }},
        {__LINE__, &StayOnTopButton, "SetWindowPos", {-1, 0, 0, 0, 0, 3}, sim::ShowState::Normal,
         [](const Desk& d) {
             // Flags 3 are SWP_NOSIZE (1) plus SWP_NOMOVE (2), so the four zeros are ignored;
             // without SWP_NOACTIVATE the call also activates the target.
             EXPECT_TRUE(sim::IsTopmost(d.target));
             EXPECT_EQ(sim::TopLevelZOrder().front(), d.target);
             EXPECT_EQ(sim::Foreground(), d.target) << "activated";
         }},
        {__LINE__, &SendToTopButton, "SetWindowPos", {0, 0, 0, 0, 0, 3}, sim::ShowState::Normal,
         [](const Desk& d) {
             EXPECT_FALSE(sim::IsTopmost(d.target));
             EXPECT_EQ(sim::TopLevelZOrder().front(), d.target);
             EXPECT_EQ(sim::Foreground(), d.target) << "activated";
         }},
        {__LINE__, &SendToBackButton, "SetWindowPos", {1, 0, 0, 0, 0, 19}, sim::ShowState::Normal,
         [](const Desk& d) {
             // Flags 19 are the same 3 plus SWP_NOACTIVATE (16), which is why "high" keeps the
             // foreground.
             EXPECT_EQ(sim::TopLevelZOrder().back(), d.target);
             EXPECT_EQ(sim::Foreground(), d.high) << "not activated";
         }},
        {__LINE__, &MinimizeButton, "ShowWindow", {6}, sim::ShowState::Normal,
         [](const Desk& d) { EXPECT_EQ(sim::GetShowState(d.target), sim::ShowState::Minimized); }},
        {__LINE__, &MaximizeButton, "ShowWindow", {3}, sim::ShowState::Normal,
         [](const Desk& d) { EXPECT_EQ(sim::GetShowState(d.target), sim::ShowState::Maximized); }},
        {__LINE__, &RestoreButton, "ShowWindow", {9}, sim::ShowState::Minimized,
         [](const Desk& d) { EXPECT_EQ(sim::GetShowState(d.target), sim::ShowState::Normal); }},
    };
    return commands;
}

class Target : public AppTest {
protected:
    // A fresh start, then three windows of another program above ours, the target in the show
    // state that the command starts from. Use as ASSERT_NO_FATAL_FAILURE(Fresh(c, &d)).
    void Fresh(const Command& c, Desk* d) {
        // Both resets are needed because one test runs the whole table: windows and the last
        // target would otherwise carry over from the previous command.
        sim::Reset();
        ResetProgramState();
        // A failed ASSERT leaves only the function it stands in, so this call and the callers'
        // calls of Fresh are both wrapped; otherwise a test would go on with unset Desk handles.
        ASSERT_NO_FATAL_FAILURE(Start());
        d->low = sim::CreateForeignWindow("Other", "low");
        d->target = sim::CreateForeignWindow("Target", "target");
        d->high = sim::CreateForeignWindow("Other", "high");
        sim::SetForeground(d->high);
        sim::SetShowState(d->target, c.startState);
    }
};

TEST_F(Target, EachCommandMakesItsOneCallAndTheDesktopShowsIt) {
    for (const Command& c : Commands()) {
        SCOPED_TRACE("command at line " + std::to_string(c.line));
        Desk d;
        ASSERT_NO_FATAL_FAILURE(Fresh(c, &d));
        TargetWindow = d.target;
        std::vector<HWND> before = sim::TopLevelZOrder();
        // A target already at the front or back would let the stacking checks pass without a move.
        ASSERT_NE(before.front(), d.target);
        ASSERT_NE(before.back(), d.target);
        // Clears the start-up's own ShowWindow from the log, which ActingCalls would otherwise
        // count.
        sim::ResetCounters();
        Click(*c.button);

        std::vector<sim::Call> acting = ActingCalls();
        ASSERT_EQ(acting.size(), 1u);
        EXPECT_EQ(acting[0].op, c.op);
        EXPECT_EQ(acting[0].window, d.target);
        EXPECT_EQ(acting[0].args, c.args);
        c.effect(d);
        EXPECT_TRUE(sim::OwnVisible(d.target));
        EXPECT_EQ(TargetWindow, d.target);
        EXPECT_EQ(WatchCount(), 0);
    }
}

TEST_F(Target, WithNoTargetEachCommandChangesNothing) {
    for (const Command& c : Commands()) {
        SCOPED_TRACE("command at line " + std::to_string(c.line));
        Desk d;
        ASSERT_NO_FATAL_FAILURE(Fresh(c, &d));
        DesktopState before = Capture();
        sim::ResetCounters();
        Click(*c.button);

        // A missing target does not suppress the call: it is still made once, with a null handle,
        // and the comparison below shows that the desktop stayed as it was.
        std::vector<sim::Call> acting = ActingCalls();
        ASSERT_EQ(acting.size(), 1u);
        EXPECT_EQ(acting[0].op, c.op);
        EXPECT_EQ(acting[0].window, nullptr);
        EXPECT_EQ(acting[0].args, c.args);
        EXPECT_TRUE(Capture() == before);
        EXPECT_EQ(TargetWindow, nullptr);
        EXPECT_TRUE(sim::MessageBoxes().empty());
    }
}

TEST_F(Target, WatchedTargetKeepsItsRowWhateverTheCommandDoes) {
    for (const Command& c : Commands()) {
        SCOPED_TRACE("command at line " + std::to_string(c.line));
        Desk d;
        ASSERT_NO_FATAL_FAILURE(Fresh(c, &d));
        HideAndWatch(d.low, "low");
        // The row text differs from the caption "target", so the last check also shows that the
        // row keeps the text given here. Listing the target second lets a reordering show.
        HideAndWatch(d.target, "watched target");
        TargetWindow = d.target;
        Click(*c.button);
        ASSERT_EQ(WatchCount(), 2);
        EXPECT_EQ(WatchHandleAt(0), d.low);
        EXPECT_EQ(WatchHandleAt(1), d.target);
        EXPECT_EQ(sim::ListRows(ListBox), (std::vector<std::string>{"low", "watched target"}));
    }
}

}  // namespace
}  // namespace pw::test
