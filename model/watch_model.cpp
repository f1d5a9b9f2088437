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

// Who made a window, which decides what the model answers for.
enum class Origin {
    Run,     // one of the run's own programs: the model follows every change to it
    Ours,    // the program under test: only our own calls change it
    System,  // the window system's own, which changes as it pleases: learned again whenever the
             // desktop has taken everything we handed to it
};

// What the model holds of one window: the window as what has reached it leaves it.
struct Known {
    Origin origin = Origin::System;
    bool own = false;            // its own visible flag
    bool hiddenByOwner = false;  // hidden by its owner's ShowOwnedPopups(FALSE), for TRUE to show again
    ShowState state = ShowState::Normal;
    bool restoreMaximized = false;  // minimized from maximized: a restore maximizes it again
};

// The show commands that the program's presses give, and what an owner's ShowOwnedPopups does
// to each of its pop-ups.
enum class Show { Hide, Show, Minimize, Maximize, Restore, OwnerHides, OwnerShows };

// A call of ours that has not reached its window yet: a show or hide of `window`, or its show or
// hide of the pop-ups it owns, `popups`. For a hide, what the press made of it, which what it
// finds on arrival can overturn.
struct OnItsWay {
    Window window;
    Show command;
    std::vector<Window> popups;  // for OwnerHides and OwnerShows
    bool watches = false;   // a hide that lists what it finds shown (HideAndWatch)
    bool found = false;     // the press found the window shown
    bool listed = false;    // and listed it in a new row
    bool unlisted = false;  // a later press took the window's row away
    bool raced = false;     // its own program changed the window before this reaches it
    std::string label;
    long step = 0;          // when it was handed
    bool Concerns(Window w) const {
        return popups.empty() ? window == w : std::find(popups.begin(), popups.end(), w) != popups.end();
    }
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

    // ---- what the model reads of the desktop ----
    bool Lookup(const std::string& folded, Window* window, std::string* text);
    void Snapshot();
    void Learn(Window window);
    bool Existed(Window window) const { return parentOf_.count(window) != 0; }
    std::vector<Window> Descendants(Window window) const;
    std::vector<Window> Family(Window window);
    Landed LandedFor(const std::vector<Window>& windows, const std::vector<Window>& changed);

    // ---- the model: each press at once ----
    void Apply(Effect effect);
    void ShowCommand(Window window, Show command);
    void Take(Known& known, Window window, Show command) const;
    void Hand(OnItsWay call);
    Known Account(Window window) const;
    bool VisibleNow(Window window) const;
    void HideAndWatch(Window window, const std::string& label);
    void HideOrdinaryWindow(Window window);
    bool Append(Window window, const std::string& label);
    void Unlist(Window window);
    void RowTaken(Window window);
    std::string Label(Window window, const std::string& name) {
        return name.empty() ? "#" + d_.ClassOf(window) : name;
    }
    // Its own flag as our calls leave it, those on their way included: what a press decides by.
    bool Own(Window window) const { return Account(window).own; }

    // ---- the order in which changes reach the windows ----
    void ProgramChanged(const std::vector<Window>& windows, Change change);
    void Reached();
    // `ownFirst`: what the window's own program handed it meanwhile reaches it before the call.
    void Land(const OnItsWay& call, bool ownFirst = true);
    void OwnChangesReach(Window window);
    bool RowsKnown() const;

    // ---- the checks ----
    bool Shows(Window window, const Known& known);
    bool ListMatchesModel();
    bool RowsAsModelled();
    bool DormantAsModelled();
    bool WindowsAsModelled();
    void LearnAgain(bool everyWindow);
    bool Fail(const std::string& what);
    bool Resync();

    Desktop& d_;
    Result result_;
    std::mt19937_64 rng_;
    long step_ = 0;
    std::string doing_;             // what this step did, for the failure message
    std::string stepFailure_;       // a divergence found while the step ran
    bool diverged_ = false;         // this step diverged from the model
    std::deque<std::string> trail_; // the steps before this one, for the failure message
    std::vector<Window> foreign_;   // windows of other programs, pruned as they vanish
    std::vector<Entry> model_;
    std::map<Window, Known> known_;
    // Our calls that have not reached their windows yet, in the order made, and the changes that
    // other programs make to their own windows as their threads wake.
    std::vector<OnItsWay> onItsWay_;
    std::vector<std::pair<Window, bool>> ownLater_;
    bool settledRace_ = false;  // a hide whose row the program settles late reached its window this step
    bool pressed_ = false;      // this step handed calls of ours over
    std::size_t arrivalsTaken_ = 0;  // of those the desktop told of during this step
    std::size_t answeredTaken_ = 0;  // likewise, of the calls it told came back
    // After a divergence the model no longer knows the windows: it learns them all again once
    // the desktop has taken what we handed to it.
    bool relearn_ = false;

