// Hiding windows into the watch list and bringing them back: what each command hides or shows,
// which of those windows it lists or unlists, under which label and in which order.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture.h"
#include "tests/watch_rows.h"
#include "watch/watch.h"
#include "state/text.h"

namespace pw::test {
namespace {

// Every ShowWindow call since the log was reset, as (window, command).
std::vector<std::pair<HWND, std::intptr_t>> ShowCalls() {
    // The pairs stay in the order of the log, so comparing the result with an expected vector
    // checks the order of the calls as well as their windows and commands.
    std::vector<std::pair<HWND, std::intptr_t>> calls;
    // The log keeps the window apart from the other arguments, so argument 0 is the show command,
    // such as SW_SHOW.
    for (const sim::Call& call : AppTest::LoggedCalls({"ShowWindow"})) calls.emplace_back(call.window, call.args.at(0));
    return calls;
}

using Hiding = AppTest;

// Each case sets the target and the found text directly instead of going through "Find", so that
// the two can disagree. A row is expected only if the target was visible at the click; a target
// that is hidden, already listed, destroyed or null adds nothing.
TEST_F(Hiding, HideWindowListsTheTargetOnlyWhenItWasVisible) {
    struct Case {
        // Taken from __LINE__ in each row, so that a failure message leads back to the table
        // entry.
        int line;
        // A function rather than a handle: the table is built before sim::Reset and Start run, and
        // the window has to be created after them.
        HWND (*target)();
        const char* foundText;
        std::vector<std::string> rowsAfter;
    } const cases[] = {
        {__LINE__, [] { return sim::CreateForeignWindow("Editor", "notes"); }, "notes", {"notes"}},
        // The label is what the lookup found, even when the caption has changed since.
        {__LINE__, [] { return sim::CreateForeignWindow("Editor", "new title"); }, "old title", {"old title"}},
        {__LINE__, [] { return sim::CreateForeignWindow("Editor", ""); }, "", {"#Editor"}},
        {__LINE__, [] { return sim::CreateForeignWindow("Editor", "has one"); }, "", {"#Editor"}},
        {__LINE__, [] { return sim::CreateForeignWindow("Editor", "hidden", false); }, "hidden", {}},
        {__LINE__,
         [] {
             // This hides the window and gives it a row, so the click meets a target that is
             // listed and no longer visible. It must neither add a second row nor change the label
             // to "second label".
             HWND window = sim::CreateForeignWindow("Editor", "listed");
             HideAndWatch(window, "first label");
             return window;
         },
         "second label", {"first label"}},
        {__LINE__,
         [] {
             // The handle stays in TargetWindow after the window is gone. The found text still
             // says "gone", so a row made from the text alone would show up here.
             HWND window = sim::CreateForeignWindow("Editor", "gone");
             sim::DestroyWindow(window);
             return window;
         },
         "gone", {}},
        {__LINE__, []() -> HWND { return nullptr; }, "", {}},
    };
    for (const Case& c : cases) {
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        HWND bystander = sim::CreateForeignWindow("Other", "bystander");
        HWND target = c.target();
        TargetWindow = target;
        LookupState.foundText = c.foundText;
        Click(HideWindowButton);

        std::vector<Row> expected;
        // Every expected row carries the target's handle; an empty rowsAfter therefore demands an
        // empty list.
        for (const std::string& label : c.rowsAfter) expected.push_back({target, label});
        EXPECT_EQ(Listed(), expected) << "case at line " << c.line;
        // This runs for the null and the destroyed target too, where the simulator has to answer
        // false.
        EXPECT_FALSE(sim::OwnVisible(target)) << "case at line " << c.line;
        EXPECT_TRUE(sim::OwnVisible(bystander)) << "case at line " << c.line;
        EXPECT_TRUE(sim::OwnVisible(MainWindow)) << "case at line " << c.line;
        // Where the found text is empty, this also checks that the "#Editor" label is not written
        // back into it.
        EXPECT_EQ(LookupState.foundText, c.foundText) << "the label is a copy; line " << c.line;
    }
}

// A window that is visible and already listed takes the middle way: the second click hides it but
// leaves its row alone, so "second" never appears.
TEST_F(Hiding, ListedWindowShownAgainByItsProgramIsHiddenAgainUnderItsFirstLabel) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND window = sim::CreateForeignWindow("Editor", "notes");
    TargetWindow = window;
    LookupState.foundText = "first";
    Click(HideWindowButton);
    // Changes only the window's visibility and not the list, which leaves a row whose window is on
    // screen.
    sim::SetOwnVisible(window, true);
    LookupState.foundText = "second";
    Click(HideWindowButton);
    EXPECT_FALSE(sim::OwnVisible(window));
    EXPECT_EQ(Listed(), (std::vector<Row>{{window, "first"}}));
}

// A "#" and a class name must still fit the 1024-byte buffer that "^" reads a row back into,
// however the label came about. (Only a class name of 1023 bytes or more can overflow it.)
TEST_F(Hiding, ClassNameLabelsStayWithinTheRowBuffer) {
    struct Case {
        int line;
        const char* how;
        // Points to the button variable, so the handle is read at the click, after Start has run
        // for this case, and not while the table is being built.
        HWND* button;
        const char* typed;  // looked up with "Find" first; null: an empty found text
    } const cases[] = {
        {__LINE__, "Hide Window, no found text", &HideWindowButton, nullptr},
        {__LINE__, "Hide all, no caption", &HideAllButton, nullptr},
        {__LINE__, "Hide Window after a class lookup", &HideWindowButton, "#ccc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + ", case at line " + std::to_string(c.line));
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        // 1100 letters are more than the row can take, and the empty caption leaves the class name
        // as the only source for a label.
        HWND window = sim::CreateForeignWindow(std::string(1100, 'c'), "");
        if (c.typed != nullptr) {
            // The "#" makes the lookup go by class name, and three letters are enough to find the
            // long one. The label then comes from what the lookup stored and not from the fallback
            // for an empty found text.
            sim::TypeText(ComboBox, c.typed);
            Click(FindButton);
            ASSERT_EQ(TargetWindow, window);
        } else {
            TargetWindow = window;
        }
        Click(*c.button);
        // Must hold before the first row is read below, since at(0) throws on an empty list.
        ASSERT_EQ(WatchCount(), 1);
        const std::string label = sim::ListRows(ListBox).at(0);
        // 1023 characters and the terminating null fill the 1024 bytes exactly. One is the "#", so
        // 1022 of the 1100 letters remain and 78 are cut off.
        EXPECT_EQ(label.size(), 1023u);
        // Compared whole but not printed: a thousand bytes of 'c' say nothing.
        EXPECT_TRUE(label == "#" + std::string(1022, 'c'));
    }
}

// Goes through the real lookup, so the row shows the found text "PAnewarden" and not the
// lower-case text that was typed.
TEST_F(Hiding, HideWindowOnOurOwnWindowListsItAndGoesDormantInThatPass) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::TypeText(ComboBox, "panewarden");
    Click(FindButton);
    ASSERT_EQ(TargetWindow, MainWindow);
    // Press with a counted message is used instead of Click, because the button must still be down
    // after the first pass to show that holding it starts no second one.
    Press(HideWindowButton);
    Messages(1);
    EXPECT_FALSE(sim::OwnVisible(MainWindow));
    EXPECT_EQ(Listed(), (std::vector<Row>{{MainWindow, "PAnewarden"}}));
    EXPECT_TRUE(Dormant);

    // Clears what the first pass sent, so the count below covers the next message alone. A pass
    // asks the buttons for their state with BM_GETSTATE, so a count of zero means that none ran.
    sim::ResetCounters();
    Messages(1);
    EXPECT_EQ(sim::SendCalls(BM_GETSTATE), 0) << "no pass runs once dormant";
    // Let go before waking, so that the passes that resume do not find the button held and hide
    // the window once more.
    Release(HideWindowButton);

    // Waking shows the window again but does not take it off the list.
    sim::SendFromOtherProgram(MainWindow, WakeMessage, WakeCode, 0);
    Pump();
    EXPECT_TRUE(sim::OwnVisible(MainWindow));
    EXPECT_EQ(Listed(), (std::vector<Row>{{MainWindow, "PAnewarden"}}));
}

// "Hide Children" without a target walks the top-level windows, so it must hide exactly what
// "Hide all" hides; every case runs for both buttons.
TEST_F(Hiding, HideAllSparesOnlyOurWindowAndTheShellByExactClassName) {
    struct Case {
        int line;
        const char* className;
        const char* caption;
        bool visible;
        const char* listedAs;  // null: left alone
    } const cases[] = {
        {__LINE__, "Editor", "notes", true, "notes"},
        {__LINE__, "Blank", "", true, "#Blank"},
        {__LINE__, "Shell_TrayWnd", "", true, nullptr},
        {__LINE__, "Progman", "Program Manager", true, nullptr},
        {__LINE__, "progman", "look-alike", true, "look-alike"},
        {__LINE__, "Progman2", "", true, "#Progman2"},
        {__LINE__, "Shell_TrayWn", "cut short", true, "cut short"},
        {__LINE__, "Editor", "already hidden", false, nullptr},
    };
    for (HWND* button : {&HideAllButton, &HideChildrenButton}) {
        for (const Case& c : cases) {
            sim::Reset();
            ASSERT_NO_FATAL_FAILURE(Start());
            HWND window = sim::CreateForeignWindow(c.className, c.caption, c.visible);
            // Creating windows and starting up may log calls too; from here on the log holds only
            // what the click does.
            sim::ResetCounters();
            Click(*button);
            SCOPED_TRACE(std::string(button == &HideAllButton ? "Hide all" : "Hide Children") +
                         ", case at line " + std::to_string(c.line));
            if (c.listedAs != nullptr) {
                EXPECT_EQ(Listed(), (std::vector<Row>{{window, c.listedAs}}));
                EXPECT_FALSE(sim::OwnVisible(window));
            } else {
                EXPECT_EQ(Listed(), std::vector<Row>{});
                // Compared with the initial state and not with true, because the last case starts
                // hidden and has to stay hidden.
                EXPECT_EQ(sim::OwnVisible(window), c.visible);
                // Visibility alone would miss a call that hides an already hidden window, or a
                // hide followed by a show. An index of -1 means that no such call was logged.
                EXPECT_EQ(FindCall("ShowWindow", window), -1) << "not even touched";
            }
            EXPECT_TRUE(sim::OwnVisible(MainWindow));
            EXPECT_EQ(FindCall("ShowWindow", MainWindow), -1);
            // Our window was spared, so the program keeps running its passes, unlike when "Hide
            // Window" is used on the main window itself.
            EXPECT_FALSE(Dormant);
        }
    }
}

TEST_F(Hiding, HideAllListsTopLevelWindowsFromTheTopAndLeavesChildrenAlone) {
    for (HWND* button : {&HideAllButton, &HideChildrenButton}) {
        SCOPED_TRACE(button == &HideAllButton ? "Hide all" : "Hide Children without a target");
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        HWND lowest = sim::CreateForeignWindow("Editor", "lowest");
        HWND child = sim::CreateForeignChild(lowest, "Pane", "child");
        HWND grandchild = sim::CreateForeignChild(child, "Pane", "grandchild");
        // An owned window is still a top-level window, so this walk lists it in its own right.
        // With its owner as the target, "Hide Children" hides such a pop-up without listing it.
        HWND popup = sim::CreateForeignWindow("Palette", "", true, lowest);
        HWND hidden = sim::CreateForeignWindow("Editor", "hidden", false);
        HWND highest = sim::CreateForeignWindow("Viewer", "highest");
        std::vector<HWND> order = sim::TopLevelZOrder();
        // Fixes the order the rows are checked against: newer windows lie on top, and hidden ones
        // keep their place. Leaving out the hidden window and our own gives the expected rows
        // highest, popup, lowest.
        ASSERT_EQ(order, (std::vector<HWND>{highest, hidden, popup, lowest, MainWindow}));
        sim::ResetCounters();
        Click(*button);
        EXPECT_EQ(Listed(), (std::vector<Row>{{highest, "highest"}, {popup, "#Palette"}, {lowest, "lowest"}}));
        // OwnVisible reports the window's own flag, which stays set although the hidden parent
        // takes the child off the screen too.
        EXPECT_TRUE(sim::OwnVisible(child));
        EXPECT_TRUE(sim::OwnVisible(grandchild));
        EXPECT_EQ(FindCall("ShowWindow", child), -1);
        EXPECT_EQ(FindCall("ShowWindow", hidden), -1);
        EXPECT_TRUE(sim::OwnVisible(MainWindow));
    }
}

TEST_F(Hiding, HeldHidingButtonRepeatsAndListsEachWindowOnce) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND first = sim::CreateForeignWindow("Editor", "first");
    HWND second = sim::CreateForeignWindow("Editor", "second");
    Press(HideAllButton);
    Messages(1);
    // The second window was created later and lies on top, so it comes first.
    ASSERT_EQ(Listed(), (std::vector<Row>{{second, "second"}, {first, "first"}}));
    // Between the passes one window comes back by its own program's doing and a new one opens:
    // the repeat hides both, and only the new one gets a row.
    sim::SetOwnVisible(first, true);
    // The new window is on top of the others, yet its row is expected last: rows are appended, and
    // the order from the top holds only within one pass.
    HWND third = sim::CreateForeignWindow("Editor", "third");
    Messages(1);
    EXPECT_FALSE(sim::OwnVisible(first));
    EXPECT_FALSE(sim::OwnVisible(third));
    EXPECT_EQ(Listed(), (std::vector<Row>{{second, "second"}, {first, "first"}, {third, "third"}}));
    // By the third pass all three windows are hidden and listed, so comparing the rows is not
    // enough: the count of LB_ADDSTRING shows that no row was even tried.
    sim::ResetCounters();
    Messages(1);
    EXPECT_EQ(Listed(), (std::vector<Row>{{second, "second"}, {first, "first"}, {third, "third"}}));
    EXPECT_EQ(sim::SendCalls(LB_ADDSTRING), 0);
    Release(HideAllButton);
}

