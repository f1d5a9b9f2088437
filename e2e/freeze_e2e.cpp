// Nothing on the desktop can freeze the program: every command that acts on other programs'
// windows, pressed while one thread does not answer, wherever that thread sits (the cells of
// cases/freeze_matrix.h). Each cell runs on a copy of the app of its own, so a cell that freezes
// cannot spoil the next one; a frozen pass shows as a failed cell within seconds.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cases/freeze_matrix.h"
#include "e2e/harness.h"

#include <tlhelp32.h>

namespace e2e {
namespace {

// A pass that waited for a thread that does not answer, or that stalls, would not end before that
// thread is let go; no call of a pass waits for another program's thread longer than a tenth of a
// second.
constexpr DWORD kPassBoundMs = freeze::kPassBoundMs;

struct Scene {
    WindowThread targetThread, popupThread, childThread, unrelatedThread, ownerThread;
    HWND target = nullptr, popup = nullptr, child = nullptr, unrelated = nullptr, owner = nullptr;

    WindowThread& ThreadOf(freeze::Hung hung) {
        switch (hung) {
            case freeze::Hung::kTarget: return targetThread;
            case freeze::Hung::kPopup: return popupThread;
            case freeze::Hung::kChild: return childThread;
            default: return unrelatedThread;
        }
    }
};

// With `owned`, the target is a pop-up of freeze::kOwner, on a thread of its own.
bool Make(Scene& scene, bool owned = false) {
    WindowPlan plan;
    plan.caption = freeze::kTarget;
    if (owned) {
        WindowPlan owner;
        owner.caption = freeze::kOwner;
        owner.x = owner.y = 60;
        scene.owner = scene.ownerThread.Create(owner);
        if (scene.owner == nullptr) return false;
        plan.parent = scene.owner;
    }
    scene.target = scene.targetThread.Create(plan);
    if (scene.target == nullptr) return false;
    WindowPlan child;
    child.caption = freeze::kChild;
    child.parent = scene.target;
    child.style = WS_CHILD | WS_VISIBLE;
    child.x = child.y = 10;
    child.width = 80;
    child.height = 40;
    scene.child = scene.childThread.Create(child);
    if (owned && scene.child != nullptr) {
        WindowPlan grandchild = child;
        grandchild.caption = freeze::kGrandchild;
        grandchild.parent = scene.child;
        grandchild.width = 40;
        grandchild.height = 20;
        if (scene.childThread.Create(grandchild) == nullptr) return false;
    }
    WindowPlan popup;
    popup.caption = freeze::kPopup;
    popup.parent = scene.target;  // the owner
    popup.x = popup.y = 140;
    scene.popup = scene.popupThread.Create(popup);
    WindowPlan unrelated;
    unrelated.caption = freeze::kUnrelated;
    unrelated.x = unrelated.y = 200;
    scene.unrelated = scene.unrelatedThread.Create(unrelated);
    return scene.child != nullptr && scene.popup != nullptr && scene.unrelated != nullptr;
}

bool OwnFlag(HWND window) { return (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// The desktop read back, in the terms of `wanted`.
freeze::Looks Read(const App& app, const Scene& scene, const freeze::Looks& wanted) {
    freeze::Looks looks;
    looks.targetVisible = IsWindowVisible(scene.target) != FALSE;
    if (wanted.targetShow != freeze::Show::kUnchecked) {
        looks.targetShow = IsIconic(scene.target)   ? freeze::Show::kMinimized
                           : IsZoomed(scene.target) ? freeze::Show::kMaximized
                                                    : freeze::Show::kNormal;
    }
    if (wanted.targetTopmost != freeze::Flag::kUnchecked) {
        looks.targetTopmost = (GetWindowLongA(scene.target, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0
                                  ? freeze::Flag::kYes
                                  : freeze::Flag::kNo;
    }
    if (wanted.targetAtBottom == freeze::Flag::kYes && GetWindow(scene.target, GW_HWNDNEXT) == nullptr) {
        looks.targetAtBottom = freeze::Flag::kYes;
    }
    if (wanted.targetAboveUnrelated != freeze::Flag::kUnchecked) {
        looks.targetAboveUnrelated = Above(scene.target, scene.unrelated) ? freeze::Flag::kYes : freeze::Flag::kNo;
    }
    looks.popupVisible = OwnFlag(scene.popup);
    looks.childVisible = OwnFlag(scene.child);
    looks.unrelatedVisible = IsWindowVisible(scene.unrelated) != FALSE;
    // Other programs' windows that an earlier test left shown are listed too; the row is about
    // the cell's own windows.
    for (const std::string& row : ListRows(app.list)) {
        if (row.rfind("freeze ", 0) == 0) looks.rows.push_back(row);
    }
    return looks;
}

bool Prepare(const App& app, freeze::Prep prep) {
    switch (prep) {
        case freeze::Prep::kNone: return true;
        case freeze::Prep::kHideTarget: return Press(app, "Hide Window").over;
        case freeze::Prep::kHideChildren: return Press(app, "Hide Children").over;
        case freeze::Prep::kMinimize: return Press(app, "Minimize it").over;
        case freeze::Prep::kHideAll: return Press(app, "Hide all").over;
        case freeze::Prep::kHideAllAndSelectEveryRow: {
            if (!Press(app, "Hide all").over) return false;
            DWORD_PTR ignored = 0;
            return SendMessageTimeoutW(app.list, LB_SETSEL, TRUE, -1, SMTO_NORMAL, kTimeoutMs, &ignored) != 0;
        }
    }
    return false;
}

// One cell, on a fresh copy of the app; *stalled tells whether the cell's thread stalled in its
// message.
void RunCell(const freeze::Row& row, freeze::Hung hung, bool* stalled) {
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    Scene scene;
    ASSERT_TRUE(Make(scene));
    if (row.withTarget) ASSERT_NO_FATAL_FAILURE(FindTarget(app, freeze::kTarget));
    ASSERT_TRUE(Prepare(app, row.prep)) << "the preparation's pass did not end";

    const freeze::Hung place = freeze::PlaceOf(hung);
    const freeze::Stall stall = freeze::StallOf(hung);
    WindowThread* stuck = hung == freeze::Hung::kNowhere ? nullptr : &scene.ThreadOf(place);
    if (stuck != nullptr && stall == freeze::Stall::kNone) {
        stuck->Hang();
        EXPECT_FALSE(Responsive(freeze::WindowOf(scene, place), 100)) << "the thread did not stop answering";
    } else if (stuck != nullptr) {
        stuck->StallIn(stall == freeze::Stall::kShowing ? WM_SHOWWINDOW : WM_WINDOWPOSCHANGING);
    }
    const auto release = [&] {
        if (stuck == nullptr) return;
        if (stall == freeze::Stall::kNone) {
            stuck->Resume();
        } else {
            stuck->EndStall();
        }
    };
    Pass pass = Hold(app, app.Button(row.command));
    if (pass.button == nullptr) release();
    EXPECT_NE(pass.button, nullptr);
    if (pass.button == nullptr) return;
    bool ended = WaitForPass(pass, kPassBoundMs);
    if (!ended && pass.box != nullptr) {
        EXPECT_TRUE(row.answerYes) << "an unexpected box: " << BoxText(pass.box);
        EXPECT_TRUE(AnswerBox(pass.box, IDYES));
        ended = WaitForPass(pass, kPassBoundMs);
    }
    const bool answers = ended && Responsive(app.main, 1000);
    *stalled = stuck != nullptr && stall != freeze::Stall::kNone && stuck->Stalled();
    // A stalling thread answers probes all along.
    const bool probed = !*stalled || Responsive(freeze::WindowOf(scene, place), 200);
    release();
    EXPECT_TRUE(ended) << "the pass did not end within " << kPassBoundMs << " ms";
    EXPECT_TRUE(answers) << "the program did not answer after its pass";
    EXPECT_TRUE(probed) << "the stalling thread did not answer a message sent to it";
    if (!ended || !answers) return;

    // A sent message is taken only after what was queued before it: once every thread answers,
    // what the pass's couriers made has been done.
    for (HWND window : {scene.target, scene.popup, scene.child, scene.unrelated}) {
        EXPECT_TRUE(Responsive(window, kTimeoutMs)) << "a thread did not come back";
    }
    const freeze::Looks& wanted = row.Expected(freeze::Desktop::kWine);
    const bool same = WaitFor([&] { return freeze::Describe(Read(app, scene, wanted)) == freeze::Describe(wanted); });
    EXPECT_TRUE(same) << freeze::Describe(Read(app, scene, wanted));
    EXPECT_EQ(freeze::Describe(Read(app, scene, wanted)), freeze::Describe(wanted));
}

// "Mouse" takes the window in front and raises our own: the window in front may be one whose
// thread has stopped answering, and the pass must not wait for it.
TEST(HungForeground, MouseTakesItWithoutWaitingForIt) {
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    WindowThread thread;
    HWND front = thread.Create(Captioned("hung in front"));
    ASSERT_NE(front, nullptr);
    ASSERT_TRUE(thread.Run([front] { SetForegroundWindow(front); }));
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == front; }));
    thread.Hang();
    ASSERT_FALSE(Responsive(front, 100)) << "its thread did not stop answering";
    Pass pass = Press(app, "Mouse", kPassBoundMs);
    const bool ended = pass.over;
    thread.Resume();
    EXPECT_TRUE(ended) << "the pass did not end within " << kPassBoundMs << " ms";
    EXPECT_TRUE(WaitForPass(pass)) << "the pass did not end even once the window answered";
    EXPECT_EQ(SentText(app.combo), "hung in front");
}

// An owner's show or hide of its pop-ups and a later show of the pop-up itself go through two
// couriers, the owner's thread's and the pop-up's; both wait for the pop-up's hung thread, which
// takes them in the order they were made, so the show is the last word.
TEST(TwoCouriers, AHungPopUpTakesItsOwnersHideBeforeALaterShowOfItsOwn) {
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    Scene scene;
    ASSERT_TRUE(Make(scene));
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, freeze::kTarget));
    scene.popupThread.Hang();
    ASSERT_FALSE(Responsive(scene.popup, 100)) << "the pop-up's thread did not stop answering";

