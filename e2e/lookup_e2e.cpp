// Window lookup and the drop-down's candidate list, on the real exe under Wine: "Find" by
// caption and by class, its "Sorry" box, "Mouse" and the foreground, the candidates the combo box
// lists, and picks made from that list. Each target is proved by acting on it.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

using LookupTest = AppTest;

// Class names of our own, so that a "#" search has exactly one window to find.
constexpr const char* kLedgerClass = "PwLookupLedger";
constexpr const char* kUntitledClass = "PwLookupUntitled";

HWND MakeWindow(WindowThread& thread, const std::string& caption,
                const std::string& className = WindowPlan().className, bool visible = true) {
    WindowPlan plan = Captioned(caption);
    plan.className = className;
    if (!visible) plan.style &= ~WS_VISIBLE;
    HWND window = thread.Create(plan);
    EXPECT_NE(window, nullptr) << "could not create \"" << caption << "\"";
    return window;
}

// The target is whatever "Minimize it" minimizes: it must be `window` and none of `others`.
// "Restore it" then puts it back, so the next check starts from a normal window again. Use as
// ASSERT_NO_FATAL_FAILURE(ExpectTarget(...)).
void ExpectTarget(const App& app, HWND window, std::initializer_list<HWND> others = {}) {
    ASSERT_TRUE(Press(app, "Minimize it").over);
    EXPECT_TRUE(WaitFor([&] { return IsIconic(window) != 0; }))
        << "\"" << WindowText(window) << "\" is not the target";
    for (HWND other : others) {
        EXPECT_FALSE(IsIconic(other)) << "\"" << WindowText(other) << "\" was minimized instead";
    }
    ASSERT_TRUE(Press(app, "Restore it").over);
    EXPECT_TRUE(WaitFor([&] { return IsIconic(window) == 0; })) << "the target was not restored";
}

// Types `text` and holds "Find" for one pass that must end without a box. Unlike FindTarget()
// it accepts a search whose window shows another text than the one typed. Use as
// ASSERT_NO_FATAL_FAILURE(Find(...)).
void Find(const App& app, const std::string& text) {
    ASSERT_TRUE(SendText(app.combo, text));
    Pass pass = Press(app, "Find");
    ASSERT_TRUE(pass.over) << "\"Find\" for \"" << text << "\" did not end its pass";
}

// The visible top-level windows in z-order from the top, each named as the list should name it.
std::vector<std::string> VisibleWindowNames() {
    std::vector<std::string> names;
    for (HWND window : TopLevelOrder()) {
        if (IsWindowVisible(window)) names.push_back(DisplayText(window));
    }
    return names;
}

int ItemIndex(const std::vector<std::string>& items, const std::string& text) {
    auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Selects item `index` of the combo box as a pick from the drop-down would; under Wine the edit
// field takes the item's text.
bool SelectItem(HWND combo, int index) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_NORMAL,
                               kTimeoutMs, &result) != 0 &&
           static_cast<int>(result) == index;
}

int CurrentSelection(HWND combo) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(combo, CB_GETCURSEL, 0, 0, SMTO_NORMAL, kTimeoutMs, &result)) return -2;
    return static_cast<int>(static_cast<LRESULT>(result));
}

// Both searches fold the typed text and the window's text, and the combo box then shows the
// window's text in its own letter case ("#" and the class name as registered for a class search).
TEST_F(LookupTest, FindTakesTheWindowWhoseCaptionOrClassHoldsTheTextInAnyCase) {
    WindowThread thread;
    HWND report = MakeWindow(thread, "Quarterly REPORT");
    HWND ledger = MakeWindow(thread, "books of account", kLedgerClass);
    ASSERT_TRUE(report != nullptr && ledger != nullptr);

    struct Entry {
        int line;
        const char* typed;
        const char* shown;
        HWND target;
        HWND other;
    } const entries[] = {
        {__LINE__, "quarterly report", "Quarterly REPORT", report, ledger},
        {__LINE__, "#LOOKUPLEDG", "#PwLookupLedger", ledger, report},
        {__LINE__, "TERLY rep", "Quarterly REPORT", report, ledger},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(testing::Message() << "lookup_e2e.cpp:" << entry.line << " \"" << entry.typed << "\"");
        ASSERT_NO_FATAL_FAILURE(Find(app, entry.typed));
        EXPECT_EQ(SentText(app.combo), entry.shown);
        // Each entry's target differs from the one before, so the check also shows that this
        // "Find" moved the target.
        ASSERT_NO_FATAL_FAILURE(ExpectTarget(app, entry.target, {entry.other, app.main}));
    }
}