    // The target as the model follows it, and the combo box text it expects after a lookup.
    Window target_ = 0;
    std::string foundText_;
    bool expectCombo_ = false;
    std::string comboExpected_;

    // The desktop before a button is pressed: the z-order, every window's parent (0 for a
    // top-level one) and children, the top-level windows' owners, the list box's selection.
    std::vector<Window> zBefore_;
    std::map<Window, Window> parentOf_;
    std::map<Window, std::vector<Window>> childrenOf_;
    std::map<Window, Window> ownerOf_;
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
        {Button::Minimize, 1, Effect::Minimize},
        {Button::Maximize, 1, Effect::Maximize},
        {Button::Restore, 1, Effect::Restore},
        {Button::UnhideAll, 1, Effect::UnhideAll},
        {Button::ShowAll, 1, Effect::ShowEverything},
        {Button::HideAll, 1, Effect::HideTopLevel},
        {Button::Vanish, 1, Effect::Vanish},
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
    // is at rest.
    d_.Steady();
    Snapshot();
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
        zBefore_ = d_.TopLevel();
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
        effect == Effect::ShowChildren || effect == Effect::Minimize || effect == Effect::Maximize ||
        effect == Effect::Restore) {
        doing_ += " on " + Name(target_);
    }
    const Outcome outcome = d_.Press(button, answer, front);
    pressed_ = true;
    if (outcome.skipped) {
        doing_ += " (could not be set up on this desktop)";
        ++result_.skipped;
        expectCombo_ = false;
        target_ = targetBefore;
        foundText_ = foundBefore;
        return Effect::None;
    }
    Pressed(outcome, boxes, title);
    Apply(effect);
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
    expectCombo_ = true;
    comboExpected_ = d_.ComboText();
    ++result_.duds;
    Pressed(d_.Hold(button, state), 0);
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
    Window relative = 0;
    if (kind < 3) {
        if (Window parent = SomeForeignWindow(false)) {
            plan.parent = relative = parent;
            doing_ = "open a child of " + Name(parent);
        }
    } else if (kind < 5) {
        if (Window owner = SomeForeignWindow(true)) {
            plan.owner = relative = owner;
            plan.process = 2;
            doing_ = "open a pop-up owned by " + Name(owner);
        }
    }
    if (relative == 0) {
        plan.process = 1 + static_cast<int>(Below(3));
        doing_ = "open a top-level window of program " + std::to_string(plan.process);
    }
    const std::vector<Window> family = relative != 0 ? Family(relative) : std::vector<Window>{};
    made = d_.Open(plan, LandedFor(family, family));
    doing_ += " " + Name(made) + " \"" + Short(plan.caption) + "\" of class \"" + Short(plan.className) + "\"" +
              (plan.visible ? "" : ", hidden");
    if (made == 0) {
        stepFailure_ = "the window could not be made";
        return;
    }
    const Window parent = d_.Parent(made);
    const Window owner = parent == 0 ? d_.Owner(made) : 0;
    if (parent != plan.parent || owner != plan.owner) {
        doing_ += parent != 0 ? ", a child of " + Name(parent) : owner != 0 ? ", owned by " + Name(owner) : ", unowned";
    }
    foreign_.push_back(made);
    Known& known = known_[made];
    known = Known{};
    known.origin = Origin::Run;
    known.own = plan.visible;
}

void Runner::CloseWindow() {
    Window window = SomeForeignWindow(false);
    doing_ = "close " + Name(window);
    if (window == 0) return;
    const std::vector<Window> family = Family(window);
    ++result_.changes;
    const Change change = d_.Close(window, LandedFor(family, family));
    if (change == Change::PutOff) {
        doing_ += ", which its program cannot do now";
        ++result_.refused;
        return;
    }
    ProgramChanged(family, change);
    foreign_.erase(std::remove_if(foreign_.begin(), foreign_.end(), [&](Window w) { return !d_.Exists(w); }),
                   foreign_.end());
    for (auto it = known_.begin(); it != known_.end();) it = d_.Exists(it->first) ? std::next(it) : known_.erase(it);
}