// Our own window is an ordinary target for "Hide Children": its controls are hidden and listed
// like those of any other program, including the button being clicked.
TEST_F(Hiding, HideChildrenOfOurOwnWindowListsOurVisibleControls) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::TypeText(ComboBox, "typed");
    // One control is hidden in advance, to show that a control that is not visible gets no row.
    sim::SetOwnVisible(AboutButton, false);
    TargetWindow = MainWindow;
    Click(HideChildrenButton);

    std::vector<Row> expected;
    for (HWND control : sim::Children(MainWindow)) {
        if (control == AboutButton) continue;
        std::string caption = sim::WindowText(control);
        // The expected label is computed from the control's current text and not spelled out; only
        // the combo box row is compared with a literal below.
        expected.push_back({control, DisplayText(control, caption)});
        EXPECT_FALSE(sim::OwnVisible(control)) << caption;
    }
    // Keeps the loop from passing on an empty or shortened set of children. With the hidden button
    // left out, 22 rows stand for 23 controls.
    ASSERT_EQ(expected.size(), 22u);
    EXPECT_EQ(expected.front(), (Row{ComboBox, "typed"}));
    EXPECT_EQ(Listed(), expected);
    EXPECT_TRUE(sim::OwnVisible(MainWindow)) << "only the main window itself is spared";
    EXPECT_FALSE(Dormant);
}