    ASSERT_TRUE(Press(app, "Hide Children", kPassBoundMs).over);
    Pass pass = Hold(app, app.Button("+ALL"));
    ASSERT_FALSE(WaitForPass(pass, kPassBoundMs)) << "\"+ALL\" asked nothing";
    ASSERT_NE(pass.box, nullptr);
    ASSERT_TRUE(AnswerBox(pass.box, IDYES));
    const bool ended = WaitForPass(pass, kPassBoundMs);
    scene.popupThread.Resume();
    ASSERT_TRUE(ended) << "the pass did not end within " << kPassBoundMs << " ms";
    ASSERT_TRUE(Responsive(scene.popup, kTimeoutMs)) << "the pop-up's thread did not come back";
    EXPECT_TRUE(WaitFor([&] { return OwnFlag(scene.popup); }, 2000)) << "the pop-up ended hidden";
    EXPECT_TRUE(Responsive(scene.popup, kTimeoutMs));
    EXPECT_TRUE(OwnFlag(scene.popup)) << "the pop-up was hidden again after its show";
}

// A target whose program has closed it can leave a pop-up of another program behind that still
// names it, and the window system hides that pop-up for the gone handle too (WineFacts pins it):
// "Hide Children" then waits for the pop-up's thread, with no thread of the target to hand the
// call to. The pass must end while that thread does not answer, and the pop-up still go.
TEST(HungPopupOfAGoneTarget, HideChildrenEndsItsPassAndThePopupGoesOnceItsThreadAnswers) {
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    Process owner = Launch(HelperExe(), "foreign PwGoneTarget \"gone target\"");
    ASSERT_NE(owner.handle, nullptr) << HelperExe();
    HWND target = WaitForTopLevel("PwGoneTarget", owner.id);
    ASSERT_NE(target, nullptr);
    WindowThread popupThread;
    WindowPlan plan = Captioned("left behind");
    plan.parent = target;
    HWND popup = popupThread.Create(plan);
    ASSERT_NE(popup, nullptr);
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, "gone target"));
    PostMessageA(target, WM_CLOSE, 0, 0);
    ASSERT_TRUE(owner.WaitExit(nullptr)) << "the target's program did not end";
    CloseHandle(owner.handle);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(target); }));
    ASSERT_EQ(GetWindow(popup, GW_OWNER), target) << "the pop-up no longer names its gone owner";
    popupThread.Hang();
    ASSERT_FALSE(Responsive(popup, 100)) << "the pop-up's thread did not stop answering";

    const bool ended = Press(app, "Hide Children", kPassBoundMs).over;
    popupThread.Resume();
    EXPECT_TRUE(ended) << "the pass did not end within " << kPassBoundMs << " ms";
    EXPECT_TRUE(WaitFor([&] { return !OwnFlag(popup); })) << "the pop-up was not hidden";
}

