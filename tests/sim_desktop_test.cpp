// Does the simulated desktop behave like the real window system where the app relies on it?
// Facts marked "measured under Wine 8" are asked of Wine by the WineFacts suite of the e2e
// driver (e2e/wine_facts_e2e.cpp), each in a twin of the same name or of the name given here.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cases/wine_facts.h"
#include "cases/wine_facts_runs.h"
#include "platform/courier.h"
#include "platform/sim/sim.h"
#include "platform/winsys.h"

namespace pw {
namespace {

// A value no other part of the simulation is expected to give, so a test can tell an answer from
// RecordingProc apart from the 0 that foreign windows, null handles and unhandled messages give.
constexpr LRESULT kProcAnswer = 4242;

// Brings a window to the show state of a measured case; minimized from maximized is arranged as
// maximized, then minimized.
void Arrange(HWND window, wine_facts::State state) {
    using S = sim::ShowState;
    switch (state) {
        case wine_facts::State::kNormal: sim::SetShowState(window, S::Normal); break;
        case wine_facts::State::kMinimized: sim::SetShowState(window, S::Minimized); break;
        case wine_facts::State::kMaximized: sim::SetShowState(window, S::Maximized); break;
        case wine_facts::State::kMinimizedFromMaximized:
            // The order matters: minimizing has to come last, or the window would end up maximized
            // instead of minimized with a maximized state behind it.
            sim::SetShowState(window, S::Maximized);
            sim::SetShowState(window, S::Minimized);
            break;
    }
}

// The show state as the measured cases name it: one of the three the window reads back as.
wine_facts::State StateNow(HWND window) {
    // A window arranged as kMinimizedFromMaximized reads back as kMinimized here. The two differ
    // only in what a later restore makes of them, so a case that cares has to restore the window
    // and look again.
    switch (sim::GetShowState(window)) {
        case sim::ShowState::Minimized: return wine_facts::State::kMinimized;
        case sim::ShowState::Maximized: return wine_facts::State::kMaximized;
        default: return wine_facts::State::kNormal;
    }
}

// What our test window procedure saw, in order.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    // Sampled inside the procedure, because by the time a test looks at the record MessageBoxA has
    // returned and the box is closed again.
    bool boxOpen;
};
// Global because a window procedure is a plain function and has no access to the fixture. SetUp
// empties it before each test; sim::Reset does not, so a test that resets the desktop in its body
// keeps the earlier records.
std::vector<Seen> g_seen;

// Handles nothing and passes nothing on to a default procedure: it notes the message and gives the
// same answer to each one. The lParam is not kept, so tests can check only window, message and
// wParam.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    g_seen.push_back(Seen{window, message, wParam, sim::MessageBoxOpen()});
    return kProcAnswer;
}

// Each test starts on an empty desktop with an empty message record. The helpers create windows
// through the same window system calls the app uses, so these windows belong to our process, while
// those from sim::CreateForeignWindow stand for other programs.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Reset();
        g_seen.clear();
    }

    // Our own top-level window of a registered class, as start-up makes it.
    HWND OurWindow(const char* caption = "Ours", DWORD style = WS_VISIBLE, HWND parent = nullptr) {
        // Registered on first use, because Reset also forgets the classes and a second
        // registration of the same name is refused. Later calls in the same test therefore skip
        // this step and share the class.
        if (!sim::ClassRegistered("SimTestClass")) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = RecordingProc;
            wc.lpszClassName = "SimTestClass";
            EXPECT_NE(RegisterClassExA(&wc), 0);
        }
        // Without WS_CHILD in the style, the parent argument names an owner and the window stays
        // top-level. The place 0, 0 and the size 100 by 100 are the starting values that the
        // SetWindowPos test counts on.
        return CreateWindowExA(0, "SimTestClass", caption, style, 0, 0, 100, 100, parent, nullptr,
                               nullptr, nullptr);
    }
    // The parent must be a real window: with WS_CHILD and a null parent the creation fails and the
    // result is null.
    HWND Control(const char* cls, HWND parent, DWORD style = 0) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent, nullptr,
                               nullptr, nullptr);
    }
};

// ---- Handles and z-order ---------------------------------------------------------------------

TEST_F(SimTest, HandlesAreNeverPseudoHandlesNorReusedAndRestartAfterReset) {
    std::vector<HWND> seen;
    for (int i = 0; i < 50; ++i) {
        HWND w = sim::CreateForeignWindow("C", "w");
        for (HWND old : seen) ASSERT_NE(w, old) << "handle reused at creation " << i;
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w, HWND_BOTTOM);
        ASSERT_NE(w, HWND_TOPMOST);
        seen.push_back(w);
        // Every third window, starting with the first, is destroyed at once (i = 0, 3, 6 up to
        // 48), so that later creations get the chance to hand out a freed handle again. The handle
        // stays in the list, since even a dead one must not come back.
        if (i % 3 == 0) sim::DestroyWindow(w);
    }
    sim::Reset();
    // The first window is long gone, but only the value of its handle is compared. Numbering has
    // to restart at the same point after a reset, so the same steps give the same handles in each
    // run.
    EXPECT_EQ(sim::CreateForeignWindow("C", "w"), seen.front()) << "Reset gives a reproducible desktop";
}

TEST_F(SimTest, NewTopLevelWindowsGoToTheTopOfTheNormalBandAndChildrenLast) {
    HWND pinned = sim::CreateForeignWindow("C", "pinned");
    sim::SetTopmost(pinned, true);
    HWND a = sim::CreateForeignWindow("C", "a");
    HWND ours = OurWindow();
    HWND b = sim::CreateForeignWindow("C", "b");
    // Each new window goes above the earlier normal ones but below the topmost one: after a the
    // order is pinned, a; after ours it is pinned, ours, a; after b it is pinned, b, ours, a.
    EXPECT_EQ(sim::TopLevelZOrder(), (std::vector<HWND>{pinned, b, ours, a}));

    HWND c1 = Control("BUTTON", ours);
    HWND c2 = sim::CreateForeignChild(ours, "X", "x");
    HWND c3 = Control("LISTBOX", ours);
    // Children line up in the opposite way to top-level windows: each new one goes to the end,
    // whether it came from CreateWindowExA or from the foreign helper.
    EXPECT_EQ(sim::Children(ours), (std::vector<HWND>{c1, c2, c3}));
    EXPECT_EQ(sim::Info(c1).parent, ours);
    EXPECT_EQ(sim::TopLevelZOrder().size(), 4u) << "children are not top-level windows";
}

TEST_F(SimTest, DestroyingAWindowTakesItsChildrenAndOwnedWindowsAndTheForeground) {
    HWND owner = sim::CreateForeignWindow("C", "owner");
    HWND child = sim::CreateForeignChild(owner, "C", "child");
    HWND grandchild = sim::CreateForeignChild(child, "C", "grandchild");
    // The popup is tied to the owner by ownership, not by parenthood, so it is a top-level window
    // that has to be found by a different route than child and grandchild when the owner goes.
    HWND popup = sim::CreateForeignWindow("C", "popup", true, owner);
    HWND other = sim::CreateForeignWindow("C", "other");
    sim::SetForeground(owner);
    sim::DestroyWindow(owner);
    for (HWND gone : {owner, child, grandchild, popup}) EXPECT_FALSE(sim::Exists(gone));
    EXPECT_EQ(sim::TopLevelZOrder(), std::vector<HWND>{other});
    // The foreground becomes null when its window is destroyed; it does not move on to the window
    // that is left.
    EXPECT_EQ(sim::Foreground(), nullptr);
    EXPECT_EQ(IsWindowVisible(child), 0);
}

// ---- Enumeration -----------------------------------------------------------------------------

struct Walk {
    std::vector<HWND> visited;
    // May be left empty, which means the walk runs to its end. Otherwise its answer goes back to
    // the enumeration, where FALSE stops it.
    std::function<BOOL(HWND)> onVisit;
};

// Unpacks the Walk that the caller passed through the LPARAM; it lives on the test's stack, which
// is fine as the enumeration finishes before the call returns. The window is recorded before
// onVisit is asked, so the window at which a walk stops is also in visited.
BOOL WalkProc(HWND window, LPARAM value) {
    Walk* walk = reinterpret_cast<Walk*>(value);
    walk->visited.push_back(window);
    return walk->onVisit ? walk->onVisit(window) : TRUE;
}