void Runner::OwnProgramShowsOrHides() {
    Window window = SomeForeignWindow(false);
    bool visible = Chance(60);
    doing_ = std::string("its own program ") + (visible ? "shows " : "hides ") + Name(window);
    if (window == 0) return;
    ++result_.changes;
    const Change change = d_.SetOwnVisible(window, visible, LandedFor(Family(window), {window}));
    if (change == Change::PutOff) {
        doing_ += ", which it cannot do now";
        ++result_.refused;
        return;
    }
    ProgramChanged({window}, change);
    if (change == Change::Later) {
        ownLater_.push_back({window, visible});
    } else {
        // A program that makes a change now has woken, and made what it set out to as it did.
        OwnChangesReach(window);
        known_[window].own = visible;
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
    zBefore_ = d_.TopLevel();
    if (Lookup(Fold(picked), &found, &foundText)) {
        target_ = found;
        foundText_ = foundText;
        comboExpected_ = foundText;
    } else {
        comboExpected_ = "Invalid window handle.";
    }
    Pressed(outcome, 0);
}

// ---- what the model reads of the desktop ---------------------------------------------------------

// The lookup's matching: the first top-level window, in z-order, whose folded caption (or class
// name, for a text that starts with '#') contains the folded text.
bool Runner::Lookup(const std::string& folded, Window* window, std::string* text) {
    const bool byClass = !folded.empty() && folded[0] == '#';
    const std::string pattern = byClass ? folded.substr(1) : folded;
    for (Window w : zBefore_) {
        if (!d_.Exists(w)) continue;
        std::string source = byClass ? d_.ClassOf(w) : d_.CaptionOf(w);
        if (Fold(source).find(pattern) == std::string::npos) continue;
        *window = w;
        *text = byClass ? "#" + source : source;
        return true;
    }
    return false;
}

// The windows as the pass will walk them: the z-order, and every window's place in the tree,
// which no call of ours changes. A window seen for the first time is learned.
void Runner::Snapshot() {
    zBefore_ = d_.TopLevel();
    selectedBefore_ = d_.ListSelection();
    parentOf_.clear();
    childrenOf_.clear();
    ownerOf_.clear();
    std::vector<Window> every = zBefore_;
    for (Window w : zBefore_) {
        parentOf_[w] = 0;
        ownerOf_[w] = d_.Owner(w);
    }
    for (std::size_t i = 0; i < every.size(); ++i) {
        std::vector<Window>& children = childrenOf_[every[i]];
        children = d_.Children(every[i]);
        for (Window child : children) {
            parentOf_[child] = every[i];
            every.push_back(child);
        }
    }
    for (auto it = known_.begin(); it != known_.end();) it = Existed(it->first) ? std::next(it) : known_.erase(it);
    for (Window w : every) {
        if (known_.count(w) == 0) Learn(w);
    }
}

void Runner::Learn(Window window) {
    Known& known = known_[window];
    known = Known{};
    if (std::find(foreign_.begin(), foreign_.end(), window) != foreign_.end()) {
        known.origin = Origin::Run;
    } else {
        for (Window up = window; up != 0; up = d_.Parent(up)) {
            if (up == d_.Main()) known.origin = Origin::Ours;
        }
    }
    known.own = d_.OwnVisible(window);
    known.state = d_.StateOf(window);
}

// Depth first, each window before its own children, as the child enumeration walks them.
std::vector<Window> Runner::Descendants(Window window) const {
    std::vector<Window> out;
    auto it = childrenOf_.find(window);
    if (it == childrenOf_.end()) return out;
    for (Window child : it->second) {
        out.push_back(child);
        std::vector<Window> below = Descendants(child);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// A window, what is above it and below it, and the pop-ups it owns with theirs: what a call of
// ours on any of them can reach, as the desktop stands now.
std::vector<Window> Runner::Family(Window window) {
    std::vector<Window> family;
    for (Window up = d_.Parent(window); up != 0; up = d_.Parent(up)) family.push_back(up);
    std::vector<Window> pending = {window};
    const std::vector<Window> top = d_.TopLevel();
    while (!pending.empty()) {
        const Window w = pending.back();
        pending.pop_back();
        if (std::find(family.begin(), family.end(), w) != family.end()) continue;
        family.push_back(w);
        for (Window child : d_.Children(w)) pending.push_back(child);
        if (d_.Parent(w) != 0) continue;
        for (Window popup : top) {
            if (popup != w && d_.Owner(popup) == w) pending.push_back(popup);
        }
    }
    return family;
}

// `windows`: those the desktop must show as the model has them; `changed`: those the program's
// change itself alters, which a call of ours still on its way to them would meet.
Landed Runner::LandedFor(const std::vector<Window>& windows, const std::vector<Window>& changed) {
    Landed landed;
    landed.shows = [this, windows] {
        for (Window w : windows) {
            auto it = known_.find(w);
            if (it != known_.end() && d_.Exists(w) && !Shows(w, it->second)) return false;
        }
        return true;
    };
    for (Window w : changed) {
        landed.oursOnTheWay = landed.oursOnTheWay ||
                              std::any_of(onItsWay_.begin(), onItsWay_.end(), [w](const OnItsWay& c) { return c.Concerns(w); });
    }
    return landed;
}

// ---- the model: each press at once ---------------------------------------------------------------

// What a show command, or an owner's ShowOwnedPopups, does to a window as it reaches it.
void Runner::Take(Known& w, Window window, Show command) const {
    switch (command) {
        case Show::Hide:
            w.own = false;
            return;
        case Show::Show:
            w.own = true;
            return;
        case Show::Minimize:
            w.own = true;
            if (w.state != ShowState::Minimized) w.restoreMaximized = w.state == ShowState::Maximized;
            w.state = ShowState::Minimized;
            return;
        case Show::Maximize:
            w.own = true;
            w.state = ShowState::Maximized;
            return;
        case Show::Restore:
            w.own = true;
            w.state = w.state == ShowState::Minimized && w.restoreMaximized ? ShowState::Maximized : ShowState::Normal;
            return;
        case Show::OwnerHides:
            // The pop-ups shown, unlisted. (Under Wine a pop-up of another process outlives its
            // owner and still names it.)
            if (!w.own) return;
            w.own = false;
            w.hiddenByOwner = true;
            return;
        case Show::OwnerShows:
            if (!w.hiddenByOwner || !d_.OwnerShowsAgain(window)) return;
            w.own = true;
            w.hiddenByOwner = false;
            return;
    }
}

// A call of ours is handed to its window: it reaches the window now or later, after whatever the
// window still holds (Reached).
void Runner::Hand(OnItsWay call) {
    call.step = step_;
    for (const auto& change : ownLater_) {
        // A change its program hands the window before this call reaches it there first.
        if (call.Concerns(change.first)) call.raced = true;
    }
    onItsWay_.push_back(std::move(call));
}

// The window as our calls leave it once they have all reached it: what the press reads, since
// every call of ours comes before anything that a later press hands over.
Known Runner::Account(Window window) const {
    auto it = known_.find(window);
    if (it == known_.end()) return Known{};
    Known known = it->second;
    for (const OnItsWay& c : onItsWay_) {
        if (c.Concerns(window)) Take(known, window, c.command);
    }
    return known;
}

// ShowWindow with one of the commands the presses give, on a window that existed before the pass,
// or an owner's ShowOwnedPopups (OwnerHides, OwnerShows) on the pop-ups it owned then.
void Runner::ShowCommand(Window window, Show command) {
    if (command == Show::OwnerHides || command == Show::OwnerShows) {
        if (window == 0) return;  // a null owner owns no pop-ups
        OnItsWay call{window, command, {}, false, false, false, false, false, {}};
        for (Window w : zBefore_) {
            if (window != 0 && ownerOf_[w] == window && known_.count(w) != 0) call.popups.push_back(w);
        }
        // The call is made whatever it finds.
        if (call.popups.empty()) call.popups.push_back(0);
        Hand(std::move(call));
        return;
    }
    if (!Existed(window) || known_.count(window) == 0) return;
    Hand(OnItsWay{window, command, {}, false, false, false, false, false, {}});
}

// IsWindowVisible: the window and every window above it shown.
bool Runner::VisibleNow(Window window) const {
    if (!Existed(window)) return false;
    for (Window w = window; w != 0; w = parentOf_.at(w)) {
        if (!Own(w)) return false;
    }
    return true;
}

// Hides the window and lists it if ShowWindow answers that it was shown before: its own flag. A
// hide is answered by what our calls leave the window with; what it finds when it reaches the
// window decides in the end (Reached).
void Runner::HideAndWatch(Window window, const std::string& label) {
    if (window == 0 || !Existed(window) || known_.count(window) == 0) return;
    const bool was = Own(window);
    const std::string text = Label(window, label);
    const bool listed = was && Append(window, text);
    Hand(OnItsWay{window, Show::Hide, {}, true, was, listed, false, false, text});
}

void Runner::HideOrdinaryWindow(Window window) {
    if (window == d_.Main()) return;
    const std::string name = d_.ClassOf(window);
    if (name == "Shell_TrayWnd" || name == "Progman") return;
    const std::string caption = d_.CaptionOf(window);
    if (VisibleNow(window)) HideAndWatch(window, caption);
}

bool Runner::Append(Window window, const std::string& label) {
    for (const Entry& e : model_) {
        if (e.window == window) return false;
    }
    model_.push_back({window, label});
    ++result_.listed;
    result_.mostRows = std::max(result_.mostRows, model_.size());
    return true;
}

void Runner::Unlist(Window window) {
    RowTaken(window);
    auto gone = std::remove_if(model_.begin(), model_.end(), [&](const Entry& e) { return e.window == window; });
    result_.unlisted += model_.end() - gone;
    model_.erase(gone, model_.end());
}

// A press took the window's row away: it comes after every hide of ours still on its way there,
// so none of them brings the row back.
void Runner::RowTaken(Window window) {
    for (OnItsWay& c : onItsWay_) {
        if (c.window == window) c.unlisted = true;
    }
}

// ---- the order in which changes reach the windows -------------------------------------------------

// Another program's change to `windows` reached them, or reaches them as their thread wakes:
// either way before every call of ours still on its way to them.
void Runner::ProgramChanged(const std::vector<Window>& windows, Change change) {
    bool raced = false;
    for (OnItsWay& c : onItsWay_) {
        if (std::none_of(windows.begin(), windows.end(), [&c](Window w) { return c.Concerns(w); })) continue;
        c.raced = true;
        raced = true;
    }
    if (raced) {
        ++result_.raced;
        doing_ += change == Change::Later ? ", as its thread wakes, before our calls on it" : ", before our calls on it";
    } else if (change == Change::Later) {
        doing_ += ", as its thread wakes";
    }
}

// A change its own program handed the window reaches it before any call of ours still on its way.
void Runner::OwnChangesReach(Window window) {
    for (auto it = ownLater_.begin(); it != ownLater_.end();) {
        if (it->first != window) {
            ++it;
            continue;
        }
        auto known = known_.find(window);
        if (known != known_.end() && d_.Exists(window)) known->second.own = it->second;
        it = ownLater_.erase(it);
    }
}

// A call of ours reaches its window(s), each hide answering what it finds there. One that finds
// the window hidden lists nothing, and the row its press listed goes; one that finds it shown
// lists it now, at the end, unless a later press has taken the window's row away.
void Runner::Land(const OnItsWay& c, bool ownFirst) {
    if (!c.watches) {
        for (Window w : c.popups.empty() ? std::vector<Window>{c.window} : c.popups) {
            if (ownFirst) OwnChangesReach(w);
            auto known = known_.find(w);
            if (known != known_.end() && d_.Exists(w)) Take(known->second, w, c.command);
        }
        return;
    }
    if (ownFirst) OwnChangesReach(c.window);
    auto known = known_.find(c.window);
    const bool exists = known != known_.end() && d_.Exists(c.window);
    const bool found = exists && known->second.own;
    if (exists) Take(known->second, c.window, c.command);
    // The program settles such a hide's row once the late answer reaches it, a moment after the
    // call came back: so does one that found the window otherwise than its press did, though no
    // change raced it (the window went with its parent, say).
    if (c.raced || found != c.found) settledRace_ = true;
    if (found != c.found) ++result_.corrected;
    if (c.unlisted) return;
    if (found && !c.listed) {
        // A later hide of ours that is still on its way listed the window at its press: in the
        // order of arrival this one lists it first, now, and that one finds it listed.
        for (OnItsWay& later : onItsWay_) {
            if (!later.watches || later.window != c.window || !later.listed) continue;
            later.listed = false;
            auto gone = std::remove_if(model_.begin(), model_.end(), [&](const Entry& e) { return e.window == c.window; });
            model_.erase(gone, model_.end());
            break;
        }
        Append(c.window, c.label);
    } else if (!found && c.listed) {
        auto gone = std::remove_if(model_.begin(), model_.end(), [&](const Entry& e) { return e.window == c.window; });
        model_.erase(gone, model_.end());
    }
}

// What reached its window during this step lands, in the order it did: as the desktop tells, or
// where it cannot, everything handed to a window once the window holds nothing more.
void Runner::Reached() {
    std::vector<Arrival> arrivals;
    if (d_.Arrivals(&arrivals)) {
        // A press's own calls are all a press step's arrivals: no thread changes meanwhile, so
        // nothing handed earlier can land. (A handle that names no window is called at once,
        // apart from anything still on its way to the window it named.)
        for (std::size_t a = arrivalsTaken_; a < arrivals.size(); ++a) {
            const Arrival& arrival = arrivals[a];
            auto it = std::find_if(onItsWay_.begin(), onItsWay_.end(), [&](const OnItsWay& c) {
                return c.window == arrival.window && !c.popups.empty() == arrival.popups &&
                       (!pressed_ || c.step == step_);
            });
            if (it == onItsWay_.end()) continue;  // a call the model does not follow (our own window, say)
            const OnItsWay call = *it;
            onItsWay_.erase(it);
            Land(call);
        }
        arrivalsTaken_ = arrivals.size();
    } else {
        std::map<Window, bool> holds;
        const auto held = [&](Window w) {
            auto it = holds.find(w);
            if (it == holds.end()) it = holds.emplace(w, w != 0 && d_.Holds(w)).first;
            return it->second;
        };
        const auto concerned = [](const OnItsWay& c) {
            return c.popups.empty() ? std::vector<Window>{c.window} : c.popups;
        };
        // A call that came back where its window still holds what its program changes as it
        // wakes reached it first. (Those to windows that hold nothing land below, in order.)
        std::vector<Arrival> answered;
        if (d_.Answered(&answered)) {
            for (std::size_t a = answeredTaken_; a < answered.size(); ++a) {
                auto it = std::find_if(onItsWay_.begin(), onItsWay_.end(), [&](const OnItsWay& c) {
                    return c.window == answered[a].window && !c.popups.empty() == answered[a].popups;
                });
                if (it == onItsWay_.end()) continue;  // one the model does not follow, or landed already
                const std::vector<Window> windows = concerned(*it);
                if (std::none_of(windows.begin(), windows.end(), held)) continue;
                const OnItsWay call = *it;
                onItsWay_.erase(it);
                Land(call, false);
                ++result_.answeredFirst;
            }
            answeredTaken_ = answered.size();
        }
        std::set<Window> behind;  // windows that a call still on its way holds
        for (std::size_t i = 0; i < onItsWay_.size();) {
            const std::vector<Window> windows = concerned(onItsWay_[i]);
            const bool waits = std::any_of(windows.begin(), windows.end(),
                                           [&](Window w) { return held(w) || behind.count(w) != 0; });
            if (waits) {
                behind.insert(windows.begin(), windows.end());
                ++i;
                continue;
            }
            // What lands is no longer on its way when it does: Land reads what still is.
            const OnItsWay call = onItsWay_[i];
            onItsWay_.erase(onItsWay_.begin() + static_cast<std::ptrdiff_t>(i));
            Land(call);
        }
    }
    std::map<Window, bool> holds;
    for (auto it = ownLater_.begin(); it != ownLater_.end();) {
        const Window w = it->first;
        if (holds.count(w) == 0) holds[w] = d_.Holds(w);
        if (holds[w]) {
            ++it;
            continue;
        }
        auto known = known_.find(w);
        if (known != known_.end() && d_.Exists(w)) known->second.own = it->second;
        it = ownLater_.erase(it);
    }
}

// The rule fixes a hide's row once the hide has reached its window. Until then a hide that a
// program's change raced is answered by what our calls leave the window with, which the program
// has since made untrue: what the list shows meanwhile is the program's choice, not the rule's,
// and the rows are compared again once every such hide has landed.
bool Runner::RowsKnown() const {
    return std::none_of(onItsWay_.begin(), onItsWay_.end(),
                        [](const OnItsWay& c) { return c.watches && c.raced; });
}

void Runner::Apply(Effect effect) {
    const Window target = target_;
    // The child walk of the null window is the top-level walk; that of a window gone is empty.
    const auto walk = [&] { return target == 0 ? zBefore_ : Descendants(target); };
    switch (effect) {
        case Effect::None:
            return;
        case Effect::HideTarget:
            HideAndWatch(target, foundText_);
            return;
        case Effect::HideTopLevel:
            for (Window w : zBefore_) HideOrdinaryWindow(w);
            return;
        case Effect::HideChildren:
            for (Window w : walk()) HideOrdinaryWindow(w);
            ShowCommand(target, Show::OwnerHides);
            return;
        case Effect::ShowTarget:
            ShowCommand(target, Show::Show);
            Unlist(target);
            return;
        case Effect::ShowChildren:
            for (Window w : walk()) {
                ShowCommand(w, Show::Show);
                Unlist(w);
            }
            ShowCommand(target, Show::OwnerShows);
            return;
        case Effect::UnhideAll:
            for (const Entry& e : model_) {
                ShowCommand(e.window, Show::Show);
                RowTaken(e.window);
            }
            result_.unlisted += static_cast<long>(model_.size());
            model_.clear();
            return;
        case Effect::RestoreRows:
        case Effect::ForgetRows:
            for (std::size_t r = model_.size(); r-- > 0;) {
                if (r >= selectedBefore_.size() || !selectedBefore_[r]) continue;
                if (effect == Effect::RestoreRows) ShowCommand(model_[r].window, Show::Show);
                RowTaken(model_[r].window);
                model_.erase(model_.begin() + static_cast<std::ptrdiff_t>(r));
                ++result_.unlisted;
            }
            return;
        case Effect::ShowEverything:
            for (Window w : zBefore_) ShowCommand(w, Show::Show);
            return;
        case Effect::PickRow:
            for (std::size_t r = 0; r < model_.size() && r < selectedBefore_.size(); ++r) {
                if (!selectedBefore_[r]) continue;
                target_ = model_[r].window;
                foundText_ = model_[r].label;
                expectCombo_ = true;
                comboExpected_ = foundText_;
                return;
            }
            return;
        case Effect::Minimize:
            ShowCommand(target, Show::Minimize);
            return;
        case Effect::Maximize:
            ShowCommand(target, Show::Maximize);
            return;
        case Effect::Restore:
            ShowCommand(target, Show::Restore);
            return;
        case Effect::Vanish:
            ShowCommand(d_.Main(), Show::Hide);
            return;
    }
}

// ---- the checks ----------------------------------------------------------------------------------

// Whether the desktop shows the window as the model has it: its own flag, and for a window of the
// run's programs its show state as well.
bool Runner::Shows(Window window, const Known& known) {
    if (d_.OwnVisible(window) != known.own) return false;
    return known.origin != Origin::Run || d_.StateOf(window) == known.state;
}

bool Runner::ListMatchesModel() {
    std::vector<std::string> rows = d_.ListRows();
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

// The rows, where the rule fixes them (RowsKnown). Where a raced hide has just reached its
// window, our thread learns its answer a moment later: the list must come to show the rule's rows
// within a bound.
bool Runner::RowsAsModelled() {
    if (!RowsKnown()) {
        ++result_.rowsUnknown;
        return true;
    }
    if (settledRace_) {
        d_.WaitUntil(
            [this] {
                const std::vector<std::string> rows = d_.ListRows();
                if (rows.size() != model_.size()) return false;
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    if (rows[r] != model_[r].label) return false;
                }
                return true;
            },
            kLandMs);
    }
    return ListMatchesModel();
}

// The program goes dormant exactly when a pass ends with our window hidden.
bool Runner::DormantAsModelled() {
    const bool hidden = !Own(d_.Main());
    if (d_.Dormant() == hidden) return true;
    return Fail(hidden ? "the program is awake although the model has our window hidden"
                       : "the program is dormant although the model has our window shown");
}

const char* StateName(ShowState state) {
    switch (state) {
        case ShowState::Normal: return "normal";
        case ShowState::Minimized: return "minimized";
        case ShowState::Maximized: return "maximized";
    }
    return "?";
}

// Once every thread answers, what we handed to them lands: every window of ours and of the run's
// programs must show as the model has it, within a bound where the desktop lags behind.
bool Runner::WindowsAsModelled() {
    if (!d_.EveryThreadAnswers()) return true;
    ++result_.checked;
    if (!onItsWay_.empty() || !ownLater_.empty()) {
        const std::string what =
            !onItsWay_.empty()
                ? "a call of ours made at step " + std::to_string(onItsWay_.front().step) + " on " +
                      Name(onItsWay_.front().window) + (onItsWay_.front().popups.empty() ? "" : "'s pop-ups") +
                      " has not reached it"
                : Name(ownLater_.front().first) + " holds a change of its own program";
        // The comparison starts afresh without them.
        onItsWay_.clear();
        ownLater_.clear();
        return Fail("every thread answers, and yet " + what);
    }
    const auto agrees = [this] {
        for (const auto& [w, known] : known_) {
            if (known.origin != Origin::System && d_.Exists(w) && !Shows(w, known)) return false;
        }
        return true;
    };
    if (relearn_) {
        d_.WaitUntil(agrees, kLandMs / 5);
        LearnAgain(true);
        relearn_ = false;
        return true;
    }
    if (d_.WaitUntil(agrees, kLandMs)) {
        LearnAgain(false);
        return true;
    }
    std::string text = "the windows do not show as the model has them once every thread answers:";
    for (const auto& [w, known] : known_) {
        if (known.origin == Origin::System || !d_.Exists(w) || Shows(w, known)) continue;
        text += "\n    " + Name(w) + (known.origin == Origin::Ours ? " (ours)" : "") + " is " +
                (d_.OwnVisible(w) ? "shown " : "hidden ") + StateName(d_.StateOf(w)) + " where the model has it " +
                (known.own ? "shown " : "hidden ") + StateName(known.state) +
                (known.hiddenByOwner ? ", hidden by its owner" : "");
    }
    return Fail(text);
}

// The window system's own windows are learned again from the desktop whenever it has taken what
// we handed to it, and after a divergence every window is.
void Runner::LearnAgain(bool everyWindow) {
    for (auto& [w, known] : known_) {
        if (!everyWindow && known.origin != Origin::System) continue;
        if (!d_.Exists(w)) continue;
        known.own = d_.OwnVisible(w);
        known.state = d_.StateOf(w);
        if (everyWindow) known.hiddenByOwner = false;
    }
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
        const std::size_t shown = std::min<std::size_t>(trail_.size(), 25);
        for (std::size_t i = trail_.size() - shown; i < trail_.size(); ++i) result_.failure += "\n    " + trail_[i];
        std::string desktop = d_.Describe();
        if (!desktop.empty()) result_.failure += "\n" + desktop;
    }
    return false;
}

// After a divergence: every row out and every listed window shown ("Unhide All"), a new target
// found, and the windows learned again, so that the comparison can start afresh. Answers whether
// the program let it.
bool Runner::Resync() {
    if (d_.Dormant()) d_.Wake();
    known_[d_.Main()].own = true;
    Outcome unhide = d_.Press(Button::UnhideAll, Answer::None, 0);
    pressed_ = true;
    Apply(Effect::UnhideAll);
    d_.Type("");
    d_.Steady();
    zBefore_ = d_.TopLevel();
    Window found = 0;
    std::string text;
    const bool any = Lookup("", &found, &text);
    Outcome find = d_.Press(Button::Find, any ? Answer::None : Answer::Ok, 0);
    if (any) {
        target_ = found;
        foundText_ = text;
    }
    relearn_ = true;
    Snapshot();
    d_.Settle();
    Reached();
    WindowsAsModelled();
    return unhide.problem.empty() && unhide.over && unhide.boxes == 0 && find.problem.empty() && find.over &&
           find.boxes == 0 && !d_.Dormant();
}

Result Runner::Go(int windowsAtStart) {
    constexpr long kMostDivergences = 100;
    // Our own windows, and the window system's, as they stand at the start.
    Snapshot();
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
        settledRace_ = false;
        pressed_ = false;
        arrivalsTaken_ = 0;
        answeredTaken_ = 0;
        doing_.clear();
        stepFailure_.clear();
        diverged_ = false;
        expectCombo_ = false;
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
        Reached();
        if (RowsAsModelled() && expectCombo_) {
            std::string combo = d_.ComboText();
            if (combo != comboExpected_) {
                Fail("the combo box shows \"" + Short(combo) + "\" where the model expects \"" +
                     Short(comboExpected_) + "\"");
            }
        }
        if (!diverged_) {
            std::string inside = d_.Inside(Expect{target_, foundText_, model_, effect, RowsKnown()});
            if (!inside.empty()) Fail(inside);
        }
        if (!diverged_ && DormantAsModelled()) WindowsAsModelled();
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
            known_[d_.Main()].own = true;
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
