// What the simulated desktop copies from the real window system, asked of Wine itself. Each test
// here has a twin in tests/sim_desktop_test.cpp of the same name (or named in its comment) that
// pins the same answer on the sim, so a Wine that answers differently fails here, loudly, and
// says which sim test copies the old answer. Where the seam or the sim answers otherwise on
// purpose (the null handles, the null owner, another process's pop-ups, FlashWindow's answer),
// the comment says so and why. More WineFacts (held buttons, flashes) live in input_e2e.cpp.
//
// The controls and windows live on a WindowThread, as another program's would; the driver's
// main thread sends to them, so every call crosses a thread as the app's calls do.
#include "e2e/input.h"
#include "cases/wine_facts.h"
#include "cases/wine_facts_runs.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace e2e;

namespace {

// The numbers that the shared cases name are the real ones.
static_assert(wine_facts::kSetText == WM_SETTEXT && wine_facts::kCbAddString == CB_ADDSTRING &&
              wine_facts::kCbDeleteString == CB_DELETESTRING && wine_facts::kCbGetCount == CB_GETCOUNT &&
              wine_facts::kCbGetCurSel == CB_GETCURSEL && wine_facts::kCbSetCurSel == CB_SETCURSEL &&
              wine_facts::kCbShowDropDown == CB_SHOWDROPDOWN &&
              wine_facts::kCbGetDroppedState == CB_GETDROPPEDSTATE);
static_assert(wine_facts::kLbAddString == LB_ADDSTRING && wine_facts::kLbDeleteString == LB_DELETESTRING &&
              wine_facts::kLbGetSel == LB_GETSEL && wine_facts::kLbGetText == LB_GETTEXT &&
              wine_facts::kLbGetCount == LB_GETCOUNT && wine_facts::kLbGetSelCount == LB_GETSELCOUNT &&
              wine_facts::kLbGetHorizontalExtent == LB_GETHORIZONTALEXTENT &&
              wine_facts::kLbSetHorizontalExtent == LB_SETHORIZONTALEXTENT);
static_assert(wine_facts::kErr == CB_ERR && wine_facts::kErr == LB_ERR && wine_facts::kHScroll == WS_HSCROLL &&
              wine_facts::kVScroll == WS_VSCROLL && wine_facts::kMultiColumn == LBS_MULTICOLUMN &&
              wine_facts::kExtendedSel == LBS_EXTENDEDSEL && wine_facts::kDisableNoScroll == LBS_DISABLENOSCROLL);

#define SKIP_UNLESS_WINE() \
    if (!UnderWine()) GTEST_SKIP() << "a fact of Wine 8, which the sim copies"

// A top-level window of ours away from everything else, with controls made on its thread.
struct Host {
    WindowThread thread;
    HWND top = nullptr;