// A child counts as visible only if its parents are too, whereas a pop-up is a top-level window
// and can be on screen while its owner is hidden. That is why the two end up differently here.
TEST_F(Hiding, HideChildrenOfAHiddenTargetListsNothingButStillHidesItsPopups) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND target = sim::CreateForeignWindow("Editor", "target", false);
    HWND child = sim::CreateForeignChild(target, "Pane", "child");
    HWND popup = sim::CreateForeignWindow("Palette", "palette", true, target);
    TargetWindow = target;
    Click(HideChildrenButton);
    EXPECT_EQ(Listed(), std::vector<Row>{});
    EXPECT_TRUE(sim::OwnVisible(child)) << "not visible through its parent, so left alone";
    EXPECT_FALSE(sim::OwnVisible(popup));
}

TEST_F(Hiding, ChildrenAndPopupsHideAndShowAgainWithTheirRows) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND target = sim::CreateForeignWindow("Editor", "target");
    HWND shown = sim::CreateForeignChild(target, "Pane", "shown");
    HWND inner = sim::CreateForeignChild(shown, "Pane", "inner");
    // Hidden before the click, so it must not be listed, although "Show Children" shows it later
    // all the same.
    HWND ownHidden = sim::CreateForeignChild(target, "Pane", "own hidden", false);
    HWND untitled = sim::CreateForeignChild(target, "Pane", "");
    HWND popup = sim::CreateForeignWindow("Palette", "palette", true, target);
    HWND other = sim::CreateForeignWindow("Editor", "other");
    HWND otherChild = sim::CreateForeignChild(other, "Pane", "other child");
    TargetWindow = target;
    // The walk meets "shown" first and hides it, skips "inner" and "own hidden" as not visible,
    // and then hides "untitled", which is listed by its class name.
    Click(HideChildrenButton);

    // Depth first: "inner" is no longer visible once its parent is hidden, so it stays as it was.
    EXPECT_EQ(Listed(), (std::vector<Row>{{shown, "shown"}, {untitled, "#Pane"}}));
    EXPECT_FALSE(sim::OwnVisible(shown));
    EXPECT_TRUE(sim::OwnVisible(inner));
    EXPECT_FALSE(sim::OwnVisible(ownHidden));
    EXPECT_FALSE(sim::OwnVisible(untitled));
    EXPECT_FALSE(sim::OwnVisible(popup)) << "pop-ups are hidden but not listed";
    EXPECT_TRUE(sim::OwnVisible(target));
    EXPECT_TRUE(sim::OwnVisible(otherChild));

    // Rows of windows outside the target's tree must survive "Show Children".
    TargetWindow = other;
    LookupState.foundText = "other";
    Click(HideWindowButton);
    sim::SetOwnVisible(inner, false);  // hidden by its own program, never listed

    TargetWindow = target;
    // Showing is broader than hiding: it reaches every descendant and pop-up of the target,
    // whether or not this program hid it or ever listed it.
    Click(ShowChildrenButton);
    for (HWND window : {shown, inner, ownHidden, untitled, popup}) {
        EXPECT_TRUE(sim::OwnVisible(window)) << sim::WindowText(window);
    }
    EXPECT_EQ(Listed(), (std::vector<Row>{{other, "other"}}));
    EXPECT_FALSE(sim::OwnVisible(other));
}

