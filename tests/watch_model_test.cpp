// The seeded random run of model/watch_model.h on the simulated desktop: the sim's control API
// reads and moves the desktop, and what only the sim can see (the watch list's handles, the
// target, the calls the program made) is checked beside what both window systems show. Other
// programs change their windows while our calls on them are held, and the sim's log of the calls
// as the window system makes them tells the model when each of ours reached its window. The same
// run goes against the real exe under Wine in e2e/model_e2e.cpp.
//
// PW_SEED picks the seed (default in the model) and PW_STEPS the number of steps.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/watch_model.h"
#include "tests/fixture.h"
#include "watch/watch.h"

namespace pw::test {
namespace {

using pwmodel::Answer;
using pwmodel::Button;
using pwmodel::Window;

constexpr long kDefaultSteps = 100000;

HWND H(Window window) { return reinterpret_cast<HWND>(window); }
Window W(HWND window) { return reinterpret_cast<Window>(window); }

std::vector<Window> Ws(const std::vector<HWND>& windows) {
    std::vector<Window> out;
    for (HWND w : windows) out.push_back(W(w));
    return out;
}

HWND ButtonOf(Button button) {
    switch (button) {
        case Button::Find: return FindButton;
        case Button::Mouse: return MouseButton;
        case Button::HideWindow: return HideWindowButton;
        case Button::ShowWindow: return ShowWindowButton;
        case Button::FlashWindow: return FlashWindowButton;
        case Button::ShowChildren: return ShowChildrenButton;
        case Button::HideChildren: return HideChildrenButton;
        case Button::StayOnTop: return StayOnTopButton;
        case Button::SendToTop: return SendToTopButton;
        case Button::SendToBack: return SendToBackButton;
        case Button::Minimize: return MinimizeButton;
        case Button::Maximize: return MaximizeButton;
        case Button::Restore: return RestoreButton;
        case Button::UnhideAll: return UnhideAllButton;
        case Button::ShowAll: return ShowAllButton;
        case Button::HideAll: return HideAllButton;
        case Button::Vanish: return VanishButton;
        case Button::PickRow: return PickRowButton;
        case Button::ForgetRows: return ForgetRowsButton;
        case Button::RestoreRows: return RestoreRowsButton;
        case Button::About: return AboutButton;
    }
    return nullptr;
}

class WatchModel : public AppTest, public pwmodel::Desktop {
protected:
    // ---- the desktop ----
    std::vector<Window> TopLevel() override { return Ws(sim::TopLevelZOrder()); }
    std::vector<Window> Children(Window w) override { return Ws(sim::Children(H(w))); }
    bool Exists(Window w) override { return sim::Exists(H(w)); }
    Window Parent(Window w) override { return W(sim::Info(H(w)).parent); }
    Window Owner(Window w) override { return W(sim::Info(H(w)).owner); }
    bool OwnVisible(Window w) override { return sim::OwnVisible(H(w)); }
    pwmodel::ShowState StateOf(Window w) override {
        switch (sim::GetShowState(H(w))) {
            case sim::ShowState::Minimized: return pwmodel::ShowState::Minimized;
            case sim::ShowState::Maximized: return pwmodel::ShowState::Maximized;
            default: return pwmodel::ShowState::Normal;
        }
    }
    // A caption as a 1024-byte read sees it.
    std::string CaptionOf(Window w) override { return sim::Info(H(w)).caption.substr(0, kTextBuffer - 1); }
    std::string ClassOf(Window w) override {
        char name[kTextBuffer];
        GetClassNameA(H(w), name, kTextBuffer);
        return name;
    }

    // ---- the program ----
    Window Main() override { return W(MainWindow); }
    std::vector<std::string> ListRows() override { return sim::ListRows(ListBox); }
    std::vector<bool> ListSelection() override { return sim::ListSelection(ListBox); }
    std::vector<std::string> ComboItems() override { return sim::ComboItems(ComboBox); }
    std::string ComboText() override { return sim::WindowText(ComboBox); }
    bool Dormant() override { return pw::Dormant; }

