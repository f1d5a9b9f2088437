// The app used with real input: clicks, key strokes and drags through Wine's input queue, as a
// user gives them, and what Wine's push buttons report under them.
#include "e2e/input.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace e2e;

namespace {

bool StateIs(HWND button, LONG expected) {
    return WaitFor([&] { return ReportedState(button) == expected; });
}

// For a failure message: which window has the foreground.
std::string Foreground() { return "foreground \"" + WindowText(GetForegroundWindow()) + "\""; }

// A top-level window of ours, away from the app's controls so that it never covers them.
WindowPlan Away(const std::string& caption, int slot = 0) {
    WindowPlan plan = Captioned(caption);
    plan.x = 760 + 20 * slot;
    plan.y = 560 + 30 * slot;
    return plan;
}

// A target window of "another program" that never takes the activation, so that none of its
// own can arrive late and take the foreground from the app.
HWND Target(WindowThread& thread, const std::string& caption, int slot = 0) {
    WindowPlan plan = Away(caption, slot);
    plan.style &= ~WS_VISIBLE;
    plan.exStyle |= WS_EX_NOACTIVATE;
    HWND window = thread.Create(plan);
    if (window != nullptr) thread.Run([window] { ShowWindow(window, SW_SHOWNA); });
    return window;
}

bool Dropped(HWND combo) {
    DWORD_PTR dropped = 0;
    return SendMessageTimeoutW(combo, CB_GETDROPPEDSTATE, 0, 0, SMTO_NORMAL, 5000, &dropped) &&
           dropped != 0;
}

// The focused window of the thread of `window`.
HWND FocusOf(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

// A point of the main window that no control covers: below the list box.
POINT Bare(const App& app) {
    RECT list = {};
    GetWindowRect(app.list, &list);
    return POINT{list.left + 40, list.bottom + 6};
}

// Hides each window through the harness's exact presses, for tests about what comes after, and
// waits until each window's thread has done with its hide (see TypedTextFoundHiddenAndBroughtBack).
void HideByPress(const App& app, const std::vector<std::string>& captions,
                 const std::vector<HWND>& windows) {
    for (const std::string& caption : captions) {
        ASSERT_NO_FATAL_FAILURE(FindTarget(app, caption));
        ASSERT_TRUE(Press(app, "Hide Window").over);
    }
    ASSERT_EQ(ListRows(app.list), captions);
    for (HWND window : windows) {
        ASSERT_TRUE(WaitFor([window] { return !IsWindowVisible(window); }));
        ASSERT_TRUE(Responsive(window));
    }
}

// What the probe button's thread sees as it takes its first WM_LBUTTONUP since `count` was last
// reset, before the button handles it; written and read on that thread only.
struct AtRelease {
    int count = 0;
    LONG state = -1;
    bool leftDown = true;
    bool captured = false;
};
AtRelease g_atRelease;
WNDPROC g_buttonProc = nullptr;

LRESULT CALLBACK RecordRelease(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONUP && g_atRelease.count++ == 0) {
        g_atRelease.state = static_cast<LONG>(CallWindowProcA(g_buttonProc, window, BM_GETSTATE, 0, 0));
        g_atRelease.leftDown = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
        g_atRelease.captured = GetCapture() == window;
    }
    return CallWindowProcA(g_buttonProc, window, message, wParam, lParam);
}

}  // namespace

// ---- What Wine's push buttons report while held ------------------------------------------------