// Nothing of ours brings a pass of its own, not even while a hung window is listed and its hide
// is still queued: with a button held, each message the program takes is one pass, and no pass
// comes without one.
TEST(HungListed, AHeldButtonFiresOncePerMessageAndNeverByItself) {
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    WindowThread hungThread, targetThread;
    ASSERT_NE(hungThread.Create(Captioned("hung and listed")), nullptr);
    HWND target = targetThread.Create(Captioned("sent to the back"));
    ASSERT_NE(target, nullptr);
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, "hung and listed"));
    hungThread.Hang();
    ASSERT_TRUE(Press(app, "Hide Window", kPassBoundMs).over);
    ASSERT_EQ(ListRows(app.list), std::vector<std::string>{"hung and listed"});
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, "sent to the back"));

    HWND button = app.Button("Send to Back");
    ASSERT_NE(button, nullptr);
    const int before = MessageCount(target, WM_WINDOWPOSCHANGING);
    ASSERT_TRUE(SetButtonState(button, 0x6C));
    constexpr int kMessages = 3;
    bool ticked = true;
    for (int i = 0; i < kMessages && ticked; ++i) ticked = Tick(app, kPassBoundMs).over;
    // Each pass's call has reached the target once its thread has answered this.
    const bool answered = Responsive(target, kTimeoutMs);
    const int fired = MessageCount(target, WM_WINDOWPOSCHANGING) - before;
    // A timer of ours would bring a pass within a second; none may come.
    const bool more = WaitFor([&] { return MessageCount(target, WM_WINDOWPOSCHANGING) - before > fired; }, 1000);
    ASSERT_TRUE(SetButtonState(button, 0));
    hungThread.Resume();
    ASSERT_TRUE(ticked) << "a pass did not end";
    ASSERT_TRUE(answered);
    EXPECT_EQ(fired, kMessages);
    EXPECT_FALSE(more) << "a pass ran with no message taken";
}