// A failed "Find" says why in a "Sorry" box of the main window with one OK button, and leaves the
// typed text and the previous target alone.
TEST_F(LookupTest, FailedFindExplainsInASorryBoxAndKeepsTextAndTarget) {
    WindowThread thread;
    HWND kept = MakeWindow(thread, "lookup kept target");
    ASSERT_NE(kept, nullptr);
    ASSERT_NO_FATAL_FAILURE(Find(app, "lookup kept target"));

    struct Entry {
        int line;
        const char* typed;
        const char* message;  // as Wine's static control reads back: the text as passed
    } const entries[] = {
        {__LINE__, "no window has this zq caption",
         "Text does not match any window caption. Check your spelling, perhaps."},
        {__LINE__, "#NoSuchClassZq",
         "Text does not match any window caption. Check your spelling.\r\n\r\n"
         "Also be aware that prepending a '#' denotes a window class, not caption."},
        // A caption that exists is no help to a "#" search, which looks at class names only.
        {__LINE__, "#lookup kept target",
         "Text does not match any window caption. Check your spelling.\r\n\r\n"
         "Also be aware that prepending a '#' denotes a window class, not caption."},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(testing::Message() << "lookup_e2e.cpp:" << entry.line << " \"" << entry.typed << "\"");
        ASSERT_TRUE(SendText(app.combo, entry.typed));
        Pass pass = Press(app, "Find");
        ASSERT_NE(pass.box, nullptr) << "no box for a search that matches nothing";
        EXPECT_EQ(WindowText(pass.box), "Sorry");
        EXPECT_EQ(GetWindow(pass.box, GW_OWNER), app.main);
        EXPECT_EQ(BoxText(pass.box), entry.message);
        EXPECT_EQ(BoxButtons(pass.box), std::vector<int>{IDOK});
        ASSERT_TRUE(AnswerBox(pass.box, IDOK));
        ASSERT_TRUE(WaitForPass(pass));
        EXPECT_EQ(SentText(app.combo), entry.typed);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTarget(app, kept, {app.main}));
}

// "Mouse" waits, without taking messages, until another window is in front, takes that window
// and raises the main window again.
//
// Wine finishes a foreground switch in the thread of the window that takes the foreground some
// milliseconds after SetForegroundWindow has returned there, raising and activating that window
// once more; a wait that ended before then would see its raise undone (measured: in up to half
// the rounds). So the app's thread is held still across the switch, and its wait ends only once
// the switch is complete, the switch's own thread having taken what it left queued. One round:
// a foreground that left the main window before the pass read it, or a null one read after the
// switch, is a failure that names it.
TEST_F(LookupTest, MouseTakesTheWindowBroughtToTheFrontAndRaisesTheMainWindow) {
    const std::string caption = "lookup brought forward";
    WindowThread thread;
    HWND other = MakeWindow(thread, caption);
    HWND bystander = MakeWindow(thread, "lookup bystander");
    ASSERT_TRUE(other != nullptr && bystander != nullptr);

    ASSERT_TRUE(Flush(&app));
    ASSERT_TRUE(MainWindowInFront(app)) << "the main window never stayed in front";
    Pass pass = Hold(app, app.Button("Mouse"));
    ASSERT_NE(pass.button, nullptr);
    bool waited = false;
    ASSERT_TRUE(WaitFor([&] {
        waited = !Responsive(app.main, 100);
        // What Hold() wrote changes once the pass is over.
        return waited || GetWindowLongW(pass.button, 0) != kHeldState;
    })) << "the app neither waited nor ended its pass";
    ASSERT_TRUE(waited) << "the foreground left the main window before the pass read it";
    EXPECT_FALSE(pass.over);
    {
        AppThreadHeld held(app);
        ASSERT_TRUE(held.held()) << "could not hold the app's thread (error " << GetLastError() << ")";
        thread.Run([other] { SetForegroundWindow(other); });
        // The switch is complete once the window is at the front, its thread has taken what it
        // left queued and the z-order stays as it is. Under Wine the switch raises the window a
        // moment later, as the display server answers; under load that came after two round trips
        // to its thread, so the app's raise came first and the late one undid it.
        EXPECT_TRUE(WaitFor([&] { return Above(other, app.main); })) << "the window switched to never came to the front";
        std::vector<WindowThread*> switching = {&thread};
        EXPECT_TRUE(Flush(nullptr, &switching)) << "the switch did not come to rest";
    }
    ASSERT_TRUE(WaitForPass(pass));
    const std::string taken = SentText(app.combo);
    ASSERT_EQ(taken, caption) << (taken.empty() ? "the app read a null foreground after the switch" : "another window");
    std::vector<WindowThread*> taking = {&thread};
    ASSERT_TRUE(Flush(&app, &taking)) << "the desktop did not come to rest after the pass";
    // What a failure shows: the shown top-level windows from the top, and the foreground.
    const auto stack = [] {
        std::string text;
        for (HWND w : TopLevelOrder()) {
            if (IsWindowVisible(w)) text += " \"" + WindowText(w) + "\"";
        }
        return text + "; foreground \"" + WindowText(GetForegroundWindow()) + "\"";
    };
    EXPECT_TRUE(Above(app.main, other)) << "the main window was not raised over the window taken:" << stack();
    // The raise activates the main window, which takes the foreground from the window taken.
    // Under Wine without a window manager the app then hands it on to the desktop window within
    // milliseconds (seen every time), so either of the two counts.
    HWND front = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        front = GetForegroundWindow();
        return front == app.main || front == GetDesktopWindow();
    })) << "the foreground stayed with \"" << WindowText(front) << "\"";
    ASSERT_NO_FATAL_FAILURE(ExpectTarget(app, other, {bystander, app.main}));
}