    explicit Host(const std::string& caption) {
        WindowPlan plan;
        plan.caption = caption;
        plan.x = 700;
        plan.y = 500;
        plan.width = 400;
        plan.height = 300;
        top = thread.Create(plan);
    }
    HWND Control(const char* className, DWORD style) {
        HWND control = nullptr;
        thread.Run([&] {
            control = CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 200, top,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
        });
        return control;
    }
    // Whatever the controls posted to themselves has been dispatched once this returns.
    void Settle() { thread.Run([] {}); }
};

std::string TextOf(HWND window) {
    char text[128] = "";
    GetWindowTextA(window, text, sizeof text);  // our own process: WM_GETTEXT, the edit text
    return text;
}

// ---- The combo box ---------------------------------------------------------------------------
// Twins: the ComboTest tests of the same names.

// A combo box on a thread of ours; the driver's main thread sends to it.
struct Combo final : wine_facts::ComboSide {
    Host host{"wine facts combo"};
    HWND combo = host.Control("COMBOBOX", CBS_DROPDOWN | WS_VSCROLL);
    // The drop-down list selects the row under the pointer, as a user's hover does: keep the
    // pointer where no list drops.
    bool pointerAway = MoveMouse(POINT{4, 4});

protected:
    long Deliver(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        return static_cast<long>(SendMessageA(combo, message, wParam, lParam));
    }
    void Settle() override { host.Settle(); }
    long SetTextDirectly(const char* text) override { return SetWindowTextA(combo, text); }
    std::string EditText() override { return TextOf(combo); }
};

TEST(WineFacts, PickingAnItemSetsTheEditText) {
    SKIP_UNLESS_WINE();
    Combo c;
    ASSERT_NE(c.combo, nullptr);
    ASSERT_TRUE(c.pointerAway);
    c.Fill();
    EXPECT_EQ(c.Send(CB_SETCURSEL, 1), 1);
    EXPECT_EQ(c.Selection(), 1);
    EXPECT_EQ(c.Text(), "beta");
    // Past the end: CB_ERR, and selection and text stay (Windows documents a cleared selection).
    EXPECT_EQ(c.Send(CB_SETCURSEL, 9), CB_ERR);
    EXPECT_EQ(c.Selection(), 1);
    EXPECT_EQ(c.Text(), "beta");
    EXPECT_EQ(c.Send(CB_SETCURSEL, static_cast<WPARAM>(-1)), CB_ERR);
    EXPECT_EQ(c.Selection(), -1);
    EXPECT_EQ(c.Text(), "");
}

TEST(WineFacts, DeletingItemsMovesOrClearsTheSelectionButKeepsTheEditText) {
    SKIP_UNLESS_WINE();
    Combo c;
    ASSERT_NE(c.combo, nullptr);
    ASSERT_TRUE(c.pointerAway);
    wine_facts::RunDeleteCases(c);
}

TEST(WineFacts, DeletingAllItemsLeavesTheEditText) {
    SKIP_UNLESS_WINE();
    Combo c;
    ASSERT_NE(c.combo, nullptr);
    ASSERT_TRUE(c.pointerAway);
    wine_facts::RunDeleteAllSteps(c);
}

TEST(WineFacts, SettingTheTextNeverTouchesTheSelection) {
    SKIP_UNLESS_WINE();
    Combo c;
    ASSERT_NE(c.combo, nullptr);
    ASSERT_TRUE(c.pointerAway);
    wine_facts::RunSetTextCases(c);
}

TEST(WineFacts, TypingClearsTheSelectionOrAimsTheOpenList) {
    SKIP_UNLESS_WINE();
    Combo c;
    ASSERT_NE(c.combo, nullptr);
    ASSERT_TRUE(c.pointerAway);
    c.Fill();
    HWND edit = FindWindowExA(c.combo, nullptr, "Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    // A key stroke reaches the edit field as WM_CHAR.
    c.Send(CB_SETCURSEL, 1);
    SendMessageA(edit, WM_CHAR, 'x', 0);
    EXPECT_EQ(c.Selection(), -1) << "closed: typing clears the selection";
    c.Send(CB_SETCURSEL, 1);
    c.Send(CB_SHOWDROPDOWN, TRUE);
    SetWindowTextA(c.combo, "");
    SendMessageA(edit, WM_CHAR, 'G', 0);
    EXPECT_EQ(c.Text(), "G");
    EXPECT_EQ(c.Selection(), 2) << "dropped: the first item starting with the text, case aside";
    SendMessageA(edit, WM_CHAR, 'q', 0);
    EXPECT_EQ(c.Text(), "Gq");
    EXPECT_EQ(c.Selection(), -1) << "dropped: no item starts with the text";
    c.Send(CB_SHOWDROPDOWN, FALSE);
}

// ---- The list box ----------------------------------------------------------------------------

// List boxes on a thread of ours, one after another; the driver's main thread sends to them.
struct Lists final : wine_facts::ListSide {
    Host host;
    HWND list = nullptr;

    explicit Lists(const std::string& caption) : host(caption) {}
    bool Make(unsigned long style) override {
        list = host.Control("LISTBOX", style);
        return list != nullptr;
    }
    void SelectRow(int row) override { Send(LB_SETSEL, TRUE, row); }
    bool PostExtent(long extent) override {
        return PostMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent), 0) && host.thread.Run([] {});
    }

protected:
    long Deliver(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        return static_cast<long>(SendMessageA(list, message, wParam, lParam));
    }
};