TEST_F(SimTest, EnumWindowsWalksASnapshotWhileTheCallbackChangesTheDesktop) {
    HWND w4 = sim::CreateForeignWindow("C", "4");
    HWND w3 = sim::CreateForeignWindow("C", "3");
    HWND w2 = sim::CreateForeignWindow("C", "2");
    HWND w1 = sim::CreateForeignWindow("C", "1");
    HWND late = nullptr;
    Walk walk;
    walk.onVisit = [&](HWND w) {
        // All changes are made during the first visit, while w2, w3 and w4 are still to come. That
        // is what separates a snapshot that checks for existence at each turn from a walk over the
        // live z-order.
        if (w == w1) {
            sim::DestroyWindow(w3);                        // skipped: gone at its turn
            ShowWindow(w2, SW_HIDE);                       // still visited: hidden ones count, at the top
            SetWindowPos(w4, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            late = sim::CreateForeignWindow("C", "late");  // not in the snapshot
        }
        return TRUE;
    };
    EXPECT_EQ(EnumWindows(WalkProc, reinterpret_cast<LPARAM>(&walk)), TRUE);
    EXPECT_EQ(walk.visited, (std::vector<HWND>{w1, w2, w4}));
    // The order follows from the steps in the callback: w1 w2 w3 w4 loses w3, hiding w2 lifts it
    // to give w2 w1 w4, HWND_TOP makes that w4 w2 w1, and the late window goes on top.
    EXPECT_EQ(sim::TopLevelZOrder(), (std::vector<HWND>{late, w4, w2, w1}));
}

TEST_F(SimTest, AnEnumerationStopsWhenTheCallbackAnswersZero) {
    HWND w3 = sim::CreateForeignWindow("C", "3");
    HWND w2 = sim::CreateForeignWindow("C", "2");
    // A child in the middle of the walk, which must not show up in visited because EnumWindows
    // looks at top-level windows only.
    sim::CreateForeignChild(w2, "C", "2a");
    HWND w1 = sim::CreateForeignWindow("C", "1");
    (void)w3;
    Walk walk;
    walk.onVisit = [&](HWND w) { return w == w2 ? FALSE : TRUE; };
    // Stopping early makes the enumeration itself answer FALSE, so a caller can't tell a stop by
    // its own callback from a failure by this value alone.
    EXPECT_EQ(EnumWindows(WalkProc, reinterpret_cast<LPARAM>(&walk)), FALSE);
    EXPECT_EQ(walk.visited, (std::vector<HWND>{w1, w2}));

    HWND parent = sim::CreateForeignWindow("C", "p");
    HWND a = sim::CreateForeignChild(parent, "C", "a");
    HWND a1 = sim::CreateForeignChild(a, "C", "a1");
    sim::CreateForeignChild(parent, "C", "b");
    Walk children;
    children.onVisit = [&](HWND w) { return w == a1 ? FALSE : TRUE; };
    EXPECT_EQ(EnumChildWindows(parent, WalkProc, reinterpret_cast<LPARAM>(&children)), FALSE);
    // The walk stops at a1, one level below a. The FALSE has to travel up through the level of a
    // to the level of parent, or b would still be visited.
    EXPECT_EQ(children.visited, (std::vector<HWND>{a, a1})) << "a stop deep down ends the whole walk";
}

TEST_F(SimTest, EnumChildWindowsGoesDepthFirstAndSkipsWindowsDestroyedMeanwhile) {
    HWND p = sim::CreateForeignWindow("C", "p");
    HWND a = sim::CreateForeignChild(p, "C", "a");
    HWND a1 = sim::CreateForeignChild(a, "C", "a1");
    HWND a1x = sim::CreateForeignChild(a1, "C", "a1x");
    HWND a2 = sim::CreateForeignChild(a, "C", "a2", false);
    HWND b = sim::CreateForeignChild(p, "C", "b");
    HWND b1 = sim::CreateForeignChild(b, "C", "b1");
    HWND c = sim::CreateForeignChild(p, "C", "c");

    Walk all;
    EXPECT_EQ(EnumChildWindows(p, WalkProc, reinterpret_cast<LPARAM>(&all)), TRUE);
    // Each window comes before its own children, and its whole subtree before its next sibling. a2
    // was created hidden and is visited all the same.
    EXPECT_EQ(all.visited, (std::vector<HWND>{a, a1, a1x, a2, b, b1, c}));

    Walk changing;
    changing.onVisit = [&](HWND w) {
        if (w == a1) {
            sim::DestroyWindow(b);  // b and b1 are skipped
            sim::DestroyWindow(a2);
            sim::CreateForeignChild(a, "C", "a3");  // a's level was already taken
        }
        return TRUE;
    };
    EnumChildWindows(p, WalkProc, reinterpret_cast<LPARAM>(&changing));
    // When a1 is visited, the level of p is already fixed as a, b, c and the level of a as a1, a2.
    // Each entry is checked again at its turn, so a2 and b drop out, b1 goes with b, and a3 was
    // never in the list.
    EXPECT_EQ(changing.visited, (std::vector<HWND>{a, a1, a1x, c}));
}

TEST_F(SimTest, EnumChildWindowsOfTheNullHandleWalksTheTopLevelWindowsOnly) {
    // The documented behaviour, which the win32 backend gives too and Wine 10 gives itself; Wine 8
    // visits nothing here (WineFacts.EnumChildWindowsOfTheNullHandle).
    HWND lower = sim::CreateForeignWindow("C", "lower", false);
    sim::CreateForeignChild(lower, "C", "child");
    HWND upper = sim::CreateForeignWindow("C", "upper");
    Walk topLevel;
    Walk fromDesktop;
    EnumWindows(WalkProc, reinterpret_cast<LPARAM>(&topLevel));
    EXPECT_EQ(EnumChildWindows(nullptr, WalkProc, reinterpret_cast<LPARAM>(&fromDesktop)), TRUE);
    // The hidden lower window is included and its child is not, just as EnumWindows does it.
    EXPECT_EQ(fromDesktop.visited, (std::vector<HWND>{upper, lower}));
    EXPECT_EQ(fromDesktop.visited, topLevel.visited);
}

// ---- Visibility and show state ---------------------------------------------------------------

TEST_F(SimTest, IsWindowVisibleNeedsEveryParentButNotTheOwner) {
    HWND parent = sim::CreateForeignWindow("C", "parent");
    HWND child = sim::CreateForeignChild(parent, "C", "child");
    HWND grandchild = sim::CreateForeignChild(child, "C", "grandchild");
    HWND popup = sim::CreateForeignWindow("C", "popup", true, parent);
    ShowWindow(parent, SW_HIDE);
    // A window counts as visible only if its own flag and those of all its parents are set. The
    // grandchild is hidden here by a parent two levels up, while its own flag stays set.
    EXPECT_EQ(IsWindowVisible(grandchild), 0);
    EXPECT_TRUE(sim::OwnVisible(grandchild));
    EXPECT_NE(ShowWindow(grandchild, SW_HIDE), 0) << "ShowWindow answers the own flag";
    EXPECT_NE(IsWindowVisible(popup), 0) << "an owner is not a parent";
    ShowWindow(parent, SW_SHOW);
    EXPECT_NE(IsWindowVisible(child), 0);
    // Showing the top parent brings back child, whose own flag was never touched. The grandchild
    // stays hidden because its own flag was cleared above, while the parent was hidden.
    EXPECT_EQ(IsWindowVisible(grandchild), 0);
    EXPECT_EQ(IsWindowVisible(nullptr), 0);
    sim::DestroyWindow(popup);
    EXPECT_EQ(IsWindowVisible(popup), 0);
}

// The windows of another program in one case, each case on a fresh desktop.
class SimDesktop final : public wine_facts::DesktopSide {
public:
    using Who = wine_facts::Who;
    using State = wine_facts::State;

    void Begin() override {
        sim::Reset();
        // The old handles have to go with the old desktop. Handle numbering restarts after Reset,
        // so a handle left in a slot could equal that of a new window and make WhoOf name the
        // wrong one.
        for (HWND& w : windows_) w = nullptr;
    }
    // A new window lands above the earlier normal ones, so the order in which a case makes its
    // windows decides their z-order.
    bool Make(Who who, State state, bool visible) override {
        windows_[who] = sim::CreateForeignWindow("C", "w", visible);
        Arrange(windows_[who], state);
        return windows_[who] != nullptr;
    }
    // As the foreground moves there: activated and at the top.
    bool BringToFront(Who who) override {
        // Without SWP_NOACTIVATE the call also activates the window, but only a visible one. For a
        // hidden window the foreground does not follow and the answer is false.
        SetWindowPos(windows_[who], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return sim::Foreground() == windows_[who] && Highest() == who;
    }
    // Goes through the control API rather than ShowWindow, because what ShowWindow does to
    // foreground and z-order is the very thing the cases measure.
    void Hide(Who who) override { sim::SetOwnVisible(windows_[who], false); }
    bool Show(Who who, int command) override { return ShowWindow(windows_[who], command) != 0; }
    bool OwnVisible(Who who) override { return sim::OwnVisible(windows_[who]); }
    State StateOf(Who who) override { return StateNow(windows_[who]); }
    bool ForegroundRests(Who who) override { return sim::Foreground() == windows_[who]; }
    int Foreground() override { return WhoOf(sim::Foreground()); }
    // The case's desktop holds its own windows only, so the highest of them tops the z-order.
    int Highest() override {
        const std::vector<HWND> zorder = sim::TopLevelZOrder();
        return zorder.empty() ? wine_facts::kNone : WhoOf(zorder.front());
    }

private:
    // The index of a slot is the Who value of its window. Slots a case has not filled hold null,
    // so a null handle must be kept out of the loop: with no foreground window it would otherwise
    // match the first empty slot. A window that is not one of the case's own gives kNone.
    int WhoOf(HWND window) const {
        for (int who = 0; window != nullptr && who < 3; ++who) {
            if (windows_[who] == window) return who;
        }
        return wine_facts::kNone;
    }

    HWND windows_[3] = {};
};

TEST_F(SimTest, ShowWindowAnswersTheOwnPreviousFlagAndSetsFlagAndState) {  // twin: WineFacts of the same name
    // Measured under Wine 8, every row (cases/wine_facts.h).
    using S = sim::ShowState;
    SimDesktop desktop;
    // A fatal failure inside the runner only leaves the runner. This wrapper ends the test as
    // well, so the steps below don't run on a desktop in an unknown state.
    ASSERT_NO_FATAL_FAILURE(wine_facts::RunShowCases(desktop));
    EXPECT_EQ(ShowWindow(nullptr, SW_SHOW), 0);

    // A second restore of a window that came back maximized makes it normal.
    HWND w = sim::CreateForeignWindow("C", "restored twice");
    sim::SetShowState(w, S::Maximized);
    // Minimizing remembers that the window was maximized. The first restore uses that up and gives
    // Maximized; the second finds an ordinary maximized window and gives Normal.
    ShowWindow(w, SW_MINIMIZE);
    ShowWindow(w, SW_RESTORE);
    EXPECT_EQ(sim::GetShowState(w), S::Maximized);
    ShowWindow(w, SW_RESTORE);
    EXPECT_EQ(sim::GetShowState(w), S::Normal);
}

TEST_F(SimTest, ShowWindowActivatesOrPassesOnTheForeground) {
    // Measured under Wine 8, every row.
    SimDesktop desktop;
    ASSERT_NO_FATAL_FAILURE(wine_facts::RunActivationCases(desktop));

    // With no other visible window the foreground goes nowhere; a child never takes it.
    HWND only = sim::CreateForeignWindow("C", "only");
    // Created hidden, so that SW_SHOW really changes something. For a top-level window that would
    // be a reason to activate it; here the foreground has to stay with only.
    HWND child = sim::CreateForeignChild(only, "C", "child", false);
    sim::SetForeground(only);
    ShowWindow(child, SW_SHOW);
    EXPECT_EQ(sim::Foreground(), only);
    // The last case of the runner leaves its windows on the desktop. They are hidden first, so
    // that hiding only finds no visible window to pass the foreground to.
    for (HWND h : sim::TopLevelZOrder()) {
        if (h != only) sim::SetOwnVisible(h, false);
    }
    ShowWindow(only, SW_HIDE);
    EXPECT_EQ(sim::Foreground(), nullptr);
}

TEST_F(SimTest, ShowWindowAnswersTheOwnFlagUnderAHiddenParent) {
    HWND parent = sim::CreateForeignWindow("C", "parent", false);
    HWND child = sim::CreateForeignChild(parent, "C", "child", true);
    // The answers follow the child's own flag, although the child is never on screen: set at
    // creation gives non-zero, cleared by this call gives 0 on the next one. Afterwards the own
    // flag is set again, yet the window stays invisible because of its parent.
    EXPECT_NE(ShowWindow(child, SW_HIDE), 0);
    EXPECT_EQ(ShowWindow(child, SW_SHOW), 0);
    EXPECT_EQ(IsWindowVisible(child), 0);
}

TEST_F(SimTest, OwnedPopupsHideAndComeBackWithTheirOwner) {
    // Twin: WineFacts.OwnedPopupsHideAndComeBackWithTheirOwner, from the pop-ups' own process.
    // From another process Wine 8 does not bring them back (Windows does, and so does the sim:
    // WineFacts.ShowOwnedPopupsShowsAgainNoPopupOfAnotherProcess). The null owner is the seam's,
    // on both backends; under Wine 8 it would send every unowned visible window WM_SHOWWINDOW
    // (WineFacts.ShowOwnedPopupsOfTheNullOwnerSendsEveryUnownedVisibleWindow).
    HWND owner = sim::CreateForeignWindow("C", "owner");
    HWND shown1 = sim::CreateForeignWindow("C", "p1", true, owner);
    HWND hidden = sim::CreateForeignWindow("C", "p2", false, owner);
    HWND shown2 = sim::CreateForeignWindow("C", "p3", true, owner);
    HWND child = sim::CreateForeignChild(owner, "C", "child");
    // Owned by a different window, to show that only the pop-ups of the given owner are touched.
    HWND strangers = sim::CreateForeignWindow("C", "q", true, sim::CreateForeignWindow("C", "other"));

    EXPECT_NE(ShowOwnedPopups(owner, FALSE), 0);
    EXPECT_FALSE(sim::OwnVisible(shown1));
    EXPECT_FALSE(sim::OwnVisible(shown2));
    // The mark is what a later show goes by. It is set only on pop-ups that were visible when
    // their owner hid them, so p2, hidden from the start, does not get it and stays hidden when
    // the others come back.
    EXPECT_TRUE(sim::HiddenByOwner(shown1));
    EXPECT_FALSE(sim::HiddenByOwner(hidden));
    EXPECT_TRUE(sim::OwnVisible(child)) << "children are not owned pop-ups";
    EXPECT_TRUE(sim::OwnVisible(strangers));
    EXPECT_TRUE(sim::OwnVisible(owner));

    EXPECT_NE(ShowOwnedPopups(owner, TRUE), 0);
    EXPECT_TRUE(sim::OwnVisible(shown1));
    EXPECT_TRUE(sim::OwnVisible(shown2));
    EXPECT_FALSE(sim::OwnVisible(hidden)) << "only those the owner hid come back";
    EXPECT_FALSE(sim::HiddenByOwner(shown1));

    ShowOwnedPopups(owner, FALSE);
    EXPECT_EQ(ShowOwnedPopups(nullptr, TRUE), 0);
    EXPECT_FALSE(sim::OwnVisible(shown1)) << "the null owner changes nothing";
}

// Twin: WineFacts.HandedOverChangesLandOutOfOrderWhereOneWaitsForAPopupsThread.
TEST_F(SimTest, HandedOverChangesLandOutOfOrderWhereOneWaitsForAPopupsThread) {
    for (bool popupOfAnotherThread : {false, true}) {
        SCOPED_TRACE(popupOfAnotherThread ? "pop-up of another thread" : "pop-up of the same thread");
        sim::Reset();
        HWND window = sim::CreateForeignWindow("C", "catching up", true, nullptr, 5);
        HWND popup = sim::CreateForeignWindow("C", "its pop-up", true, window, 5);
        // The window is moved to thread 7, and the pop-up either shares that thread or gets thread
        // 8. That is the only difference between the two rounds.
        sim::SetThread(window, 7);
        sim::SetThread(popup, popupOfAnotherThread ? 8 : 7);
        sim::SetNotAnswering(window, true);
        // A hide and then a show are handed over while the window does not answer, so neither can
        // take effect yet. Done in this order they would leave the window visible.
        sim::ShowWindowAsync(window, SW_HIDE);
        sim::ShowWindowAsync(window, SW_SHOW);
        EXPECT_TRUE(sim::OwnVisible(window)) << "landed before its thread answers";
        sim::SetNotAnswering(window, false);
        // On one thread the hide and the show land in order and the window ends visible. With the
        // pop-up on another thread the hide has to wait for that thread, the show gets ahead of
        // it, and the late hide leaves the window hidden.
        EXPECT_EQ(sim::OwnVisible(window), !popupOfAnotherThread);
    }
}

TEST_F(SimTest, AnOwnedWindowOfOursHasOwnerButNoParent) {
    HWND main = OurWindow("main");
    HWND button = Control("BUTTON", main);
    HWND owned = OurWindow("owned", WS_VISIBLE, button);  // a child names its top-level window
    EXPECT_EQ(sim::Info(owned).owner, main);
    EXPECT_EQ(sim::Info(owned).parent, nullptr);
    EXPECT_EQ(sim::TopLevelZOrder().front(), owned);
    // Hiding an owner through ShowWindow leaves its owned windows alone. It takes the separate
    // call to ShowOwnedPopups to hide them, so code that hides a program's main window has to do
    // both.
    ShowWindow(main, SW_HIDE);
    EXPECT_NE(IsWindowVisible(owned), 0);
    ShowOwnedPopups(main, FALSE);
    EXPECT_EQ(IsWindowVisible(owned), 0);
}

// ---- SetWindowPos ----------------------------------------------------------------------------

TEST_F(SimTest, SetWindowPosMovesBetweenTheBandsAndActivates) {
    // Place and size are kept in each case, so the zeros passed for them have no effect and a case
    // differs only in z-order, activation and answer.
    constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE;
    struct Case {
        // Printed with each failure, since one loop body checks all rows and its own line would
        // not tell which row failed.
        int line;
        const char* window;
        HWND insertAfter;
        UINT flags;
        BOOL answer;
        // HWND_TOP moves a window to the top of its own band: c becomes TUcabh, U becomes UTabhc.
        // HWND_BOTTOM takes a topmost window out of its band, so T ends last as t. HWND_NOTOPMOST
        // puts T at the top of the normal band as Utabhc, but does not move b, which was never
        // topmost.
        const char* zorder;    // top first, one letter a window; upper case = topmost
        // Empty stands for no foreground window. A visible window becomes the foreground unless
        // SWP_NOACTIVATE is given, even when it is sent to the bottom as in the row for a.
        const char* foreground;
    };
    // The desktop of every case: T and U topmost, then a, b, c; h is hidden.
    const Case cases[] = {
        {__LINE__, "c", HWND_TOPMOST, kKeep, TRUE, "CTUabh", "c"},
        {__LINE__, "c", HWND_TOP, kKeep, TRUE, "TUcabh", "c"},
        {__LINE__, "U", HWND_TOP, kKeep, TRUE, "UTabhc", "U"},
        {__LINE__, "a", HWND_BOTTOM, kKeep | SWP_NOACTIVATE, TRUE, "TUbhca", ""},
        {__LINE__, "T", HWND_BOTTOM, kKeep | SWP_NOACTIVATE, TRUE, "Uabhct", ""},
        {__LINE__, "T", HWND_TOPMOST, kKeep | SWP_NOACTIVATE, TRUE, "TUabhc", ""},
        {__LINE__, "b", HWND_TOPMOST, kKeep | SWP_ASYNCWINDOWPOS, TRUE, "BTUahc", "b"},
        {__LINE__, "h", HWND_TOP, kKeep, TRUE, "TUhabc", ""},  // hidden: not activated
        {__LINE__, "a", HWND_BOTTOM, kKeep, TRUE, "TUbhca", "a"},
        {__LINE__, "T", HWND_NOTOPMOST, kKeep | SWP_NOACTIVATE, TRUE, "Utabhc", ""},
        {__LINE__, "b", HWND_NOTOPMOST, kKeep | SWP_NOACTIVATE, TRUE, "TUabhc", ""},
        {__LINE__, "", HWND_TOP, kKeep, FALSE, "TUabhc", ""},  // null window
        {__LINE__, "x", HWND_TOP, kKeep, FALSE, "TUabhc", ""},  // destroyed window
    };
    for (const Case& c : cases) {
        sim::Reset();
        std::map<std::string, HWND> byName;
        // Listed from bottom to top, because each new window goes above the earlier ones of its
        // band. U comes before T so that T ends above it, which gives TUabhc at the start of each
        // case.
        for (const char* name : {"c", "h", "b", "a", "U", "T"}) {
            byName[name] = sim::CreateForeignWindow("C", name, std::string(name) != "h");
            // The cast is needed because isupper is undefined for a negative char value.
            if (std::isupper(static_cast<unsigned char>(name[0]))) sim::SetTopmost(byName[name], true);
        }
        byName["x"] = sim::CreateForeignWindow("C", "x");
        // Creating and destroying x gives a handle that was once valid, which is a different input
        // from null. It has to be gone before the call under test, or it would appear in the
        // z-order.
        sim::DestroyWindow(byName["x"]);
        // Serves two purposes: it is the null window of the row with an empty name, and the
        // expected null foreground of the rows that activate nothing.
        byName[""] = nullptr;

        EXPECT_EQ(SetWindowPos(byName[c.window], c.insertAfter, 0, 0, 0, 0, c.flags), c.answer)
            << "case at line " << c.line;
        std::string zorder;
        for (HWND w : sim::TopLevelZOrder()) {
            char name = sim::Info(w).caption[0];
            // The letter comes from the caption, but its case comes from the topmost flag as it is
            // now. So T reads as t once it has lost the flag, and a wrong band shows up even where
            // the order is right.
            zorder += sim::IsTopmost(w) ? static_cast<char>(std::toupper(name)) : static_cast<char>(std::tolower(name));
        }
        EXPECT_EQ(zorder, c.zorder) << "case at line " << c.line;
        EXPECT_EQ(sim::Foreground(), byName[c.foreground]) << "case at line " << c.line;
    }
}

TEST_F(SimTest, SetWindowPosKeepsOrStoresPlaceAndSizeAndReordersChildren) {
    HWND w = OurWindow();
    // SWP_NOMOVE makes the call ignore 5 and 6, so x stays 0, while 70 by 80 is stored. The next
    // call has it the other way round: 5 and 6 are stored and the size 1 by 1 is ignored.
    EXPECT_EQ(SetWindowPos(w, HWND_TOP, 5, 6, 70, 80, SWP_NOMOVE | SWP_NOACTIVATE), TRUE);
    EXPECT_EQ(sim::Info(w).x, 0);
    EXPECT_EQ(sim::Info(w).width, 70);
    EXPECT_EQ(sim::Info(w).height, 80);
    SetWindowPos(w, HWND_TOP, 5, 6, 1, 1, SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(sim::Info(w).x, 5);
    EXPECT_EQ(sim::Info(w).y, 6);
    EXPECT_EQ(sim::Info(w).width, 70);

    HWND a = Control("BUTTON", w);
    HWND b = Control("BUTTON", w);
    HWND c = Control("BUTTON", w);
    // For a child, top and bottom mean first and last among its siblings. The flags would allow
    // activation, and since the calls on w passed SWP_NOACTIVATE, a foreground window at the end
    // could only come from these child calls.
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(sim::Children(w), (std::vector<HWND>{c, a, b}));
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(sim::Children(w), (std::vector<HWND>{a, b, c}));
    EXPECT_FALSE(sim::IsTopmost(c));
    EXPECT_EQ(sim::Foreground(), nullptr) << "a child window is never the foreground window";
}

// ---- Foreground, flashing --------------------------------------------------------------------

TEST_F(SimTest, ScriptedForegroundAnswersComeFirstThenTheLiveOne) {
    // The null answer is Wine's while the foreground moves to a thread that has not yet taken it
    // (WineFacts.TheForegroundIsNullWhileItMovesToAThreadThatHasNotTakenIt).
    HWND a = sim::CreateForeignWindow("C", "a");
    HWND b = sim::CreateForeignWindow("C", "b");
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    sim::SetForeground(a);
    // Each call to GetForegroundWindow takes one scripted answer. A null in the script is an
    // answer of its own and not the end of the script. Once both are used up, the calls give the
    // live foreground a again.
    sim::ScriptForeground({b, nullptr});
    EXPECT_EQ(GetForegroundWindow(), b);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), a);
    EXPECT_EQ(GetForegroundWindow(), a);
}

TEST_F(SimTest, FlashWindowCountsFlashesOnExistingWindowsOnly) {
    // The answer is left alone here, since the app never reads it: the sim answers as Win32
    // documents, Wine 8 otherwise (WineFacts.FlashWindowAnswersTheCaptionStateItLeaves).
    HWND w = sim::CreateForeignWindow("C", "w");
    // Both calls count, whichever value they pass for the invert flag.
    FlashWindow(w, TRUE);
    FlashWindow(w, FALSE);
    EXPECT_EQ(sim::FlashCount(w), 2);
    EXPECT_EQ(FlashWindow(nullptr, TRUE), 0);
}

// ---- Texts -----------------------------------------------------------------------------------

TEST_F(SimTest, TextsAreCutToTheBufferAndAlwaysTerminated) {
    // No window gives an empty, terminated text, as the win32 backend makes it: Wine 8 answers 2
    // with two stray bytes for GetWindowTextA(NULL) (Wine 10 a number of them that varies), and leaves
    // the buffer untouched on a failed GetClassNameA (WineFacts.TextsOfNoWindow).
    const std::string caption = "Note\xE9pad";  // bytes >= 0x80 pass unchanged
    HWND w = sim::CreateForeignWindow("WindowClass", caption);
    struct Case {
        int line;
        HWND window;
        // The size includes the terminator, so a buffer of 5 takes 4 characters and a buffer of 1
        // takes only the terminator. The caption has 8 characters and needs 9 bytes to fit whole.
        int size;
        int answer;
        std::string text;
        std::string className;
    };
    const Case cases[] = {
        {__LINE__, w, 1, 0, "", ""},
        {__LINE__, w, 5, 4, "Note", "Wind"},
        {__LINE__, w, 8, 7, "Note\xE9pa", "WindowC"},
        {__LINE__, w, 9, 8, caption, "WindowCl"},  // exact fit for the caption
        {__LINE__, w, 64, 8, caption, "WindowClass"},
        {__LINE__, nullptr, 64, 0, "", ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // Filling with x makes two mistakes visible: a byte written beyond the stated size, and a
        // text left without its terminator, which would then read on into the filler.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(GetWindowTextA(c.window, buffer, c.size), c.answer) << "case at line " << c.line;
        EXPECT_EQ(std::string(buffer), c.text) << "case at line " << c.line;
        // With a size of 64 there is no byte behind the stated size left to check, and reading one
        // would go past the array.
        if (c.size < 64) {
            EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer, case at line " << c.line;
        }
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(GetClassNameA(c.window, buffer, c.size), static_cast<int>(c.className.size()))
            << "case at line " << c.line;
        EXPECT_EQ(std::string(buffer), c.className) << "case at line " << c.line;
    }
    sim::DestroyWindow(w);
    // Filled beforehand so that the test sees the call empty the buffer. A caller that ignores the
    // answer 0 must not go on with the text of an earlier window.
    char buffer[8] = "stale";
    EXPECT_EQ(GetWindowTextA(w, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(SetWindowTextA(w, "x"), FALSE);
}

TEST_F(SimTest, SetWindowTextChangesTheCaption) {
    HWND w = sim::CreateForeignWindow("C", "old");
    EXPECT_EQ(SetWindowTextA(w, "new \xFF"), TRUE);
    // Checked through the control API in both of its views, since the text and the caption in Info
    // have to stay in step.
    EXPECT_EQ(sim::WindowText(w), "new \xFF");
    EXPECT_EQ(sim::Info(w).caption, "new \xFF");
    EXPECT_EQ(SetWindowTextA(nullptr, "x"), FALSE);
}

TEST_F(SimTest, ClassNamesReadBackAsTheWindowSystemSpellsThem) {
    // Measured under Wine 8 (twin of the same name): system classes in their own spelling,
    // registered ones as first registered, whatever the creator wrote.
    HWND main = OurWindow();
    HWND combo = CreateWindowExA(0, "combobox", "", WS_CHILD, 0, 0, 1, 1, main, nullptr, nullptr, nullptr);
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 1, 1, main, nullptr, nullptr, nullptr);
    // The class was registered by OurWindow above, so creation has to find it without regard to
    // letter case.
    HWND again = CreateWindowExA(0, "simtestCLASS", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    char name[32];
    GetClassNameA(combo, name, sizeof name);
    EXPECT_STREQ(name, "ComboBox");
    GetClassNameA(list, name, sizeof name);
    EXPECT_STREQ(name, "ListBox");
    GetClassNameA(again, name, sizeof name);
    EXPECT_STREQ(name, "SimTestClass");
    EXPECT_EQ(sim::Info(combo).className, "combobox") << "Info keeps the class as given";

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // No window procedure is set, and the registration is still expected to succeed. The class is
    // there only for its name.
    wc.lpszClassName = "pwfoo";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    wc.lpszClassName = "PWFOO";
    EXPECT_EQ(RegisterClassExA(&wc), 0) << "the same atom in other letter case";
    // Creation finds the class under the refused spelling, and the name reads back as first
    // registered. So the failed second registration has not replaced the first one.
    HWND foo = CreateWindowExA(0, "PWFOO", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    GetClassNameA(foo, name, sizeof name);
    EXPECT_STREQ(name, "pwfoo");
    for (const auto& [given, spelled] : std::map<std::string, std::string>{
             {"button", "Button"}, {"static", "Static"}, {"EDIT", "Edit"}, {"SCROLLBAR", "ScrollBar"}}) {
        // A failed creation does not slip through: GetClassNameA on a null handle leaves an empty
        // text, which differs from each expected spelling.
        GetClassNameA(CreateWindowExA(0, given.c_str(), "", WS_CHILD, 0, 0, 1, 1, main, nullptr, nullptr, nullptr),
                      name, sizeof name);
        EXPECT_EQ(name, spelled);
    }
}

TEST_F(SimTest, ClassNamesOfMoreThan255CharactersAreRefused) {
    // Measured under Wine 8 (twin of the same name); Win32 documents 256 as the limit.
    for (std::size_t length : {255u, 256u, 257u, 300u}) {
        // The prefix has 6 characters, so 255 gives it plus 249 times n. The four names differ in
        // length, so none is refused as a duplicate of another.
        const std::string name = "PwLong" + std::string(length - 6, 'n');
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpszClassName = name.c_str();
        EXPECT_EQ(RegisterClassExA(&wc) != 0, length <= 255) << length << " characters";
        // Tried for the refused names too: creation has to fail for them, since no such class
        // exists.
        HWND w = CreateWindowExA(0, name.c_str(), "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(w != nullptr, length <= 255) << length << " characters";
        if (w == nullptr) continue;
        char read[512];
        EXPECT_EQ(GetClassNameA(w, read, sizeof read), 255);
        EXPECT_EQ(read, name);
        char cut[8];
        // A buffer of 8 holds 7 characters and the terminator: the 6 of the prefix and one n. The
        // answer is the length copied, not the full 255.
        EXPECT_EQ(GetClassNameA(w, cut, sizeof cut), 7);
        EXPECT_STREQ(cut, "PwLongn");
    }
}

// ---- Controls --------------------------------------------------------------------------------

// A combo box of ours holding the four items; it is also the side that the shared runners
// of the measured combo box cases act on.
class ComboTest : public SimTest, public wine_facts::ComboSide {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The base SetUp has to run before this, since its reset would remove the combo box.
        // CBS_DROPDOWN gives the box an edit field next to its list, which the tests on edit text
        // need.
        combo = Control("COMBOBOX", OurWindow(), CBS_DROPDOWN);
        Fill();
    }
    // The runners reach the combo box through this one method. The cast to long narrows the answer
    // on some platforms, which does no harm to the counts, indexes, lengths and CB_ERR used here.
    long Deliver(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        return static_cast<long>(SendMessageA(combo, message, wParam, lParam));
    }
    long SetTextDirectly(const char* text) override { return SetWindowTextA(combo, text); }
    // Reads the text as the app would, through the window text. The buffer cuts it at 63
    // characters, far more than the item texts in use.
    std::string EditText() override {
        char buffer[64];
        GetWindowTextA(combo, buffer, sizeof buffer);
        return buffer;
    }
    HWND combo = nullptr;
};

TEST_F(ComboTest, ItemsSelectionAndDroppedState) {
    // The answer is the index of the new item. Four items are already there at 0 to 3, so the
    // fifth gets 4.
    EXPECT_EQ(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("eps")), 4);
    EXPECT_EQ(Send(CB_GETCOUNT), 5);
    EXPECT_EQ(Send(CB_GETCURSEL), -1);
    char item[16] = "";
    // CB_GETLBTEXT answers the length without the terminator, 5 for gamma. Index 5 below is one
    // past the last of the five items and gives CB_ERR.
    EXPECT_EQ(Send(CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item)), 5);
    EXPECT_STREQ(item, "gamma");
    EXPECT_EQ(Send(CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(item)), CB_ERR);
    EXPECT_EQ(Send(CB_GETDROPPEDSTATE), 0);
    EXPECT_EQ(Send(CB_SHOWDROPDOWN, TRUE), TRUE);
    EXPECT_NE(Send(CB_GETDROPPEDSTATE), 0);
    Send(CB_SHOWDROPDOWN, FALSE);
    EXPECT_EQ(Send(CB_GETDROPPEDSTATE), 0);
    EXPECT_EQ(Send(WM_USER + 7), 0);
    EXPECT_EQ(sim::ComboItems(combo), (std::vector<std::string>{"alpha", "beta", "gamma", "delta", "eps"}));
}

TEST_F(ComboTest, PickingAnItemSetsTheEditText) {  // twin: WineFacts.PickingAnItemSetsTheEditText
    // Measured under Wine 8: CB_SETCURSEL 1 answers 1, CB_GETCURSEL 1, edit text "beta".
    EXPECT_EQ(Send(CB_SETCURSEL, 1), 1);
    EXPECT_EQ(Send(CB_GETCURSEL), 1);
    EXPECT_EQ(Text(), "beta");
    // Measured under Wine 8: an index past the end answers CB_ERR and keeps selection and text
    // (Windows documents a cleared selection here).
    EXPECT_EQ(Send(CB_SETCURSEL, 9), CB_ERR);
    EXPECT_EQ(Send(CB_GETCURSEL), 1);
    EXPECT_EQ(Text(), "beta");
    // Measured under Wine 8: -1 answers CB_ERR, clears the selection and empties the edit text.
    EXPECT_EQ(Send(CB_SETCURSEL, static_cast<WPARAM>(-1)), CB_ERR);
    // Clearing the selection answers CB_ERR, the same as an index out of range. Only the selection
    // and the text afterwards tell the two apart, as the steps above and below show.
    EXPECT_EQ(Send(CB_GETCURSEL), -1);
    EXPECT_EQ(Text(), "");
    // Picks as a user would, not by message. Selection and edit text have to change together here
    // too.
    sim::PickComboItem(combo, 3);
    EXPECT_EQ(sim::ComboSelection(combo), 3);
    EXPECT_EQ(sim::WindowText(combo), "delta");
}

// The fixture passes itself to the runner, which sees it as a ComboSide and works on it through
// Deliver, SetTextDirectly and EditText. The rows themselves therefore hold no code that depends
// on the simulation.
TEST_F(ComboTest, DeletingItemsMovesOrClearsTheSelectionButKeepsTheEditText) {  // twin: WineFacts.DeletingItemsMovesOrClearsTheSelectionButKeepsTheEditText
    // Measured under Wine 8 for every row: answer, selection and edit text afterwards.
    wine_facts::RunDeleteCases(*this);
}

TEST_F(ComboTest, DeletingAllItemsLeavesTheEditText) {  // twin: WineFacts.DeletingAllItemsLeavesTheEditText
    // Measured under Wine 8, step by step.
    wine_facts::RunDeleteAllSteps(*this);
}

TEST_F(ComboTest, SettingTheTextNeverTouchesTheSelection) {  // twin: WineFacts.SettingTheTextNeverTouchesTheSelection
    // Measured under Wine 8, every row.
    wine_facts::RunSetTextCases(*this);
}

TEST_F(ComboTest, TypingClearsTheSelectionOrAimsTheOpenList) {  // twin: WineFacts.TypingClearsTheSelectionOrAimsTheOpenList
    // Measured under Wine 8 (WM_CHAR to the edit field): closed, typing clears the selection;
    // dropped, the first item starting with the text (letter case aside) is selected, or none.
    sim::PickComboItem(combo, 1);
    sim::TypeText(combo, "xbeta");
    EXPECT_EQ(Send(CB_GETCURSEL), -1);
    EXPECT_EQ(Text(), "xbeta");
    // Picked again so that the selection is 1 before the list opens. The 2 expected below can then
    // only come from the typed text.
    sim::PickComboItem(combo, 1);
    sim::SetComboDropped(combo, true);
    // Of alpha, beta, gamma and delta, the first to start with g in either case is gamma at index
    // 2. Adding q leaves no match, so the selection is cleared rather than kept at gamma.
    sim::TypeText(combo, "G");
    EXPECT_EQ(Send(CB_GETCURSEL), 2);
    sim::TypeText(combo, "Gq");
    EXPECT_EQ(Send(CB_GETCURSEL), -1);
}

// List boxes of ours, one after another, for the shared runners of the measured list box
// cases; a user selects the rows.
struct SimLists final : wine_facts::ListSide {
    HWND parent;
    // The box made last; the other methods act on it. Earlier boxes are not destroyed by Make and
    // stay with the parent until the desktop is reset.
    HWND list = nullptr;

    explicit SimLists(HWND parentWindow) : parent(parentWindow) {}
    bool Make(unsigned long style) override {
        list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent, nullptr,
                               nullptr, nullptr);
        return list != nullptr;
    }
    void SelectRow(int row) override { sim::SelectListRow(list, row, true); }
    // Sends the extent through the message queue and runs one turn of a message loop to deliver
    // it. It takes whatever message comes first, so the queue must be empty beforehand, or a
    // different message would be dispatched and the extent would stay queued. False means the loop
    // got a quit instead.
    bool PostExtent(long extent) override {
        sim::Post(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent));
        MSG msg;
        if (GetMessageA(&msg, nullptr, 0, 0) != TRUE) return false;
        DispatchMessageA(&msg);
        return true;
    }

protected:
    long Deliver(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        return static_cast<long>(SendMessageA(list, message, wParam, lParam));
    }
};

TEST_F(SimTest, ListBoxRowsAndExtendedSelection) {  // twin: WineFacts of the same name
    HWND main = OurWindow();
    SimLists lists(main);
    // Measured under Wine 8: deleting row 0 answers 3; rows move up with their selection.
    ASSERT_NO_FATAL_FAILURE(wine_facts::RunRowCases(lists));
    EXPECT_EQ(sim::ListRows(lists.list), (std::vector<std::string>{"r1", "r2", "r3"}));
    // Checked after the runner on the box it made last. The selection belongs to the row and not
    // to the index: r1 and r3 are still selected although each has moved up by one.
    EXPECT_EQ(sim::ListSelection(lists.list), (std::vector<bool>{true, false, true}));

    // Measured under Wine 8: a list box without multiple selection answers LB_ERR to
    // LB_GETSELCOUNT, and one selected row replaces another.
    HWND single = Control("LISTBOX", main);
    SendMessageA(single, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
    SendMessageA(single, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("y"));
    EXPECT_EQ(SendMessageA(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
    sim::SelectListRow(single, 0, true);
    // Row 0 is not deselected by the test. The box itself has to drop it, because it was created
    // without a multiple selection style.
    sim::SelectListRow(single, 1, true);
    EXPECT_EQ(sim::ListSelection(single), (std::vector<bool>{false, true}));
}

TEST_F(SimTest, HorizontalExtentIsKeptWithOrWithoutAHorizontalScrollBar) {
    // Measured under Wine 8 (twin of the same name): Win32 documents that a list box needs
    // WS_HSCROLL to respond, but Wine keeps the extent without it, as the e2e harness's Tick()
    // relies on with the app's list box; only a multi-column one ignores it.
    SimLists lists(OurWindow());
    wine_facts::RunExtentCases(lists);
}

TEST_F(SimTest, HoldingAListBoxsRedrawKeepsItsVisibleFlag) {  // twin: WineFacts of the same name
    HWND list = Control("LISTBOX", OurWindow());
    ShowWindow(list, SW_SHOW);
    // Holding the redraw must not count as hiding: the list still reads as visible, and the hide
    // that follows answers that it was visible before.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    EXPECT_NE(IsWindowVisible(list), FALSE);
    EXPECT_NE(ShowWindow(list, SW_HIDE), FALSE);
    // Releasing the redraw must not bring back a window that was hidden in the meantime. Hence the
    // list is still invisible, and the show after it answers that it was hidden before.
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    EXPECT_EQ(IsWindowVisible(list), FALSE);
    EXPECT_EQ(ShowWindow(list, SW_SHOW), FALSE);
    EXPECT_FALSE(sim::RedrawHeld(list));
}

TEST_F(SimTest, ButtonStateIsWhatTheTestHolds) {
    HWND button = Control("Button", OurWindow(), BS_PUSHBUTTON);
    EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0), 0);
    // The value comes back whole and unmasked, so a test can hold any state it needs, including
    // bits the app should ignore.
    sim::SetButtonState(button, 0x6C);
    EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0), 0x6C);
    EXPECT_EQ(SendMessageA(button, CB_GETCURSEL, 0, 0), 0) << "other messages answer 0";
}