// The threads that process `processId` runs now.
int ThreadsOf(DWORD processId) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == processId) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// A courier is made on first use, one for each thread acted on, and ends once its thread has gone.
TEST(CourierLifetime, OnePerThreadActedOnEndingWithItsThread) {
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    const int atRest = ThreadsOf(app.process.id);
    ASSERT_GT(atRest, 0);
    auto thread = std::make_unique<WindowThread>();
    ASSERT_NE(thread->Create(Captioned("courier first")), nullptr);
    ASSERT_NE(thread->Create(Captioned("courier second")), nullptr);
    for (const char* caption : {"courier first", "courier second"}) {
        ASSERT_NO_FATAL_FAILURE(FindTarget(app, caption));
        ASSERT_TRUE(Press(app, "Send to Top", kPassBoundMs).over);
    }
    EXPECT_EQ(ThreadsOf(app.process.id), atRest + 1) << "one courier for the one thread acted on";
    thread.reset();  // its windows and its thread go
    EXPECT_TRUE(WaitFor([&] { return ThreadsOf(app.process.id) == atRest; }))
        << ThreadsOf(app.process.id) - atRest << " couriers left after their thread went";
}

// Calls handed to couriers while the threads they serve end, and new threads, which in time take
// the numbers of ended ones, own the windows acted on: every call to a window that lives is made,
// and once the churn is over the program's threads and handles are back where they began.
TEST(CourierLifetime, CallsHandedWhileTheirThreadsEndAreAllMadeAndNothingIsLeftBehind) {
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, app.process.id);
    ASSERT_NE(process, nullptr);
    const auto handles = [process] {
        DWORD count = 0;
        return GetProcessHandleCount(process, &count) ? static_cast<long>(count) : -1L;
    };
    // Both commands once with nothing of ours about, so that what the window system makes on
    // first use is there before the counts are taken.
    ASSERT_TRUE(Press(app, "Hide all").over);
    ASSERT_TRUE(Press(app, "Unhide All").over);
    const int threadsAtRest = ThreadsOf(app.process.id);
    const long handlesAtRest = handles();
    constexpr int kRounds = 1000;
    std::set<DWORD> seen;
    int reused = 0;
    std::unique_ptr<WindowThread> going;  // its window was listed in the round before
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        auto staying = std::make_unique<WindowThread>();
        if (!seen.insert(staying->ThreadId()).second) ++reused;
        const HWND window = staying->Create(Captioned("churn"));
        ASSERT_NE(window, nullptr);
        // "Unhide All" hands the show of the last round's window to its courier while that
        // window's thread ends.
        Pass unhide = Hold(app, app.Button("Unhide All"));
        going.reset();
        ASSERT_TRUE(unhide.button != nullptr && WaitForPass(unhide, kPassBoundMs)) << "\"Unhide All\" did not end";
        ASSERT_TRUE(Press(app, "Hide all", kPassBoundMs).over) << "\"Hide all\" did not end";
        ASSERT_TRUE(WaitFor([window] { return !IsWindowVisible(window); }, 2000))
            << "the hide of a window whose thread lives was never made";
        going = std::move(staying);
    }
    going.reset();
    ASSERT_TRUE(Press(app, "Unhide All").over);
    std::printf("courier churn: %d rounds, %d threads that took the number of an ended one\n", kRounds, reused);
    EXPECT_GT(reused, 0) << "no thread took the number of an ended one";
    const bool back = WaitFor([&] { return ThreadsOf(app.process.id) == threadsAtRest && handles() == handlesAtRest; });
    EXPECT_TRUE(back) << "threads " << ThreadsOf(app.process.id) << " (at rest " << threadsAtRest << "), handles "
                      << handles() << " (at rest " << handlesAtRest << ")";
    CloseHandle(process);
}