    // ---- the user ----
    pwmodel::Outcome Press(Button button, Answer answer, Window foreground) override {
        if (button == Button::Mouse) sim::SetForeground(H(foreground));
        if (answer != Answer::None) {
            sim::ScriptMessageBox(answer == Answer::Yes ? IDYES : answer == Answer::No ? IDNO : IDOK);
        }
        const std::size_t before = sim::MessageBoxes().size();
        Click(ButtonOf(button));
        pwmodel::Outcome outcome;
        outcome.boxes = static_cast<int>(sim::MessageBoxes().size() - before);
        if (outcome.boxes > 0) outcome.boxTitle = sim::MessageBoxes().back().title;
        if (sim::UnscriptedMessageBoxes() != 0) outcome.problem = "a message box opened that was not expected";
        return outcome;
    }
    pwmodel::Outcome Hold(Button button, long state) override {
        const std::size_t before = sim::MessageBoxes().size();
        sim::SetButtonState(ButtonOf(button), state);
        Messages(1);
        Release(ButtonOf(button));
        pwmodel::Outcome outcome;
        outcome.boxes = static_cast<int>(sim::MessageBoxes().size() - before);
        return outcome;
    }
    void Type(const std::string& text) override { sim::TypeText(ComboBox, text); }
    pwmodel::Outcome Pick(int index, std::string* picked) override {
        *picked = sim::ComboItems(ComboBox).at(static_cast<std::size_t>(index));
        const std::size_t before = sim::MessageBoxes().size();
        sim::PickComboItem(ComboBox, index);
        Messages(1);
        pwmodel::Outcome outcome;
        outcome.boxes = static_cast<int>(sim::MessageBoxes().size() - before);
        return outcome;
    }
    void SelectRow(int row, bool selected) override { sim::SelectListRow(ListBox, row, selected); }
    void Wake() override {
        sim::SendFromOtherProgram(MainWindow, WakeMessage, WakeCode, 0);
        Pump();
    }

    // ---- other programs ----
    // A program changes its windows whenever the model asks. Where a call of ours on the window
    // is still held, the change reaches the window before it: at once where the window's thread
    // answers (the call waits for another thread, or stalls inside), and on a thread that does
    // not answer as the thread wakes, before its couriers make what they hold. The sim tells
    // exactly which calls are still held, and needs no wait for the desktop to show what the
    // model has.
    Window Open(const pwmodel::OpenPlan& plan, const pwmodel::Landed&) override {
        if (plan.parent != 0) return W(sim::CreateForeignChild(H(plan.parent), plan.className, plan.caption, plan.visible));
        // A held hide of an owner's pop-ups would hide one made meanwhile: it is made unowned then.
        const HWND owner = sim::CourierHoldsPopupsOf(H(plan.owner)) ? nullptr : H(plan.owner);
        HWND made = sim::CreateForeignWindow(plan.className, plan.caption, plan.visible, owner, plan.process);
        // Pop-ups live on threads of their own, so that a call on their owner reaches another thread.
        if (owner != nullptr) sim::SetThread(made, kPopupThreads + static_cast<int>(popups_++ % 3));
        return W(made);
    }
    static bool Held(HWND w) { return sim::CourierHolds(w) || sim::CourierHoldsPopupsOf(sim::Info(w).owner); }
    // The window goes with its descendants and the pop-ups it owns.
    pwmodel::Change Close(Window w, const pwmodel::Landed&) override {
        const HWND window = H(w);
        std::vector<HWND> going = {window};
        bool held = false;
        for (std::size_t i = 0; i < going.size(); ++i) {
            held = held || Held(going[i]);
            for (HWND child : sim::Children(going[i])) going.push_back(child);
            for (HWND top : sim::TopLevelZOrder()) {
                if (sim::Info(top).owner == going[i]) going.push_back(top);
            }
        }
        return OnOwnThread(window, held, [window] {
            if (sim::Exists(window)) sim::DestroyWindow(window);
        });
    }
    pwmodel::Change SetOwnVisible(Window w, bool visible, const pwmodel::Landed&) override {
        const HWND window = H(w);
        return OnOwnThread(window, Held(window), [window, visible] { sim::SetOwnVisible(window, visible); });
    }
    // A change the window's own program makes: now, or as its thread wakes where a call of ours
    // that the thread has not taken yet would otherwise reach the window first.
    pwmodel::Change OnOwnThread(HWND window, bool held, std::function<void()> change) {
        const int thread = sim::ThreadOf(window);
        if (!held || hung_.count(thread) == 0) {
            change();
            return pwmodel::Change::Made;
        }
        onWake_[thread].push_back({window, std::move(change)});
        return pwmodel::Change::Later;
    }
    bool WaitsForWake(HWND window) const {
        for (const auto& [thread, changes] : onWake_) {
            for (const auto& change : changes) {
                if (change.first == window) return true;
            }
        }
        return false;
    }
    // Its program wakes: first its own changes, then the calls its couriers hold.
    void Wakes(int thread) {
        std::vector<std::pair<HWND, std::function<void()>>> changes;
        changes.swap(onWake_[thread]);
        onWake_.erase(thread);
        for (auto& change : changes) change.second();
        sim::SetThreadNotAnswering(thread, false);
    }