// ---- Sending ---------------------------------------------------------------------------------

TEST_F(SimTest, SendMessageReachesOurProcedureOrIsRecordedForOthers) {
    HWND ours = OurWindow();
    HWND theirs = sim::CreateForeignWindow("C", "theirs");
    EXPECT_EQ(SendMessageA(ours, WM_USER + 1, 5, 6), kProcAnswer);
    ASSERT_EQ(g_seen.size(), 1u) << "delivered at once, not queued";
    EXPECT_EQ(g_seen[0].message, WM_USER + 1);
    EXPECT_EQ(sim::QueuedMessages(), 0u);

    EXPECT_EQ(SendMessageA(theirs, WM_USER + 2, 7, 8), 0);
    // A send to no window answers 0 as well, but leaves no record. That is why the list below
    // holds only one entry after two such sends.
    EXPECT_EQ(SendMessageA(nullptr, WM_USER + 3, 0, 0), 0);
    ASSERT_EQ(sim::ReceivedByOthers().size(), 1u);
    const sim::Received& r = sim::ReceivedByOthers()[0];
    EXPECT_EQ(r.to, theirs);
    EXPECT_EQ(r.message, WM_USER + 2);
    EXPECT_EQ(r.wParam, 7u);
    EXPECT_EQ(r.lParam, 8);
    // Tells a plain send apart from one made through SendMessageTimeoutA, which sets this flag.
    EXPECT_FALSE(r.timed);
}