// Twin: SimTest.ListBoxRowsAndExtendedSelection.
TEST(WineFacts, ListBoxRowsAndExtendedSelection) {
    SKIP_UNLESS_WINE();
    Lists lists("wine facts list");
    ASSERT_NO_FATAL_FAILURE(wine_facts::RunRowCases(lists));

    // Without multiple selection: LB_GETSELCOUNT answers LB_ERR, one selected row replaces another.
    HWND single = lists.host.Control("LISTBOX", 0);
    ASSERT_NE(single, nullptr);
    SendMessageA(single, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
    SendMessageA(single, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("y"));
    EXPECT_EQ(SendMessageA(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
    SendMessageA(single, LB_SETCURSEL, 0, 0);
    SendMessageA(single, LB_SETCURSEL, 1, 0);
    EXPECT_EQ(SendMessageA(single, LB_GETSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageA(single, LB_GETSEL, 1, 0), 1);
}

// Twin: SimTest.HorizontalExtentIsKeptWithOrWithoutAHorizontalScrollBar. Windows documents that
// a list box needs WS_HSCROLL to respond; Wine keeps the extent without it, and the harness's
// Tick() relies on that with the app's own list box, which has no WS_HSCROLL.
TEST(WineFacts, HorizontalExtentIsKeptWithOrWithoutAHorizontalScrollBar) {
    SKIP_UNLESS_WINE();
    Lists lists("wine facts extent");
    wine_facts::RunExtentCases(lists);
}

// Twin: SimTest.HoldingAListBoxsRedrawKeepsItsVisibleFlag. The list box takes WM_SETREDRAW
// itself, so its visible flag stays as it was (DefWindowProc's own handling clears it): a hide
// while it is held finds it visible, and letting it redraw again does not show it.
TEST(WineFacts, HoldingAListBoxsRedrawKeepsItsVisibleFlag) {
    SKIP_UNLESS_WINE();
    Lists lists("wine facts redraw");
    ASSERT_TRUE(lists.Make(wine_facts::kAppListBox));
    HWND list = lists.list;
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    EXPECT_NE(IsWindowVisible(list), FALSE);
    EXPECT_NE(GetWindowLongA(list, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_NE(ShowWindow(list, SW_HIDE), FALSE) << "a hide while held finds it visible";
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    EXPECT_EQ(IsWindowVisible(list), FALSE) << "redrawing again showed it";
    EXPECT_EQ(ShowWindow(list, SW_SHOW), FALSE);
}

// ---- Classes and creation --------------------------------------------------------------------

// Registers a class of ours for the length of a test.
struct OwnClass {
    std::string name;
    ATOM atom = 0;
    explicit OwnClass(const std::string& className) : name(className) {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = name.c_str();
        atom = RegisterClassExA(&wc);
    }
    ~OwnClass() {
        if (atom != 0) UnregisterClassA(name.c_str(), GetModuleHandleA(nullptr));
    }
};

std::string ClassOf(HWND window) {
    char name[512] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Twin: SimTest.ClassNamesReadBackAsTheWindowSystemSpellsThem. Class names are atoms, compared
// without case and spelled as first registered; system classes in their own spelling.
TEST(WineFacts, ClassNamesReadBackAsTheWindowSystemSpellsThem) {
    SKIP_UNLESS_WINE();
    OwnClass registered("pwfoo");
    ASSERT_NE(registered.atom, 0);
    OwnClass again("PWFOO");
    EXPECT_EQ(again.atom, 0) << "the same atom in other letter case";
    Host host("wine facts classes");
    HWND owned = nullptr;
    host.thread.Run([&] {
        owned = CreateWindowExA(0, "PWFOO", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    });
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(ClassOf(owned), "pwfoo");
    host.thread.Run([&] { DestroyWindow(owned); });
    const struct Case {
        int line;
        const char* given;
        const char* spelled;
    } cases[] = {
        {__LINE__, "button", "Button"},   {__LINE__, "combobox", "ComboBox"},
        {__LINE__, "LISTBOX", "ListBox"}, {__LINE__, "static", "Static"},
        {__LINE__, "EDIT", "Edit"},       {__LINE__, "SCROLLBAR", "ScrollBar"},
    };
    for (const Case& c : cases) {
        HWND control = host.Control(c.given, 0);
        ASSERT_NE(control, nullptr) << "case at line " << c.line;
        EXPECT_EQ(ClassOf(control), c.spelled) << "case at line " << c.line;
    }
}

// Twin: SimTest.ClassNamesOfMoreThan255CharactersAreRefused. Win32 documents 256 as the limit;
// Wine 8 registers 255 characters and refuses 256 or more, so no longer name ever reads back.
TEST(WineFacts, ClassNamesOfMoreThan255CharactersAreRefused) {
    SKIP_UNLESS_WINE();
    Host host("wine facts long class names");
    for (std::size_t length : {255u, 256u, 257u, 300u}) {
        const std::string name = "PwLong" + std::string(length - 6, 'n');
        OwnClass registered(name);
        EXPECT_EQ(registered.atom != 0, length <= 255) << length << " characters";
        HWND window = nullptr;
        host.thread.Run([&] {
            window = CreateWindowExA(0, name.c_str(), "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        });
        EXPECT_EQ(window != nullptr, length <= 255) << length << " characters";
        if (window == nullptr) continue;
        EXPECT_EQ(ClassOf(window), name);
        char cut[8];
        EXPECT_EQ(GetClassNameA(window, cut, sizeof cut), 7);
        EXPECT_STREQ(cut, "PwLongn");
        host.thread.Run([&] { DestroyWindow(window); });
    }
}

// Twin: SimTest.RegisterClassKeepsItsFieldsAndRefusesDuplicatesAndScriptedFailures.
TEST(WineFacts, RegisterClassRefusesAWrongSize) {
    SKIP_UNLESS_WINE();
    WNDCLASSEXA wc = {};
    wc.cbSize = 0;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PwWrongSize";
    const ATOM atom = RegisterClassExA(&wc);
    if (atom != 0) UnregisterClassA(wc.lpszClassName, wc.hInstance);
    EXPECT_EQ(atom, 0);
}

// Twin: SimTest.CreateWindowRecordsEverythingAndCanBeMadeToFail.
TEST(WineFacts, AChildWindowNeedsAParent) {
    SKIP_UNLESS_WINE();
    WindowThread thread;
    HWND child = nullptr;
    thread.Run([&] {
        child = CreateWindowExA(0, "BUTTON", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        if (child != nullptr) DestroyWindow(child);
    });
    EXPECT_EQ(child, nullptr);
}

// ---- Enumeration and owned pop-ups -----------------------------------------------------------

int Visits(HWND parent, bool children) {
    int visited = 0;
    auto count = [](HWND, LPARAM counter) -> BOOL {
        ++*reinterpret_cast<int*>(counter);
        return TRUE;
    };
    if (children) {
        EnumChildWindows(parent, count, reinterpret_cast<LPARAM>(&visited));
    } else {
        EnumWindows(count, reinterpret_cast<LPARAM>(&visited));
    }
    return visited;
}

std::vector<HWND> Visited(HWND parent, BOOL* answer) {
    std::vector<HWND> visited;
    *answer = EnumChildWindows(
        parent,
        [](HWND window, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&visited));
    return visited;
}

// Twin: SimTest.EnumChildWindowsOfTheNullHandleWalksTheTopLevelWindowsOnly, which pins the
// seam's answer: both backends walk the top-level windows there, as Win32 documents, whatever
// the Wine. Wine 8 visits nothing and answers 0; Wine 10 walks the top-level windows, their
// children left out, and answers 1, as Win32 documents.
TEST(WineFacts, EnumChildWindowsOfTheNullHandle) {
    SKIP_UNLESS_WINE();
    Host host("wine facts enumeration");
    HWND button = host.Control("BUTTON", 0);
    ASSERT_NE(button, nullptr);
    EXPECT_GT(Visits(nullptr, false), 0);
    EXPECT_EQ(Visits(host.top, true), 1);
    BOOL answer = FALSE;
    const std::vector<HWND> visited = Visited(nullptr, &answer);
    if (WineMajor() < 10) {
        EXPECT_TRUE(visited.empty()) << visited.size() << " windows";
        EXPECT_EQ(answer, FALSE);
    } else {
        EXPECT_EQ(answer, TRUE);
        EXPECT_EQ(visited, TopLevelOrder()) << "the host's button is not among them";
    }
}

HWND Popup(WindowThread& thread, HWND owner, const std::string& caption, bool visible) {
    WindowPlan plan;
    plan.caption = caption;
    plan.parent = owner;
    plan.style = WS_POPUP | WS_CAPTION | (visible ? WS_VISIBLE : 0);
    plan.x = 720;
    plan.y = 520;
    return thread.Create(plan);
}

// Twin: SimTest.OwnedPopupsHideAndComeBackWithTheirOwner. Called from another thread of the
// pop-ups' own process.
TEST(WineFacts, OwnedPopupsHideAndComeBackWithTheirOwner) {
    SKIP_UNLESS_WINE();
    WindowThread thread;
    WindowPlan plan;
    plan.caption = "wine facts owner";
    HWND owner = thread.Create(plan);
    ASSERT_NE(owner, nullptr);
    HWND shown = Popup(thread, owner, "wine facts shown", true);
    HWND hidden = Popup(thread, owner, "wine facts hidden", false);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_NE(ShowOwnedPopups(owner, FALSE), 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(shown); }));
    EXPECT_TRUE(IsWindowVisible(owner));
    EXPECT_NE(ShowOwnedPopups(owner, TRUE), 0);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(shown) != FALSE; }));
    thread.Run([] {});
    EXPECT_FALSE(IsWindowVisible(hidden)) << "only those the owner hid come back";
}

// Under Wine 8 an owner destroyed in another thread of the pop-up's process takes the pop-up's
// owner away, but one destroyed in another process leaves the pop-up naming it, and
// ShowOwnedPopups of the gone handle still hides it. The sim destroys every owned window with its
// owner (SimTest.DestroyingAWindowTakesItsChildrenAndOwnedWindowsAndTheForeground), so only the
// model run under Wine meets such a pop-up.
TEST(WineFacts, APopupOfAnotherProcessStillNamesItsGoneOwnerAndHidesWithIt) {
    SKIP_UNLESS_WINE();
    for (bool ownerInAnotherProcess : {false, true}) {
        SCOPED_TRACE(ownerInAnotherProcess ? "owner in another process" : "owner in another thread");
        WindowThread ownerThread;
        WindowThread popupThread;
        Process helper;
        HWND owner = nullptr;
        if (ownerInAnotherProcess) {
            helper = Launch(HelperExe(), "foreign PwFactsGoneOwner \"wine facts gone owner\"");
            ASSERT_NE(helper.handle, nullptr) << HelperExe();
            owner = WaitForTopLevel("PwFactsGoneOwner", helper.id);
        } else {
            WindowPlan plan;
            plan.caption = "wine facts gone owner";
            owner = ownerThread.Create(plan);
        }
        ASSERT_NE(owner, nullptr);
        HWND popup = Popup(popupThread, owner, "wine facts orphaned popup", true);
        ASSERT_NE(popup, nullptr);
        if (ownerInAnotherProcess) {
            PostMessageA(owner, WM_CLOSE, 0, 0);
            ASSERT_TRUE(helper.WaitExit(nullptr));
        } else {
            ASSERT_TRUE(ownerThread.Run([owner] { DestroyWindow(owner); }));
        }
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(owner); }));
        ASSERT_TRUE(popupThread.Run([] {}));
        EXPECT_TRUE(IsWindow(popup));
        EXPECT_EQ(GetWindow(popup, GW_OWNER), ownerInAnotherProcess ? owner : nullptr);
        ShowOwnedPopups(owner, FALSE);
        ASSERT_TRUE(popupThread.Run([] {}));
        EXPECT_EQ(IsWindowVisible(popup) != FALSE, !ownerInAnotherProcess);
        if (helper.handle != nullptr) CloseHandle(helper.handle);
    }
}

// A thread that catches up on the changes handed to its window takes them in the order handed,
// unless one waits inside for another thread, as a hide waits for the thread of a pop-up that the
// window owns: while it waits, the thread takes the changes handed over after it, which so land
// first. Here a hide and then a show, handed over while the thread did not answer.
TEST(WineFacts, HandedOverChangesLandOutOfOrderWhereOneWaitsForAPopupsThread) {
    SKIP_UNLESS_WINE();
    for (bool popupOfAnotherThread : {false, true}) {
        SCOPED_TRACE(popupOfAnotherThread ? "pop-up of another thread" : "pop-up of the same thread");
        WindowThread thread;
        WindowThread other;
        WindowPlan plan;
        plan.caption = "wine facts catching up";
        HWND window = thread.Create(plan);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(Popup(popupOfAnotherThread ? other : thread, window, "wine facts catching up popup", true), nullptr);
        thread.Hang();
        ShowWindowAsync(window, SW_HIDE);
        ShowWindowAsync(window, SW_SHOW);
        thread.Resume();
        ASSERT_TRUE(thread.Run([] {}));  // it has taken everything handed to it
        EXPECT_EQ(IsWindowVisible(window) != FALSE, !popupOfAnotherThread);
    }
}

// A show of another thread's window that is shown already, or a hide of one that is hidden, is
// answered on the caller's side at once, nothing handed over: a thread that does not answer holds
// it up no more than one that does, and it comes before whatever the thread takes as it wakes. A
// show or hide that changes the window waits for the thread.
TEST(WineFacts, AShowOrHideThatChangesNothingIsAnsweredAtOnceWhereTheThreadDoesNotAnswer) {
    SKIP_UNLESS_WINE();
    struct Case {
        bool visible;
        int command;
        bool atOnce;
    };
    for (const Case& c : {Case{true, SW_SHOW, true}, Case{false, SW_HIDE, true}, Case{true, SW_HIDE, false}}) {
        SCOPED_TRACE(std::string(c.visible ? "shown" : "hidden") + (c.command == SW_SHOW ? ", SW_SHOW" : ", SW_HIDE"));
        WindowThread thread;
        WindowPlan plan;
        plan.caption = "wine facts unchanged";
        plan.style = WS_OVERLAPPEDWINDOW | (c.visible ? WS_VISIBLE : 0);
        HWND window = thread.Create(plan);
        ASSERT_NE(window, nullptr);
        thread.Hang();
        HWND target = window;
        const int command = c.command;
        const bool answered = SendFromHelper([target, command] { ShowWindow(target, command); }, 500);
        EXPECT_EQ(answered, c.atOnce);
        // As it wakes, the thread hides or shows the window itself before it takes anything.
        const bool show = !c.visible;
        thread.ResumeAfter([target, show] { ShowWindow(target, show ? SW_SHOWNA : SW_HIDE); });
        ASSERT_TRUE(thread.Run([] {}));  // it has taken everything handed to it
        const bool expected = c.atOnce ? show : c.command == SW_SHOW;
        EXPECT_EQ(IsWindowVisible(window) != FALSE, expected);
    }
}

// So does an owner's ShowOwnedPopups(owner, FALSE) for each pop-up: it reads the pop-up's own
// flag on the caller's side and sends only to a shown one. A hidden pop-up whose thread does not
// answer holds it up no more, and the pop-up's program shows it as it wakes; a shown one holds it
// up until the thread takes the hide.
TEST(WineFacts, ShowOwnedPopupsPassesOverAHiddenPopupWhoseThreadDoesNotAnswer) {
    SKIP_UNLESS_WINE();
    for (bool popupVisible : {false, true}) {
        SCOPED_TRACE(popupVisible ? "pop-up shown" : "pop-up hidden");
        WindowThread ownerThread;
        WindowThread popupThread;
        WindowPlan plan;
        plan.caption = "wine facts passing over";
        HWND owner = ownerThread.Create(plan);
        ASSERT_NE(owner, nullptr);
        HWND popup = Popup(popupThread, owner, "wine facts passed over", popupVisible);
        ASSERT_NE(popup, nullptr);
        popupThread.Hang();
        const bool answered = SendFromHelper([owner] { ShowOwnedPopups(owner, FALSE); }, 500);
        EXPECT_EQ(answered, !popupVisible);
        popupThread.ResumeAfter([popup] { ShowWindow(popup, SW_SHOWNA); });
        ASSERT_TRUE(popupThread.Run([] {}));  // it has taken everything handed to it
        EXPECT_EQ(IsWindowVisible(popup) != FALSE, !popupVisible) << "a hide that waited comes after the show";
    }
}

// The twin of the one above, across processes: the app's "Hide Children" and "Show Children"
// on a window of ours that owns a pop-up. Wine 8 keeps the mark that would bring a pop-up back in
// the pop-up's own process, so from the app's process the pop-up stays hidden (Windows shows it
// again). The sim copies Windows here: SimTest.OwnedPopupsHideAndComeBackWithTheirOwner brings
// another program's pop-ups back, and the app's tests expect them back on the sim.
TEST(WineFacts, ShowOwnedPopupsShowsAgainNoPopupOfAnotherProcess) {
    SKIP_UNLESS_WINE();
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    WindowThread thread;
    WindowPlan plan;
    plan.caption = "wine facts popups owner";
    plan.x = 760;
    plan.y = 560;
    HWND owner = thread.Create(plan);
    ASSERT_NE(owner, nullptr);
    HWND popup = Popup(thread, owner, "wine facts popup", true);
    ASSERT_NE(popup, nullptr);
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, "wine facts popups owner"));
    ASSERT_TRUE(Press(app, "Hide Children").over);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(popup); }));
    ASSERT_TRUE(Press(app, "Show Children").over);
    ASSERT_TRUE(Responsive(popup, kTimeoutMs));  // anything the app sent it has been handled
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_NE(ShowOwnedPopups(owner, TRUE), 0);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(popup) != FALSE; })) << "its own process can";
}