TEST_F(Hiding, ShowChildrenWithoutATargetShowsAndUnlistsEveryTopLevelWindow) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND parent = sim::CreateForeignWindow("Editor", "parent");
    HWND child = sim::CreateForeignChild(parent, "Pane", "child");
    HWND listed = sim::CreateForeignWindow("Editor", "listed");
    HWND neverListed = sim::CreateForeignWindow("Editor", "never listed", false);
    // The hiding walk spares this class, but the showing walk does not, so it has to become
    // visible below.
    HWND shell = sim::CreateForeignWindow("Shell_TrayWnd", "", false);
    // A listed child is not top-level: its row stays.
    TargetWindow = parent;
    Click(HideChildrenButton);
    TargetWindow = listed;
    LookupState.foundText = "listed";
    Click(HideWindowButton);
    ASSERT_EQ(Listed(), (std::vector<Row>{{child, "child"}, {listed, "listed"}}));

    // Cleared just before the click; with "listed" still as the target, the button would show only
    // what belongs to that window.
    TargetWindow = nullptr;
    Click(ShowChildrenButton);
    for (HWND window : {parent, listed, neverListed, shell, MainWindow}) {
        EXPECT_TRUE(sim::OwnVisible(window)) << sim::WindowText(window);
    }
    // Showing the parent does not touch the child's own flag, so the row that is kept still stands
    // for a hidden window.
    EXPECT_FALSE(sim::OwnVisible(child));
    EXPECT_EQ(Listed(), (std::vector<Row>{{child, "child"}}));
    EXPECT_TRUE(sim::MessageBoxes().empty()) << "no question, unlike \"+ALL\"";
}