TEST_F(SimTest, TimedSendGivesUpOnAWindowThatDoesNotAnswer) {
    HWND ours = OurWindow();
    HWND theirs = sim::CreateForeignWindow("C", "theirs");
    // Starts at 99 so that the 0 expected below proves that the call has written the result.
    std::uintptr_t result = 99;
    EXPECT_EQ(SendMessageTimeoutA(theirs, WM_USER, 1, 2, SMTO_NORMAL, 500, &result), 1);
    EXPECT_EQ(result, 0u);
    ASSERT_EQ(sim::ReceivedByOthers().size(), 1u);
    EXPECT_TRUE(sim::ReceivedByOthers()[0].timed);

    sim::SetNotAnswering(theirs, true);
    // SMTO_NORMAL waits for the full 500 and moves the virtual clock from 0 to 500. With
    // SMTO_ABORTIFHUNG the call gives up at once and the clock stays at 500. Both answer 0, so the
    // caller can't tell them apart by the answer.
    EXPECT_EQ(SendMessageTimeoutA(theirs, WM_USER, 1, 2, SMTO_NORMAL, 500, &result), 0);
    EXPECT_EQ(sim::Now(), 500u) << "the whole timeout passes";
    EXPECT_EQ(SendMessageTimeoutA(theirs, WM_USER, 1, 2, SMTO_ABORTIFHUNG, 500, &result), 0);
    EXPECT_EQ(sim::Now(), 500u) << "a hung verdict is immediate";
    EXPECT_EQ(sim::ReceivedByOthers().size(), 1u) << "nothing delivered";

    EXPECT_EQ(SendMessageTimeoutA(ours, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 500, &result), 1);
    EXPECT_EQ(result, static_cast<std::uintptr_t>(kProcAnswer));
    EXPECT_EQ(SendMessageTimeoutA(nullptr, WM_USER, 0, 0, SMTO_NORMAL, 500, &result), 0);
}

