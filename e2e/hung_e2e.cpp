// A program that has stopped taking messages must not freeze Panewarden: every command that
// reaches one of its windows finishes its pass at once, and what it asked for happens as soon as
// that program answers again. The hung program is a WindowThread of the driver, stopped with
// Hang() and let go with Resume().
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

// A pass that waited for the hung thread would not end before Resume(); a guarded one costs a
// short probe per call on the hung window. This bound tells the two apart with room for a slow
// machine.
constexpr DWORD kPassBoundMs = 5000;

using HungTest = AppTest;

HWND MakeWindow(WindowThread& thread, const std::string& caption, HWND parent = nullptr,
                DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    WindowSpec shape;
    shape.caption = caption;
    shape.parent = parent;
    shape.style = style;
    if (parent != nullptr) {
        shape.x = 10;
        shape.y = 10;
        shape.width = 80;
        shape.height = 40;
    }
    HWND window = thread.Create(shape);
    EXPECT_NE(window, nullptr) << caption;
    return window;
}

bool Contains(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

bool AllVisible(const std::vector<HWND>& windows, bool visible) {
    return std::all_of(windows.begin(), windows.end(),
                       [visible](HWND w) { return (IsWindowVisible(w) != FALSE) == visible; });
}

// Whether `upper` comes before `lower` in the z-order of their siblings.
bool Above(HWND upper, HWND lower) {
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == lower) return true;
    }
    return false;
}

// Presses `caption` while `stuck` hangs. A pass that waits for the hung thread overruns the
// bound: that is the failure, and the thread is then let go so that the pass can end and the
// button be released, which keeps one fault from firing the button again in later passes.
bool PressWhileHung(const App& app, const std::string& caption, WindowThread& stuck) {
    Pass pass = Hold(app, app.Button(caption));
    if (pass.button == nullptr) return false;
    if (WaitForPass(pass, kPassBoundMs)) return true;
    ADD_FAILURE() << "the pass of \"" << caption << "\" waited for the hung thread";
    stuck.Resume();
    WaitForPass(pass);
    return false;
}

// ---- "Hide all" and "Unhide All" ----------------------------------------------------------

TEST_F(HungTest, HideAllAndUnhideAllFinishWhileOneWindowHangsAndItCatchesUpOnResume) {
    WindowThread answering;
    std::vector<HWND> others;
    for (int i = 0; i < 3; ++i) {
        others.push_back(MakeWindow(answering, "answering " + std::to_string(i)));
    }
    WindowThread stuck;
    HWND hung = MakeWindow(stuck, "hung among answering");
    stuck.Hang();
    ASSERT_FALSE(Responsive(hung, 100)) << "the thread did not hang";

    ASSERT_TRUE(PressWhileHung(app, "Hide all", stuck));
    // In z-order from the top: the hung window came last, so it is first.
    EXPECT_EQ(ListRows(app.list),
              (std::vector<std::string>{"hung among answering", "answering 2", "answering 1",
                                        "answering 0"}));
    EXPECT_TRUE(WaitFor([&] { return AllVisible(others, false); }));
    EXPECT_TRUE(IsWindowVisible(hung)) << "the hung thread changed its window while hung";
    stuck.Resume();
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(hung); })) << "the queued hide never landed";

    stuck.Hang();
    ASSERT_TRUE(PressWhileHung(app, "Unhide All", stuck));
    EXPECT_EQ(ListRows(app.list), std::vector<std::string>{});
    EXPECT_TRUE(WaitFor([&] { return AllVisible(others, true); }));
    EXPECT_FALSE(IsWindowVisible(hung));
    stuck.Resume();
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(hung) != FALSE; }))
        << "the queued show never landed";
}

// ---- Target commands on a hung target ------------------------------------------------------

enum class Show { kNormal, kMinimized, kMaximized };
enum class Place { kUnchecked, kBottom, kAboveCover };

// What the driver reads back from the target, its one child window and the watch list.
struct Looks {
    bool visible = true;
    Show show = Show::kNormal;
    bool topmost = false;
    Place place = Place::kUnchecked;
    bool childVisible = true;
    bool targetListed = false;
    bool childListed = false;
};

