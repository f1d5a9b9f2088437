#include "model/watch_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <sstream>

namespace pwmodel {

// How long a change handed to another program's thread may take to show once every thread it
// needs answers: the wait ends as soon as it shows, and a machine that other runs load can take
// seconds.
constexpr int kLandMs = 10000;

namespace {

constexpr std::uint64_t kDefaultSeed = 20240611;
// Enough windows for every kind of tree, few enough that a step stays cheap.
constexpr std::size_t kMaxForeignWindows = 40;
constexpr std::size_t kMaxLabel = 1023;

struct ButtonInfo {
    Button button;
    const char* caption;
};
const ButtonInfo kButtons[] = {
    {Button::Find, "Find"},
    {Button::Mouse, "Mouse"},
    {Button::HideWindow, "Hide Window"},
    {Button::ShowWindow, "Show Window"},
    {Button::FlashWindow, "Flash Window"},
    {Button::ShowChildren, "Show Children"},
    {Button::HideChildren, "Hide Children"},
    {Button::StayOnTop, "Stay on Top"},
    {Button::SendToTop, "Send to Top"},
    {Button::SendToBack, "Send to Back"},
    {Button::Minimize, "Minimize it"},
    {Button::Maximize, "Maximize it"},
    {Button::Restore, "Restore it"},
    {Button::UnhideAll, "Unhide All"},
    {Button::ShowAll, "+ALL"},
    {Button::HideAll, "Hide all"},
    {Button::Vanish, "[V]"},
    {Button::PickRow, "^"},
    {Button::ForgetRows, "X"},
    {Button::RestoreRows, "=>"},
    {Button::About, "[A]"},
};

// One window as the desktop showed it before the step.
struct Seen {
    Window window;
    Window parent;
    Window owner;
    bool visible;
    bool operator<(const Seen& other) const { return window < other.window; }
};

class Runner {
public:
    Runner(Desktop& desktop, std::uint64_t seed, long steps) : d_(desktop) {
        result_.seed = seed;
        result_.steps = steps;
        rng_.seed(seed);
    }
    Result Go(int windowsAtStart);

private:
    // ---- random choices ----
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    bool Chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
    std::string RandomCaption();
    std::string RandomClass();
    std::string SearchText(bool& matches);
    Window SomeForeignWindow(bool topLevelOnly);

    // ---- steps ----
    Effect Step();
    Effect PressButton();
    Effect Dud(Button button);
    void ChangeSelection();
    void OpenWindow();
    void CloseWindow();
    void OwnProgramShowsOrHides();
    void PickCandidate();
    void Pressed(const Outcome& outcome, int boxesExpected, const char* title = "");

    // ---- the model ----
    bool Lookup(const std::string& folded, Window* window, std::string* text);
    void Snapshot(bool everyWindow);
    std::vector<Window> Descendants(Window window);
    const Seen* Before(Window window) const;
    bool VisibleThroughParents(Window window, const std::vector<bool>& own) const;
    std::vector<Window> WouldHide(const std::vector<Window>& walk, std::vector<Entry>* listed);
    bool HidOnly(std::vector<Window> expected);
    bool ShownAll(const std::vector<Window>& windows);
    bool Reachable(Window window);
    // ---- the program's couriers, as the model follows them ----
    enum class Kind { kShow, kHide, kRestack, kFlash, kPopups };
    struct Held;
    Held* Issue(Window window, Kind kind);
    std::vector<Window> Reach(Window window, Kind kind);
    bool Blocks(const std::vector<Window>& reach);
    void Start(Held& call);
    bool Takes(Window window) { return !d_.Exists(window) || d_.Answers(window); }
    void DrainQueues();
    bool Queued(Window window);
    bool QueuedVisible(Window window, bool* visible);
    bool ShownOnceAnswering();
    void Append(Window window, const std::string& label, bool maybe = false);
    bool ResolveMaybeRows(const std::vector<std::string>& rows);
    void Unlist(Window window);
    void Unhidden(Window window) { hiddenByUs_.erase(window); }
    // A show of ours, made after every call handed over before it; and one that may show the
    // window (an owner's, which can bring back its pop-ups).
    void ShownByUs(Window window) {
        Unhidden(window);
        shownAt_[window] = calls_;
    }
    void MayBeShown(Window window) {
        Unhidden(window);
        mayShowAt_[window] = calls_;
    }
    void HiddenByUs(Window window) {
        hiddenByUs_.insert(window);
        pendingShown_.erase(window);
    }
    bool Apply(Effect effect);
    bool StillHidden();
    bool ListMatchesModel();
    bool Fail(const std::string& what);
    bool Resync();
    std::string Label(Window window, const std::string& name) {
        return name.empty() ? "#" + d_.ClassOf(window) : name;
    }

    Desktop& d_;
    Result result_;
    std::mt19937_64 rng_;
    long step_ = 0;
    std::string doing_;             // what this step did, for the failure message
    std::string stepFailure_;       // a divergence found while the step ran
    bool diverged_ = false;         // this step diverged from the model
    std::deque<std::string> trail_; // the steps before this one, for the failure message
    long trailFrom_ = 0;            // the step the failure message goes back to, at least
    std::vector<Window> foreign_;   // windows of other programs, pruned as they vanish
    std::vector<Entry> model_;
    // Windows that a command of ours hid and that nothing has shown since.
    std::set<Window> hiddenByUs_;
    // Windows that a command of ours showed while their thread did not answer: shown once it does.
    std::set<Window> pendingShown_;
    std::map<Window, std::string> pendingSince_;  // the step that showed it, for the failure message
    // The calls that the program's couriers still hold, by the thread they serve, in the order
    // made; each a window, what the call does, and the order across all couriers.
    // A call that must come after calls of other couriers (a pop-up's show or hide and its
    // owner's of its pop-ups) holds their orders.
    struct Held {
        Window window;
        Kind kind;
        long order;
        std::vector<long> after;
        // Once its courier has begun it: the windows whose threads it waits for, which stop
        // changing once the window's own thread has taken it (a pop-up made later is not reached).
        bool fixed = false;
        std::vector<Window> reach;
        // For a hide of the pop-ups: those the owner had, hidden when the call is made to the ones
        // that still name it then (closing the owner first lets them go).
        std::vector<Window> popups;
    };
    std::map<std::uintptr_t, std::deque<Held>> queues_;
    long calls_ = 0;  // the order of the last call, held or not
    // The order of the last call of ours that shows the window, or may show it.
    std::map<Window, long> shownAt_;
    std::map<Window, long> mayShowAt_;
    Button pressed_ = Button::About;  // the button of this step's press