// ---- The message queue -----------------------------------------------------------------------

TEST_F(SimTest, GetMessageDeliversSentMessagesThenPostedThenQuit) {
    HWND w = OurWindow();
    sim::Post(w, WM_TIMER, 1);
    sim::Post(w, WM_MOUSEMOVE, 2);
    // Sent after the two posts but handled first, and it never appears in msg: the procedure gets
    // it inside GetMessageA, before the first posted message is returned.
    sim::SendFromOtherProgram(w, WM_USER + 9, 3, 0);
    PostQuitMessage(17);
    MSG msg{};
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    ASSERT_EQ(g_seen.size(), 1u) << "the sent message is handled inside GetMessageA";
    EXPECT_EQ(g_seen[0].message, WM_USER + 9);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(DispatchMessageA(&msg), kProcAnswer);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE) << "the quit comes after the queued messages";
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 17u);
    // Nothing is left, and a real loop would block here for ever. The simulation ends the loop
    // with a quit of its own, whose wParam kRanDry sets it apart from the 17 of the real quit.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, sim::kRanDry) << "the quit is taken once";
    EXPECT_EQ(TranslateMessage(&msg), 0);
    EXPECT_EQ(DispatchMessageA(&msg), 0) << "no window, no procedure";
}

TEST_F(SimTest, TheIdleHookFeedsTheLoopUntilItAnswersFalse) {
    HWND w = OurWindow();
    int idleCalls = 0;
    // The hook runs when GetMessageA finds nothing to do. True means look again, false means there
    // is nothing more to come.
    sim::OnIdle([&] {
        ++idleCalls;
        if (idleCalls == 1) sim::Post(w, WM_USER + 1);
        if (idleCalls == 2) sim::SendFromOtherProgram(w, WM_USER + 2, 0, 0);
        return idleCalls <= 2;
    });
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 1);
    // This one call uses two idle calls. The second idle call sends a message, which is handled
    // inside GetMessageA and gives the loop nothing to return; so the hook is asked a third time,
    // answers false, and the loop ends.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, sim::kRanDry);
    EXPECT_EQ(idleCalls, 3);
    ASSERT_EQ(g_seen.size(), 1u) << "a message sent while idle is still delivered";
    EXPECT_EQ(g_seen[0].message, WM_USER + 2);
}