std::string Describe(const Looks& looks) {
    static const char* const kShows[] = {"normal", "minimized", "maximized"};
    static const char* const kPlaces[] = {"", " at the bottom", " above the cover"};
    std::string text = looks.visible ? "visible " : "hidden ";
    text += kShows[static_cast<int>(looks.show)];
    if (looks.topmost) text += " topmost";
    text += kPlaces[static_cast<int>(looks.place)];
    text += looks.childVisible ? ", child visible" : ", child hidden";
    if (looks.targetListed) text += ", target listed";
    if (looks.childListed) text += ", child listed";
    return text;
}

struct Scene {
    HWND target, child, cover;
    std::string caption, childCaption;
};

Looks Read(const App& app, const Scene& scene, Place wanted) {
    Looks looks;
    looks.visible = IsWindowVisible(scene.target) != FALSE;
    looks.show = IsIconic(scene.target) ? Show::kMinimized
                 : IsZoomed(scene.target) ? Show::kMaximized
                                          : Show::kNormal;
    looks.topmost = (GetWindowLongA(scene.target, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (wanted == Place::kBottom && GetWindow(scene.target, GW_HWNDNEXT) == nullptr) {
        looks.place = Place::kBottom;
    } else if (wanted == Place::kAboveCover && Above(scene.target, scene.cover)) {
        looks.place = Place::kAboveCover;
    }
    // The child's own flag: IsWindowVisible would also answer false for a hidden parent.
    looks.childVisible = (GetWindowLongA(scene.child, GWL_STYLE) & WS_VISIBLE) != 0;
    std::vector<std::string> rows = ListRows(app.list);
    looks.targetListed = Contains(rows, scene.caption);
    looks.childListed = Contains(rows, scene.childCaption);
    return looks;
}

Looks Shown(Show show, Place place = Place::kUnchecked) {
    Looks looks;
    looks.show = show;
    looks.place = place;
    return looks;
}

Looks Topmost() {
    Looks looks;
    looks.topmost = true;
    return looks;
}

Looks Hidden() {
    Looks looks;
    looks.visible = false;
    looks.targetListed = true;
    return looks;
}

Looks ChildHidden() {
    Looks looks;
    looks.childVisible = false;
    looks.childListed = true;
    return looks;
}

struct CommandCase {
    int line;
    std::vector<const char*> presses;  // made one after another while the target hangs
    Looks after;                       // once the target's thread answers again
};

const CommandCase kCommandCases[] = {
    {__LINE__, {"Hide Window"}, Hidden()},
    {__LINE__, {"Hide Window", "Show Window"}, Looks()},
    // Under Wine 8 a flash of another process's window sends that window nothing, so here this
    // case shows only that the pass ends and leaves the window as it was.
    {__LINE__, {"Flash Window"}, Looks()},
    {__LINE__, {"Minimize it", "Maximize it"}, Shown(Show::kMaximized)},
    {__LINE__, {"Maximize it", "Minimize it"}, Shown(Show::kMinimized)},
    {__LINE__, {"Minimize it", "Restore it"}, Shown(Show::kNormal)},
    {__LINE__, {"Stay on Top"}, Topmost()},
    {__LINE__, {"Send to Back"}, Shown(Show::kNormal, Place::kBottom)},
    {__LINE__, {"Send to Back", "Send to Top"}, Shown(Show::kNormal, Place::kAboveCover)},
    {__LINE__, {"Hide Children"}, ChildHidden()},
    {__LINE__, {"Hide Children", "Show Children"}, Looks()},
};

void RunCommandCase(const App& app, const CommandCase& entry, int index) {
    SCOPED_TRACE(testing::Message() << "hung_e2e.cpp:" << entry.line);
    Scene scene;
    {
        WindowThread stuck;
        scene.caption = "hung target " + std::to_string(index);
        scene.childCaption = scene.caption + " child";
        scene.target = MakeWindow(stuck, scene.caption);
        scene.child = MakeWindow(stuck, scene.childCaption, scene.target, WS_CHILD | WS_VISIBLE);
        // Another program's window above the target, to read "Send to Top" against.
        WindowThread answering;
        scene.cover = MakeWindow(answering, "hung cover " + std::to_string(index));
        ASSERT_TRUE(Above(scene.cover, scene.target));

        ASSERT_NO_FATAL_FAILURE(FindTarget(app, scene.caption));

        stuck.Hang();
        bool allEnded = true;
        for (const char* caption : entry.presses) {
            if (!(allEnded = PressWhileHung(app, caption, stuck))) break;
        }
        stuck.Resume();
        if (allEnded) {
            // A sent message is taken only after what was queued before it, so once the thread
            // answers, every change the presses queued has been made; several cases end where
            // they started, and reading sooner would see the start.
            ASSERT_TRUE(Responsive(scene.target, kTimeoutMs)) << "the thread did not come back";
            const Place wanted = entry.after.place;
            EXPECT_TRUE(WaitFor(
                [&] { return Describe(Read(app, scene, wanted)) == Describe(entry.after); }));
            EXPECT_EQ(Describe(Read(app, scene, wanted)), Describe(entry.after));
        }
    }
    // The case's windows are gone; this empties the watch list for the next case.
    ASSERT_TRUE(Press(app, "Unhide All").over);
}

TEST_F(HungTest, TargetCommandsFinishAtOnceAndTheLastOneAskedForHoldsAfterResume) {
    int index = 0;
    for (const CommandCase& entry : kCommandCases) {
        ASSERT_NO_FATAL_FAILURE(RunCommandCase(app, entry, index++));
    }
}

// ---- Figures ----------------------------------------------------------------------------------

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Prints the time of a "Hide all" pass over 101 windows, one of them hung, against 101 that all
// answer; the difference is the price of the probe on the hung window. Each time includes the
// press itself (the held state written, the pass seen to end). Every cross-process show or hide
// costs milliseconds under Wine, so the runs take some 20 s in all and run only on request:
//   e2e/run-e2e.sh --gtest_also_run_disabled_tests --gtest_filter='HungTest.DISABLED_*'
TEST_F(HungTest, DISABLED_HideAllPassTimeWithOneHungWindowAmongAHundred) {
    constexpr int kAnswering = 100;
    constexpr int kRuns = 5;
    WindowThread answering;
    std::vector<HWND> windows;
    for (int i = 0; i < kAnswering; ++i) {
        windows.push_back(MakeWindow(answering, "crowd " + std::to_string(i)));
    }
    WindowThread sometimesHung;
    windows.push_back(MakeWindow(sometimesHung, "crowd sometimes hung"));
    HWND hideAll = app.Button("Hide all");
    ASSERT_NE(hideAll, nullptr);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> hungMs, answeringMs;
    for (int run = 0; run < 2 * kRuns; ++run) {
        SCOPED_TRACE(run);
        const bool hang = run % 2 == 0;
        // As when the user presses the button: the app's window is in front.
        SetForegroundWindow(app.main);
        ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.main; }));
        if (hang) sometimesHung.Hang();
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        Pass pass = Hold(app, hideAll);
        bool over = WaitForPass(pass, kPassBoundMs);
        QueryPerformanceCounter(&end);
        if (hang) sometimesHung.Resume();
        ASSERT_TRUE(over) << "Hide all did not finish";
        double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                    static_cast<double>(frequency.QuadPart);
        (hang ? hungMs : answeringMs).push_back(ms);
        EXPECT_EQ(ListRows(app.list).size(), windows.size());
        ASSERT_TRUE(WaitFor([&] { return AllVisible(windows, false); }));
        ASSERT_TRUE(Press(app, "Unhide All").over);
        ASSERT_TRUE(WaitFor([&] { return AllVisible(windows, true); }));
    }
    std::printf("[ figures  ] Hide all over %d windows, median of %d runs: one hung %.1f ms, "
                "all answering %.1f ms\n",
                kAnswering + 1, kRuns, Median(hungMs), Median(answeringMs));
}

}  // namespace
}  // namespace e2e
