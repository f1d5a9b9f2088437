// The watch list on the simulated desktop: its operations keep the entries and the list-box rows
// in step, "X" forgets selected rows only with consent, "^" makes the first selected row the
// target under its label.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture.h"
#include "tests/watch_rows.h"
#include "watch/watch.h"

namespace pw::test {
namespace {


// Drives the watch list through direct calls and through button clicks, then compares what it
// holds with a copy kept by the test. ListFive fills both sides: the list through HideAndWatch,
// and `rows` with the handle and label expected at each index. `rows` is never shortened after a
// removal, so the later helpers and checks keep using the original row numbers. Tests that run
// several cases bring the simulated desktop back to its start before each one, and zero the
// counters once setup is done.
class WatchList : public AppTest {
protected:
    // Five hidden windows of another program, listed in rows 0 to 4 under labels that differ
    // from their captions, so a test can tell which of the two a command used.
    void ListFive() {
        // A fatal failure returns only from the function it occurs in, so it is passed on here,
        // and callers wrap ListFive the same way.
        ASSERT_NO_FATAL_FAILURE(Start());
        for (int r = 0; r < 5; ++r) {
            HWND window = sim::CreateForeignWindow("Target", "caption " + std::to_string(r));
            HideAndWatch(window, "label " + std::to_string(r));
            rows.push_back({window, "label " + std::to_string(r)});
        }
        ASSERT_EQ(Listed(), rows);
    }
    // Builds the expected list after a removal from original row numbers: with rows 1 and 3 gone,
    // Only({0, 2, 4}) gives labels 0, 2 and 4 in list rows 0 to 2. The indexes are not
    // range-checked.
    std::vector<Row> Only(const std::vector<int>& keep) const {
        std::vector<Row> kept;
        for (int r : keep) kept.push_back(rows[static_cast<std::size_t>(r)]);
        return kept;
    }
    // Adds to the selection; rows selected earlier are not cleared.
    void Select(std::initializer_list<int> selected) {
        for (int r : selected) sim::SelectListRow(ListBox, r, true);
    }