// ---- Message boxes ---------------------------------------------------------------------------

TEST_F(SimTest, AMessageBoxRunsAModalLoopThatLeavesTheQuitQueued) {
    HWND main = OurWindow();
    bool openInside = false;
    // The action runs while the box is open, which lets the test put messages in front of the
    // box's own loop rather than in front of ours.
    sim::ScriptMessageBox(IDYES, [&] {
        openInside = sim::MessageBoxOpen();
        sim::Post(main, WM_USER + 1);
        sim::SendFromOtherProgram(main, WM_USER + 2, 0, 0);
        PostQuitMessage(5);
        // A posted WM_QUIT is an ordinary queue entry, unlike the quit that PostQuitMessage asks
        // for. The two are checked apart below: QuitPosted for the one, the single queued message
        // for the other. The app's main loop still has to find both after the box closes.
        sim::Post(main, WM_QUIT, 6);
    });
    EXPECT_EQ(MessageBoxA(main, "Really?", "Question", MB_YESNO), IDYES);
    EXPECT_TRUE(openInside);
    EXPECT_FALSE(sim::MessageBoxOpen());
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, WM_USER + 2) << "sent messages first";
    EXPECT_EQ(g_seen[1].message, WM_USER + 1);
    EXPECT_TRUE(g_seen[1].boxOpen) << "handled while the box is open";
    EXPECT_TRUE(sim::QuitPosted());
    EXPECT_EQ(sim::QueuedMessages(), 1u) << "a posted quit stays queued";
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].owner, main);
    EXPECT_EQ(sim::MessageBoxes()[0].text, "Really?");
    EXPECT_EQ(sim::MessageBoxes()[0].title, "Question");
    EXPECT_EQ(sim::MessageBoxes()[0].type, MB_YESNO);

    // Without a script the box answers 0, which is none of the button ids, and is counted. A test
    // can so notice a box it did not expect. It is still recorded with the others.
    EXPECT_EQ(MessageBoxA(main, "Again", "Sorry", MB_OK), 0);
    EXPECT_EQ(sim::UnscriptedMessageBoxes(), 1);
    EXPECT_EQ(sim::MessageBoxes().size(), 2u);
}