// Twin: SimTest.OwnedPopupsHideAndComeBackWithTheirOwner (its null owner), which pins the
// seam's answer: the null owner owns no pop-ups and nothing is sent, on both backends. Under
// Wine 8 the null owner stands for every unowned top-level window: each visible one is sent
// WM_SHOWWINDOW (and waited for), though none hides; nothing is sent to show them again.
TEST(WineFacts, ShowOwnedPopupsOfTheNullOwnerSendsEveryUnownedVisibleWindow) {
    SKIP_UNLESS_WINE();
    WindowThread thread;
    WindowPlan plan;
    plan.caption = "wine facts unowned";
    HWND unowned = thread.Create(plan);
    plan.caption = "wine facts unowned hidden";
    plan.style &= ~WS_VISIBLE;
    HWND hidden = thread.Create(plan);
    ASSERT_NE(unowned, nullptr);
    ASSERT_NE(hidden, nullptr);
    HWND popup = Popup(thread, unowned, "wine facts owned", true);
    ASSERT_NE(popup, nullptr);
    const int before[] = {MessageCount(unowned, WM_SHOWWINDOW), MessageCount(hidden, WM_SHOWWINDOW),
                          MessageCount(popup, WM_SHOWWINDOW)};
    EXPECT_NE(ShowOwnedPopups(nullptr, FALSE), 0);
    EXPECT_EQ(MessageCount(unowned, WM_SHOWWINDOW), before[0] + 1);
    EXPECT_EQ(MessageCount(hidden, WM_SHOWWINDOW), before[1]);
    EXPECT_EQ(MessageCount(popup, WM_SHOWWINDOW), before[2]);
    EXPECT_TRUE(IsWindowVisible(unowned));
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_NE(ShowOwnedPopups(nullptr, TRUE), 0);
    EXPECT_EQ(MessageCount(unowned, WM_SHOWWINDOW), before[0] + 1);
}