// However many programs do not answer, our thread waits for couriers one bound per message in
// all: "Hide all" over 200 windows, each on a thread of its own that does not answer, ends its
// pass and lists them all; once the threads answer, every one is hidden. A wait of its own for
// each would take the pass past 20 s. Here it takes about 2 s (adding a row to the list box
// costs about 8 ms of that under Wine); the bound leaves a loaded machine room, and the figure
// is printed.
TEST(ManyHung, HideAllOverTwoHundredHungThreadsWaitsOnceForAllOfThem) {
    constexpr int kWindows = 200;
    constexpr DWORD kBoundMs = 8000;
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    std::vector<std::unique_ptr<WindowThread>> threads;
    std::vector<HWND> windows;
    for (int i = 0; i < kWindows; ++i) {
        threads.push_back(std::make_unique<WindowThread>());
        WindowPlan plan = Captioned("many hung " + std::to_string(i));
        plan.width = plan.height = 40;
        plan.x = 10 + (i % 20) * 30;
        plan.y = 10 + (i / 20) * 30;
        windows.push_back(threads.back()->Create(plan));
        ASSERT_NE(windows.back(), nullptr);
    }
    for (auto& thread : threads) thread->Hang();
    const ULONGLONG started = GetTickCount64();
    const bool over = Press(app, "Hide all", kBoundMs).over;
    const ULONGLONG took = GetTickCount64() - started;
    for (auto& thread : threads) thread->Resume();
    std::printf("\"Hide all\" over %d windows on threads that do not answer: its pass took %llu ms\n", kWindows,
                static_cast<unsigned long long>(took));
    ASSERT_TRUE(over) << "the pass did not end within " << kBoundMs << " ms";
    const std::vector<std::string> rows = ListRows(app.list);
    for (int i = 0; i < kWindows; ++i) {
        EXPECT_NE(std::find(rows.begin(), rows.end(), "many hung " + std::to_string(i)), rows.end()) << i;
    }
    EXPECT_TRUE(WaitFor([&] {
        return std::none_of(windows.begin(), windows.end(), [](HWND w) { return IsWindowVisible(w) != FALSE; });
    })) << "a hide was never made";
}