    std::vector<Row> rows;
};

TEST_F(WatchList, AppendOfAListedHandleChangesNothingWhateverTheLabel) {
    ASSERT_NO_FATAL_FAILURE(ListFive());
    // The label is varied while the handle stays the same, so a duplicate has to be recognized by
    // handle alone.
    for (const char* label : {"label 2", "another label", ""}) {
        sim::ResetCounters();
        WatchAppend(rows[2].window, label);
        EXPECT_EQ(Listed(), rows) << "label \"" << label << "\"";
        // Catches a row that was added and taken out again, which the comparison of final contents
        // would miss.
        EXPECT_EQ(sim::SendCalls(LB_ADDSTRING), 0) << "label \"" << label << "\"";
    }
}

TEST_F(WatchList, RemoveAtClosesTheGapWithRowsAndEntriesInStep) {
    struct Case {
        int line;
        int row;
        std::vector<int> left;
    } const cases[] = {
        {__LINE__, 0, {1, 2, 3, 4}},
        {__LINE__, 2, {0, 1, 3, 4}},
        {__LINE__, 4, {0, 1, 2, 3}},  // the last row: nothing moves
    };
    for (const Case& c : cases) {
        sim::Reset();
        // ListFive appends, so without this the second case would expect ten rows where five are
        // listed.
        rows.clear();
        ASSERT_NO_FATAL_FAILURE(ListFive());
        sim::ResetCounters();
        WatchRemoveAt(c.row);
        EXPECT_EQ(Listed(), Only(c.left)) << "case at line " << c.line;
        // Exactly one deletion, at the row asked for; a list emptied and refilled would end with
        // the same contents but fail here.
        EXPECT_EQ(RowDeletions(), (std::vector<std::intptr_t>{c.row})) << "case at line " << c.line;
        EXPECT_FALSE(sim::OwnVisible(rows[static_cast<std::size_t>(c.row)].window))
            << "taking a row out does not show its window; line " << c.line;
    }
}

TEST_F(WatchList, RemoveWindowTakesOutOnlyThatWindowsRow) {
    ASSERT_NO_FATAL_FAILURE(ListFive());
    HWND unlisted = sim::CreateForeignWindow("Target", "label 1");  // same text, other window
    // The cast gives both elements the type HWND, which the braced list needs to deduce its type.
    for (HWND window : {unlisted, static_cast<HWND>(nullptr)}) {
        sim::ResetCounters();
        WatchRemoveWindow(window);
        EXPECT_EQ(Listed(), rows);
        EXPECT_TRUE(RowDeletions().empty());
    }
    WatchRemoveWindow(rows[1].window);
    EXPECT_EQ(Listed(), Only({0, 2, 3, 4}));
}

TEST_F(WatchList, ForgetAsksAndOnlyAYesDropsTheSelectedRowsFromTheBottomUp) {
    struct Case {
        int line;
        int answer;
        std::vector<int> left;
        // Order matters: deleting row 1 first would move label 3 up to row 2, and the following
        // deletion at 3 would take label 4 instead.
        std::vector<std::intptr_t> deletions;
        // One flag for each row left, so three after a yes and five when the rows stay, with the
        // selection still in place.
        std::vector<bool> selection;
    } const cases[] = {
        {__LINE__, IDYES, {0, 2, 4}, {3, 1}, {false, false, false}},
        {__LINE__, IDNO, {0, 1, 2, 3, 4}, {}, {false, true, false, true, false}},
        {__LINE__, IDCANCEL, {0, 1, 2, 3, 4}, {}, {false, true, false, true, false}},
    };
    for (const Case& c : cases) {
        sim::Reset();
        rows.clear();
        ASSERT_NO_FATAL_FAILURE(ListFive());
        Select({1, 3});
        // The box opens during the click, so its answer has to be set beforehand.
        sim::ScriptMessageBox(c.answer);
        sim::ResetCounters();
        Click(ForgetRowsButton);

        // Fatal, because the next line reads element 0.
        ASSERT_EQ(sim::MessageBoxes().size(), 1u) << "case at line " << c.line;
        const sim::MessageBoxCall& box = sim::MessageBoxes()[0];
        EXPECT_EQ(box.owner, MainWindow);
        EXPECT_EQ(box.text,
                  "Remove watch on selected window(s)? You will not be able to restore them if you "
                  "forget their caption.");
        EXPECT_EQ(box.title, "Click no");
        EXPECT_EQ(box.type, MB_YESNO);
        EXPECT_EQ(Listed(), Only(c.left)) << "case at line " << c.line;
        EXPECT_EQ(RowDeletions(), c.deletions) << "case at line " << c.line;
        EXPECT_EQ(sim::ListSelection(ListBox), c.selection) << "case at line " << c.line;
        for (const Row& row : rows) {
            EXPECT_FALSE(sim::OwnVisible(row.window)) << "forgetting shows nothing; line " << c.line;
        }
    }
}

TEST_F(WatchList, PickAndForgetWithNoRowSelectedDoNothingAndAskNothing) {
    for (bool listed : {false, true}) {
        sim::Reset();
        rows.clear();
        if (listed) {
            ASSERT_NO_FATAL_FAILURE(ListFive());
        } else {
            ASSERT_NO_FATAL_FAILURE(Start());
        }
        HWND earlier = sim::CreateForeignWindow("Target", "earlier target");
        // Known values in the target and the found text, so that a pick that clears or replaces
        // either one shows up below.
        TargetWindow = earlier;
        LookupState.foundText = "earlier target";
        Click(ForgetRowsButton);
        Click(PickRowButton);
        EXPECT_TRUE(sim::MessageBoxes().empty()) << (listed ? "rows listed" : "empty list");
        EXPECT_EQ(Listed(), rows);
        EXPECT_EQ(TargetWindow, earlier);
        EXPECT_EQ(LookupState.foundText, "earlier target");
    }
}

TEST_F(WatchList, PickTakesTheLowestSelectedRowAndRestoreThenBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(ListFive());
    HWND earlier = sim::CreateForeignWindow("Target", "earlier");
    TargetWindow = earlier;
    // All four fields are set so the checks can show that a pick replaces foundText and leaves the
    // pattern, found window and flag of the earlier lookup alone.
    LookupState = {"earl", earlier, "earlier", true};
    // Row 3 is selected before row 1, so a pick that followed the order of selection would give
    // the wrong row.
    Select({3, 1});
    Click(PickRowButton);

    EXPECT_EQ(TargetWindow, rows[1].window);
    EXPECT_EQ(LookupState.foundText, "label 1") << "the row's label, not the window's caption";
    EXPECT_EQ(sim::WindowText(ComboBox), "label 1");
    EXPECT_EQ(LookupState.pattern, "earl");
    EXPECT_EQ(LookupState.foundWindow, earlier);
    EXPECT_TRUE(LookupState.found);
    EXPECT_EQ(Listed(), rows);
    // The selection has to outlast the pick, since the restore below works on it: rows 1 and 3
    // both come back, not just the picked target.
    EXPECT_EQ(sim::ListSelection(ListBox), (std::vector<bool>{false, true, false, true, false}));
    EXPECT_FALSE(sim::OwnVisible(rows[1].window)) << "picking does not show the window";

    // The text stays in the combo box through the next pass's candidate refill.
    Messages(1);
    EXPECT_EQ(sim::WindowText(ComboBox), "label 1");

    Click(RestoreRowsButton);
    EXPECT_TRUE(sim::OwnVisible(rows[1].window));
    EXPECT_TRUE(sim::OwnVisible(rows[3].window));
    EXPECT_EQ(Listed(), Only({0, 2, 4}));
}

TEST_F(WatchList, PickReadsTheWholeLabelBack) {
    // The longest text that fits a 1024-byte buffer with its terminating null.
    const std::string longest(1023, 'w');
    for (const std::string& label : {std::string("a"), std::string("#Editor"), longest}) {
        sim::Reset();
        // This test lists its single window without ListFive, so `rows` stays empty and needs no
        // clearing between labels.
        ASSERT_NO_FATAL_FAILURE(Start());
        HWND window = sim::CreateForeignWindow("Editor", "");
        HideAndWatch(window, label);
        sim::SelectListRow(ListBox, 0, true);
        Click(PickRowButton);
        EXPECT_EQ(TargetWindow, window) << "label of " << label.size() << " bytes";
        EXPECT_EQ(LookupState.foundText, label) << "label of " << label.size() << " bytes";
        EXPECT_EQ(sim::WindowText(ComboBox), label) << "label of " << label.size() << " bytes";
    }
}

}  // namespace
}  // namespace pw::test