// Whether the foreground settles on `window`, waited for: the desktop at rest (the flush, with a
// round trip to the thread whose windows take part, so that the activations that the X server
// reports late have been taken) with that window in front.
bool Steady(WindowThread& thread, HWND window) {
    std::vector<WindowThread*> threads = {&thread};
    return WaitFor([&] { return Flush(nullptr, &threads) && GetForegroundWindow() == window; });
}

// ---- Flashing ------------------------------------------------------------------------------

// Twin: SimTest.FlashWindowCountsFlashesOnExistingWindowsOnly, which leaves the answer alone: the
// sim answers as Win32 documents (whether the caption was drawn active before the call), and the
// app never reads it. Wine 8 answers the state the call leaves: a flash toggles the caption and
// answers whether it is drawn active now; FlashWindow(w, FALSE) draws it as it is and answers
// whether it is active. Another process's window it leaves alone and answers FALSE
// (WineFacts.FlashReachesOnlyTheCallersOwnProcess).
TEST(WineFacts, FlashWindowAnswersTheCaptionStateItLeaves) {
    SKIP_UNLESS_WINE();
    WindowThread thread;
    WindowPlan plan;
    plan.caption = "wine facts active";
    HWND active = thread.Create(plan);
    plan.caption = "wine facts inactive";
    plan.x = 400;
    HWND inactive = thread.Create(plan);
    ASSERT_NE(active, nullptr);
    ASSERT_NE(inactive, nullptr);
    ASSERT_TRUE(BringToFront(active));
    ASSERT_TRUE(Steady(thread, active));
    const struct Case {
        int line;
        bool flashActive;
        BOOL invert;
        BOOL answer;
    } cases[] = {
        {__LINE__, true, TRUE, FALSE}, {__LINE__, true, TRUE, TRUE},    {__LINE__, true, TRUE, FALSE},
        {__LINE__, false, TRUE, TRUE}, {__LINE__, false, TRUE, FALSE},  {__LINE__, false, TRUE, TRUE},
        {__LINE__, false, FALSE, FALSE}, {__LINE__, true, FALSE, TRUE}, {__LINE__, true, FALSE, TRUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FlashWindow(c.flashActive ? active : inactive, c.invert), c.answer) << "case at line " << c.line;
    }
    EXPECT_EQ(FlashWindow(nullptr, TRUE), FALSE);
}

