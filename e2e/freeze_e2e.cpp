// Nothing on the desktop can freeze the program: every command that acts on other programs'
// windows, pressed while one thread does not answer, wherever that thread sits (the cells of
// e2e/freeze_matrix.h). Each cell runs on a copy of the app of its own, so a cell that freezes
// cannot spoil the next one; a frozen pass shows as a failed cell within seconds.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "e2e/freeze_matrix.h"
#include "e2e/harness.h"

namespace e2e {
namespace {

// A pass that waited for a thread that does not answer would not end before that thread is let
// go; a guarded pass costs a short probe per thread. Generous, for a loaded machine.
constexpr DWORD kPassBoundMs = 5000;

struct Scene {
    WindowThread targetThread, popupThread, childThread, unrelatedThread;
    HWND target = nullptr, popup = nullptr, child = nullptr, unrelated = nullptr;

    WindowThread& ThreadOf(freeze::Hung hung) {
        switch (hung) {
            case freeze::Hung::kTarget: return targetThread;
            case freeze::Hung::kPopup: return popupThread;
            case freeze::Hung::kChild: return childThread;
            default: return unrelatedThread;
        }
    }
    HWND WindowOf(freeze::Hung hung) const {
        switch (hung) {
            case freeze::Hung::kTarget: return target;
            case freeze::Hung::kPopup: return popup;
            case freeze::Hung::kChild: return child;
            default: return unrelated;
        }
    }
};

bool Make(Scene& scene) {
    WindowSpec plan;
    plan.caption = freeze::kTarget;
    scene.target = scene.targetThread.Create(plan);
    if (scene.target == nullptr) return false;
    WindowSpec child;
    child.caption = freeze::kChild;
    child.parent = scene.target;
    child.style = WS_CHILD | WS_VISIBLE;
    child.x = child.y = 10;
    child.width = 80;
    child.height = 40;
    scene.child = scene.childThread.Create(child);
    WindowSpec popup;
    popup.caption = freeze::kPopup;
    popup.parent = scene.target;  // the owner
    popup.x = popup.y = 140;
    scene.popup = scene.popupThread.Create(popup);
    WindowSpec unrelated;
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
    if (wanted.targetAboveUnrelated == freeze::Flag::kYes && Above(scene.target, scene.unrelated)) {
        looks.targetAboveUnrelated = freeze::Flag::kYes;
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

// What Wine 8 gives where it differs from Windows. The pop-up is shown again only by the handed-over
// form (its own thread hung). And HWND_TOPMOST for a window that owns a pop-up makes the pop-up
// topmost, but the window itself only sometimes: on a bare desktop Wine leaves it just below its
// pop-up without the flag (in every column, "nowhere" included, where the plain call is made),
// while with other topmost windows about it gets the flag; so it is not checked here.
freeze::Looks OnWine(freeze::Looks wanted, freeze::Hung hung) {
    if (wanted.popupAgain == freeze::PopupAgain::kShown) wanted.popupVisible = hung == freeze::Hung::kPopup;
    if (wanted.targetTopmost == freeze::Flag::kYes) wanted.targetTopmost = freeze::Flag::kUnchecked;
    return wanted;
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

// One cell, on a fresh copy of the app.
void RunCell(const freeze::Row& row, freeze::Hung hung) {
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    Scene scene;
    ASSERT_TRUE(Make(scene));
    if (row.withTarget) ASSERT_NO_FATAL_FAILURE(FindTarget(app, freeze::kTarget));
    ASSERT_TRUE(Prepare(app, row.prep)) << "the preparation's pass did not end";

    WindowThread* stuck = hung == freeze::Hung::kNowhere ? nullptr : &scene.ThreadOf(hung);
    if (stuck != nullptr) {
        stuck->Hang();
        ASSERT_FALSE(Responsive(scene.WindowOf(hung), 100)) << "the thread did not stop answering";
    }
    Pass pass = Hold(app, app.Button(row.command));
    ASSERT_NE(pass.button, nullptr);
    bool ended = WaitForPass(pass, kPassBoundMs);
    if (!ended && pass.box != nullptr) {
        EXPECT_TRUE(row.answerYes) << "an unexpected box: " << BoxText(pass.box);
        ASSERT_TRUE(AnswerBox(pass.box, IDYES));
        ended = WaitForPass(pass, kPassBoundMs);
    }
    const bool answers = ended && Responsive(app.main, 1000);
    if (stuck != nullptr) stuck->Resume();
    ASSERT_TRUE(ended) << "the pass did not end within " << kPassBoundMs << " ms";
    ASSERT_TRUE(answers) << "the program did not answer after its pass";

    // A sent message is taken only after what was queued before it: once every thread answers,
    // what the pass handed over has been done.
    for (HWND window : {scene.target, scene.popup, scene.child, scene.unrelated}) {
        ASSERT_TRUE(Responsive(window, kTimeoutMs)) << "a thread did not come back";
    }
    const freeze::Looks wanted = OnWine(row.after, hung);
    const bool same = WaitFor([&] { return freeze::Describe(Read(app, scene, wanted)) == freeze::Describe(wanted); });
    EXPECT_TRUE(same) << freeze::Describe(Read(app, scene, wanted));
    EXPECT_EQ(freeze::Describe(Read(app, scene, wanted)), freeze::Describe(wanted));
}

// "Mouse" takes the window in front and raises our own: the window in front may be one whose
// thread has stopped answering (found by the model run, where the pass never ended).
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

// A hung pop-up takes what the program hands it in the order handed: the hide that "Hide
// Children" hands over (its owner's part), then the show of "+ALL" (found by the model run, where
// a posted hide landed after a show handed over later and left the pop-up hidden).
TEST(HandOver, AHungPopUpTakesItsOwnersHideBeforeALaterShow) {
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    Scene scene;
    ASSERT_TRUE(Make(scene));
    ASSERT_NO_FATAL_FAILURE(FindTarget(app, freeze::kTarget));
    ASSERT_TRUE(scene.popupThread.Run([&] { ShowWindow(scene.popup, SW_HIDE); }));
    scene.popupThread.Hang();
    ASSERT_FALSE(Responsive(scene.popup, 100)) << "the pop-up's thread did not stop answering";

    ASSERT_TRUE(Press(app, "Hide Children").over);
    Pass pass = Hold(app, app.Button("+ALL"));
    ASSERT_FALSE(WaitForPass(pass, kPassBoundMs)) << "\"+ALL\" asked nothing";
    ASSERT_NE(pass.box, nullptr);
    ASSERT_TRUE(AnswerBox(pass.box, IDYES));
    const bool ended = WaitForPass(pass, kPassBoundMs);
    scene.popupThread.Resume();
    ASSERT_TRUE(ended) << "the pass did not end within " << kPassBoundMs << " ms";
    ASSERT_TRUE(Responsive(scene.popup, kTimeoutMs)) << "the pop-up's thread did not come back";
    // Its thread has taken everything handed to it by now; a hide taken last would undo the show.
    EXPECT_TRUE(WaitFor([&] { return OwnFlag(scene.popup); }, 2000)) << "the pop-up ended hidden";
    EXPECT_TRUE(Responsive(scene.popup, kTimeoutMs));
    EXPECT_TRUE(OwnFlag(scene.popup)) << "the pop-up was hidden again after its show";
}

TEST(FreezeMatrix, EveryCommandEndsItsPassWhereverAThreadStopsAnsweringAndCatchesUpAfter) {
    // Under Wine a show activates, so "+ALL" leaves in front whatever it showed last, often a
    // window of Wine's own. A window of ours takes the foreground back after every cell, so that
    // each cell starts from the same desktop.
    WindowThread keeperThread;
    WindowSpec keeperPlan;
    keeperPlan.caption = "foreground keeper";  // not one of a cell's own windows
    keeperPlan.x = keeperPlan.y = 600;
    keeperPlan.width = keeperPlan.height = 60;
    HWND keeper = keeperThread.Create(keeperPlan);
    ASSERT_NE(keeper, nullptr);
    for (const freeze::Row& row : freeze::Rows()) {
        for (freeze::Hung hung : freeze::kColumns) {
            SCOPED_TRACE(testing::Message()
                         << "freeze_matrix.h:" << row.line << " \"" << row.command << "\""
                         << (row.withTarget ? " on the target" : " with no target")
                         << ", not answering: " << freeze::Name(hung));
            const std::set<HWND> visibleBefore = VisibleTopLevel();
            // A cell that fails ends there, and the next one starts from a copy of its own.
            RunCell(row, hung);
            // The cell's copy and windows go before the next cell starts its own; "+ALL" also
            // showed the hidden windows of every other program, which go back into hiding.
            KillLaunched();
            HideShownSince(visibleBefore);
            keeperThread.Run([keeper] { ShowWindow(keeper, SW_SHOW); });  // "Hide all" hides it
            SetForegroundWindow(keeper);
            WaitFor([&] { return GetForegroundWindow() == keeper; }, 2000);
        }
    }
}

}  // namespace
}  // namespace e2e