// "Hide all" over many windows on a thread that does not answer, and one window on a thread of
// its own that also does not answer: in the middle of the pass, as our hide of the window after it
// reaches that window's thread, the program of the first wakes, hides its window itself and only
// then takes our hide of it. That window is not listed once the threads answer, however many
// other hides are out around its own; the others are.
TEST(ManyHung, AHideThatLandsAmongManyOthersOutSettlesByWhatItFound) {
    for (int others : {10, 70}) {
        SCOPED_TRACE(testing::Message() << others << " other windows");
        App app;
        ASSERT_NO_FATAL_FAILURE(StartApp(&app));
        WindowThread many, own, next;
        const auto make = [](WindowThread& thread, const std::string& caption, int i) {
            WindowPlan plan = Captioned(caption);
            plan.width = plan.height = 40;
            plan.x = 10 + (i % 20) * 30;
            plan.y = 10 + (i / 20) * 30;
            return thread.Create(plan);
        };
        // Made bottom first: the ones after it, the one whose hide wakes it, it, the rest.
        std::vector<std::string> captions;
        for (int i = 0; i < others / 2; ++i) captions.push_back("many after " + std::to_string(i));
        for (int i = 0; i < others / 2; ++i) ASSERT_NE(make(many, captions[i], i), nullptr);
        const HWND wakes = make(next, "many next", others);
        const HWND woken = make(own, "many woken", others + 1);
        ASSERT_TRUE(wakes != nullptr && woken != nullptr);
        for (int i = others / 2; i < others; ++i) {
            captions.push_back("many before " + std::to_string(i));
            ASSERT_NE(make(many, captions.back(), i + 2), nullptr);
        }
        captions.push_back("many next");
        many.Hang();
        own.Hang();
        ASSERT_TRUE(next.Run([&own, woken] {
            AfterNextMessage(WM_SHOWWINDOW, [&own, woken] { own.ResumeAfter([woken] { ShowWindow(woken, SW_HIDE); }); });
        }));
        const bool over = Press(app, "Hide all", 8000).over;
        many.Resume();
        own.Resume();
        ASSERT_TRUE(over) << "the pass of \"Hide all\" did not end";
        ASSERT_TRUE(Responsive(woken, kTimeoutMs) && Responsive(wakes, kTimeoutMs)) << "a thread did not come back";
        const auto listed = [&app](const std::string& caption) {
            const std::vector<std::string> rows = ListRows(app.list);
            return std::count(rows.begin(), rows.end(), caption);
        };
        EXPECT_TRUE(WaitFor([&] { return listed("many woken") == 0; })) << "the woken window is listed";
        for (const std::string& caption : captions) EXPECT_EQ(listed(caption), 1) << caption;
        EXPECT_FALSE(IsWindowVisible(woken));
        KillLaunched();
    }
}

// The program ends as it always does, with 0 and at once, while a courier is still parked in a
// call to a thread that does not answer.
TEST(CourierLifetime, TheProgramEndsWithoutWaitingForACourierParkedOnAHungThread) {
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    WindowThread thread;
    ASSERT_NE(thread.Create(Captioned("parked on")), nullptr);
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, "parked on"));
    thread.Hang();
    ASSERT_TRUE(Press(app, "Hide Window", kPassBoundMs).over);
    ASSERT_EQ(ListRows(app.list), std::vector<std::string>{"parked on"});
    PostMessageA(app.main, WM_CLOSE, 0, 0);
    HWND box = WaitForBox(app.main);
    if (box == nullptr) thread.Resume();
    ASSERT_NE(box, nullptr) << "no question";
    ASSERT_TRUE(AnswerBox(box, IDYES));
    DWORD code = 0xBAD;
    const bool ended = app.process.WaitExit(&code, 2000);
    thread.Resume();
    ASSERT_TRUE(ended) << "the program did not end while a courier waited";
    EXPECT_EQ(code, 0u);
}

// Presses the commands one after the other, each for one pass that must end within the bound;
// false, with a failure that names it, at the first that does not.
bool PressInTurn(const App& app, const std::vector<const char*>& commands) {
    for (const char* command : commands) {
        Pass pass = Hold(app, app.Button(command));
        if (pass.button == nullptr || !WaitForPass(pass, kPassBoundMs)) {
            ADD_FAILURE() << "the pass of \"" << command << "\" did not end within " << kPassBoundMs << " ms";
            return false;
        }
    }
    return true;
}