// Pins the answers that the backend's translation relies on: only the mouse hold has the left
// button down, a press dragged off the button is 0x48 however it goes on, and at the release
// the left button reads up before the button lets go.
TEST(WineFacts, HeldButtonStates) {
    if (!UnderWine()) GTEST_SKIP() << "facts of Wine's buttons";
    ReleaseAtEnd release;
    WindowThread thread;
    HWND top = thread.Create(Away("wine facts probe"));
    ASSERT_NE(top, nullptr);
    HWND button = nullptr;
    thread.Run([&] {
        button = CreateWindowExA(0, "BUTTON", "Probe", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20,
                                 120, 30, top, nullptr, GetModuleHandleA(nullptr), nullptr);
        g_buttonProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
            button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordRelease)));
    });
    ASSERT_NE(button, nullptr);
    auto leftDown = [&] {
        bool down = false;
        thread.Run([&] { down = (GetKeyState(VK_LBUTTON) & 0x8000) != 0; });
        return down;
    };

    // Held with the left mouse button.
    ASSERT_NO_FATAL_FAILURE(PressButton(button));
    EXPECT_TRUE(StateIs(button, 0x4C)) << "state " << ReportedState(button);
    EXPECT_EQ(CaptureOf(button), button);
    EXPECT_TRUE(leftDown());

    // Dragged off it, still held: the pushed bit goes, the capture stays.
    RECT frame = {};
    GetWindowRect(top, &frame);
    ASSERT_TRUE(MoveMouse(POINT{frame.right - 30, frame.bottom - 30}));
    EXPECT_TRUE(StateIs(button, 0x48)) << "state " << ReportedState(button) << ", " << Foreground();
    EXPECT_EQ(CaptureOf(button), button);
    EXPECT_TRUE(leftDown());
    ASSERT_TRUE(LeftButton(false));
    EXPECT_TRUE(StateIs(button, 0x08)) << "state " << ReportedState(button);
    EXPECT_EQ(CaptureOf(button), nullptr);

    // Held with the space bar, the button having the focus from the press before.
    ASSERT_TRUE(Key(VK_SPACE, true));
    EXPECT_TRUE(StateIs(button, 0x4C)) << "state " << ReportedState(button);
    EXPECT_EQ(CaptureOf(button), button);
    EXPECT_FALSE(leftDown());
    ASSERT_TRUE(Key(VK_SPACE, false));
    EXPECT_TRUE(StateIs(button, 0x08)) << "state " << ReportedState(button);
    EXPECT_EQ(CaptureOf(button), nullptr);

    // Released where it was pressed: as its thread takes the release, the left button already
    // reads up, while the button still reads held and holds the capture.
    thread.Run([] { g_atRelease = AtRelease(); });
    ASSERT_NO_FATAL_FAILURE(PressButton(button));
    ASSERT_TRUE(LeftButton(false));
    EXPECT_TRUE(StateIs(button, 0x08)) << "state " << ReportedState(button);
    AtRelease seen;
    thread.Run([&] { seen = g_atRelease; });
    ASSERT_GE(seen.count, 1) << "no WM_LBUTTONUP arrived";
    EXPECT_EQ(seen.state, 0x4C);
    EXPECT_TRUE(seen.captured);
    EXPECT_FALSE(seen.leftDown);
}

// FlashWindow turns over the caption of a window of the caller's own process, from any of its
// threads, and does nothing at all to another process's window: it answers FALSE at once and
// the caption stays as it was.
TEST(WineFacts, FlashReachesOnlyTheCallersOwnProcess) {
    if (!UnderWine()) GTEST_SKIP() << "a fact of Wine's FlashWindow";
    ReleaseAtEnd release;
    WindowThread thread;
    HWND own = thread.Create(Away("wine facts flash"));
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(BringToFront(own));
    const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION);
    ASSERT_NE(active, GetSysColor(COLOR_INACTIVECAPTION)) << "this scheme cannot show a flash";
    ASSERT_TRUE(WaitFor([&] { return CaptionColour(own) == active; }));
    FlashWindow(own, TRUE);
    EXPECT_TRUE(WaitFor([&] { return CaptionColour(own) != active; })) << "own window unflashed";

    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    ASSERT_TRUE(BringToFront(app.main));
    ASSERT_TRUE(WaitFor([&] { return CaptionColour(app.main) == active; }));
    EXPECT_FALSE(FlashWindow(app.main, TRUE));
    ASSERT_TRUE(Tick(app).over);  // anything the flash had asked of the app is done by now
    ASSERT_TRUE(Responsive(app.main));
    EXPECT_EQ(CaptionColour(app.main), active) << "another process's window flashed";
}

// ---- Clicking the app's buttons ------------------------------------------------------------------

// Each test starts its own app and ends with nothing held and the pointer parked.
class RealClickTest : public AppTest {
    ReleaseAtEnd release_;
};