// ---- Texts -----------------------------------------------------------------------------------

// Twin: SimTest.TextsAreCutToTheBufferAndAlwaysTerminated, which pins the seam's answer: an
// empty, terminated text whenever the window system gives none.
TEST(WineFacts, TextsOfNoWindow) {
    SKIP_UNLESS_WINE();
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // Windows answers 0 and an empty text. Wine answers stray bytes, terminated: two under Wine 8;
    // under Wine 10 none in one run and eleven in another.
    const int length = GetWindowTextA(nullptr, buffer, sizeof buffer);
    ASSERT_GE(length, 0);
    ASSERT_LT(length, static_cast<int>(sizeof buffer));
    EXPECT_EQ(buffer[length], '\0');
    if (WineMajor() < 10) EXPECT_EQ(length, 2);

    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetClassNameA(nullptr, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#')) << "not even terminated";

    HWND gone = nullptr;
    {
        WindowThread thread;
        WindowPlan plan;
        plan.caption = "wine facts gone";
        gone = thread.Create(plan);
    }
    ASSERT_NE(gone, nullptr);
    ASSERT_FALSE(IsWindow(gone));
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetClassNameA(gone, buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(GetWindowTextA(gone, buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], '\0');
}

// ---- Show state and the foreground -----------------------------------------------------------

using wine_facts::Name;
using wine_facts::State;
using wine_facts::Who;

State StateNow(HWND window) {
    if (IsIconic(window)) return State::kMinimized;
    return IsZoomed(window) ? State::kMaximized : State::kNormal;
}

// Brings a window of `thread` to `state` and `visible` the way its own program does.
void Arrange(WindowThread& thread, HWND window, State state, bool visible) {
    thread.Run([&] {
        if (state == State::kMaximized || state == State::kMinimizedFromMaximized) ShowWindow(window, SW_SHOWMAXIMIZED);
        if (state == State::kMinimized || state == State::kMinimizedFromMaximized) ShowWindow(window, SW_MINIMIZE);
        if (!visible) ShowWindow(window, SW_HIDE);
    });
}

// Which of `windows` comes first in the z-order; null for none.
HWND HighestOf(const std::vector<HWND>& windows) {
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        for (HWND mine : windows) {
            if (w == mine) return w;
        }
    }
    return nullptr;
}

// The windows of one case, made by a thread of their own as another program's would be. The
// driver's main thread shows them, so every ShowWindow crosses a thread as the app's does.
class Desktop final : public wine_facts::DesktopSide {
public:
    void Begin() override {
        thread_.reset();
        thread_ = std::make_unique<WindowThread>();
        for (HWND& w : windows_) w = nullptr;
    }
    bool Make(Who who, State state, bool visible) override {
        WindowPlan plan;
        plan.caption = std::string("wine facts ") + wine_facts::kWhoNames[who];
        plan.style &= ~WS_VISIBLE;
        plan.x = 100 + 60 * who;
        const HWND w = thread_->Create(plan);
        windows_[who] = w;
        if (w == nullptr) return false;
        thread_->Run([w] { ShowWindow(w, SW_SHOWNA); });
        Arrange(*thread_, w, state, visible);
        return true;
    }
    // Waited for: the desktop at rest with the window in front and the highest of the case's.
    bool BringToFront(Who who) override {
        const HWND first = windows_[who];
        thread_->Run([first] { SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); });
        if (!e2e::BringToFront(first)) return false;
        std::vector<WindowThread*> threads = {thread_.get()};
        return WaitFor([&] {
            return Flush(nullptr, &threads) && GetForegroundWindow() == first && HighestOf(Made()) == first;
        });
    }
    void Hide(Who who) override {
        const HWND w = windows_[who];
        thread_->Run([w] { ShowWindow(w, SW_HIDE); });
    }
    bool Show(Who who, int command) override { return ShowWindow(windows_[who], command) != 0; }
    bool OwnVisible(Who who) override {
        thread_->Run([] {});
        return (GetWindowLongA(windows_[who], GWL_STYLE) & WS_VISIBLE) != 0;
    }
    State StateOf(Who who) override { return StateNow(windows_[who]); }
    bool ForegroundRests(Who who) override { return Steady(*thread_, windows_[who]); }
    int Foreground() override { return WhoOf(GetForegroundWindow()); }
    int Highest() override { return WhoOf(HighestOf(Made())); }

private:
    std::vector<HWND> Made() const {
        std::vector<HWND> made;
        for (HWND w : windows_) {
            if (w != nullptr) made.push_back(w);
        }
        return made;
    }
    int WhoOf(HWND window) const {
        for (int who = 0; window != nullptr && who < 3; ++who) {
            if (windows_[who] == window) return who;
        }
        return wine_facts::kNone;
    }

    std::unique_ptr<WindowThread> thread_;
    HWND windows_[3] = {};
};