// The list holds every visible top-level window, in z-order, by caption or "#" and class name;
// hidden windows are left out and equal captions are listed once each.
TEST_F(LookupTest, CandidatesAreTheVisibleTopLevelWindowsInZOrder) {
    WindowThread thread;
    HWND sunk = MakeWindow(thread, "lookup sunk");
    ASSERT_NE(MakeWindow(thread, "", kUntitledClass), nullptr);
    ASSERT_NE(MakeWindow(thread, "lookup twin"), nullptr);
    ASSERT_NE(MakeWindow(thread, "lookup twin"), nullptr);
    ASSERT_NE(MakeWindow(thread, "lookup hidden", WindowPlan().className, false), nullptr);
    ASSERT_NE(sunk, nullptr);
    // Out of creation order, so the list has to follow the z-order as it is now.
    thread.Run([sunk] {
        SetWindowPos(sunk, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    });

    // The desktop at rest, and the app's last pass over it: the list and the z-order read after
    // it are of one moment.
    ASSERT_TRUE(Flush(&app));
    std::vector<std::string> items = ComboItems(app.combo);
    EXPECT_EQ(items, VisibleWindowNames());
    EXPECT_EQ(std::count(items.begin(), items.end(), "lookup twin"), 2);
    EXPECT_NE(ItemIndex(items, "#PwLookupUntitled"), -1);
    EXPECT_NE(ItemIndex(items, "PAnewarden"), -1) << "the main window is a candidate too";
    EXPECT_EQ(ItemIndex(items, "lookup hidden"), -1);
    EXPECT_GT(ItemIndex(items, "lookup sunk"), ItemIndex(items, "lookup twin"));
}

// A pick is resolved by the item's text at the next pass: a caption by caption, an untitled
// window's "#" and class name by class. The refill of the same pass leaves nothing selected.
TEST_F(LookupTest, PickedItemBecomesTheTarget) {
    WindowThread thread;
    HWND first = MakeWindow(thread, "lookup first target");
    HWND picked = MakeWindow(thread, "lookup picked");
    HWND untitled = MakeWindow(thread, "", kUntitledClass);
    ASSERT_TRUE(first != nullptr && picked != nullptr && untitled != nullptr);
    ASSERT_NO_FATAL_FAILURE(Find(app, "lookup first target"));

    struct Entry {
        int line;
        const char* item;
        HWND target;
    } const entries[] = {
        {__LINE__, "lookup picked", picked},
        {__LINE__, "#PwLookupUntitled", untitled},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(testing::Message() << "lookup_e2e.cpp:" << entry.line << " \"" << entry.item << "\"");
        ASSERT_TRUE(Tick(app).over);
        int index = ItemIndex(ComboItems(app.combo), entry.item);
        ASSERT_GE(index, 0) << "not listed";
        ASSERT_TRUE(SelectItem(app.combo, index));
        ASSERT_EQ(SentText(app.combo), entry.item) << "the edit field did not take the item";
        ASSERT_TRUE(Tick(app).over);
        EXPECT_EQ(SentText(app.combo), entry.item);
        EXPECT_EQ(CurrentSelection(app.combo), -1);
        ASSERT_NO_FATAL_FAILURE(ExpectTarget(app, entry.target, {first, app.main}));
    }
}

// An item whose window closed after the list was filled finds nothing: the combo box says so and
// the target stays what it was.
TEST_F(LookupTest, PickOfAWindowClosedSinceSaysInvalidAndKeepsTheTarget) {
    WindowThread thread;
    // Away from the main window and made first, so that the window made after it is the active
    // one: its close then exposes nothing of the app and moves no activation, either of which
    // would start a pass that refills the list before the pick.
    WindowPlan plan = Captioned("lookup doomed");
    plan.x = 800;
    plan.y = 600;
    HWND doomed = thread.Create(plan);
    HWND kept = MakeWindow(thread, "lookup kept");
    ASSERT_TRUE(doomed != nullptr && kept != nullptr);
    ASSERT_NO_FATAL_FAILURE(Find(app, "lookup kept"));

    ASSERT_TRUE(Tick(app).over);
    thread.Run([doomed] { DestroyWindow(doomed); });
    ASSERT_FALSE(IsWindow(doomed));
    int index = ItemIndex(ComboItems(app.combo), "lookup doomed");
    ASSERT_GE(index, 0) << "the list was refilled before the pick";
    ASSERT_TRUE(SelectItem(app.combo, index));
    ASSERT_TRUE(Tick(app).over);
    EXPECT_EQ(SentText(app.combo), "Invalid window handle.");
    EXPECT_EQ(ItemIndex(ComboItems(app.combo), "lookup doomed"), -1);
    ASSERT_NO_FATAL_FAILURE(ExpectTarget(app, kept, {app.main}));
}

}  // namespace
}  // namespace e2e