// One sequence on a fresh copy of the app.
void RunSequence(const freeze::Sequence& sequence, freeze::Holder holder, freeze::Stall stall) {
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    Scene scene;
    ASSERT_TRUE(Make(scene, true));
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, freeze::kTarget));
    WindowThread& held = holder == freeze::Holder::kTarget  ? scene.targetThread
                         : holder == freeze::Holder::kPopup ? scene.popupThread
                                                            : scene.ownerThread;
    if (stall == freeze::Stall::kNone) {
        held.Hang();
    } else {
        held.StallIn(stall == freeze::Stall::kShowing ? WM_SHOWWINDOW : WM_WINDOWPOSCHANGING);
    }
    std::vector<const char*> commands = {sequence.first};
    if (sequence.second != nullptr) commands.push_back(sequence.second);
    const bool ended = PressInTurn(app, commands);
    if (stall == freeze::Stall::kNone) {
        held.Resume();
    } else {
        held.EndStall();
    }
    if (!ended) return;
    for (HWND window : {scene.owner, scene.target, scene.popup, scene.child, scene.unrelated}) {
        ASSERT_TRUE(Responsive(window, kTimeoutMs)) << "a thread did not come back";
    }
    const freeze::Looks wanted = sequence.Expected(freeze::Desktop::kWine);
    const bool same = WaitFor([&] { return freeze::Describe(Read(app, scene, wanted)) == freeze::Describe(wanted); });
    EXPECT_TRUE(same) << freeze::Describe(Read(app, scene, wanted));
}

// The target's own program shows or hides it while our calls on it wait (freeze::OwnChanges()):
// its thread wakes, changes the window first, then takes our calls, and the list settles by
// itself, with no input.
TEST(FreezeMatrix, WhatItsOwnProgramDidMeanwhileSettlesTheListOnceTheCallsLand) {
    for (const freeze::OwnChange& change : freeze::OwnChanges()) {
        SCOPED_TRACE(testing::Message() << "freeze_matrix.h:" << change.line);
        App app;
        ASSERT_NO_FATAL_FAILURE(StartApp(&app));
        WindowThread thread;
        WindowPlan plan = Captioned(freeze::kTarget);
        plan.className = freeze::kTargetClass;
        if (!change.startsVisible) plan.style &= ~WS_VISIBLE;
        const HWND target = thread.Create(plan);
        ASSERT_NE(target, nullptr);
        ASSERT_NO_FATAL_FAILURE(FindTarget(app, change.byClass ? std::string("#") + freeze::kTargetClass : freeze::kTarget));
        thread.Hang();
        const bool ended = PressInTurn(app, change.commands);
        const bool shows = change.programShows;
        const freeze::When when = change.when;
        thread.ResumeAfter([target, shows, when] {
            const auto change = [target](bool show) { ShowWindow(target, show ? SW_SHOWNA : SW_HIDE); };
            // Our re-stack of the window comes to it as WM_WINDOWPOSCHANGED.
            if (when == freeze::When::kAfterRestack) {
                AfterNextMessage(WM_WINDOWPOSCHANGED, [change, shows] { change(shows); });
                return;
            }
            change(shows);
            if (when == freeze::When::kOnWakeAndBackAfterRestack) {
                AfterNextMessage(WM_WINDOWPOSCHANGED, [change, shows] { change(!shows); });
            }
        });
        if (!ended) {
            KillLaunched();
            continue;
        }
        ASSERT_TRUE(Responsive(target, kTimeoutMs)) << "the thread did not come back";
        const auto read = [&] {
            freeze::Looks looks;
            looks.targetVisible = IsWindowVisible(target) != FALSE;
            looks.rows = ListRows(app.list);
            return freeze::Describe(looks);
        };
        EXPECT_TRUE(WaitFor([&] { return read() == freeze::Describe(change.after); })) << read();
        KillLaunched();
    }
}