// Twin: SimTest.ShowWindowAnswersTheOwnPreviousFlagAndSetsFlagAndState.
TEST(WineFacts, ShowWindowAnswersTheOwnPreviousFlagAndSetsFlagAndState) {
    SKIP_UNLESS_WINE();
    {
        Desktop desktop;
        ASSERT_NO_FATAL_FAILURE(wine_facts::RunShowCases(desktop));
    }
    // A second restore of a window that came back maximized makes it normal.
    WindowThread thread;
    WindowPlan plan;
    plan.caption = "wine facts restore twice";
    HWND w = thread.Create(plan);
    ASSERT_NE(w, nullptr);
    Arrange(thread, w, State::kMinimizedFromMaximized, true);
    ShowWindow(w, SW_RESTORE);
    ShowWindow(w, SW_RESTORE);
    EXPECT_STREQ(Name(StateNow(w)), Name(State::kNormal));
}

// Twin: SimTest.ShowWindowActivatesOrPassesOnTheForeground.
TEST(WineFacts, ShowWindowActivatesOrPassesOnTheForeground) {
    SKIP_UNLESS_WINE();
    Desktop desktop;
    wine_facts::RunActivationCases(desktop);
}

// Twin: SimTest.ScriptedForegroundAnswersComeFirstThenTheLiveOne, the sim's way to give the
// null answer. Wine moves the foreground to a thread at once and names its window only once that
// thread has taken the activation: until then GetForegroundWindow answers null. A thread that
// does not answer keeps it null for as long as it does not.
TEST(WineFacts, TheForegroundIsNullWhileItMovesToAThreadThatHasNotTakenIt) {
    SKIP_UNLESS_WINE();
    WindowThread first;
    WindowThread second;
    WindowPlan plan;
    plan.caption = "wine facts first";
    HWND a = first.Create(plan);
    plan.caption = "wine facts second";
    plan.x = 300;
    HWND b = second.Create(plan);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(BringToFront(a));
    second.Hang();
    EXPECT_NE(SetForegroundWindow(b), 0);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    first.Run([] {});  // the thread that had it has let go meanwhile
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    second.Resume();
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == b; }));
}

}  // namespace