TEST_F(Hiding, ShowWindowShowsTheTargetAndDropsOnlyItsRow) {
    struct Case {
        int line;
        int target;  // index into the windows below, -1 for none
        bool listed;
        std::vector<int> rowsAfter;
    } const cases[] = {
        {__LINE__, 1, true, {0, 2}},
        {__LINE__, 2, true, {0, 1}},
        {__LINE__, 3, false, {0, 1, 2}},  // hidden but never listed
        {__LINE__, -1, false, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        std::vector<HWND> windows;
        std::vector<Row> rows;
        // Windows 0 to 2 are hidden and listed in that order; window 3 gets no row and is hidden
        // by hand below.
        for (int i = 0; i < 4; ++i) {
            windows.push_back(sim::CreateForeignWindow("Editor", "window " + std::to_string(i)));
            if (i < 3) {
                HideAndWatch(windows.back(), "window " + std::to_string(i));
                rows.push_back({windows.back(), "window " + std::to_string(i)});
            }
        }
        sim::SetOwnVisible(windows[3], false);
        // One listed window was shown again by its own program: "Show Window" still drops it.
        sim::SetOwnVisible(windows[2], true);
        // Always comes out as false, false, true, false. For target 1 the expected state
        // afterwards is false, true, true, false, with rows 0 and 2 left.
        std::vector<bool> visibleBefore;
        for (HWND w : windows) visibleBefore.push_back(sim::OwnVisible(w));

        TargetWindow = c.target >= 0 ? windows[static_cast<std::size_t>(c.target)] : nullptr;
        Click(ShowWindowButton);
        std::vector<Row> expected;
        for (int r : c.rowsAfter) expected.push_back(rows[static_cast<std::size_t>(r)]);
        EXPECT_EQ(Listed(), expected) << "case at line " << c.line;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            bool shownNow = static_cast<int>(i) == c.target;
            // The target must be visible and every other window must be as it was before the
            // click. With target -1 no index matches, so nothing may change.
            EXPECT_EQ(sim::OwnVisible(windows[i]), shownNow || visibleBefore[i])
                << "window " << i << ", case at line " << c.line;
        }
    }
}

