// The combo box's drop-down list of candidate windows, and picking from it.
#include "lookup/lookup.h"
#include "tests/fixture.h"
#include "state/text.h"

namespace pw::test {
namespace {

using Candidates = AppTest;

// A window is listed by its caption, or by "#" and its class when it has none, so class "#42"
// becomes "##42". Each new window goes in front, which makes the list run against the order of
// creation, with our own window last.
TEST_F(Candidates, ListsVisibleTopLevelWindowsByDisplayTextInZOrder) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::CreateForeignWindow("HiddenClass", "hidden window", false);
    HWND parent = sim::CreateForeignWindow("Parent", "parent");
    sim::CreateForeignChild(parent, "Child", "a child is not top-level");
    sim::CreateForeignWindow("#42", "");              // class beginning with "#": two in front
    sim::CreateForeignWindow("Same", "twin");
    sim::CreateForeignWindow("Same", "twin");          // duplicates stay
    sim::CreateForeignWindow("Untitled", "");
    HWND top = sim::CreateForeignWindow("Topmost", "always on top");
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Messages(1);
    EXPECT_EQ(sim::ComboItems(ComboBox),
              (std::vector<std::string>{"always on top", "#Untitled", "twin", "twin", "##42", "parent",
                                        "PAnewarden"}));
    // A selection left behind would start a lookup on the next pass, so the refill must end with
    // none.
    EXPECT_EQ(sim::ComboSelection(ComboBox), -1);

    // Rebuilt, not appended to, on the next pass; a window gone is gone from the list.
    sim::DestroyWindow(top);
    sim::SetOwnVisible(parent, false);
    Messages(1);
    EXPECT_EQ(sim::ComboItems(ComboBox),
              (std::vector<std::string>{"#Untitled", "twin", "twin", "##42", "PAnewarden"}));
}

TEST_F(Candidates, LongTextsAreCutToWhatTheBufferHolds) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::CreateForeignWindow(std::string(2000, 'c'), "");
    sim::CreateForeignWindow("Long", std::string(2000, 'x'));
    Messages(1);
    std::vector<std::string> items = sim::ComboItems(ComboBox);
    ASSERT_EQ(items.size(), 3u);
    // The last window created is item 0. Its caption keeps 1023 of 2000 bytes; in the next item
    // the "#" counts as one of the 1023, leaving 1022 letters of the class.
    EXPECT_EQ(items[0], std::string(1023, 'x'));
    EXPECT_EQ(items[1], "#" + std::string(1022, 'c'));
}

TEST_F(Candidates, TypedTextSurvivesTheRebuild) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::CreateForeignWindow("Cls", "some window");
    sim::TypeText(ComboBox, "som");
    // Three passes mean three refills, so the text must be put back each time and not just once.
    Messages(3);
    EXPECT_EQ(sim::WindowText(ComboBox), "som");
    // Empty text is a case of its own: the refill must not leave a listed caption in the box.
    sim::TypeText(ComboBox, "");
    Messages(1);
    EXPECT_EQ(sim::WindowText(ComboBox), "");
}

TEST_F(Candidates, NothingIsRebuiltWhileTheListIsDroppedDown) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::CreateForeignWindow("Cls", "first");
    Messages(1);
    sim::SetComboDropped(ComboBox, true);
    sim::CreateForeignWindow("Cls", "opened meanwhile");
    // Reset after the first fill, so the zero counts below speak for the two passes with the list
    // open.
    sim::ResetCounters();
    Messages(2);
    EXPECT_EQ(sim::ComboItems(ComboBox), (std::vector<std::string>{"first", "PAnewarden"}));
    EXPECT_EQ(sim::SendCalls(CB_DELETESTRING), 0);
    EXPECT_EQ(sim::Calls("EnumWindows"), 0);
    // No separate trigger is needed: the first pass after closing picks up the window that opened
    // meanwhile.
    sim::SetComboDropped(ComboBox, false);
    Messages(1);
    EXPECT_EQ(sim::ComboItems(ComboBox),
              (std::vector<std::string>{"opened meanwhile", "first", "PAnewarden"}));
}

TEST_F(Candidates, APickResolvesByItsTextOnceTheListHasClosed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND lower = sim::CreateForeignWindow("Cls", "report");
    // Created second, so it lies in front of the other window, and its caption contains the whole
    // of "report".
    HWND upper = sim::CreateForeignWindow("Cls", "report 2024 final");
    Messages(1);
    ASSERT_EQ(sim::ComboItems(ComboBox), (std::vector<std::string>{"report 2024 final", "report", "PAnewarden"}));

    // While the list stays open with a row selected, every pass looks it up again.
    sim::SetComboDropped(ComboBox, true);
    // Item 1 is "report", yet the lookup takes the first window containing that text, which is the
    // upper one.
    sim::PickComboItem(ComboBox, 1);
    sim::ResetCounters();
    Messages(2);
    EXPECT_EQ(sim::Calls("EnumWindows"), 2) << "one lookup per pass, no refill";
    // The item carries no handle: its text finds the first window that contains it.
    EXPECT_EQ(TargetWindow, upper);
    EXPECT_EQ(sim::WindowText(ComboBox), "report 2024 final");

    // Closed: one more lookup, then the refill clears the selection and lookups stop.
    sim::SetComboDropped(ComboBox, false);
    sim::ResetCounters();
    Messages(1);
    EXPECT_EQ(sim::ComboSelection(ComboBox), -1);
    Messages(2);
    // The first pass makes one lookup and one refill, the two after it one refill each: 2 + 1 + 1
    // = 4 enumerations.
    EXPECT_EQ(sim::Calls("EnumWindows"), 1 + 3) << "one lookup, then three refills";
    EXPECT_EQ(TargetWindow, upper);
    (void)lower;
}