// One click fires once for every message that the app takes while the button is held, and once
// for the release, whose pass reads the button before the release is dispatched, as on Windows;
// never for the press itself. "Send to Back" counts its passes as the target's
// WM_WINDOWPOSCHANGING. Wine adds a pointer move of its own now and then after a move that
// warped the pointer, so with moves the count is a floor.
TEST_F(RealClickTest, OneClickFiresOncePerMessageTakenWhileHeld) {
    WindowThread thread;
    HWND target = Target(thread, "real click counted");
    ASSERT_NE(target, nullptr);
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, "real click counted"));
    ASSERT_TRUE(BringToFront(app.main));
    HWND back = app.Button("Send to Back");
    ASSERT_NE(back, nullptr);
    auto passes = [&] { return MessageCount(target, WM_WINDOWPOSCHANGING); };
    auto pushed = [&] { return (HeldState(back) & 0x04) != 0; };
    const POINT middle = Middle(back);
    ASSERT_TRUE(MoveMouse(middle));
    ASSERT_TRUE(Tick(app).over);

    // Still clicks, the pointer resting on the button: the release's pass alone.
    for (int click = 0; click < 3; ++click) {
        const int before = passes();
        ASSERT_NO_FATAL_FAILURE(PressButton(back));
        ASSERT_TRUE(LeftButton(false));
        ASSERT_TRUE(WaitFor([&] { return !pushed(); }));
        ASSERT_TRUE(Tick(app).over);
        EXPECT_EQ(passes() - before, 1) << "still click " << click;
    }

    const int before = passes();
    ASSERT_NO_FATAL_FAILURE(PressButton(back));
    for (int move = 1; move <= 3; ++move) {
        ASSERT_TRUE(MoveMouse(POINT{middle.x + move % 2, middle.y}));
        EXPECT_TRUE(WaitFor([&] { return passes() >= before + move; }))
            << "after move " << move << ": " << passes() - before << " passes";
    }
    ASSERT_TRUE(LeftButton(false));
    ASSERT_TRUE(WaitFor([&] { return !pushed(); }));
    ASSERT_TRUE(Tick(app).over);
    EXPECT_GE(passes() - before, 3 + 1);
    std::printf("a click with three moves fired %d passes\n", passes() - before);
}

// A user's session: types part of a caption, clicks "Find", "Hide Window" and "Unhide All".
TEST_F(RealClickTest, TypedTextFoundHiddenAndBroughtBack) {
    WindowThread thread;
    HWND target = Target(thread, "Real Click Target");
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(BringToFront(app.main));

    RECT combo = {};
    GetWindowRect(app.combo, &combo);
    ASSERT_TRUE(ClickAt(POINT{combo.left + 30, (combo.top + combo.bottom) / 2}));
    ASSERT_TRUE(WaitFor([&] { return GetParent(FocusOf(app.main)) == app.combo; }))
        << "the combo box's edit field did not take the focus";
    ASSERT_TRUE(TypeText("CLICK target"));
    EXPECT_TRUE(WaitFor([&] { return SentText(app.combo) == "CLICK target"; }))
        << "typed: \"" << SentText(app.combo) << "\"";

    ASSERT_NO_FATAL_FAILURE(ClickButton(app.Button("Find")));
    EXPECT_TRUE(WaitFor([&] { return SentText(app.combo) == "Real Click Target"; }))
        << "found: \"" << SentText(app.combo) << "\"";

    ASSERT_NO_FATAL_FAILURE(ClickButton(app.Button("Hide Window")));
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(target); }));
    EXPECT_TRUE(WaitFor([&] { return ListRows(app.list) == std::vector<std::string>{"Real Click Target"}; }));

    // Seen under Xvfb: while the target's thread is still busy with the hide, a press on the
    // app can activate the hidden window instead of reaching the button; so it finishes first.
    ASSERT_TRUE(Responsive(target));

    ASSERT_NO_FATAL_FAILURE(ClickButton(app.Button("Unhide All")));
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(target) != FALSE; }));
    EXPECT_TRUE(WaitFor([&] { return ListRows(app.list).empty(); }));
}