TEST_F(Hiding, UnhideAllShowsFromTheTopRowDownAndEmptiesTheList) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<HWND> windows;
    for (const char* caption : {"zero", "one", "two"}) {
        windows.push_back(sim::CreateForeignWindow("Editor", caption));
        HideAndWatch(windows.back(), caption);
    }
    sim::DestroyWindow(windows[1]);  // its row goes like any other
    sim::ResetCounters();
    Click(UnhideAllButton);
    EXPECT_EQ(Listed(), std::vector<Row>{});
    EXPECT_TRUE(sim::ListRows(ListBox).empty());
    EXPECT_TRUE(sim::OwnVisible(windows[0]));
    EXPECT_TRUE(sim::OwnVisible(windows[2]));
    // The destroyed window still gets its ShowWindow call: the rows are worked through without
    // asking whether the window exists.
    const std::vector<std::pair<HWND, std::intptr_t>> expected = {
        {windows[0], SW_SHOW}, {windows[1], SW_SHOW}, {windows[2], SW_SHOW}};
    EXPECT_EQ(ShowCalls(), expected);
    // Once row 0 is deleted the next one moves up into its place, so three rows take the deletions
    // 0, 0, 0 and not 0, 1, 2.
    EXPECT_EQ(RowDeletions(), (std::vector<std::intptr_t>{0, 0, 0})) << "each time the first row";

    // With nothing listed it does nothing at all.
    sim::ResetCounters();
    Click(UnhideAllButton);
    EXPECT_TRUE(ShowCalls().empty());
    EXPECT_TRUE(RowDeletions().empty());
}