    // ---- threads ----
    bool EveryThreadAnswers() override { return hung_.empty() && stalled_.empty(); }
    bool Holds(Window w) override { return Held(H(w)) || WaitsForWake(H(w)); }
    // The sim logs each call as the window system makes it, which for a held one is when it
    // reaches its window.
    bool Arrivals(std::vector<pwmodel::Arrival>* arrivals) override {
        for (const sim::Call& call : sim::CallLog()) {
            if (call.op == "ShowWindow") arrivals->push_back({W(call.window), false});
            if (call.op == "ShowOwnedPopups") arrivals->push_back({W(call.window), true});
        }
        return true;
    }
    bool HasExtras() override { return true; }
    std::string Extra(std::mt19937_64& rng) override;
    std::string Describe() override {
        std::string text = "  threads held:";
        for (int t : hung_) text += " " + std::to_string(t) + " (does not answer)";
        for (int t : stalled_) text += " " + std::to_string(t) + " (stalls)";
        text += "\n  the desktop (thread, window, owner, own flag, caption; * a courier holds a call on it):";
        std::vector<std::pair<HWND, int>> walk;
        for (HWND w : sim::TopLevelZOrder()) walk.push_back({w, 0});
        while (!walk.empty()) {
            auto [w, depth] = walk.front();
            walk.erase(walk.begin());
            text += "\n    " + std::string(static_cast<std::size_t>(depth) * 2, ' ') + std::to_string(sim::ThreadOf(w)) +
                    " " + pwmodel::Name(W(w)) + " owner " + pwmodel::Name(W(sim::Info(w).owner)) +
                    (sim::OwnVisible(w) ? " visible" : " hidden") + (Held(w) ? "*" : "") + " \"" +
                    pwmodel::Short(sim::Info(w).caption) + "\"";
            std::vector<HWND> children = sim::Children(w);
            for (auto it = children.rbegin(); it != children.rend(); ++it) walk.insert(walk.begin(), {*it, depth + 1});
        }
        return text;
    }

    // ---- what only the sim sees ----
    void BeginStep() override {
        late_ += sim::LateCalls();
        sim::ResetCounters();
    }
    // Our thread takes what it was told while the step ran (a late answer, say) before the
    // checks, with no button held.
    void Settle() override {
        if (sim::QueuedMessages() != 0) Pump();
    }
    std::string Inside(const pwmodel::Expect& expect) override;
    // The run from `seed`, of PW_STEPS steps or the default number.
    void RunSeed(std::uint64_t seed);