// The drop-down list opened with its arrow and an item clicked: that window is the target.
TEST_F(RealClickTest, ItemPickedFromTheDropDownBecomesTheTarget) {
    WindowThread thread;
    HWND first = Target(thread, "real pick first", 0);
    HWND picked = Target(thread, "real pick second", 1);
    ASSERT_TRUE(first != nullptr && picked != nullptr);
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, "real pick first"));
    ASSERT_TRUE(Tick(app).over);  // the candidates as they are now
    ASSERT_TRUE(BringToFront(app.main));

    RECT combo = {};
    GetWindowRect(app.combo, &combo);
    const int arrow = GetSystemMetrics(SM_CXVSCROLL);
    ASSERT_TRUE(ClickAt(POINT{combo.right - arrow / 2 - 2, (combo.top + combo.bottom) / 2}));
    HWND list = WaitForDropDown(app.process.id);
    ASSERT_NE(list, nullptr) << "the drop-down list did not open";
    ASSERT_TRUE(WaitFor([&] { return Dropped(app.combo); }));

    const std::vector<std::string> items = ComboItems(app.combo);
    int index = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == "real pick second") index = static_cast<int>(i);
    }
    ASSERT_GE(index, 0) << "not a candidate";
    const POINT row = RowPoint(list, index);
    ASSERT_EQ(WindowFromPoint(row), list) << "the item is out of view";
    ASSERT_TRUE(ClickAt(row));
    EXPECT_TRUE(WaitFor([&] { return !Dropped(app.combo); }));
    EXPECT_TRUE(WaitFor([&] { return SentText(app.combo) == "real pick second"; }));

    ASSERT_NO_FATAL_FAILURE(ClickButton(app.Button("Hide Window")));
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(picked); }));
    EXPECT_TRUE(IsWindowVisible(first));
    EXPECT_EQ(ListRows(app.list), std::vector<std::string>{"real pick second"});
}

// Rows chosen with a click and a ctrl-click come back with "=>"; a row clicked and "X" answered
// by clicking "Yes" is forgotten, its window left hidden.
TEST_F(RealClickTest, RowsChosenWithClicksRestoredAndForgotten) {
    WindowThread thread;
    const std::vector<std::string> captions = {"real row one", "real row two", "real row three",
                                               "real row four"};
    std::vector<HWND> windows;
    for (size_t i = 0; i < captions.size(); ++i) {
        windows.push_back(Target(thread, captions[i], static_cast<int>(i)));
        ASSERT_NE(windows.back(), nullptr);
    }
    ASSERT_NO_FATAL_FAILURE(HideByPress(app, captions, windows));
    ASSERT_TRUE(BringToFront(app.main));

    ASSERT_TRUE(ClickAt(RowPoint(app.list, 0)));
    // Control goes down after the pointer's last move: the X server never sees our keys, and
    // its report of a move makes Wine read them up again.
    ASSERT_TRUE(MoveMouse(RowPoint(app.list, 2)));
    ASSERT_TRUE(Key(VK_CONTROL, true));
    const bool clicked = LeftButton(true) && LeftButton(false);
    ASSERT_TRUE(Key(VK_CONTROL, false));
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(WaitFor([&] { return SelectedRows(app.list) == std::vector<int>{0, 2}; }));

    ASSERT_NO_FATAL_FAILURE(ClickButton(app.Button("=>")));
    EXPECT_TRUE(WaitFor([&] {
        return ListRows(app.list) == std::vector<std::string>{"real row two", "real row four"};
    }));
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(windows[0]) && IsWindowVisible(windows[2]); }));
    EXPECT_FALSE(IsWindowVisible(windows[1]));
    EXPECT_FALSE(IsWindowVisible(windows[3]));
    // The windows shown again activate themselves on their own thread; that done, the app again.
    ASSERT_TRUE(Responsive(windows[0]) && Responsive(windows[2]));
    ASSERT_TRUE(BringToFront(app.main));

    ASSERT_TRUE(ClickAt(RowPoint(app.list, 1)));
    ASSERT_TRUE(WaitFor([&] { return SelectedRows(app.list) == std::vector<int>{1}; }));
    ASSERT_NO_FATAL_FAILURE(ClickButton(app.Button("X")));
    HWND box = WaitForBox(app.main);
    ASSERT_NE(box, nullptr) << "X asked nothing";
    HWND yes = GetDlgItem(box, IDYES);
    ASSERT_NE(yes, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickButton(yes));
    EXPECT_TRUE(WaitFor([&] { return FindBox(app.main) == nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return ListRows(app.list) == std::vector<std::string>{"real row two"}; }));
    ASSERT_TRUE(Tick(app).over);
    EXPECT_EQ(FindBox(app.main), nullptr) << "X asked again";
    EXPECT_FALSE(IsWindowVisible(windows[3]));
}