// ---- The virtual clock -----------------------------------------------------------------------

TEST_F(SimTest, SleepAdvancesTheClockAndRunsDueEventsInOrder) {
    std::vector<std::string> ran;
    sim::At(100, [&] { ran.push_back("100a"); });
    // An event may schedule another. The new one is due at 60, inside the same Sleep from 40 to
    // 100, so it has to run in that call and before the events due at 100.
    sim::At(50, [&] {
        ran.push_back("50");
        sim::At(60, [&] { ran.push_back("60 from 50"); });
    });
    sim::At(100, [&] { ran.push_back("100b"); });
    sim::At(101, [&] { ran.push_back("101"); });
    Sleep(40);
    EXPECT_TRUE(ran.empty());
    Sleep(60);
    // Events run by time, and those due at the same time in the order they were scheduled, so 100a
    // comes before 100b. An event due exactly at the end of the sleep is included; 101 has to wait
    // for the next one.
    EXPECT_EQ(ran, (std::vector<std::string>{"50", "60 from 50", "100a", "100b"}));
    EXPECT_EQ(sim::Now(), 100u);
    Sleep(1);
    EXPECT_EQ(ran.back(), "101");
    EXPECT_EQ(sim::Sleeps(), (std::vector<DWORD>{40, 60, 1}));
}

// ---- Classes and creation --------------------------------------------------------------------

