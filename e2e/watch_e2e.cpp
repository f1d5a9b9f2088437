// The watch list, hiding and restoring, and the target commands, driven on the real exe under
// Wine with windows of the driver as the other program's windows.
#include <cstdio>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

const char kForgetQuestion[] =
    "Remove watch on selected window(s)? You will not be able to restore them if you forget "
    "their caption.";
const char kShowAllQuestion[] = "That's a stupid idea. Continue?";

// ---- Visibility across the desktop -------------------------------------------------------------

struct Seen {
    HWND window;
    bool visible;
};

// Every top-level window with its visibility, in z-order from the top, once the desktop has come
// to rest.
std::vector<Seen> Desktop(const App& app) {
    EXPECT_TRUE(Flush(&app)) << "the desktop did not come to rest";
    std::vector<Seen> seen;
    for (HWND window : TopLevelOrder()) seen.push_back({window, IsWindowVisible(window) != 0});
    return seen;
}

// The windows of `before` that still exist and whose visibility is not what it was, named.
std::string Differences(const std::vector<Seen>& before) {
    std::string differences;
    for (const Seen& then : before) {
        if (!IsWindow(then.window) || (IsWindowVisible(then.window) != 0) == then.visible) continue;
        char handle[32];
        std::snprintf(handle, sizeof handle, "%p", static_cast<void*>(then.window));
        differences += std::string(then.visible ? "hidden: " : "shown: ") + handle + " \"" +
                       DisplayText(then.window) + "\"\n";
    }
    return differences;
}

// Measured: in a freshly made prefix, explorer.exe takes no messages for about 10 s soon after
// its hidden windows (the taskbar among them) have been shown, so hiding them again takes that
// long there; in a prefix that has been used before it takes milliseconds.
constexpr DWORD kRestoreTimeoutMs = 30000;

// Puts every window of `before` back to the visibility it had, without blocking on any program,
// and answers whether the desktop looks as it did once each program has done so. "Hide all" and
// "+ALL" reach Wine's own windows too; a later test must not find them changed.
bool RestoreDesktop(const std::vector<Seen>& before) {
    for (const Seen& then : before) {
        if (!IsWindow(then.window) || (IsWindowVisible(then.window) != 0) == then.visible) continue;
        ShowWindowAsync(then.window, then.visible ? SW_SHOWNA : SW_HIDE);
    }
    return WaitFor([&] { return Differences(before).empty(); }, kRestoreTimeoutMs);
}

// The windows of `desktop` that were hidden and that the window system shows when asked: each is
// asked in turn, without activation, and hidden again. What "+ALL" can show; Wine 10's tray
// window stays hidden whatever it is asked. A show handed over with ShowWindowAsync reaches the
// window's thread before a message sent after it, so the answer to that message means the show
// has been done.
std::set<HWND> ShowableAmongHidden(const std::vector<Seen>& desktop) {
    std::set<HWND> showable;
    std::vector<Seen> asked;
    for (const Seen& then : desktop) {
        if (then.visible || !IsWindow(then.window)) continue;
        ShowWindowAsync(then.window, SW_SHOWNA);
        asked.push_back(then);
        if (!Responsive(then.window, kRestoreTimeoutMs)) {
            ADD_FAILURE() << "\"" << DisplayText(then.window) << "\" did not answer after a show";
            continue;
        }
        if (IsWindowVisible(then.window)) showable.insert(then.window);
    }
    EXPECT_TRUE(RestoreDesktop(asked)) << Differences(asked);
    return showable;
}

// ---- The list box's selection ------------------------------------------------------------------

// Selects exactly `rows`, as the user would with Ctrl and the mouse.
bool SelectRows(HWND list, std::initializer_list<int> rows) {
    auto set = [list](BOOL selected, int row) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(list, LB_SETSEL, selected, row, SMTO_NORMAL, kTimeoutMs,
                                   &result) != 0 &&
               static_cast<LONG_PTR>(result) != LB_ERR;
    };
    if (!set(FALSE, -1)) return false;
    for (int row : rows) {
        if (!set(TRUE, row)) return false;
    }
    return true;
}

// ---- Targets -----------------------------------------------------------------------------------

// Makes `window` the app's target the way a user does: its caption typed, then "Find". Use as
// ASSERT_NO_FATAL_FAILURE(Find(app, window)).
void Find(const App& app, HWND window) { ASSERT_NO_FATAL_FAILURE(FindTarget(app, WindowText(window))); }

