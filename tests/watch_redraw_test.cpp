// A command that adds or deletes many rows repaints the list box once, not once a row, and one
// that changes a single row makes exactly the calls it always made. A message box never opens
// over a list box that is not redrawing.
#include <string>
#include <vector>

#include "tests/fixture.h"
#include "watch/watch.h"

namespace pw::test {
namespace {

// Windows of another program, each listed under its caption.
void ListWindows(int count) {
    for (int i = 0; i < count; ++i) {
        HWND window = sim::CreateForeignWindow("Editor", "listed " + std::to_string(i));
        HideAndWatch(window, "listed " + std::to_string(i));
    }
}

class ListRedraw : public AppTest {
protected:
    // The WM_SETREDRAW values sent to the list box and the RedrawWindow calls on it, in order:
    // "off", "on", "repaint".
    static std::vector<std::string> RedrawCalls() {
        std::vector<std::string> made;
        for (const sim::Call& call : LoggedCalls({"SendMessageA", "RedrawWindow"})) {
            if (call.window != ListBox) continue;
            if (call.op == "RedrawWindow") {
                EXPECT_EQ(call.args.at(0), static_cast<std::intptr_t>(RDW_ERASE | RDW_FRAME | RDW_INVALIDATE));
                made.push_back("repaint");
            } else if (call.args.at(0) == WM_SETREDRAW) {
                made.push_back(call.args.at(1) != 0 ? "on" : "off");
            }
        }
        return made;
    }
};

const std::vector<std::string> kOnce = {"off", "on", "repaint"};
const std::vector<std::string> kNone = {};

TEST_F(ListRedraw, EachCommandRepaintsTheListOnceHoweverManyRowsItChanges) {
    struct Case {
        int line;
        // Makes the desktop and the list; answers the button to press.
        HWND (*arrange)();
        int answer;  // to the command's question, if it asks one
        int rowsAfter;
        int repaints;  // of the pass: one for a lone row, the first row and one more for many
        std::vector<std::string> calls;
    } const cases[] = {
        {__LINE__, [] { return HideAllButton; }, 0, 0, 0, kNone},
        {__LINE__,
         [] {
             sim::CreateForeignWindow("Editor", "one");
             return HideAllButton;
         },
         0, 1, 1, kNone},
        {__LINE__,
         [] {
             for (const char* caption : {"a", "b", "c", "d"}) sim::CreateForeignWindow("Editor", caption);
             return HideAllButton;
         },
         0, 4, 2, kOnce},
        {__LINE__,
         [] {
             TargetWindow = sim::CreateForeignWindow("Frame", "parent");
             for (const char* caption : {"a", "b", "c"}) sim::CreateForeignChild(TargetWindow, "Pane", caption);
             return HideChildrenButton;
         },
         0, 3, 2, kOnce},
        {__LINE__,
         [] {
             TargetWindow = sim::CreateForeignWindow("Frame", "parent");
             for (const char* caption : {"a", "b", "c"}) {
                 HideAndWatch(sim::CreateForeignChild(TargetWindow, "Pane", caption), caption);
             }
             ListWindows(1);
             return ShowChildrenButton;
         },
         0, 1, 2, kOnce},
        {__LINE__,
         [] {
             ListWindows(2);
             TargetWindow = sim::CreateForeignWindow("Editor", "target");
             return HideWindowButton;
         },
         0, 3, 1, kNone},
        {__LINE__, [] { return UnhideAllButton; }, 0, 0, 0, kNone},
        {__LINE__,
         [] {
             ListWindows(1);
             return UnhideAllButton;
         },
         0, 0, 1, kNone},
        {__LINE__,
         [] {
             ListWindows(5);
             return UnhideAllButton;
         },
         0, 0, 2, kOnce},
        {__LINE__,
         [] {
             ListWindows(3);
             sim::SelectListRow(ListBox, 1, true);
             return RestoreRowsButton;
         },
         0, 2, 1, kNone},
        {__LINE__,
         [] {
             ListWindows(3);
             sim::SelectListRow(ListBox, 0, true);
             sim::SelectListRow(ListBox, 2, true);
             return RestoreRowsButton;
         },
         0, 1, 2, kOnce},
        {__LINE__,
         [] {
             ListWindows(3);
             sim::SelectListRow(ListBox, 2, true);
             return ForgetRowsButton;
         },
         IDYES, 2, 1, kNone},
        {__LINE__,
         [] {
             ListWindows(4);
             for (int row : {0, 1, 3}) sim::SelectListRow(ListBox, row, true);
             return ForgetRowsButton;
         },
         IDYES, 1, 2, kOnce},
        {__LINE__,
         [] {
             ListWindows(4);
             for (int row : {0, 1, 3}) sim::SelectListRow(ListBox, row, true);
             return ForgetRowsButton;
         },
         IDNO, 4, 0, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        sim::Reset();
        ResetProgramState();
        ASSERT_NO_FATAL_FAILURE(Start());
        HWND button = c.arrange();
        EndListChanges();  // the rows listed above, as their own command would
        if (c.answer != 0) sim::ScriptMessageBox(c.answer);
        const int repaintsBefore = sim::ListRepaints(ListBox);
        sim::ResetCounters();
        Click(button);
        EXPECT_EQ(WatchCount(), c.rowsAfter);
        EXPECT_EQ(static_cast<int>(sim::ListRows(ListBox).size()), c.rowsAfter);
        EXPECT_EQ(sim::ListRepaints(ListBox) - repaintsBefore, c.repaints);
        EXPECT_EQ(RedrawCalls(), c.calls);
        EXPECT_FALSE(sim::RedrawHeld(ListBox)) << "the list was left without its redraw";
    }
}

// Each command ends its own hold: a question of a later command in the same pass shows a list
// that redraws, and the command after it holds and repaints anew.
TEST_F(ListRedraw, AQuestionLaterInThePassFindsTheListRedrawing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ListWindows(3);
    EndListChanges();
    for (const char* caption : {"a", "b", "c"}) sim::CreateForeignWindow("Other", caption);
    sim::ScriptMessageBox(IDNO);
    sim::ResetCounters();
    for (HWND button : {UnhideAllButton, ShowAllButton, HideAllButton}) Press(button);
    Messages(1);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].text, "That's a stupid idea. Continue?");
    EXPECT_FALSE(sim::MessageBoxes()[0].redrawHeld);
    EXPECT_EQ(WatchCount(), 6) << "\"Hide all\" listed every window again";
    EXPECT_EQ(RedrawCalls(), (std::vector<std::string>{"off", "on", "repaint", "off", "on", "repaint"}));
    EXPECT_FALSE(sim::RedrawHeld(ListBox));
}

// Our thread answers what others send while it waits for a courier, a close request among
// them: the question is asked over a list that redraws, and after a No the command goes on to
// list the rest under one repaint again.
TEST_F(ListRedraw, ACloseQuestionInTheMiddleOfAPassFindsTheListRedrawing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // From the top down: three that answer, one that does not, three that answer.
    for (const char* caption : {"tail 0", "tail 1", "tail 2"}) sim::CreateForeignWindow("Editor", caption, true, nullptr, 1);
    HWND stuck = sim::CreateForeignWindow("Editor", "stuck", true, nullptr, 2);
    for (const char* caption : {"head 0", "head 1", "head 2"}) sim::CreateForeignWindow("Editor", caption, true, nullptr, 3);
    sim::SetNotAnswering(stuck, true);
    // Sent once the pass has begun; our thread takes it in its wait for the stuck one's courier.
    sim::At(sim::Now() + 1, [] { sim::SendFromOtherProgram(MainWindow, WM_CLOSE, 0, 0); });
    sim::ScriptMessageBox(IDNO);
    sim::ResetCounters();
    Click(HideAllButton);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].text, "Close PAnewarden?");
    EXPECT_FALSE(sim::MessageBoxes()[0].redrawHeld) << "the question showed a list that did not redraw";
    EXPECT_EQ(sim::ListRows(ListBox), (std::vector<std::string>{"head 2", "head 1", "head 0", "stuck", "tail 2",
                                                                "tail 1", "tail 0"}));
    EXPECT_EQ(RedrawCalls(), (std::vector<std::string>{"off", "on", "repaint", "off", "on", "repaint"}));
    EXPECT_FALSE(sim::RedrawHeld(ListBox));
    EXPECT_FALSE(sim::QuitPosted());
    sim::SetNotAnswering(stuck, false);
}

}  // namespace
}  // namespace pw::test