TEST_F(SimTest, RegisterClassKeepsItsFieldsAndRefusesDuplicatesAndScriptedFailures) {
    // A writable array rather than a literal, because the test overwrites it after registering to
    // see whether the class keeps a name of its own. The later names must fit in its 10 bytes.
    char name[] = "MainClass";
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour passed as a brush needs the + 1 that Win32 asks for: COLOR_SCROLLBAR is 0
    // and would otherwise be a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_SCROLLBAR + 1));
    wc.lpszClassName = name;
    // Applies to one registration only. The same fields succeed on the next line, so the failure
    // can't be due to them.
    sim::FailNextRegisterClass();
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    EXPECT_NE(RegisterClassExA(&wc), 0) << "the scripted failure is used up";
    std::strcpy(name, "Scribbled");
    ASSERT_TRUE(sim::ClassRegistered("MainClass"));
    const sim::ClassInfo c = sim::RegisteredClass("mainclass");
    EXPECT_EQ(c.name, "MainClass");
    EXPECT_EQ(c.fields.style, CS_DBLCLKS);
    EXPECT_EQ(c.fields.lpfnWndProc, &RecordingProc);
    EXPECT_EQ(c.fields.hInstance, sim::ModuleInstance());
    EXPECT_EQ(c.fields.hIcon, sim::StockIcon(IDI_APPLICATION));
    EXPECT_EQ(c.fields.hCursor, sim::StockCursor(IDC_ARROW));
    EXPECT_NE(static_cast<void*>(c.fields.hIcon), static_cast<void*>(c.fields.hCursor));
    EXPECT_EQ(c.fields.hbrBackground, wc.hbrBackground);

    std::strcpy(name, "MAINCLASS");
    EXPECT_EQ(RegisterClassExA(&wc), 0) << "class names compare without letter case";
    std::strcpy(name, "Other");
    // The name was changed to an unused one first, so the wrong size is the only reason left for
    // the refusal.
    wc.cbSize = 0;
    EXPECT_EQ(RegisterClassExA(&wc), 0) << "measured under Wine 8: a wrong cbSize fails (WineFacts.RegisterClassRefusesAWrongSize)";
    EXPECT_EQ(LoadIconA(wc.hInstance, IDI_APPLICATION), nullptr) << "our module has no icons";
}

TEST_F(SimTest, CreateWindowRecordsEverythingAndCanBeMadeToFail) {
    HWND main = OurWindow();
    int param = 0;
    // For a child window this argument carries the control id instead of a menu, and Info gives it
    // back under menu.
    HMENU id = reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(18));
    HINSTANCE instance = sim::ModuleInstance();
    // The place and size values all differ from one another, so two fields swapped in the record
    // would show.
    HWND list = CreateWindowExA(0x200, "LISTBOX", "rows", 0x50201800, 8, 112, 480, 256, main, id,
                                instance, &param);
    ASSERT_NE(list, nullptr);
    const sim::WindowInfo info = sim::Info(list);
    EXPECT_EQ(info.handle, list);
    EXPECT_EQ(info.process, sim::kOurProcess);
    EXPECT_EQ(info.className, "LISTBOX");
    EXPECT_EQ(info.caption, "rows");
    EXPECT_EQ(info.style, 0x50201800u);
    EXPECT_EQ(info.exStyle, 0x200u);
    EXPECT_EQ(info.x, 8);
    EXPECT_EQ(info.y, 112);
    EXPECT_EQ(info.width, 480);
    EXPECT_EQ(info.height, 256);
    EXPECT_EQ(info.parent, main);
    EXPECT_EQ(info.owner, nullptr);
    EXPECT_EQ(info.menu, id);
    EXPECT_EQ(info.instance, instance);
    EXPECT_EQ(info.createParam, &param);

    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowExA(0, "BUTTON", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr)
        << "measured under Wine 8: a child needs a parent (WineFacts.AChildWindowNeedsAParent)";
    sim::FailCreateWindowAt(4);  // the calls so far: 0 main, 1 list, 2 and 3 failed
    EXPECT_EQ(Control("BUTTON", main), nullptr);
    HWND button = Control("BUTTON", main);
    EXPECT_NE(button, nullptr);
    // Refused and failed creations count towards the index of FailCreateWindowAt but leave no
    // entry here. The button that failed at index 4 is missing, and the one made right after it is
    // listed.
    EXPECT_EQ(sim::CreatedWindows(), (std::vector<HWND>{main, list, button}));
}

// ---- Counting --------------------------------------------------------------------------------

TEST_F(SimTest, EverySeamCallIsCountedAndLoggedButNotTheControlApi) {
    HWND main = OurWindow();
    HWND combo = Control("COMBOBOX", main);
    // Creating the two windows above went through counted calls, so the counters are cleared to
    // let the test start from 0.
    sim::ResetCounters();
    sim::CreateForeignWindow("C", "not counted");
    sim::SetButtonState(combo, 1);
    EXPECT_EQ(sim::TotalCalls(), 0);

    // The backend's own calls, as the courier makes them.
    courier::Make({courier::Call::kSetWindowPos, main, 0, HWND_BOTTOM, 1, 2, 3, 4, 19});
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
    SendMessageA(combo, CB_GETCOUNT, 0, 0);
    SendMessageA(combo, CB_GETCOUNT, 0, 0);
    // A call on a null window is counted and logged like any other, so the log shows what the app
    // asked for and not only what had an effect.
    courier::Make({courier::Call::kShowWindow, nullptr, SW_HIDE, nullptr, 0, 0, 0, 0, 0});
    SetWindowTextA(combo, "typed");
    // One SetWindowPos, three SendMessageA, one ShowWindow and one SetWindowTextA.
    EXPECT_EQ(sim::TotalCalls(), 6);
    EXPECT_EQ(sim::Calls("SendMessageA"), 3);
    EXPECT_EQ(sim::Calls("ShowWindow"), 1);
    EXPECT_EQ(sim::Calls("EnumWindows"), 0);
    EXPECT_EQ(sim::SendCalls(CB_GETCOUNT), 2);
    EXPECT_EQ(sim::SendCalls(CB_ADDSTRING), 1);

    const std::vector<sim::Call>& log = sim::CallLog();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].op, "SetWindowPos");
    EXPECT_EQ(log[0].window, main);
    // The first 1 is HWND_BOTTOM, the window to insert after, followed by place, size and flags in
    // the order of the call.
    EXPECT_EQ(log[0].args, (std::vector<std::intptr_t>{1, 1, 2, 3, 4, 19}));
    EXPECT_EQ(log[1].op, "SendMessageA");
    // The string of the message is logged as text and its lParam as 0, so the log does not depend
    // on an address that changes from run to run.
    EXPECT_EQ(log[1].args, (std::vector<std::intptr_t>{CB_ADDSTRING, 0, 0}));
    EXPECT_EQ(log[1].text, "item");
    EXPECT_EQ(log[4].window, nullptr);
    EXPECT_EQ(log[4].args, std::vector<std::intptr_t>{SW_HIDE});
    EXPECT_EQ(log[5].text, "typed");

    sim::ResetCounters();
    EXPECT_EQ(sim::TotalCalls(), 0);
    EXPECT_EQ(sim::SendCalls(CB_GETCOUNT), 0);
    EXPECT_TRUE(sim::CallLog().empty());
    EXPECT_EQ(sim::ComboItems(combo), std::vector<std::string>{"item"}) << "the desktop stays";
}

TEST_F(SimTest, ResetLeavesNothingBehind) {
    HWND main = OurWindow();
    sim::ScriptMessageBox(IDOK);
    // A second script on purpose: the box below uses up the first, and this one is left over for
    // Reset to drop.
    sim::ScriptMessageBox(IDOK);
    MessageBoxA(main, "x", "y", MB_OK);
    sim::SetForeground(main);
    sim::Post(main, WM_USER);
    sim::SendFromOtherProgram(main, WM_USER, 0, 0);
    PostQuitMessage(1);
    sim::ScriptForeground({main});
    // Due at 10, and the clock stops at 5 before the reset. The Sleep(20) after it would pass 10
    // and run the event if it were still scheduled.
    sim::At(10, [] { ADD_FAILURE() << "an event survived Reset"; });
    sim::OnIdle([] { ADD_FAILURE() << "an idle hook survived Reset"; return false; });
    sim::FailNextRegisterClass();
    // Together with the line above this would break the next OurWindow twice: the class has to be
    // registered again after a reset, and creation calls are counted from 0 again.
    sim::FailCreateWindowAt(0);
    Sleep(5);

    sim::Reset();
    EXPECT_TRUE(sim::TopLevelZOrder().empty());
    EXPECT_FALSE(sim::Exists(main));
    EXPECT_FALSE(sim::ClassRegistered("SimTestClass"));
    EXPECT_EQ(sim::Foreground(), nullptr);
    EXPECT_EQ(sim::Now(), 0u);
    EXPECT_TRUE(sim::Sleeps().empty());
    EXPECT_TRUE(sim::MessageBoxes().empty());
    EXPECT_EQ(sim::QueuedMessages(), 0u);
    EXPECT_EQ(sim::PendingSentMessages(), 0u);
    EXPECT_FALSE(sim::QuitPosted());
    // Has to stay ahead of the calls below, since GetForegroundWindow and the ones after it are
    // counted themselves.
    EXPECT_EQ(sim::TotalCalls(), 0);
    EXPECT_TRUE(sim::CreatedWindows().empty());
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_NE(OurWindow(), nullptr) << "no scripted failure left";
    Sleep(20);
    MSG msg;
    // The queue is empty, so this is the call that would run a leftover idle hook. It also shows
    // that neither the posted message nor the quit with code 1 is left.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, sim::kRanDry);
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_OK), 0) << "no scripted answer left";
    EXPECT_EQ(sim::UnscriptedMessageBoxes(), 1);
}

}  // namespace
}  // namespace pw