// Presses `button`, whose pass must stop at a "Click no" box asking `question`; answers it with
// `answer` and waits until the pass has ended. Use as ASSERT_NO_FATAL_FAILURE(PressAndAnswer(...)).
void PressAndAnswer(const App& app, const char* button, const char* question, int answer) {
    Pass pass = Press(app, button);
    ASSERT_NE(pass.box, nullptr) << button << " asked nothing";
    EXPECT_EQ(WindowText(pass.box), "Click no");
    EXPECT_EQ(BoxText(pass.box), question);
    ASSERT_TRUE(AnswerBox(pass.box, answer));
    ASSERT_TRUE(WaitForPass(pass)) << "the pass of " << button << " did not end after the answer";
}

bool Shown(HWND window) {
    return WaitFor([window] { return IsWindowVisible(window) != 0; });
}
bool Hidden(HWND window) {
    return WaitFor([window] { return IsWindowVisible(window) == 0; });
}

// Each test starts its own app; whatever a test leaves changed on the desktop it found is put
// back, so that a failure in one test does not show up as a fault in the next.
class WatchTest : public AppTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AppTest::SetUp());
        before_ = Desktop(app);
    }
    void TearDown() override {
        EXPECT_TRUE(RestoreDesktop(before_)) << "the desktop could not be put back:\n"
                                             << Differences(before_);
    }

    std::vector<Seen> before_;
};

// Three windows of ours, hidden in turn, so that the list holds them as rows 0 to 2.
class ThreeListedTest : public WatchTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WatchTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(HideInTurn(app, thread, captions, &windows));
    }

    const std::vector<std::string> captions = {"watch one", "watch two", "watch three"};
    WindowThread thread;
    std::vector<HWND> windows;
};

// ---- Restoring rows ----------------------------------------------------------------------------

// "=>" shows the windows of the selected rows only, and the rows below a removed one move up.
TEST_F(ThreeListedTest, RestoreShowsTheSelectedRowsAndClosesTheGaps) {
    ASSERT_TRUE(SelectRows(app.list, {}));
    ASSERT_TRUE(Press(app, "=>").over);
    EXPECT_EQ(ListRows(app.list), captions) << "=> with no row selected";

    ASSERT_TRUE(SelectRows(app.list, {1}));
    ASSERT_TRUE(Press(app, "=>").over);
    EXPECT_TRUE(Shown(windows[1]));
    EXPECT_EQ(ListRows(app.list), (std::vector<std::string>{"watch one", "watch three"}));
    EXPECT_FALSE(IsWindowVisible(windows[0]));
    EXPECT_FALSE(IsWindowVisible(windows[2]));

    // The former third row now stands at row 1 with its own window.
    ASSERT_TRUE(SelectRows(app.list, {0, 1}));
    ASSERT_TRUE(Press(app, "=>").over);
    EXPECT_TRUE(Shown(windows[0]));
    EXPECT_TRUE(Shown(windows[2]));
    EXPECT_TRUE(ListRows(app.list).empty());
}

// "^" takes the first selected row as the target and shows its label in the combo box; "Show
// Window" then shows that window alone and drops its row.
TEST_F(ThreeListedTest, PickedRowBecomesTheTargetOfShowWindow) {
    ASSERT_TRUE(SelectRows(app.list, {1, 2}));
    ASSERT_TRUE(Press(app, "^").over);
    EXPECT_EQ(SentText(app.combo), "watch two");
    EXPECT_EQ(ListRows(app.list), captions);
    EXPECT_EQ(SelectedRows(app.list), (std::vector<int>{1, 2})) << "^ changed the selection";
    EXPECT_FALSE(IsWindowVisible(windows[1])) << "^ showed the window";

    ASSERT_TRUE(Press(app, "Show Window").over);
    EXPECT_TRUE(Shown(windows[1]));
    EXPECT_EQ(ListRows(app.list), (std::vector<std::string>{"watch one", "watch three"}));
    EXPECT_FALSE(IsWindowVisible(windows[0]));
    EXPECT_FALSE(IsWindowVisible(windows[2])) << "a selected row that was not the target";
}

// "X" forgets the selected rows after asking, and only on Yes; the windows stay hidden.
TEST_F(ThreeListedTest, ForgetAsksAndOnYesDropsTheSelectedRowsLeavingTheirWindowsHidden) {
    ASSERT_TRUE(SelectRows(app.list, {0, 2}));

    ASSERT_NO_FATAL_FAILURE(PressAndAnswer(app, "X", kForgetQuestion, IDNO));
    EXPECT_EQ(ListRows(app.list), captions);
    EXPECT_EQ(SelectedRows(app.list), (std::vector<int>{0, 2}));

    ASSERT_NO_FATAL_FAILURE(PressAndAnswer(app, "X", kForgetQuestion, IDYES));
    EXPECT_EQ(ListRows(app.list), std::vector<std::string>{"watch two"});
    for (HWND window : windows) EXPECT_FALSE(IsWindowVisible(window)) << DisplayText(window);

    // The row left is not selected: nothing to ask about.
    Pass none = Press(app, "X");
    EXPECT_TRUE(none.over);
    EXPECT_EQ(none.box, nullptr);
    EXPECT_EQ(ListRows(app.list), std::vector<std::string>{"watch two"});
}

