// Window lookup on the simulated desktop: the matching rules, "Find" and its two failure texts,
// "Mouse" and its wait for another foreground window.
#include "lookup/lookup.h"
#include "tests/fixture.h"

namespace pw::test {
namespace {

using Lookup = AppTest;

const char kCaptionMiss[] = "Text does not match any window caption. Check your spelling, perhaps.";
const char kClassMiss[] =
    "Text does not match any window caption. Check your spelling.\r\n\r\n"
    "Also be aware that prepending a '#' denotes a window class, not caption.";

struct Win {
    const char* className;
    std::string caption;
    bool visible;
};

// Creates the windows so that the first one ends up at the top of the z-order, above our main
// window.
std::vector<HWND> MakeDesktop(const std::vector<Win>& windows) {
    std::vector<HWND> made(windows.size());
    for (std::size_t i = windows.size(); i-- > 0;) {
        made[i] = sim::CreateForeignWindow(windows[i].className, windows[i].caption, windows[i].visible);
    }
    return made;
}

TEST_F(Lookup, FoldCaseTouchesOnlyAsciiCapitals) {
    EXPECT_EQ(FoldCase("AbZ@[`az{\xC4\xE4\x80\xFF"), "abz@[`az{\xC4\xE4\x80\xFF");
    EXPECT_EQ(FoldCase(""), "");
}

TEST_F(Lookup, FindByTypedText) {
    const std::string longCaption = std::string(1023, 'a') + "TAIL";
    // The top window is hidden: an empty pattern takes it all the same.
    const std::vector<Win> desktop = {
        {"Hidden_Class", "secret plans", false},     // 0
        {"EditorClass", "Notes - Draft", true},      // 1
        {"UmlautClass", "\xC4pfel und Birnen", true},// 2
        {"#32770", "", true},                        // 3
        {"##odd", "odd one", true},                  // 4
        {"LongClass", longCaption, true},            // 5
        {"ExactClass", "notes", true},               // 6
    };
    const int kMain = -1;
    const int kMiss = -2;
    struct Case {
        int line;
        std::string typed;
        int expected;  // index into desktop, kMain, or kMiss
        std::string comboAfter;
    } const cases[] = {
        {__LINE__, "NOTES", 1, "Notes - Draft"},         // capitals typed, first in z-order wins over exact
        {__LINE__, "notes - d", 1, "Notes - Draft"},
        {__LINE__, "SECRET", 0, "secret plans"},          // hidden windows are found
        {__LINE__, "\xC4PFEL", 2, "\xC4pfel und Birnen"}, // bytes from 0x80 match themselves
        {__LINE__, "\xE4pfel", kMiss, "\xE4pfel"},        // ... and nothing else
        {__LINE__, "panewarden", kMain, "PAnewarden"},    // our own main window too
        {__LINE__, "", 0, "secret plans"},                // empty: the first window, visible or not
        {__LINE__, "#", 0, "#Hidden_Class"},              // "#" alone: the first window by class
        {__LINE__, "#hidden_", 0, "#Hidden_Class"},
        {__LINE__, "#32770", 3, "##32770"},
        {__LINE__, "##32770", 3, "##32770"},              // only the first "#" goes
        {__LINE__, "##o", 4, "###odd"},
        {__LINE__, "#nosuchclass", kMiss, "#nosuchclass"},
        {__LINE__, "#at mouse ", kMiss, "#at mouse "},    // trailing blank: a class search
        {__LINE__, "tail", kMiss, "tail"},                // beyond the 1023 bytes read
        {__LINE__, "aaaa", 5, longCaption.substr(0, 1023)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        // The previous target sits below the desktop, so that it is never the first window.
        HWND previous = sim::CreateForeignWindow("Previous", "previous target", false);
        std::vector<HWND> made = MakeDesktop(desktop);
        TargetWindow = previous;
        LookupState.foundWindow = previous;
        LookupState.foundText = "previous label";
        sim::TypeText(ComboBox, c.typed);
        if (c.expected == kMiss) sim::ScriptMessageBox(IDOK);
        Click(FindButton);
        EXPECT_EQ(sim::WindowText(ComboBox), c.comboAfter);
        if (c.expected == kMiss) {
            ASSERT_EQ(sim::MessageBoxes().size(), 1u);
            const sim::MessageBoxCall& box = sim::MessageBoxes()[0];
            EXPECT_EQ(box.owner, MainWindow);
            EXPECT_EQ(box.title, "Sorry");
            EXPECT_EQ(box.type, MB_OK);
            EXPECT_EQ(box.text, c.typed[0] == '#' ? kClassMiss : kCaptionMiss);
            EXPECT_EQ(TargetWindow, previous);
            EXPECT_EQ(LookupState.foundWindow, previous);
            EXPECT_EQ(LookupState.foundText, "previous label");
        } else {
            EXPECT_TRUE(sim::MessageBoxes().empty());
            HWND expected = c.expected == kMain ? MainWindow : made[static_cast<std::size_t>(c.expected)];
            EXPECT_EQ(TargetWindow, expected);
            EXPECT_EQ(LookupState.foundWindow, expected);
            EXPECT_EQ(LookupState.foundText, c.comboAfter);
        }
    }
}

TEST_F(Lookup, LookupWindowKeepsThePatternItWasGiven) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::CreateForeignWindow("Cls", "Caption");
    EXPECT_FALSE(LookupWindow("#zzz"));
    EXPECT_EQ(LookupState.pattern, "zzz");
    EXPECT_FALSE(LookupState.found);
    EXPECT_TRUE(LookupWindow("capt"));
    EXPECT_EQ(LookupState.pattern, "capt");
    EXPECT_TRUE(LookupState.found);
}

// "Find" with text that folds to "#at mouse", and "Mouse" itself, wait for another window in
// steps of 50 ms, then raise our window (activating it: no SWP_NOACTIVATE).
TEST_F(Lookup, ForegroundPathWaitsWhileOurWindowIsInFront) {
    struct Case {
        int line;
        const char* typed;  // nullptr: "Mouse" instead of "Find"
    } const cases[] = {
        {__LINE__, "#at mouse"},
        {__LINE__, "#AT MOUSE"},
        {__LINE__, "#At Mouse"},
        {__LINE__, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        HWND other = sim::CreateForeignWindow("Other", "the other one");
        sim::SetForeground(MainWindow);
        sim::At(sim::Now() + 120, [other] { sim::SetForeground(other); });
        sim::TypeText(ComboBox, c.typed != nullptr ? c.typed : "typed");
        sim::ResetCounters();
        const std::size_t sleepsBefore = sim::Sleeps().size();
        Click(c.typed != nullptr ? FindButton : MouseButton);
        EXPECT_EQ(TargetWindow, other);
        EXPECT_EQ(sim::WindowText(ComboBox), "the other one");
        EXPECT_TRUE(sim::MessageBoxes().empty());
        // Three steps of 50 ms pass the change at +120; then the pass's own Sleep 1.
        const std::vector<DWORD> sleeps(sim::Sleeps().begin() + static_cast<long>(sleepsBefore), sim::Sleeps().end());
        EXPECT_EQ(sleeps, (std::vector<DWORD>{50, 50, 50, 1}));
        const long raise = FindCall("SetWindowPos", MainWindow);
        ASSERT_GE(raise, 0);
        EXPECT_EQ(sim::CallLog()[static_cast<std::size_t>(raise)].args,
                  (std::vector<std::intptr_t>{0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE}));
        EXPECT_EQ(sim::Foreground(), MainWindow) << "the raise activates our window";
    }
}

TEST_F(Lookup, MouseTakesTheSecondReadingAndItsCaptionAsRead) {
    struct Case {
        int line;
        bool mainInFront;
        int firstOther;   // window brought forward first (-1: null)
        int secondRead;   // what the second reading answers (-1: null)
    } const cases[] = {
        {__LINE__, false, 0, 0},   // not in front: no wait at all
        {__LINE__, true, 0, 1},    // the foreground moved on again before the second reading
        {__LINE__, true, -1, -1},  // a null foreground ends the wait; the target becomes null
        {__LINE__, true, 2, 2},    // a window without a caption: empty text, still the target
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        sim::Reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        std::vector<HWND> made = MakeDesktop({{"A", "alpha", true}, {"B", "beta", true}, {"C", "", true}});
        auto pick = [&](int i) { return i < 0 ? nullptr : made[static_cast<std::size_t>(i)]; };
        TargetWindow = made[1];
        sim::TypeText(ComboBox, "typed");
        if (c.mainInFront) {
            sim::SetForeground(MainWindow);
            sim::At(sim::Now() + 50, [&] {
                sim::SetForeground(pick(c.firstOther));
                sim::ScriptForeground({pick(c.firstOther), pick(c.secondRead)});
            });
        } else {
            sim::SetForeground(pick(c.firstOther));
            sim::ScriptForeground({pick(c.firstOther), pick(c.secondRead)});
        }
        std::size_t sleepsBefore = sim::Sleeps().size();
        Click(MouseButton);
        HWND expected = pick(c.secondRead);
        EXPECT_EQ(TargetWindow, expected);
        EXPECT_EQ(LookupState.foundWindow, expected);
        std::string caption = expected ? sim::WindowText(expected) : "";
        EXPECT_EQ(LookupState.foundText, caption);
        EXPECT_EQ(sim::WindowText(ComboBox), caption);
        std::size_t waits = sim::Sleeps().size() - sleepsBefore - 1;  // less the pass's own Sleep 1
        EXPECT_EQ(waits, c.mainInFront ? 1u : 0u);
    }
}

}  // namespace
}  // namespace pw::test