// Neither a press dragged off its button nor the space bar held on a focused button fires, not
// even with the left button held meanwhile on a bare part of the main window: "Send to Back"
// counts its passes as the target's WM_WINDOWPOSCHANGING.
TEST_F(RealClickTest, DraggedOffPressAndHeldSpaceFireNothingMore) {
    WindowThread thread;
    HWND target = Target(thread, "real drag target");
    ASSERT_NE(target, nullptr);
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, "real drag target"));
    ASSERT_TRUE(BringToFront(app.main));
    HWND back = app.Button("Send to Back");
    ASSERT_NE(back, nullptr);
    auto passes = [&] { return MessageCount(target, WM_WINDOWPOSCHANGING); };
    const POINT bare = Bare(app);
    ASSERT_EQ(WindowFromPoint(bare), app.main) << Describe(WindowFromPoint(bare));

    ASSERT_NO_FATAL_FAILURE(PressButton(back));
    ASSERT_TRUE(WaitFor([&] { return HeldState(back) == 0x4C; })) << "state " << HeldState(back);
    // The move off is taken while the button still reads held, so its own pass fires; once the
    // button has taken it, nothing does.
    ASSERT_TRUE(MoveMouse(bare));
    ASSERT_TRUE(WaitFor([&] { return HeldState(back) == 0x48; }))
        << "state " << HeldState(back) << ", " << Foreground();
    const int dragged = passes();
    ASSERT_TRUE(MoveMouse(POINT{bare.x + 5, bare.y}));
    ASSERT_TRUE(MoveMouse(bare));
    ASSERT_TRUE(Tick(app).over);
    ASSERT_TRUE(LeftButton(false));
    ASSERT_TRUE(WaitFor([&] { return HeldState(back) == 0x08; })) << "state " << HeldState(back);
    ASSERT_TRUE(Tick(app).over);
    EXPECT_EQ(passes(), dragged) << "fired after the drag off";

    // The button kept the focus from that press; the space bar now holds it, repeating. The
    // pointer stays still meanwhile: a move would make Wine read the space bar up (X never saw
    // it go down), and Wine 10 would even release it.
    ASSERT_TRUE(MoveMouse(POINT{bare.x + 5, bare.y}));
    ASSERT_TRUE(Key(VK_SPACE, true));
    ASSERT_TRUE(WaitFor([&] { return HeldState(back) == 0x4C && CaptureOf(back) == back; }))
        << "state " << HeldState(back);
    for (int repeat = 0; repeat < 3; ++repeat) ASSERT_TRUE(Key(VK_SPACE, true));
    ASSERT_TRUE(Tick(app).over);
    ASSERT_TRUE(Key(VK_SPACE, false));
    ASSERT_TRUE(WaitFor([&] { return HeldState(back) == 0x08; })) << "state " << HeldState(back);
    ASSERT_TRUE(Tick(app).over);
    EXPECT_EQ(passes(), dragged) << "the space bar fired";

    // The left button held on the main window, then the space bar on the focused button: the
    // button holds the capture and reads 0x4C with the left button down, yet no press began on it.
    ASSERT_TRUE(MoveMouse(bare));
    ASSERT_TRUE(LeftButton(true));
    ASSERT_TRUE(Key(VK_SPACE, true));
    ASSERT_TRUE(WaitFor([&] { return HeldState(back) == 0x4C && CaptureOf(back) == back; }))
        << "state " << HeldState(back);
    for (int repeat = 0; repeat < 3; ++repeat) ASSERT_TRUE(Key(VK_SPACE, true));
    ASSERT_TRUE(Tick(app).over);
    ASSERT_TRUE(Key(VK_SPACE, false));
    ASSERT_TRUE(LeftButton(false));
    ASSERT_TRUE(WaitFor([&] { return HeldState(back) == 0x08; })) << "state " << HeldState(back);
    ASSERT_TRUE(Tick(app).over);
    EXPECT_EQ(passes(), dragged) << "the space bar fired while the left button was held elsewhere";
}