// ---- Every window at once ----------------------------------------------------------------------

// What "Hide all" leaves alone: the app's own window and the shell's taskbar and desktop.
bool Exempt(HWND window, const App& app) {
    const std::string name = ClassName(window);
    return window == app.main || name == "Shell_TrayWnd" || name == "Progman";
}

// "Hide all" hides and lists every visible top-level window but the app's own and the shell's
// taskbar and desktop; "Unhide All" brings exactly those back and empties the list.
TEST_F(WatchTest, HideAllThenUnhideAllBringsBackExactlyWhatWasVisible) {
    WindowThread thread;
    WindowPlan untitled;  // listed as "#" and its class
    WindowPlan hidden = Captioned("watch never shown");
    hidden.style = WS_OVERLAPPEDWINDOW;
    WindowPlan taskbar = Captioned("watch taskbar");
    taskbar.className = "Shell_TrayWnd";
    WindowPlan desktop = Captioned("watch desktop");
    desktop.className = "Progman";
    for (const WindowPlan& shape :
         {Captioned("watch first"), untitled, hidden, taskbar, desktop, Captioned("watch last")}) {
        ASSERT_NE(thread.Create(shape), nullptr) << shape.className << " " << shape.caption;
    }

    const std::vector<Seen> before = Desktop(app);
    std::vector<std::string> expectedRows;
    for (const Seen& then : before) {
        if (!then.visible || Exempt(then.window, app)) continue;
        expectedRows.push_back(DisplayText(then.window));
    }
    ASSERT_GE(expectedRows.size(), 3u) << "our three ordinary windows are not on the desktop";

    ASSERT_TRUE(Press(app, "Hide all").over);
    EXPECT_EQ(ListRows(app.list), expectedRows) << "one row per hidden window, from the top down";
    for (const Seen& then : before) {
        EXPECT_EQ(IsWindowVisible(then.window) != 0, then.visible && Exempt(then.window, app))
            << "\"" << DisplayText(then.window) << "\" of class " << ClassName(then.window);
    }

    ASSERT_TRUE(Press(app, "Unhide All").over);
    EXPECT_TRUE(ListRows(app.list).empty());
    EXPECT_TRUE(WaitFor([&] { return Differences(before).empty(); })) << Differences(before);
}