TEST_F(Hiding, RestoreShowsTheSelectedRowsFromTheBottomUpAndKeepsTheRest) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<Row> rows;
    for (int i = 0; i < 5; ++i) {
        HWND window = sim::CreateForeignWindow("Editor", "window " + std::to_string(i));
        HideAndWatch(window, "row " + std::to_string(i));
        rows.push_back({window, "row " + std::to_string(i)});
    }
    // Nothing selected: nothing happens.
    sim::ResetCounters();
    Click(RestoreRowsButton);
    EXPECT_EQ(Listed(), rows);
    EXPECT_TRUE(ShowCalls().empty());

    // A selection with a gap and with rows left over on both sides, so that an index that has
    // shifted would hit the wrong row.
    for (int r : {0, 2, 3}) sim::SelectListRow(ListBox, r, true);
    sim::ResetCounters();
    // Held for two passes: the second finds none of the first one's rows left.
    Press(RestoreRowsButton);
    Messages(2);
    Release(RestoreRowsButton);
    // From the bottom up, removing row 3 leaves the numbers of rows 2 and 0 valid. From the top
    // down, removing row 0 would turn row 2 into row 1.
    const std::vector<std::pair<HWND, std::intptr_t>> expected = {
        {rows[3].window, SW_SHOW}, {rows[2].window, SW_SHOW}, {rows[0].window, SW_SHOW}};
    EXPECT_EQ(ShowCalls(), expected);
    EXPECT_EQ(Listed(), (std::vector<Row>{rows[1], rows[4]}));
    EXPECT_FALSE(sim::OwnVisible(rows[1].window));
    EXPECT_FALSE(sim::OwnVisible(rows[4].window));
    // Neither remaining row may have inherited the selection of a deleted one, or a held button
    // would restore it in the next pass.
    EXPECT_EQ(sim::ListSelection(ListBox), (std::vector<bool>{false, false}));
}

// Run once for each answer, to show that only "yes" goes ahead: IDCANCEL must leave everything as
// it was, just like IDNO.
TEST_F(Hiding, ShowAllAsksAndOnYesShowsEveryTopLevelWindowButKeepsTheList) {
    for (int answer : {IDNO, IDYES, IDCANCEL}) {
        SCOPED_TRACE("answered " + std::to_string(answer));
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        HWND listed = sim::CreateForeignWindow("Editor", "listed");
        HideAndWatch(listed, "listed");
        HWND hidden = sim::CreateForeignWindow("Shell_TrayWnd", "", false);
        HWND owner = sim::CreateForeignWindow("Editor", "owner");
        HWND popup = sim::CreateForeignWindow("Palette", "palette", true, owner);
        // Hides the pop-up while its owner stays visible, so it is a hidden top-level window that
        // never had a row.
        ShowOwnedPopups(owner, FALSE);
        HWND child = sim::CreateForeignChild(owner, "Pane", "child", false);
        HWND minimized = sim::CreateForeignWindow("Editor", "minimized", false);
        sim::SetShowState(minimized, sim::ShowState::Minimized);
        // The answer has to be in place before the click, because the question comes up while the
        // click is being handled.
        sim::ScriptMessageBox(answer);
        Click(ShowAllButton);

        // Stops the case if the question was not asked exactly once; the access to element 0 below
        // relies on it.
        ASSERT_EQ(sim::MessageBoxes().size(), 1u);
        const sim::MessageBoxCall& box = sim::MessageBoxes()[0];
        EXPECT_EQ(box.owner, MainWindow);
        EXPECT_EQ(box.text, "That's a stupid idea. Continue?");
        EXPECT_EQ(box.title, "Click no");
        EXPECT_EQ(box.type, MB_YESNO);
        const bool yes = answer == IDYES;
        EXPECT_EQ(sim::OwnVisible(listed), yes);
        EXPECT_EQ(sim::OwnVisible(hidden), yes);
        EXPECT_EQ(sim::OwnVisible(popup), yes);
        EXPECT_EQ(sim::OwnVisible(minimized), yes);
        EXPECT_EQ(sim::GetShowState(minimized), sim::ShowState::Minimized) << "shown as it was, not restored";
        EXPECT_FALSE(sim::OwnVisible(child)) << "only top-level windows";
        // The row stays even after "yes", when its window is visible again. "Unhide all" and "Show
        // Children" drop the rows of the windows they show.
        EXPECT_EQ(Listed(), (std::vector<Row>{{listed, "listed"}}));
    }
}

}  // namespace
}  // namespace pw::test