    static constexpr int kPopupThreads = 600;
    long popups_ = 0;
    long late_ = 0;  // calls that came back late, over the run
    std::set<int> hung_, stalled_;  // threads that do not answer, and threads that stall
    // What programs do as their threads wake, by thread, in the order they set out to.
    std::map<int, std::vector<std::pair<HWND, std::function<void()>>>> onWake_;
};

// Other programs' threads stop answering, or stall inside our calls, and come back; a pop-up
// moves to a thread of its own. At most two threads are held at a time. A window never changes
// threads on a real desktop, so a pop-up moves only while no courier holds a call on it: one
// held by the old thread's courier could land after a later call made by the new one's.
std::string WatchModel::Extra(std::mt19937_64& rng) {
    std::vector<int> threads;
    std::vector<HWND> popups;
    for (HWND w : sim::TopLevelZOrder()) {
        const int thread = sim::ThreadOf(w);
        if (thread == sim::kOurThread) continue;
        if (std::find(threads.begin(), threads.end(), thread) == threads.end()) threads.push_back(thread);
        if (sim::Info(w).owner != nullptr && !sim::CourierHolds(w) && !WaitsForWake(w)) popups.push_back(w);
    }
    const int roll = static_cast<int>(rng() % 100);
    const bool full = hung_.size() + stalled_.size() >= 2;
    if (roll < 50 && !full && !threads.empty()) {
        const int thread = threads[rng() % threads.size()];
        if (hung_.count(thread) != 0 || stalled_.count(thread) != 0) return "thread " + std::to_string(thread) + " is held already";
        if (roll < 25) {
            hung_.insert(thread);
            sim::SetThreadNotAnswering(thread, true);
            return "thread " + std::to_string(thread) + " stops answering";
        }
        stalled_.insert(thread);
        sim::SetThreadStalling(thread, true);
        return "thread " + std::to_string(thread) + " stalls inside every call";
    }
    if (roll < 90 && (!hung_.empty() || !stalled_.empty())) {
        std::vector<int> held(hung_.begin(), hung_.end());
        held.insert(held.end(), stalled_.begin(), stalled_.end());
        const int thread = held[rng() % held.size()];
        if (hung_.erase(thread) != 0) {
            Wakes(thread);
        } else {
            stalled_.erase(thread);
            sim::SetThreadStalling(thread, false);
        }
        return "thread " + std::to_string(thread) + " takes calls again";
    }
    if (popups.empty()) return "no pop-up to move";
    HWND popup = popups[rng() % popups.size()];
    const int thread = kPopupThreads + static_cast<int>(rng() % 3);
    sim::SetThread(popup, thread);
    return pwmodel::Name(W(popup)) + " moves to thread " + std::to_string(thread);
}

std::string WatchModel::Inside(const pwmodel::Expect& expect) {
    using pwmodel::Effect;
    using pwmodel::Name;
    if (sim::Waits() != 0) return "a call of ours waited for a thread that does not take it";
    if (W(TargetWindow) != expect.target) {
        return "the target is " + Name(W(TargetWindow)) + " where the model has " + Name(expect.target);
    }
    if (LookupState.foundText != expect.foundText) {
        return "the found text is \"" + pwmodel::Short(LookupState.foundText) + "\" where the model has \"" +
               pwmodel::Short(expect.foundText) + "\"";
    }
    // The list box and the entries behind it.
    const std::vector<std::string> rows = sim::ListRows(ListBox);
    if (static_cast<int>(rows.size()) != WatchCount()) {
        return "the list box has " + std::to_string(rows.size()) + " rows for " + std::to_string(WatchCount()) +
               " entries";
    }
    for (int r = 0; expect.rowsKnown && r < WatchCount() && static_cast<std::size_t>(r) < expect.rows.size(); ++r) {
        if (W(WatchHandleAt(r)) != expect.rows[static_cast<std::size_t>(r)].window) {
            return "entry " + std::to_string(r) + " holds " + Name(W(WatchHandleAt(r))) + " where the model has " +
                   Name(expect.rows[static_cast<std::size_t>(r)].window);
        }
    }
    // Hiding commands only hide; the restoring ones show a window as it was, minimized or maximized.
    const Effect e = expect.effect;
    if (e != Effect::None && e != Effect::PickRow && e != Effect::ForgetRows && e != Effect::Minimize &&
        e != Effect::Maximize && e != Effect::Restore && e != Effect::Vanish) {
        const bool hiding = e == Effect::HideTarget || e == Effect::HideTopLevel || e == Effect::HideChildren;
        for (const sim::Call& call : sim::CallLog()) {
            if (call.op == "ShowWindow" && call.args.at(0) != (hiding ? SW_HIDE : SW_SHOW)) {
                return "ShowWindow on " + Name(W(call.window)) + " with command " + std::to_string(call.args[0]);
            }
        }
    }
    return "";
}

void WatchModel::RunSeed(std::uint64_t seed) {
    const long steps = pwmodel::StepsFromEnvironment(kDefaultSteps);
    ASSERT_NO_FATAL_FAILURE(Start());
    const pwmodel::Result result = pwmodel::Run(*this, seed, steps);
    EXPECT_EQ(result.divergences, 0) << result.failure << "\nseed " << seed << "; rerun this run with PW_SEED=" << seed
                                  << " PW_STEPS=" << result.firstDivergence + 1
                                  << " build/asan/tests/pw_app_tests --gtest_filter='WatchModel.*'";
    std::printf("watch model: %ld of %ld steps, seed %llu; %ld rows listed, %ld taken out, at most %zu at "
                "once, %zu message boxes, %ld wakes, %ld presses that must not fire, %ld calls that came "
                "back late, %ld steps of other programs, %ld of their changes put off (of %ld tried; %ld reached a window before a call of ours on it, %ld hides "
                "of ours found a window otherwise than their press), %ld steps with the windows compared, %ld "
                "with the rows not compared\n",
                result.done, steps, static_cast<unsigned long long>(seed), result.listed, result.unlisted,
                result.mostRows, result.boxes, result.wakes, result.duds, late_, result.extras,
                result.refused, result.changes, result.raced, result.corrected, result.checked, result.rowsUnknown);
}

TEST_F(WatchModel, ListAgreesWithTheModelAfterEveryRandomStep) { RunSeed(pwmodel::SeedFromEnvironment()); }

// Each of these seeds met faults of the model or the sim that the default one never did. With
// PW_SEED set, only the test above runs, with that seed.
class WatchModelSeed : public WatchModel, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(WatchModelSeed, ListAgreesWithTheModelAfterEveryRandomStep) {
    if (std::getenv("PW_SEED") != nullptr) GTEST_SKIP() << "PW_SEED picks the seed of WatchModel's own run";
    RunSeed(GetParam());
}

INSTANTIATE_TEST_SUITE_P(MoreSeeds, WatchModelSeed, ::testing::Values(1, 4, 7));

}  // namespace
}  // namespace pw::test