TEST_F(Candidates, PickOfAWindowClosedSinceSaysSoAndKeepsTheTarget) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND kept = sim::CreateForeignWindow("Cls", "kept target");
    HWND gone = sim::CreateForeignWindow("Cls", "about to close");
    Messages(1);
    // The target and both lookup fields are set together, so the checks below can show that a
    // failed pick changes none of them.
    TargetWindow = kept;
    LookupState.foundWindow = kept;
    LookupState.foundText = "kept target";
    sim::SetComboDropped(ComboBox, true);
    sim::PickComboItem(ComboBox, 0);
    // Destroyed while the list is open, when no refill can drop the item, so the pick refers to a
    // window that no longer exists.
    sim::DestroyWindow(gone);
    sim::SetComboDropped(ComboBox, false);
    Messages(1);
    // A failed pick reports in the combo box itself, unlike a failed "Find", which opens a message
    // box.
    EXPECT_EQ(sim::WindowText(ComboBox), "Invalid window handle.");
    EXPECT_EQ(TargetWindow, kept);
    EXPECT_EQ(LookupState.foundWindow, kept);
    EXPECT_EQ(LookupState.foundText, "kept target");
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

TEST_F(Candidates, ListedCaptionBeginningWithHashIsPickedAsAClassSearch) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND byClass = sim::CreateForeignWindow("tagged", "plain");
    sim::CreateForeignWindow("Other", "#tag");
    Messages(1);
    // Item 0 is the caption "#tag". Looked up as text, its "#" asks for a class containing "tag",
    // so "tagged" matches and the window whose caption was picked does not.
    sim::PickComboItem(ComboBox, 0);
    Messages(1);
    EXPECT_EQ(TargetWindow, byClass);
    EXPECT_EQ(sim::WindowText(ComboBox), "#tagged");
}

// The refill's cost grows by a fixed number of calls per window, and nothing else.
TEST_F(Candidates, WindowSystemCallsOfARefill) {
    for (int n : {0, 1, 7, 60}) {
        SCOPED_TRACE("windows: " + std::to_string(n));
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        int visible = 0, untitled = 0;
        for (int i = 0; i < n; ++i) {
            // The two remainders mix hidden and untitled windows. For n = 7, windows 2 and 5 are
            // hidden and 1 and 5 untitled, so five are visible and one of those, window 1, needs
            // its class name.
            bool shown = i % 3 != 2;
            bool titled = i % 4 != 1;
            sim::CreateForeignWindow("Cls" + std::to_string(i), titled ? "w" + std::to_string(i) : "", shown);
            visible += shown;
            untitled += shown && !titled;
        }
        ++visible;  // our main window
        // Fills the list first, so the measured refill has as many old items to delete as new ones
        // to add.
        Messages(1);
        const long before = static_cast<long>(sim::ComboItems(ComboBox).size());
        ASSERT_EQ(before, visible);
        sim::ResetCounters();
        // Called directly and not through a pass, which keeps the loop's own calls out of the
        // counts.
        RefillCandidates();
        const long total = n + 1;
        EXPECT_EQ(sim::Calls("GetWindowTextA"), 1 + visible + 1);
        EXPECT_EQ(sim::Calls("GetClassNameA"), untitled);
        EXPECT_EQ(sim::Calls("IsWindowVisible"), total);
        EXPECT_EQ(sim::SendCalls(CB_GETCOUNT), 1);
        EXPECT_EQ(sim::SendCalls(CB_DELETESTRING), before);
        EXPECT_EQ(sim::SendCalls(CB_ADDSTRING), visible);
        EXPECT_EQ(sim::Calls("EnumWindows"), 1);
        EXPECT_EQ(sim::Calls("SetWindowTextA"), 1) << "the empty text is put back";
        // The sum of the counts above, so a call of any other kind fails here. For n = 7 it is 8 +
        // 1 + 8 + 1 + 6 + 6 + 1 + 1 = 32.
        EXPECT_EQ(sim::TotalCalls(), (1 + visible + 1) + untitled + total + 1 + before + visible + 1 + 1);
    }
}

}  // namespace
}  // namespace pw::test