// Before any lookup the target is null, and the child walk of the null window is the walk of
// the top-level windows, as documented: "Hide Children" then hides and lists like "Hide all",
// and "Show Children" shows every top-level window and takes each listed one out of the list.
// Wine 8's own child walk of the null window visits nothing; the program supplies the documented
// walk itself, which is what this shows there (Wine 10's own walk is the documented one).
TEST_F(WatchTest, ChildrenOfNoTargetAreTheTopLevelWindows) {
    int visited = 0;
    EnumChildWindows(
        nullptr, [](HWND, LPARAM count) -> BOOL { return ++*reinterpret_cast<int*>(count), TRUE; },
        reinterpret_cast<LPARAM>(&visited));
    if (UnderWine() && WineMajor() < 10) {
        EXPECT_EQ(visited, 0) << "Wine 8's child walk of the null window visits nothing (platform fact)";
    } else {
        EXPECT_GT(visited, 0);
    }

    WindowThread thread;
    HWND first = thread.Create(Captioned("watch orphan one"));
    HWND second = thread.Create(Captioned("watch orphan two"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<Seen> before = Desktop(app);
    std::vector<std::string> expectedRows;
    for (const Seen& then : before) {
        if (then.visible && !Exempt(then.window, app)) expectedRows.push_back(DisplayText(then.window));
    }

    ASSERT_TRUE(Press(app, "Hide Children").over);
    EXPECT_EQ(ListRows(app.list), expectedRows) << "like \"Hide all\"";
    EXPECT_TRUE(Hidden(first));
    EXPECT_TRUE(Hidden(second));

    ASSERT_TRUE(Press(app, "Show Children").over);
    EXPECT_EQ(FindBox(app.main), nullptr) << "no question, unlike \"+ALL\"";
    EXPECT_TRUE(ListRows(app.list).empty());
    EXPECT_TRUE(Shown(first));
    EXPECT_TRUE(Shown(second));
    // Every top-level window was shown, Wine's own hidden ones too.
    EXPECT_TRUE(RestoreDesktop(before)) << Differences(before);
}

// "+ALL" asks first; No changes nothing, Yes shows every top-level window that can be shown,
// Wine's own hidden ones included, and leaves the list alone.
TEST_F(WatchTest, ShowAllAsksAndOnYesShowsEveryWindowLeavingTheList) {
    WindowThread thread;
    WindowPlan neverShown = Captioned("watch never shown");
    neverShown.style = WS_OVERLAPPEDWINDOW;
    HWND unlisted = thread.Create(neverShown);
    ASSERT_NE(unlisted, nullptr);
    std::vector<HWND> listed;
    ASSERT_NO_FATAL_FAILURE(HideInTurn(app, thread, {"watch listed"}, &listed));

    const std::vector<Seen> before = Desktop(app);
    const std::set<HWND> showable = ShowableAmongHidden(before);
    ASSERT_EQ(showable.count(unlisted) + showable.count(listed[0]), 2u) << "our own hidden windows";
    ASSERT_NO_FATAL_FAILURE(PressAndAnswer(app, "+ALL", kShowAllQuestion, IDNO));
    EXPECT_EQ(Differences(before), "");

    ASSERT_NO_FATAL_FAILURE(PressAndAnswer(app, "+ALL", kShowAllQuestion, IDYES));
    std::string stillHidden;
    EXPECT_TRUE(WaitFor([&] {
        stillHidden.clear();
        for (const Seen& then : before) {
            const bool shows = then.visible || showable.count(then.window) != 0;
            if (shows && IsWindow(then.window) && !IsWindowVisible(then.window)) {
                stillHidden += "\"" + DisplayText(then.window) + "\" ";
            }
        }
        return stillHidden.empty();
    })) << "still hidden: " << stillHidden;
    EXPECT_TRUE(IsWindowVisible(unlisted));
    EXPECT_TRUE(IsWindowVisible(listed[0]));
    EXPECT_EQ(ListRows(app.list), std::vector<std::string>{"watch listed"});

    ASSERT_TRUE(RestoreDesktop(before)) << Differences(before);
}

// ---- Children and owned pop-ups ----------------------------------------------------------------

// "Hide Children" hides and lists every child control, and hides the target's owned pop-up
// without listing it; "Show Children" shows the children again and drops their rows.
TEST_F(WatchTest, HideAndShowChildrenListOnlyTheChildren) {
    WindowThread thread;
    HWND parent = thread.Create(Captioned("watch parent"));
    ASSERT_NE(parent, nullptr);
    HWND children[2] = {};
    thread.Run([&] {
        const char* captions[2] = {"watch child", ""};  // the second is listed by its class
        for (int i = 0; i < 2; ++i) {
            children[i] = CreateWindowExA(0, "BUTTON", captions[i], WS_CHILD | WS_VISIBLE,
                                          10, 10 + 30 * i, 100, 24, parent, nullptr,
                                          GetModuleHandleA(nullptr), nullptr);
        }
    });
    ASSERT_NE(children[0], nullptr);
    ASSERT_NE(children[1], nullptr);
    WindowPlan popupShape = Captioned("watch pop-up");
    popupShape.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    popupShape.parent = parent;  // the owner of a pop-up
    popupShape.x = 400;
    HWND popup = thread.Create(popupShape);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(GetWindow(popup, GW_OWNER), parent);
    ASSERT_NO_FATAL_FAILURE(Find(app, parent));

    ASSERT_TRUE(Press(app, "Hide Children").over);
    EXPECT_TRUE(Hidden(children[0]));
    EXPECT_TRUE(Hidden(children[1]));
    EXPECT_TRUE(Hidden(popup));
    EXPECT_TRUE(IsWindowVisible(parent));
    EXPECT_EQ(ListRows(app.list), (std::vector<std::string>{"watch child", "#Button"}));

    ASSERT_TRUE(Press(app, "Show Children").over);
    EXPECT_TRUE(Shown(children[0]));
    EXPECT_TRUE(Shown(children[1]));
    EXPECT_TRUE(ListRows(app.list).empty());
    // Platform fact: Windows shows another process's owned pop-ups again on
    // ShowOwnedPopups(owner, TRUE); Wine 8 keeps the mark that would bring them back in the
    // pop-up's own process, so from the app's process the pop-up stays hidden.
    ASSERT_TRUE(Responsive(popup));  // anything the app sent it has been handled
    if (UnderWine()) {
        EXPECT_FALSE(IsWindowVisible(popup))
            << "Wine now shows another process's pop-ups again: the Wine notes need updating";
    } else {
        EXPECT_TRUE(Shown(popup));
    }
}

// ---- Target commands ---------------------------------------------------------------------------

// The z-order as a user sees it: windows that are not visible take no place in it (Wine 10 gives
// every GUI thread an invisible top-level window of its own, anywhere in the order).
HWND NextVisible(HWND window) {
    while (window != nullptr && !IsWindowVisible(window)) window = GetWindow(window, GW_HWNDNEXT);
    return window;
}

bool IsLast(HWND window) { return NextVisible(GetWindow(window, GW_HWNDNEXT)) == nullptr; }

bool IsFirstBelowTopmost(HWND window) {
    HWND top = NextVisible(GetTopWindow(nullptr));
    while (top != nullptr && (GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) {
        top = NextVisible(GetWindow(top, GW_HWNDNEXT));
    }
    return top == window;
}

bool IsTopmost(HWND window) { return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
bool IsNormal(HWND window) { return !IsIconic(window) && !IsZoomed(window); }

struct TargetStep {
    int line;
    const char* button;
    bool (*holds)(HWND);  // false before the press, true after it
};

// In an order where each step's result does not hold before its press, so that the press is
// what makes it hold.
const TargetStep kTargetSteps[] = {
    {__LINE__, "Send to Back", IsLast},
    {__LINE__, "Send to Top", IsFirstBelowTopmost},
    {__LINE__, "Stay on Top", IsTopmost},
    {__LINE__, "Minimize it", [](HWND window) { return IsIconic(window) != 0; }},
    {__LINE__, "Maximize it", [](HWND window) { return IsZoomed(window) != 0; }},
    {__LINE__, "Restore it", IsNormal},
};

TEST_F(WatchTest, TargetCommandsChangeZOrderAndShowState) {
    WindowThread thread;
    HWND target = thread.Create(Captioned("watch target"));
    ASSERT_NE(target, nullptr);
    ASSERT_NO_FATAL_FAILURE(Find(app, target));
    for (const TargetStep& step : kTargetSteps) {
        SCOPED_TRACE(testing::Message() << "watch_e2e.cpp:" << step.line << " \"" << step.button
                                        << "\"");
        EXPECT_FALSE(step.holds(target)) << "holds before the press";
        ASSERT_TRUE(Press(app, step.button).over);
        EXPECT_TRUE(WaitFor([&] { return step.holds(target); }));
    }
}

// Each "Flash Window" turns the target's caption over once.
TEST_F(WatchTest, FlashWindowTurnsTheCaptionOverOncePerPress) {
    // The app flashes its own window here, whose caption the driver reads off the screen.
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.main; }));
    ASSERT_NO_FATAL_FAILURE(Find(app, app.main));
    const COLORREF first = CaptionColour(app.main);
    for (int press = 1; press <= 4; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(Press(app, "Flash Window").over);
        COLORREF seen = CLR_INVALID;
        EXPECT_TRUE(WaitFor([&] {
            seen = CaptionColour(app.main);
            return (seen == first) == (press % 2 == 0);
        })) << "caption " << Hex(seen) << ", at first " << Hex(first);
    }

    // Platform fact: FlashWindow on another process's window sends that window nothing under
    // Wine 8 (Windows sends it WM_NCACTIVATE), so a window of ours cannot count the flash.
    // The window is shown without activation, so that no WM_NCACTIVATE of an activation can
    // arrive late and pass for a flash.
    WindowThread thread;
    WindowPlan inactive = Captioned("watch flash");
    inactive.style = WS_OVERLAPPEDWINDOW;
    HWND target = thread.Create(inactive);
    ASSERT_NE(target, nullptr);
    thread.Run([target] { ShowWindow(target, SW_SHOWNA); });
    ASSERT_NO_FATAL_FAILURE(Find(app, target));
    const int before = MessageCount(target, WM_NCACTIVATE);
    ASSERT_TRUE(Press(app, "Flash Window").over);
    ASSERT_TRUE(Responsive(target));
    if (UnderWine()) {
        EXPECT_EQ(MessageCount(target, WM_NCACTIVATE), before)
            << "Wine now sends the flash across processes: the Wine notes need updating";
    } else {
        EXPECT_TRUE(WaitFor([&] { return MessageCount(target, WM_NCACTIVATE) == before + 1; }));
    }
}

}  // namespace
}  // namespace e2e