// A window of the driver owned by the app's main window, on a thread that does not answer
// (freeze::WithOurPopup()).
TEST(FreezeMatrix, OurOwnWindowsShowAndHideWithoutWaitingForAPopUpOfAnotherProgram) {
    for (const char* step : freeze::WithOurPopup()) {
        SCOPED_TRACE(step);
        const std::string which = step;
        App app;
        ASSERT_NO_FATAL_FAILURE(StartApp(&app));
        WindowThread thread;
        WindowPlan plan = Captioned(freeze::kOurPopup);
        plan.parent = app.main;  // the owner
        const HWND popup = thread.Create(plan);
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(GetWindow(popup, GW_OWNER), app.main);
        if (which == "a wake") {
            ASSERT_TRUE(Press(app, "[V]").over);
            ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(app.main); }));
        }
        if (which == "Hide Children" || which == "Show Children") {
            ASSERT_NO_FATAL_FAILURE(FindTarget(app, "PAnewarden"));
        }
        thread.Hang();
        bool ended = false;
        if (which == "a wake") {
            // A second start, which wakes us with its bounded send and ends.
            Process second = Launch(PanewardenExe());
            DWORD code = 0xBAD;
            ended = second.handle != nullptr && second.WaitExit(&code, kPassBoundMs) &&
                    WaitFor([&] { return IsWindowVisible(app.main) != FALSE; }, kPassBoundMs) &&
                    Responsive(app.main, kPassBoundMs);
        } else {
            ended = Press(app, which, kPassBoundMs).over;
        }
        thread.Resume();
        EXPECT_TRUE(ended) << "the pass did not end within " << kPassBoundMs << " ms";
        if (which == "[V]") EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(app.main); }));
        if (which == "Hide all" || which == "Hide Children") {
            EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(popup); }));
        }
        if (which == "Hide all") {
            const std::vector<std::string> rows = ListRows(app.list);
            EXPECT_NE(std::find(rows.begin(), rows.end(), freeze::kOurPopup), rows.end());
        }
        KillLaunched();
    }
}

TEST(FreezeMatrix, TheSecondOfTwoCommandsIsTheLastWordWhereverAThreadHangsOrStalls) {
    for (const freeze::Sequence& sequence : freeze::Sequences()) {
        for (freeze::Holder holder : freeze::kHolders) {
            for (freeze::Stall stall : freeze::kHolds) {
                static const char* const kHow[] = {" does not answer", " stalls in WM_SHOWWINDOW",
                                                   " stalls in WM_WINDOWPOSCHANGING"};
                SCOPED_TRACE(testing::Message() << "freeze_matrix.h:" << sequence.line << " \"" << sequence.first
                                                << "\" then \"" << (sequence.second ? sequence.second : "nothing")
                                                << "\", " << freeze::Name(holder)
                                                << kHow[static_cast<int>(stall)]);
                RunSequence(sequence, holder, stall);
                KillLaunched();
            }
        }
    }
}

TEST(FreezeMatrix, EveryCommandEndsItsPassWhereverAThreadStopsAnsweringAndCatchesUpAfter) {
    // Under Wine a show activates, so "+ALL" leaves in front whatever it showed last, often a
    // window of Wine's own. A window of ours takes the foreground back after every cell, so that
    // each cell starts from the same desktop.
    WindowThread keeperThread;
    WindowPlan keeperPlan;
    keeperPlan.caption = "foreground keeper";  // not one of a cell's own windows
    keeperPlan.x = keeperPlan.y = 600;
    keeperPlan.width = keeperPlan.height = 60;
    HWND keeper = keeperThread.Create(keeperPlan);
    ASSERT_NE(keeper, nullptr);
    std::map<freeze::Hung, int> stalledCells;
    for (const freeze::Row& row : freeze::Rows()) {
        for (freeze::Hung hung : freeze::kColumns) {
            SCOPED_TRACE(testing::Message()
                         << "freeze_matrix.h:" << row.line << " \"" << row.command << "\""
                         << (row.withTarget ? " on the target" : " with no target")
                         << ", not answering: " << freeze::Name(hung));
            const std::set<HWND> visibleBefore = VisibleTopLevel();
            // A cell that fails ends there, and the next one starts from a copy of its own.
            bool stalled = false;
            RunCell(row, hung, &stalled);
            if (stalled) ++stalledCells[hung];
            // The cell's copy and windows go before the next cell starts its own; "+ALL" also
            // showed the hidden windows of every other program, which go back into hiding.
            KillLaunched();
            HideShownSince(visibleBefore);
            keeperThread.Run([keeper] { ShowWindow(keeper, SW_SHOW); });  // "Hide all" hides it
            SetForegroundWindow(keeper);
            WaitFor([&] { return GetForegroundWindow() == keeper; }, 2000);
        }
    }
    // Each stalling column has cells whose command did reach the stalling thread in its message.
    for (freeze::Hung hung : freeze::kColumns) {
        if (freeze::StallOf(hung) != freeze::Stall::kNone) {
            EXPECT_GT(stalledCells[hung], 0) << "no cell stalled: " << freeze::Name(hung);
        }
    }
}

}  // namespace
}  // namespace e2e