    // The target as the model follows it, and the combo box text it expects after a lookup.
    Window target_ = 0;
    std::string foundText_;
    bool expectCombo_ = false;
    std::string comboExpected_;

    // The desktop before a button is pressed, ordered by handle.
    std::vector<Seen> before_;
    std::vector<Window> zBefore_;
    std::vector<bool> selectedBefore_;
};

// ---- random choices ------------------------------------------------------------------------------

std::string Runner::RandomCaption() {
    // No '#' (a typed search that starts with it would turn into a class search) and no '~' (the
    // searches that must match nothing use it).
    static const char kBytes[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-_()\xE9\xFC";
    const std::size_t alphabet = sizeof kBytes - 1;
    std::size_t length;
    int kind = static_cast<int>(Below(100));
    if (kind < 15) {
        length = 0;
    } else if (kind < 20) {
        length = 1000 + Below(101);  // around the 1023 bytes that a read can take
    } else {
        length = 1 + Below(12);
    }
    std::string caption;
    for (std::size_t i = 0; i < length; ++i) caption += kBytes[Below(alphabet)];
    return caption;
}

std::string Runner::RandomClass() {
    // The shell's two classes and look-alikes that are not exempt; 255 bytes is the longest class
    // name the window system registers (one of 256 is refused).
    static const std::string kClasses[] = {
        "Editor", "Viewer", "Pane", "Palette", "Shell_TrayWnd", "Progman", "progman", "PROGMAN",
        "Shell_TrayWnd2", "L" + std::string(254, 'n'),
    };
    return kClasses[Below(sizeof kClasses / sizeof kClasses[0])];
}

// A text to type before "Find": part of a top-level window's caption or class name (in any
// letter case) finds a window, a text with '~' finds none and brings up the "Sorry" box.
std::string Runner::SearchText(bool& matches) {
    matches = true;
    std::vector<Window> top = d_.TopLevel();
    int kind = static_cast<int>(Below(10));
    if (kind == 0) {
        matches = false;
        return "~" + RandomCaption().substr(0, 8);
    }
    if (kind == 1) return "";  // matches the top window
    Window window = top[Below(top.size())];
    std::string source = kind == 2 ? d_.ClassOf(window) : d_.CaptionOf(window);
    std::string text;
    if (!source.empty()) {
        std::size_t from = Below(source.size());
        text = source.substr(from, 1 + Below(std::min<std::size_t>(source.size() - from, 40)));
    }
    for (char& c : text) {
        if (Chance(30)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return kind == 2 ? "#" + text : text;
}

Window Runner::SomeForeignWindow(bool topLevelOnly) {
    std::vector<Window> choices;
    std::vector<Window> top;
    if (topLevelOnly) top = d_.TopLevel();
    for (Window w : foreign_) {
        if (!d_.Exists(w)) continue;
        if (topLevelOnly && std::find(top.begin(), top.end(), w) == top.end()) continue;
        choices.push_back(w);
    }
    return choices.empty() ? 0 : choices[Below(choices.size())];
}

// ---- steps ---------------------------------------------------------------------------------------

Effect Runner::Step() {
    int roll = static_cast<int>(Below(100));
    if (roll < 50) return PressButton();
    if (roll < 63) {
        ChangeSelection();
    } else if (roll < 73) {
        OpenWindow();
    } else if (roll < 78) {
        CloseWindow();
    } else if (roll < 94) {
        OwnProgramShowsOrHides();
    } else {
        PickCandidate();
    }
    return Effect::None;
}

void Runner::Pressed(const Outcome& outcome, int boxesExpected, const char* title) {
    result_.boxes += static_cast<std::size_t>(outcome.boxes);
    if (!outcome.problem.empty()) {
        stepFailure_ = outcome.problem;
    } else if (outcome.boxes != boxesExpected) {
        stepFailure_ = std::to_string(outcome.boxes) + " message boxes opened where " +
                       std::to_string(boxesExpected) + " were expected";
    } else if (outcome.boxes > 0 && outcome.boxTitle != title) {
        stepFailure_ = "a message box titled \"" + outcome.boxTitle + "\" opened where \"" + title + "\" was expected";
    } else if (!outcome.over) {
        stepFailure_ = "the pass did not end";
    }
}

Effect Runner::PressButton() {
    struct Choice {
        Button button;
        int weight;
        Effect effect;
    };
    static const Choice kChoices[] = {
        {Button::Find, 10, Effect::None},
        {Button::Mouse, 2, Effect::None},
        {Button::HideWindow, 6, Effect::HideTarget},
        {Button::ShowWindow, 4, Effect::ShowTarget},
        {Button::FlashWindow, 1, Effect::None},
        {Button::ShowChildren, 3, Effect::ShowChildren},
        {Button::HideChildren, 4, Effect::HideChildren},
        {Button::StayOnTop, 1, Effect::None},
        {Button::SendToTop, 1, Effect::None},
        {Button::SendToBack, 1, Effect::None},
        {Button::Minimize, 1, Effect::ShowsTarget},
        {Button::Maximize, 1, Effect::ShowsTarget},
        {Button::Restore, 1, Effect::ShowsTarget},
        {Button::UnhideAll, 1, Effect::UnhideAll},
        {Button::ShowAll, 1, Effect::ShowEverything},
        {Button::HideAll, 1, Effect::HideTopLevel},
        {Button::Vanish, 1, Effect::None},
        {Button::PickRow, 4, Effect::PickRow},
        {Button::ForgetRows, 3, Effect::ForgetRows},
        {Button::RestoreRows, 4, Effect::RestoreRows},
        {Button::About, 1, Effect::None},
    };
    int total = 0;
    for (const Choice& c : kChoices) total += c.weight;
    int roll = static_cast<int>(Below(static_cast<std::size_t>(total)));
    const Choice* choice = kChoices;
    while (roll >= choice->weight) roll -= (choice++)->weight;

    Effect effect = choice->effect;
    const Button button = choice->button;
    if (Chance(8)) return Dud(button);
    // The z-order read before the press is the one the pass starts from only once the desktop
    // is at rest. Only the hiding commands and "X" need every window's flags from before.
    d_.Steady();
    Snapshot(effect == Effect::HideTarget || effect == Effect::HideTopLevel || effect == Effect::HideChildren ||
             effect == Effect::ForgetRows);
    doing_ = std::string("press \"") + Caption(button) + "\"";
    const Window targetBefore = target_;
    const std::string foundBefore = foundText_;
    Answer answer = Answer::None;
    int boxes = 0;
    const char* title = "";
    Window front = 0;
    if (button == Button::Find) {
        bool matches = false;
        std::string text = SearchText(matches);
        d_.Type(text);
        doing_ += " after typing \"" + Short(text) + "\"";
        d_.Steady();
        Window found = 0;
        std::string foundText;
        if (Lookup(Fold(text), &found, &foundText)) {
            target_ = found;
            foundText_ = foundText;
            expectCombo_ = true;
            comboExpected_ = foundText;
        } else {
            if (matches) stepFailure_ = "the model found no window for a text cut from a window's own text";
            answer = Answer::Ok;
            boxes = 1;
            title = "Sorry";
            expectCombo_ = true;
            comboExpected_ = text;
        }
    } else if (button == Button::Mouse) {
        front = SomeForeignWindow(true);
        if (front == 0) return Effect::None;  // nothing else could come to the front
        doing_ += " with " + Name(front) + " brought to the front";
        target_ = front;
        foundText_ = d_.CaptionOf(front);
        expectCombo_ = true;
        comboExpected_ = foundText_;
    } else if (button == Button::ShowAll || button == Button::ForgetRows) {
        bool asks = button == Button::ShowAll ||
                    std::count(selectedBefore_.begin(), selectedBefore_.end(), true) > 0;
        if (asks) {
            bool yes = Chance(50);
            answer = yes ? Answer::Yes : Answer::No;
            boxes = 1;
            title = "Click no";
            doing_ += yes ? ", answered Yes" : ", answered No";
            if (!yes) effect = Effect::None;
        } else {
            effect = Effect::None;
        }
    } else if (button == Button::About) {
        answer = Answer::Ok;
        boxes = 1;
        title = "About";
    }
    if (effect == Effect::HideTarget || effect == Effect::ShowTarget || effect == Effect::HideChildren ||
        effect == Effect::ShowChildren || effect == Effect::ShowsTarget) {
        doing_ += " on " + Name(target_);
    }
    pressed_ = button;
    const Outcome outcome = d_.Press(button, answer, front);
    if (outcome.skipped) {
        doing_ += " (could not be set up on this desktop)";
        ++result_.skipped;
        expectCombo_ = false;
        pressed_ = Button::About;
        target_ = targetBefore;
        foundText_ = foundBefore;
        return Effect::None;
    }
    Pressed(outcome, boxes, title);
    return effect;
}

// A button held in a state that is not exactly the pressed state: a press dragged off its button,
// the focus alone, a hot button, the space bar's hold. Nothing may happen.
Effect Runner::Dud(Button button) {
    static const long kStates[] = {0x04, 0x08, 0x48, 0x4C, 0x68, 0x6C | 0x200, 0x6C | 0x02, 0x6C | 0x80};
    const long state = kStates[Below(sizeof kStates / sizeof kStates[0])];
    char text[16];
    std::snprintf(text, sizeof text, "0x%lX", state);
    doing_ = std::string("hold \"") + Caption(button) + "\" in state " + text + ", which must not fire";
    Snapshot(true);
    expectCombo_ = true;
    comboExpected_ = d_.ComboText();
    ++result_.duds;
    Pressed(d_.Hold(button, state), 0);
    if (stepFailure_.empty()) HidOnly({});
    return Effect::None;
}

void Runner::ChangeSelection() {
    int rows = static_cast<int>(model_.size());
    if (rows == 0 || Chance(10)) {
        for (int r = 0; r < rows; ++r) d_.SelectRow(r, false);
        doing_ = "clear the selection";
        return;
    }
    int row = static_cast<int>(Below(static_cast<std::size_t>(rows)));
    bool selected = Chance(60);
    d_.SelectRow(row, selected);
    doing_ = (selected ? "select row " : "deselect row ") + std::to_string(row);
}

void Runner::OpenWindow() {
    std::size_t alive = 0;
    for (Window w : foreign_) alive += d_.Exists(w) ? 1 : 0;
    if (alive >= kMaxForeignWindows) {
        CloseWindow();
        return;
    }
    OpenPlan plan;
    plan.className = RandomClass();
    plan.caption = RandomCaption();
    plan.visible = Chance(80);
    int kind = static_cast<int>(Below(10));
    Window made = 0;
    if (kind < 3) {
        if (Window parent = SomeForeignWindow(false)) {
            plan.parent = parent;
            made = d_.Open(plan);
            doing_ = "open a child of " + Name(parent);
        }
    } else if (kind < 5) {
        if (Window owner = SomeForeignWindow(true)) {
            plan.owner = owner;
            plan.process = 2;
            made = d_.Open(plan);
            doing_ = "open a pop-up owned by " + Name(owner);
        }
    }
    if (made == 0 && plan.parent == 0 && plan.owner == 0) {
        plan.process = 1 + static_cast<int>(Below(3));
        made = d_.Open(plan);
        doing_ = "open a top-level window of program " + std::to_string(plan.process);
    }
    doing_ += " " + Name(made) + " \"" + Short(plan.caption) + "\" of class \"" + Short(plan.className) + "\"" +
              (plan.visible ? "" : ", hidden");
    if (made == 0) {
        stepFailure_ = "the window could not be made";
        return;
    }
    foreign_.push_back(made);
}

void Runner::CloseWindow() {
    Window window = SomeForeignWindow(false);
    doing_ = "close " + Name(window);
    if (window == 0) return;
    d_.Close(window);
    foreign_.erase(std::remove_if(foreign_.begin(), foreign_.end(), [&](Window w) { return !d_.Exists(w); }),
                   foreign_.end());
    for (auto it = hiddenByUs_.begin(); it != hiddenByUs_.end();) {
        it = d_.Exists(*it) ? std::next(it) : hiddenByUs_.erase(it);
    }
}

void Runner::OwnProgramShowsOrHides() {
    Window window = SomeForeignWindow(false);
    bool visible = Chance(60);
    doing_ = std::string("its own program ") + (visible ? "shows " : "hides ") + Name(window);
    if (window == 0) return;
    if (!d_.SetOwnVisible(window, visible)) {
        doing_ += ", which it cannot do now";
        return;
    }
    if (visible) {
        Unhidden(window);
    } else {
        pendingShown_.erase(window);
    }
}

void Runner::PickCandidate() {
    std::vector<std::string> items = d_.ComboItems();
    if (items.empty()) {
        doing_ = "no candidate to pick";
        return;
    }
    std::size_t item = Below(items.size());
    doing_ = "pick candidate \"" + Short(items[item]) + "\"";
    d_.Steady();
    std::string picked;
    const Outcome outcome = d_.Pick(static_cast<int>(item), &picked);
    if (picked != items[item]) doing_ += ", which the list held as \"" + Short(picked) + "\" by then";
    // The pick's lookup ran first in its pass, on the desktop as it stands, which the pass itself
    // leaves as it was.
    Window found = 0;
    std::string foundText;
    expectCombo_ = true;
    if (Lookup(Fold(picked), &found, &foundText)) {
        target_ = found;
        foundText_ = foundText;
        comboExpected_ = foundText;
    } else {
        comboExpected_ = "Invalid window handle.";
    }
    Pressed(outcome, 0);
}

// ---- the model -----------------------------------------------------------------------------------

// The lookup's matching: the first top-level window, in z-order, whose folded caption (or class
// name, for a text that starts with '#') contains the folded text.
bool Runner::Lookup(const std::string& folded, Window* window, std::string* text) {
    const bool byClass = !folded.empty() && folded[0] == '#';
    const std::string pattern = byClass ? folded.substr(1) : folded;
    for (Window w : d_.TopLevel()) {
        std::string source = byClass ? d_.ClassOf(w) : d_.CaptionOf(w);
        if (Fold(source).find(pattern) == std::string::npos) continue;
        *window = w;
        *text = byClass ? "#" + source : source;
        return true;
    }
    return false;
}

void Runner::Snapshot(bool everyWindow) {
    before_.clear();
    zBefore_ = d_.TopLevel();
    selectedBefore_ = d_.ListSelection();
    if (!everyWindow) return;
    for (Window w : zBefore_) before_.push_back({w, 0, d_.Owner(w), d_.OwnVisible(w)});
    for (std::size_t i = 0; i < before_.size(); ++i) {
        for (Window child : d_.Children(before_[i].window)) {
            before_.push_back({child, before_[i].window, 0, d_.OwnVisible(child)});
        }
    }
    std::sort(before_.begin(), before_.end());
}

const Seen* Runner::Before(Window window) const {
    auto it = std::lower_bound(before_.begin(), before_.end(), Seen{window, 0, 0, false});
    return it != before_.end() && it->window == window ? &*it : nullptr;
}

// Depth first, each window before its own children, as the child enumeration walks them.
std::vector<Window> Runner::Descendants(Window window) {
    std::vector<Window> out;
    for (Window child : d_.Children(window)) {
        out.push_back(child);
        std::vector<Window> below = Descendants(child);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// `own` holds a visible flag for each window of before_, in its order.
bool Runner::VisibleThroughParents(Window window, const std::vector<bool>& own) const {
    while (window != 0) {
        const Seen* seen = Before(window);
        if (seen == nullptr || !own[static_cast<std::size_t>(seen - before_.data())]) return false;
        window = seen->parent;
    }
    return true;
}

// The windows that a hiding walk over `walk` hides, in order, each hidden by a call of its own:
// hiding a window makes its descendants invisible before the walk reaches them, unless its
// courier holds the hide. `listed` gets those whose hide answers that they were visible: all of
// them, but one whose courier still holds a hide of ours from before (or maybe so, where the model
// cannot tell whether that courier has made it).
std::vector<Window> Runner::WouldHide(const std::vector<Window>& walk, std::vector<Entry>* listed) {
    std::vector<bool> own;
    for (const Seen& seen : before_) own.push_back(seen.visible);
    std::vector<Window> hidden;
    const Window main = d_.Main();
    for (Window w : walk) {
        if (w == main) continue;
        std::string name = d_.ClassOf(w);
        if (name == "Shell_TrayWnd" || name == "Progman") continue;
        if (!VisibleThroughParents(w, own)) continue;
        bool queuedVisible = true;
        const bool queued = QueuedVisible(w, &queuedVisible);
        if (!Issue(w, Kind::kHide)) own[static_cast<std::size_t>(Before(w) - before_.data())] = false;
        hidden.push_back(w);
        const bool maybe = queued && !d_.FollowsCouriers();
        if (!queued || queuedVisible || maybe) listed->push_back({w, "", maybe});
    }
    return hidden;
}

// A window of the program under test, or one that the run's own programs made.
bool OfOurPrograms(Desktop& d, const std::vector<Window>& made, Window w) {
    if (std::find(made.begin(), made.end(), w) != made.end()) return true;
    for (Window up = w; up != 0; up = d.Parent(up)) {
        if (up == d.Main()) return true;
    }
    return false;
}

// Whether every change to `window` has landed by now: no courier of the program holds a call that
// can change it, its thread answers and has taken everything its own program handed to it, and
// so do the threads that a change waits for there, its parents' and its pop-ups' (a thread that
// takes a change waits inside it for the others, answering sent messages meanwhile).
bool Runner::Reachable(Window window) {
    if (Queued(window)) return false;
    if (d_.EveryThreadAnswers()) return true;
    if (!d_.CaughtUp(window)) return false;
    for (Window w = window; w != 0; w = d_.Parent(w)) {
        if (!d_.Answers(w)) return false;
    }
    // Hiding an active pop-up hands the activation to its owner.
    int depth = 0;
    for (Window w = d_.Owner(window); w != 0 && depth < 16; w = d_.Owner(w), ++depth) {
        if (!d_.Answers(w)) return false;
    }
    return EveryPopup(window, d_.TopLevel(), [this](Window w) { return d_.Owner(w); },
                      [this](Window w) { return d_.Answers(w); });
}

// The windows whose threads a call of `kind` on `window` waits for, as the desktop stands now:
// the window's own, and for a show, hide or re-stack the ones it reaches from there (a top-level
// window's pop-ups and theirs, a child's parents); for the show or hide of a window's pop-ups,
// theirs.
std::vector<Window> Runner::Reach(Window window, Kind kind) {
    std::vector<Window> reach;
    if (!d_.Exists(window)) return reach;
    const auto ownerOf = [this](Window w) { return d_.Owner(w); };
    const auto add = [&reach](Window w) {
        reach.push_back(w);
        return true;
    };
    if (kind == Kind::kPopups) {
        EveryPopup(window, d_.TopLevel(), ownerOf, add);
        return reach;
    }
    reach.push_back(window);
    if (kind == Kind::kFlash) return reach;
    if (d_.Parent(window) != 0) {
        for (Window up = d_.Parent(window); up != 0; up = d_.Parent(up)) reach.push_back(up);
        return reach;
    }
    EveryPopup(window, d_.TopLevel(), ownerOf, add);
    return reach;
}

// Whether a call that reaches these windows waits now for a thread that does not take calls.
bool Runner::Blocks(const std::vector<Window>& reach) {
    return std::any_of(reach.begin(), reach.end(), [this](Window w) { return !Takes(w); });
}

// Its courier begins the call. The window system lists the pop-ups it reaches once the window's
// own thread has taken the call; the pop-ups' part runs on the courier and lists them at once.
void Runner::Start(Held& call) {
    if (call.fixed) return;
    call.reach = Reach(call.window, call.kind);
    call.fixed = call.kind == Kind::kPopups || Takes(call.window);
}

// One call of the program on `window`, as it makes it: at once, or held by the courier of the
// window's thread while that courier still holds an earlier call, or when the call would wait.
// Answers the call as its courier holds it, or null when it is made at once.
Runner::Held* Runner::Issue(Window window, Kind kind) {
    std::uintptr_t thread = d_.ThreadOf(window);
    // The pop-ups of an owner that has gone go to the courier of the first that still names it.
    if (thread == 0 && kind == Kind::kPopups && window != 0 && !d_.Exists(window)) {
        for (Window w : d_.TopLevel()) {
            if (d_.Owner(w) != window) continue;
            thread = d_.ThreadOf(w);
            break;
        }
    }
    if (thread == 0) return nullptr;
    std::vector<long> after;
    const bool shows = kind == Kind::kShow || kind == Kind::kHide;
    const Window owner = shows && d_.Exists(window) ? d_.Owner(window) : 0;
    for (const auto& [other, calls] : queues_) {
        if (other == thread) continue;
        for (const Held& h : calls) {
            const bool popups = kind == Kind::kPopups && (h.kind == Kind::kShow || h.kind == Kind::kHide) &&
                                d_.Exists(h.window) && d_.Owner(h.window) == window;
            const bool owners = shows && h.kind == Kind::kPopups && owner != 0 && h.window == owner;
            if (popups || owners) after.push_back(h.order);
        }
    }
    auto held = queues_.find(thread);
    const bool busy = (held != queues_.end() && !held->second.empty()) || !after.empty();
    Held call{window, kind, ++calls_, std::move(after), false, {}, {}};
    if (!busy) {
        Start(call);
        if (!Blocks(call.reach)) return nullptr;
    }
    queues_[thread].push_back(std::move(call));
    return &queues_[thread].back();
}

// The couriers make their held calls, in the order the program made them, as far as nothing
// they reach blocks them any more and the calls they come after are made.
void Runner::DrainQueues() {
    for (;;) {
        std::set<long> held;
        for (const auto& [thread, calls] : queues_) {
            for (const Held& h : calls) held.insert(h.order);
        }
        std::deque<Held>* next = nullptr;
        for (auto& [thread, calls] : queues_) {
            if (calls.empty()) continue;
            Held& front = calls.front();
            const std::vector<long>& after = front.after;
            if (std::any_of(after.begin(), after.end(), [&](long order) { return held.count(order) != 0; })) continue;
            Start(front);
            if (Blocks(front.reach)) continue;
            if (next == nullptr || front.order < next->front().order) next = &calls;
        }
        if (next == nullptr) break;
        // It lands after every show of ours handed over before it, and before the later ones.
        const Held& made = next->front();
        const auto later = [&made](const std::map<Window, long>& at, Window w) {
            auto it = at.find(w);
            return it != at.end() && it->second > made.order;
        };
        for (Window w : made.popups) {
            if (later(shownAt_, w)) continue;
            pendingShown_.erase(w);
            if (!later(mayShowAt_, w) && d_.Exists(w) && d_.Owner(w) == made.window) HiddenByUs(w);
        }
        next->pop_front();
    }
    for (auto it = queues_.begin(); it != queues_.end();) {
        it = it->second.empty() ? queues_.erase(it) : std::next(it);
    }
}

// Whether a held call can still change `window`: one on it, or its owner's show or hide of its
// pop-ups.
bool Runner::Queued(Window window) {
    if (queues_.empty()) return false;
    const Window owner = d_.Exists(window) ? d_.Owner(window) : 0;
    for (const auto& [thread, held] : queues_) {
        for (const Held& h : held) {
            if (h.window == window || (h.kind == Kind::kPopups && owner != 0 && h.window == owner)) return true;
        }
    }
    return false;
}

// The visible flag that the last show or hide held for `window` leaves it with, if one is held.
bool Runner::QueuedVisible(Window window, bool* visible) {
    long latest = 0;
    for (const auto& [thread, held] : queues_) {
        for (const Held& h : held) {
            if (h.window != window || (h.kind != Kind::kShow && h.kind != Kind::kHide) || h.order < latest) continue;
            latest = h.order;
            *visible = h.kind == Kind::kShow;
        }
    }
    return latest != 0;
}

// Exactly `expected` went from visible to hidden in this step, and nothing came into view; a
// window whose thread does not answer changes once it does.
bool Runner::HidOnly(std::vector<Window> expected) {
    std::vector<Window> hidden;
    std::set<Window> unsettled;
    for (const Seen& seen : before_) {
        // A close handed over earlier can land during the step: a window gone is not hidden.
        if (!d_.Exists(seen.window) || !Reachable(seen.window)) {
            unsettled.insert(seen.window);
            continue;
        }
        bool now = d_.OwnVisible(seen.window);
        if (seen.visible && !now) hidden.push_back(seen.window);
        // The window system's own windows come and go as it pleases.
        if (!seen.visible && now && OfOurPrograms(d_, foreign_, seen.window)) {
            return Fail(Name(seen.window) + " came into view during a hiding command");
        }
    }
    for (Window w : expected) HiddenByUs(w);
    expected.erase(std::remove_if(expected.begin(), expected.end(), [&](Window w) { return unsettled.count(w) != 0; }),
                   expected.end());
    std::sort(expected.begin(), expected.end());
    std::sort(hidden.begin(), hidden.end());
    if (hidden == expected) return true;
    std::string text = "hid {";
    for (Window w : hidden) text += " " + Name(w);
    text += " } where it should have hidden {";
    for (Window w : expected) text += " " + Name(w);
    return Fail(text + " }");
}

bool Runner::ShownAll(const std::vector<Window>& windows) {
    for (Window w : windows) {
        ShownByUs(w);
        if (!d_.Exists(w)) continue;
        if (!Reachable(w)) {
            pendingShown_.insert(w);
            pendingSince_[w] = std::to_string(step_) + ": " + doing_;
        } else if (!d_.OwnVisible(w)) {
            // Whether it came late or not at all tells a slow show from a lost one.
            const bool late = d_.WaitUntil([&] { return d_.OwnVisible(w); }, kLandMs);
            return Fail(Name(w) + " should have been shown" + (late ? " (it was, within 10 s)" : " (nor was it 10 s later)"));
        }
    }
    return true;
}

// What a command of ours showed while the window's thread did not answer is shown now that it does.
bool Runner::ShownOnceAnswering() {
    for (auto it = pendingShown_.begin(); it != pendingShown_.end();) {
        Window w = *it;
        if (!d_.Exists(w)) {
            it = pendingShown_.erase(it);
        } else if (!Reachable(w)) {
            ++it;
        } else if (!d_.WaitUntil(
                       [&] {
                           d_.Forget();
                           return !d_.Exists(w) || d_.OwnVisible(w) || !Reachable(w);
                       },
                       kLandMs)) {
            trailFrom_ = std::stol(pendingSince_[w]);
            return Fail(Name(w) + " should have been shown once its thread answered again, since step " +
                        pendingSince_[w]);
        } else if (d_.OwnVisible(w)) {
            it = pendingShown_.erase(it);
        } else {
            ++it;  // its thread was kept waiting again meanwhile
        }
    }
    return true;
}

void Runner::Append(Window window, const std::string& label, bool maybe) {
    for (const Entry& e : model_) {
        if (e.window == window) return;
    }
    model_.push_back({window, label, maybe});
    ++result_.listed;
    result_.mostRows = std::max(result_.mostRows, model_.size());
}

void Runner::Unlist(Window window) {
    auto gone = std::remove_if(model_.begin(), model_.end(), [&](const Entry& e) { return e.window == window; });
    result_.unlisted += model_.end() - gone;
    model_.erase(gone, model_.end());
}

bool Runner::Apply(Effect effect) {
    const Window target = target_;
    switch (effect) {
        case Effect::None:
            // The target commands that list nothing still take their turn in its courier.
            if (target != 0 && pressed_ == Button::FlashWindow) Issue(target, Kind::kFlash);
            if (target != 0 && (pressed_ == Button::StayOnTop || pressed_ == Button::SendToTop ||
                                pressed_ == Button::SendToBack)) {
                Issue(target, Kind::kRestack);
            }
            return true;
        case Effect::ShowsTarget:
            // Shown as it was; a restore from the minimized state brings back its pop-ups too.
            if (target != 0) Issue(target, Kind::kShow);
            ShownByUs(target);
            for (Window w : zBefore_) {
                if (target != 0 && d_.Owner(w) == target) MayBeShown(w);
            }
            return true;
        case Effect::HideTarget: {
            std::vector<Window> hidden;
            bool listed = false;
            bool maybe = false;
            if (target != 0) {
                const Seen* seen = Before(target);
                const bool visible = seen != nullptr && seen->visible;
                if (visible) hidden.push_back(target);
                // A hide whose courier still holds a show or hide of ours answers the flag that
                // one leaves; a window gone by now answers nothing.
                bool queuedVisible = visible;
                const bool queued = d_.Exists(target) && QueuedVisible(target, &queuedVisible);
                Issue(target, Kind::kHide);
                maybe = queued && !d_.FollowsCouriers();
                listed = queuedVisible || maybe;
            }
            if (!HidOnly(hidden)) return false;
            // The target is hidden whether or not it was visible: a show still held by its
            // courier comes first, and this hide after it.
            if (target != 0 && d_.Exists(target)) HiddenByUs(target);
            if (listed) Append(target, Label(target, foundText_), maybe);
            return true;
        }
        case Effect::HideTopLevel:
        case Effect::HideChildren: {
            const bool ofTarget = effect == Effect::HideChildren && target != 0;
            std::vector<Window> walk;
            std::vector<Window> owned;   // the target's pop-ups
            std::vector<Window> popups;  // those of them shown
            if (!ofTarget) {
                walk = zBefore_;
            } else {
                if (d_.Exists(target)) walk = Descendants(target);
                // Under Wine a pop-up outlives an owner of another process and still names it,
                // and the window system hides it for the gone owner's handle too.
                for (Window w : zBefore_) {
                    const Seen* seen = Before(w);
                    if (seen == nullptr || seen->owner != target) continue;
                    owned.push_back(w);
                    if (seen->visible) popups.push_back(w);
                }
            }
            std::vector<Entry> listed;
            std::vector<Window> hidden = WouldHide(walk, &listed);
            Held* const popupsHeld = ofTarget ? Issue(target, Kind::kPopups) : nullptr;
            if (popupsHeld != nullptr) {
                popupsHeld->popups = owned;
            } else {
                hidden.insert(hidden.end(), popups.begin(), popups.end());
            }
            if (!HidOnly(hidden)) return false;
            // Every pop-up of the target ends hidden once the pop-ups' part is made.
            if (ofTarget && popupsHeld == nullptr) {
                for (Window w : owned) HiddenByUs(w);
            }
            for (const Entry& e : listed) Append(e.window, Label(e.window, d_.CaptionOf(e.window)), e.maybe);
            return true;
        }
        case Effect::ShowTarget:
            if (target != 0) Issue(target, Kind::kShow);
            Unlist(target);
            return target == 0 || ShownAll({target});
        case Effect::ShowChildren: {
            std::vector<Window> shown = target == 0          ? zBefore_
                                        : d_.Exists(target) ? Descendants(target)
                                                            : std::vector<Window>{};
            for (Window w : shown) {
                Issue(w, Kind::kShow);
                Unlist(w);
            }
            if (target != 0) Issue(target, Kind::kPopups);
            // Its owned pop-ups come back where the window system shows them again.
            if (target != 0) {
                for (Window w : zBefore_) {
                    if (d_.Owner(w) == target) MayBeShown(w);
                }
            }
            return ShownAll(shown);
        }
        case Effect::UnhideAll: {
            std::vector<Window> shown;
            for (const Entry& e : model_) {
                shown.push_back(e.window);
                Issue(e.window, Kind::kShow);
            }
            result_.unlisted += static_cast<long>(model_.size());
            model_.clear();
            return ShownAll(shown);
        }
        case Effect::RestoreRows:
        case Effect::ForgetRows: {
            std::vector<Window> taken;
            for (std::size_t r = model_.size(); r-- > 0;) {
                if (r < selectedBefore_.size() && selectedBefore_[r]) {
                    taken.push_back(model_[r].window);
                    model_.erase(model_.begin() + static_cast<std::ptrdiff_t>(r));
                    ++result_.unlisted;
                }
            }
            if (effect == Effect::RestoreRows) {
                for (Window w : taken) Issue(w, Kind::kShow);
                return ShownAll(taken);
            }
            for (const Seen& seen : before_) {
                if (d_.OwnVisible(seen.window) != seen.visible) {
                    return Fail("\"X\" changed whether " + Name(seen.window) + " is shown");
                }
            }
            return true;
        }
        case Effect::ShowEverything: {
            // The window system's own windows (Wine's processes, under Wine) may refuse a show or
            // take it much later; the run answers for the windows of its own programs and ours.
            std::vector<Window> ours;
            for (Window w : zBefore_) {
                Issue(w, Kind::kShow);
                if (OfOurPrograms(d_, foreign_, w)) ours.push_back(w);
            }
            return ShownAll(ours);
        }
        case Effect::PickRow:
            for (std::size_t r = 0; r < model_.size() && r < selectedBefore_.size(); ++r) {
                if (!selectedBefore_[r]) continue;
                target_ = model_[r].window;
                foundText_ = model_[r].label;
                expectCombo_ = true;
                comboExpected_ = foundText_;
                return true;
            }
            return true;
    }
    return true;
}

// Every window that we hid and nothing has shown since is still hidden, once its thread answers.
// The window system's own windows (Wine's input-method and DDE windows, under Wine) are shown
// again by the window system itself; the run answers for the windows of its own programs and ours.
bool Runner::StillHidden() {
    for (Window w : hiddenByUs_) {
        if (OfOurPrograms(d_, foreign_, w) && d_.Exists(w) && d_.OwnVisible(w) && Reachable(w) &&
            !d_.WaitUntil(
                [&] {
                    d_.Forget();
                    return !d_.Exists(w) || !d_.OwnVisible(w) || !Reachable(w);
                },
                kLandMs) &&
            Reachable(w)) {
            return Fail(Name(w) + " is shown again, although we hid it and nothing has shown it since");
        }
    }
    return true;
}

// The rows that the program may or may not have listed are kept where the list box has them, and
// dropped where it has not; the rows the model is sure of must all be there.
bool Runner::ResolveMaybeRows(const std::vector<std::string>& rows) {
    if (std::none_of(model_.begin(), model_.end(), [](const Entry& e) { return e.maybe; })) return true;
    const std::size_t n = model_.size();
    const std::size_t m = rows.size();
    // fits[i][r]: model rows from i on can stand for list rows from r on.
    std::vector<std::vector<char>> fits(n + 1, std::vector<char>(m + 1, 0));
    fits[n][m] = 1;
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t r = m + 1; r-- > 0;) {
            const bool here = r < m && rows[r] == model_[i].label && fits[i + 1][r + 1];
            fits[i][r] = here || (model_[i].maybe && fits[i + 1][r]);
        }
    }
    if (!fits[0][0]) return false;
    std::vector<Entry> kept;
    std::size_t r = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (r < m && rows[r] == model_[i].label && fits[i + 1][r + 1]) {
            kept.push_back({model_[i].window, model_[i].label, false});
            ++r;
        } else {
            --result_.listed;
        }
    }
    model_ = std::move(kept);
    return true;
}

bool Runner::ListMatchesModel() {
    std::vector<std::string> rows = d_.ListRows();
    if (!ResolveMaybeRows(rows)) {
        // Compared as they are below, the sure rows and the unsure alike.
        for (Entry& e : model_) e.maybe = false;
    }
    std::string problem;
    if (rows.size() != model_.size()) {
        problem = "the list box has " + std::to_string(rows.size()) + " rows where " +
                  std::to_string(model_.size()) + " were expected";
    }
    for (std::size_t r = 0; problem.empty() && r < rows.size(); ++r) {
        if (rows[r].empty() || rows[r].size() > kMaxLabel) {
            problem = "row " + std::to_string(r) + " has a label of " + std::to_string(rows[r].size()) + " bytes";
        } else if (rows[r] != model_[r].label) {
            problem = "row " + std::to_string(r) + " differs from the model";
        }
    }
    if (problem.empty()) return true;
    std::string text = problem + "\n  actual:";
    for (std::size_t r = 0; r < rows.size(); ++r) text += "\n    " + std::to_string(r) + ": \"" + Short(rows[r]) + "\"";
    text += "\n  model:";
    for (std::size_t r = 0; r < model_.size(); ++r) {
        text += "\n    " + std::to_string(r) + ": " + Name(model_[r].window) + " \"" + Short(model_[r].label) + "\"";
    }
    return Fail(text);
}

bool Runner::Fail(const std::string& what) {
    diverged_ = true;
    // The first few in full, the rest one line each.
    if (!result_.failure.empty() && result_.divergences >= 3) {
        result_.failure += "\n  later, step " + std::to_string(step_) + " (" + Short(doing_) + "): " +
                           what.substr(0, what.find('\n'));
    } else {
        if (result_.failure.empty()) {
            result_.firstDivergence = step_;
        } else {
            result_.failure += "\n  later, ";
        }
        result_.failure += "step " + std::to_string(step_) + " (" + doing_ + "): " + what;
        if (!trail_.empty()) result_.failure += "\n  the steps before:";
        const std::size_t shown = std::min<std::size_t>(trail_.size(), std::max<long>(25, step_ - trailFrom_));
        for (std::size_t i = trail_.size() - shown; i < trail_.size(); ++i) result_.failure += "\n    " + trail_[i];
        std::string desktop = d_.Describe();
        if (!desktop.empty()) result_.failure += "\n" + desktop;
    }
    return false;
}

// After a divergence: every row out and every listed window shown ("Unhide All"), and a new
// target found, so that the comparison can start afresh. Answers whether the program let it.
bool Runner::Resync() {
    hiddenByUs_.clear();
    pendingShown_.clear();
    pendingSince_.clear();
    if (d_.Dormant()) d_.Wake();
    for (const Entry& e : model_) Issue(e.window, Kind::kShow);
    Outcome unhide = d_.Press(Button::UnhideAll, Answer::None, 0);
    model_.clear();
    d_.Type("");
    Window found = 0;
    std::string text;
    const bool any = Lookup("", &found, &text);
    Outcome find = d_.Press(Button::Find, Answer::Ok, 0);
    if (any) {
        target_ = found;
        foundText_ = text;
    }
    return unhide.problem.empty() && unhide.over && unhide.boxes == 0 && find.problem.empty() && find.over &&
           find.boxes == 0 && !d_.Dormant();
}

Result Runner::Go(int windowsAtStart) {
    constexpr long kMostDivergences = 100;
    for (int i = 0; i < windowsAtStart; ++i) {
        OpenWindow();
        if (!stepFailure_.empty()) {
            Fail(stepFailure_);
            result_.divergences = 1;
            return result_;
        }
    }
    const bool traced = std::getenv("PW_TRACE") != nullptr;
    for (step_ = 0; step_ < result_.steps; ++step_) {
        d_.BeginStep();
        doing_.clear();
        stepFailure_.clear();
        diverged_ = false;
        expectCombo_ = false;
        pressed_ = Button::About;
        Effect effect = Effect::None;
        if (d_.HasExtras() && Chance(8)) {
            // What this backend's other programs do beyond the common table.
            doing_ = d_.Extra(rng_);
            ++result_.extras;
        } else {
            effect = Step();
        }
        result_.done = step_ + 1;
        if (!stepFailure_.empty()) {
            // A pass that did not end, a step that could not be made: nothing after it can be
            // trusted.
            Fail(stepFailure_);
            ++result_.divergences;
            break;
        }
        d_.Settle();
        DrainQueues();
        if (Apply(effect) && ListMatchesModel() && StillHidden() && ShownOnceAnswering() && expectCombo_) {
            std::string combo = d_.ComboText();
            if (combo != comboExpected_) {
                Fail("the combo box shows \"" + Short(combo) + "\" where the model expects \"" +
                     Short(comboExpected_) + "\"");
            }
        }
        if (!diverged_) {
            std::string inside = d_.Inside(Expect{target_, foundText_, model_, effect});
            if (!inside.empty()) Fail(inside);
        }
        std::string alive = d_.Alive();
        if (!alive.empty()) {
            Fail(alive);
            ++result_.divergences;
            break;
        }
        if (!diverged_ && d_.Dormant()) {
            // Our own window was hidden (by "[V]" or as a target): a second start wakes it.
            d_.Wake();
            ++result_.wakes;
            Unhidden(d_.Main());
            if (d_.Dormant() || !d_.OwnVisible(d_.Main())) Fail("the wake did not bring our window back");
        }
        trail_.push_back(std::to_string(step_) + ": " + doing_);
        if (trail_.size() > 80) trail_.pop_front();
        // A failure shows only the last steps; a run that diverges now and then needs them all.
        if (traced) std::fprintf(stderr, "[model] %s\n", trail_.back().c_str());
        if (diverged_) {
            ++result_.divergences;
            if (result_.divergences >= kMostDivergences || !Resync()) break;
            trail_.push_back("(the comparison starts afresh)");
        }
    }
    return result_;
}

}  // namespace

const char* Caption(Button button) {
    for (const ButtonInfo& info : kButtons) {
        if (info.button == button) return info.caption;
    }
    return "?";
}

Result Run(Desktop& desktop, std::uint64_t seed, long steps, int windowsAtStart) {
    Runner runner(desktop, seed, steps);
    return runner.Go(windowsAtStart);
}

namespace {
std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}
}  // namespace

std::uint64_t SeedFromEnvironment() { return EnvNumber("PW_SEED", kDefaultSeed); }

long StepsFromEnvironment(long fallback) {
    return static_cast<long>(EnvNumber("PW_STEPS", static_cast<std::uint64_t>(fallback)));
}

std::string Fold(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

std::string Short(const std::string& text) {
    return text.size() <= 40 ? text : text.substr(0, 37) + "...(" + std::to_string(text.size()) + " bytes)";
}

bool EveryPopup(Window window, const std::vector<Window>& order, const std::function<Window(Window)>& ownerOf,
                const std::function<bool(Window)>& holds) {
    std::vector<Window> pending = {window};
    std::set<Window> visited = {window};
    while (!pending.empty()) {
        const Window owner = pending.back();
        pending.pop_back();
        for (Window w : order) {
            if (ownerOf(w) != owner || !visited.insert(w).second) continue;
            if (!holds(w)) return false;
            pending.push_back(w);
        }
    }
    return true;
}

std::string Name(Window window) {
    std::ostringstream out;
    out << reinterpret_cast<const void*>(window);
    return out.str();
}

}  // namespace pwmodel
