// The watch list against a reference model, over a long seeded random run: users pressing every
// button, picking rows and candidates, answering questions either way, while other programs open,
// close, show and hide their windows. After every step the list box, the entries and the model
// must agree row for row.
//
// The model is a plain vector of {window, label}. It learns what a hiding command did from the
// desktop (which windows went from visible to hidden in that step) after checking that exactly
// the windows the command should hide were hidden, and it drops rows only for the restoring
// commands and a confirmed "X".
//
// PW_SEED picks the seed (default below) and PW_STEPS the number of steps.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture.h"
#include "watch/watch.h"

namespace pw::test {
namespace {

constexpr std::uint64_t kDefaultSeed = 20240611;
constexpr long kDefaultSteps = 100000;
// Enough windows for every kind of tree, few enough that a step stays cheap.
constexpr std::size_t kMaxForeignWindows = 40;
constexpr std::size_t kMaxLabel = 1023;

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

std::string ClassOf(HWND window) {
    char name[kTextBuffer];
    GetClassNameA(window, name, kTextBuffer);
    return name;
}

// A caption as a 1024-byte read sees it.
std::string CaptionOf(HWND window) { return sim::Info(window).caption.substr(0, kMaxLabel); }

std::string DisplayText(HWND window) {
    return pw::DisplayText(window, CaptionOf(window));
}

std::string Short(const std::string& text) {
    return text.size() <= 40 ? text : text.substr(0, 37) + "...(" + std::to_string(text.size()) + " bytes)";
}

std::string Name(HWND window) {
    std::ostringstream out;
    out << static_cast<const void*>(window);
    return out.str();
}

struct Entry {
    HWND window;
    std::string label;
};

// One window as the desktop showed it before the step.
struct Seen {
    HWND window;
    HWND parent;
    HWND owner;
    bool visible;
    bool operator<(const Seen& other) const { return window < other.window; }
};

// What a step must do to the list, as far as the model is concerned.
enum class Effect {
    None,
    HideTarget,     // "Hide Window"
    HideTopLevel,   // "Hide all"
    HideChildren,   // "Hide Children"
    ShowTarget,     // "Show Window"
    ShowChildren,   // "Show Children"
    UnhideAll,      // "Unhide All"
    RestoreRows,    // "=>"
    ForgetRows,     // "X" answered Yes
    ShowEverything, // "+ALL" answered Yes
    PickRow,        // "^"
};

class WatchModel : public AppTest {
protected:
    void Run();

private:
    // ---- random choices ----
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    bool Chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
    std::string RandomCaption();
    std::string RandomClass();
    std::string SearchText(bool& matches);
    HWND SomeForeignWindow(bool topLevelOnly);

    // ---- steps ----
    Effect Step();
    Effect PressButton();
    void ChangeSelection();
    void OpenWindow();
    void CloseWindow();
    void OwnProgramShowsOrHides();
    void PickCandidate();

    // ---- the model ----
    void Snapshot(bool everyWindow);
    std::vector<HWND> Descendants(HWND window) const;
    const Seen* Before(HWND window) const;
    bool VisibleThroughParents(HWND window, const std::vector<bool>& own) const;
    std::vector<HWND> WouldHide(const std::vector<HWND>& walk) const;
    bool HidOnly(std::vector<HWND> expected);
    bool ShownAll(const std::vector<HWND>& windows);
    void Append(HWND window, const std::string& label);
    void Unlist(HWND window);
    bool Apply(Effect effect);
    bool ListMatchesModel();
    bool Fail(const std::string& what);

    std::mt19937_64 rng_;
    long step_ = 0;
    std::string doing_;             // what this step did, for the failure message
    bool mayRetarget_ = false;      // a lookup or a pick ran in this step
    std::vector<HWND> foreign_;     // windows of other programs, pruned as they vanish
    std::vector<Entry> model_;
    std::size_t boxesExpected_ = 0;
    // How much the run exercised, for the closing line.
    long listed_ = 0;
    long unlisted_ = 0;
    std::size_t mostRows_ = 0;
    long wakes_ = 0;

    // The desktop before a button is pressed, ordered by handle.
    std::vector<Seen> before_;
    std::vector<HWND> zBefore_;
    std::vector<bool> selectedBefore_;
    HWND targetBefore_ = nullptr;
};

// ---- random choices ------------------------------------------------------------------------------

std::string WatchModel::RandomCaption() {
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

std::string WatchModel::RandomClass() {
    // The shell's two classes and look-alikes that are not exempt; 256 bytes is the longest class
    // name the window system registers.
    static const std::string kClasses[] = {
        "Editor", "Viewer", "Pane", "Palette", "Shell_TrayWnd", "Progman", "progman", "PROGMAN",
        "Shell_TrayWnd2", "L" + std::string(255, 'n'),
    };
    return kClasses[Below(sizeof kClasses / sizeof kClasses[0])];
}

// A text to type before "Find": part of a top-level window's caption or class name (in any
// letter case) finds a window, a text with '~' finds none and brings up the "Sorry" box.
std::string WatchModel::SearchText(bool& matches) {
    matches = true;
    std::vector<HWND> top = sim::TopLevelZOrder();
    int kind = static_cast<int>(Below(10));
    if (kind == 0) {
        matches = false;
        return "~" + RandomCaption().substr(0, 8);
    }
    if (kind == 1) return "";  // matches the top window
    HWND window = top[Below(top.size())];
    std::string source = kind == 2 ? ClassOf(window) : CaptionOf(window);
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

HWND WatchModel::SomeForeignWindow(bool topLevelOnly) {
    std::vector<HWND> choices;
    for (HWND w : foreign_) {
        if (sim::Exists(w) && (!topLevelOnly || sim::Info(w).parent == nullptr)) choices.push_back(w);
    }
    return choices.empty() ? nullptr : choices[Below(choices.size())];
}

// ---- steps ---------------------------------------------------------------------------------------

Effect WatchModel::Step() {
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

Effect WatchModel::PressButton() {
    struct Choice {
        HWND* button;
        int weight;
        Effect effect;
        const char* name;
    };
    static const Choice kChoices[] = {
        {&FindButton, 10, Effect::None, "Find"},
        {&MouseButton, 2, Effect::None, "Mouse"},
        {&HideWindowButton, 6, Effect::HideTarget, "Hide Window"},
        {&ShowWindowButton, 4, Effect::ShowTarget, "Show Window"},
        {&FlashWindowButton, 1, Effect::None, "Flash Window"},
        {&ShowChildrenButton, 3, Effect::ShowChildren, "Show Children"},
        {&HideChildrenButton, 4, Effect::HideChildren, "Hide Children"},
        {&StayOnTopButton, 1, Effect::None, "Stay on Top"},
        {&SendToTopButton, 1, Effect::None, "Send to Top"},
        {&SendToBackButton, 1, Effect::None, "Send to Back"},
        {&MinimizeButton, 1, Effect::None, "Minimize it"},
        {&MaximizeButton, 1, Effect::None, "Maximize it"},
        {&RestoreButton, 1, Effect::None, "Restore it"},
        {&UnhideAllButton, 1, Effect::UnhideAll, "Unhide All"},
        {&ShowAllButton, 1, Effect::ShowEverything, "+ALL"},
        {&HideAllButton, 1, Effect::HideTopLevel, "Hide all"},
        {&VanishButton, 1, Effect::None, "[V]"},
        {&PickRowButton, 4, Effect::PickRow, "^"},
        {&ForgetRowsButton, 3, Effect::ForgetRows, "X"},
        {&RestoreRowsButton, 4, Effect::RestoreRows, "=>"},
        {&AboutButton, 1, Effect::None, "[A]"},
    };
    int total = 0;
    for (const Choice& c : kChoices) total += c.weight;
    int roll = static_cast<int>(Below(static_cast<std::size_t>(total)));
    const Choice* choice = kChoices;
    while (roll >= choice->weight) roll -= (choice++)->weight;

    Effect effect = choice->effect;
    // Only the hiding commands and "X" need every window's flags from before.
    Snapshot(effect == Effect::HideTarget || effect == Effect::HideTopLevel || effect == Effect::HideChildren ||
             effect == Effect::ForgetRows);
    mayRetarget_ = choice->button == &FindButton || choice->button == &MouseButton || choice->button == &PickRowButton;
    doing_ = std::string("press \"") + choice->name + "\"";
    if (choice->button == &FindButton) {
        bool matches = false;
        std::string text = SearchText(matches);
        sim::TypeText(ComboBox, text);
        doing_ += " after typing \"" + Short(text) + "\"";
        if (!matches) {
            sim::ScriptMessageBox(IDOK);
            ++boxesExpected_;
        }
    } else if (choice->button == &MouseButton) {
        HWND front = SomeForeignWindow(true);
        if (front == nullptr) return Effect::None;  // nothing else could come to the front
        sim::SetForeground(front);
        doing_ += " with " + Name(front) + " brought to the front";
    } else if (choice->button == &ShowAllButton || choice->button == &ForgetRowsButton) {
        bool asks = choice->button == &ShowAllButton ||
                    std::count(selectedBefore_.begin(), selectedBefore_.end(), true) > 0;
        if (asks) {
            bool yes = Chance(50);
            sim::ScriptMessageBox(yes ? IDYES : IDNO);
            ++boxesExpected_;
            doing_ += yes ? ", answered Yes" : ", answered No";
            if (!yes) effect = Effect::None;
        } else {
            effect = Effect::None;
        }
    } else if (choice->button == &AboutButton) {
        sim::ScriptMessageBox(IDOK);
        ++boxesExpected_;
    }
    if (effect == Effect::HideTarget || effect == Effect::ShowTarget || effect == Effect::HideChildren ||
        effect == Effect::ShowChildren) {
        doing_ += " on " + Name(TargetWindow);
    }
    Click(*choice->button);
    return effect;
}

void WatchModel::ChangeSelection() {
    int rows = WatchCount();
    if (rows == 0 || Chance(10)) {
        for (int r = 0; r < rows; ++r) sim::SelectListRow(ListBox, r, false);
        doing_ = "clear the selection";
        return;
    }
    int row = static_cast<int>(Below(static_cast<std::size_t>(rows)));
    bool selected = Chance(60);
    sim::SelectListRow(ListBox, row, selected);
    doing_ = (selected ? "select row " : "deselect row ") + std::to_string(row);
}

void WatchModel::OpenWindow() {
    std::size_t alive = 0;
    for (HWND w : foreign_) alive += sim::Exists(w) ? 1 : 0;
    if (alive >= kMaxForeignWindows) {
        CloseWindow();
        return;
    }
    std::string className = RandomClass();
    std::string caption = RandomCaption();
    bool visible = Chance(80);
    int kind = static_cast<int>(Below(10));
    HWND made = nullptr;
    if (kind < 3) {
        if (HWND parent = SomeForeignWindow(false)) {
            made = sim::CreateForeignChild(parent, className, caption, visible);
            doing_ = "open a child of " + Name(parent);
        }
    } else if (kind < 5) {
        if (HWND owner = SomeForeignWindow(true)) {
            made = sim::CreateForeignWindow(className, caption, visible, owner, 2);
            doing_ = "open a pop-up owned by " + Name(owner);
        }
    }
    if (made == nullptr) {
        made = sim::CreateForeignWindow(className, caption, visible, nullptr, 1 + static_cast<int>(Below(3)));
        doing_ = "open a top-level window";
    }
    foreign_.push_back(made);
    doing_ += " " + Name(made) + " \"" + Short(caption) + "\" of class \"" + Short(className) + "\"" +
              (visible ? "" : ", hidden");
}

void WatchModel::CloseWindow() {
    HWND window = SomeForeignWindow(false);
    doing_ = "close " + Name(window);
    if (window == nullptr) return;
    sim::DestroyWindow(window);
    foreign_.erase(std::remove_if(foreign_.begin(), foreign_.end(), [](HWND w) { return !sim::Exists(w); }),
                   foreign_.end());
}

void WatchModel::OwnProgramShowsOrHides() {
    HWND window = SomeForeignWindow(false);
    bool visible = Chance(60);
    doing_ = std::string("its own program ") + (visible ? "shows " : "hides ") + Name(window);
    if (window != nullptr) sim::SetOwnVisible(window, visible);
}

void WatchModel::PickCandidate() {
    std::vector<std::string> items = sim::ComboItems(ComboBox);
    if (items.empty()) {
        doing_ = "no candidate to pick";
        return;
    }
    std::size_t item = Below(items.size());
    doing_ = "pick candidate \"" + Short(items[item]) + "\"";
    sim::PickComboItem(ComboBox, static_cast<int>(item));
    mayRetarget_ = true;
    Messages(1);
}

// ---- the model -----------------------------------------------------------------------------------

void WatchModel::Snapshot(bool everyWindow) {
    before_.clear();
    zBefore_ = sim::TopLevelZOrder();
    selectedBefore_ = sim::ListSelection(ListBox);
    if (!everyWindow) return;
    for (HWND w : zBefore_) before_.push_back({w, nullptr, sim::Info(w).owner, sim::OwnVisible(w)});
    for (std::size_t i = 0; i < before_.size(); ++i) {
        for (HWND child : sim::Children(before_[i].window)) {
            before_.push_back({child, before_[i].window, nullptr, sim::OwnVisible(child)});
        }
    }
    std::sort(before_.begin(), before_.end());
}

const Seen* WatchModel::Before(HWND window) const {
    auto it = std::lower_bound(before_.begin(), before_.end(), Seen{window, nullptr, nullptr, false});
    return it != before_.end() && it->window == window ? &*it : nullptr;
}

// Depth first, each window before its own children, as the child enumeration walks them.
std::vector<HWND> WatchModel::Descendants(HWND window) const {
    std::vector<HWND> out;
    for (HWND child : sim::Children(window)) {
        out.push_back(child);
        std::vector<HWND> below = Descendants(child);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// `own` holds a visible flag for each window of before_, in its order.
bool WatchModel::VisibleThroughParents(HWND window, const std::vector<bool>& own) const {
    while (window != nullptr) {
        const Seen* seen = Before(window);
        if (!own[static_cast<std::size_t>(seen - before_.data())]) return false;
        window = seen->parent;
    }
    return true;
}

// The windows that a hiding walk over `walk` hides, in order: hiding a window makes its
// descendants invisible before the walk reaches them.
std::vector<HWND> WatchModel::WouldHide(const std::vector<HWND>& walk) const {
    std::vector<bool> own;
    for (const Seen& seen : before_) own.push_back(seen.visible);
    std::vector<HWND> hidden;
    for (HWND w : walk) {
        if (w == MainWindow) continue;
        std::string name = ClassOf(w);
        if (name == "Shell_TrayWnd" || name == "Progman") continue;
        if (!VisibleThroughParents(w, own)) continue;
        own[static_cast<std::size_t>(Before(w) - before_.data())] = false;
        hidden.push_back(w);
    }
    return hidden;
}

// Exactly `expected` went from visible to hidden in this step, and nothing came into view.
bool WatchModel::HidOnly(std::vector<HWND> expected) {
    std::vector<HWND> hidden;
    for (const Seen& seen : before_) {
        bool now = sim::OwnVisible(seen.window);
        if (seen.visible && !now) hidden.push_back(seen.window);
        if (!seen.visible && now) return Fail(Name(seen.window) + " came into view during a hiding command");
    }
    std::sort(expected.begin(), expected.end());
    std::sort(hidden.begin(), hidden.end());
    if (hidden == expected) return true;
    std::string text = "hid {";
    for (HWND w : hidden) text += " " + Name(w);
    text += " } where it should have hidden {";
    for (HWND w : expected) text += " " + Name(w);
    return Fail(text + " }");
}

bool WatchModel::ShownAll(const std::vector<HWND>& windows) {
    for (HWND w : windows) {
        if (sim::Exists(w) && !sim::OwnVisible(w)) return Fail(Name(w) + " should have been shown");
    }
    return true;
}

void WatchModel::Append(HWND window, const std::string& label) {
    for (const Entry& e : model_) {
        if (e.window == window) return;
    }
    model_.push_back({window, label});
    ++listed_;
    mostRows_ = std::max(mostRows_, model_.size());
}

void WatchModel::Unlist(HWND window) {
    auto gone = std::remove_if(model_.begin(), model_.end(), [&](const Entry& e) { return e.window == window; });
    unlisted_ += model_.end() - gone;
    model_.erase(gone, model_.end());
}

bool WatchModel::Apply(Effect effect) {
    if (!mayRetarget_ && TargetWindow != targetBefore_) return Fail("the target changed without a lookup or a pick");
    // Hiding commands only hide; the others show a window as it was, minimized or maximized.
    if (effect != Effect::None && effect != Effect::PickRow && effect != Effect::ForgetRows) {
        const bool hiding =
            effect == Effect::HideTarget || effect == Effect::HideTopLevel || effect == Effect::HideChildren;
        for (const sim::Call& call : sim::CallLog()) {
            if (call.op == "ShowWindow" && call.args.at(0) != (hiding ? SW_HIDE : SW_SHOW)) {
                return Fail("ShowWindow on " + Name(call.window) + " with command " + std::to_string(call.args[0]));
            }
        }
    }
    HWND target = TargetWindow;
    switch (effect) {
        case Effect::None:
            return true;
        case Effect::HideTarget: {
            std::vector<HWND> hidden;
            if (const Seen* seen = Before(target); seen != nullptr && seen->visible) hidden.push_back(target);
            if (!HidOnly(hidden)) return false;
            if (!hidden.empty()) {
                const std::string& found = LookupState.foundText;
                Append(target, pw::DisplayText(target, found));
            }
            return true;
        }
        case Effect::HideTopLevel:
        case Effect::HideChildren: {
            std::vector<HWND> walk;
            std::vector<HWND> popups;
            if (effect == Effect::HideTopLevel || target == nullptr) {
                walk = zBefore_;
            } else if (sim::Exists(target)) {
                walk = Descendants(target);
                for (HWND w : zBefore_) {
                    const Seen* seen = Before(w);
                    if (seen->owner == target && seen->visible) popups.push_back(w);
                }
            }
            std::vector<HWND> listed = WouldHide(walk);
            std::vector<HWND> hidden = listed;
            hidden.insert(hidden.end(), popups.begin(), popups.end());
            if (!HidOnly(hidden)) return false;
            for (HWND w : listed) Append(w, DisplayText(w));
            return true;
        }
        case Effect::ShowTarget:
            Unlist(target);
            return ShownAll({target});
        case Effect::ShowChildren: {
            std::vector<HWND> shown = target == nullptr ? zBefore_
                                      : sim::Exists(target) ? Descendants(target)
                                                            : std::vector<HWND>{};
            for (HWND w : shown) Unlist(w);
            return ShownAll(shown);
        }
        case Effect::UnhideAll: {
            std::vector<HWND> shown;
            for (const Entry& e : model_) shown.push_back(e.window);
            unlisted_ += static_cast<long>(model_.size());
            model_.clear();
            return ShownAll(shown);
        }
        case Effect::RestoreRows:
        case Effect::ForgetRows: {
            std::vector<HWND> taken;
            for (std::size_t r = model_.size(); r-- > 0;) {
                if (r < selectedBefore_.size() && selectedBefore_[r]) {
                    taken.push_back(model_[r].window);
                    model_.erase(model_.begin() + static_cast<std::ptrdiff_t>(r));
                    ++unlisted_;
                }
            }
            if (effect == Effect::RestoreRows) return ShownAll(taken);
            for (const Seen& seen : before_) {
                if (sim::OwnVisible(seen.window) != seen.visible) {
                    return Fail("\"X\" changed whether " + Name(seen.window) + " is shown");
                }
            }
            return true;
        }
        case Effect::ShowEverything:
            return ShownAll(zBefore_);
        case Effect::PickRow:
            for (std::size_t r = 0; r < model_.size() && r < selectedBefore_.size(); ++r) {
                if (!selectedBefore_[r]) continue;
                if (target != model_[r].window) return Fail("\"^\" picked " + Name(target) + ", not row " + std::to_string(r));
                if (LookupState.foundText != model_[r].label) return Fail("\"^\" took another text than row " + std::to_string(r));
                return true;
            }
            if (target != targetBefore_) return Fail("\"^\" with no row selected changed the target");
            return true;
    }
    return true;
}

bool WatchModel::ListMatchesModel() {
    std::vector<std::string> rows = sim::ListRows(ListBox);
    const int count = WatchCount();
    std::string problem;
    if (static_cast<int>(rows.size()) != count) {
        problem = "the list box has " + std::to_string(rows.size()) + " rows for " + std::to_string(count) + " entries";
    } else if (static_cast<std::size_t>(count) != model_.size()) {
        problem = std::to_string(count) + " entries where " + std::to_string(model_.size()) + " were expected";
    }
    for (int r = 0; problem.empty() && r < count; ++r) {
        const std::string& row = rows[static_cast<std::size_t>(r)];
        HWND window = WatchHandleAt(r);
        if (row.empty() || row.size() > kMaxLabel) {
            problem = "row " + std::to_string(r) + " has a label of " + std::to_string(row.size()) + " bytes";
        } else if (window != model_[static_cast<std::size_t>(r)].window || row != model_[static_cast<std::size_t>(r)].label) {
            problem = "row " + std::to_string(r) + " differs from the model";
        }
        for (int k = 0; problem.empty() && k < r; ++k) {
            if (WatchHandleAt(k) == window) problem = Name(window) + " is listed twice";
        }
    }
    if (problem.empty()) return true;
    std::string text = problem + "\n  actual:";
    for (int r = 0; r < std::max(count, static_cast<int>(rows.size())); ++r) {
        text += "\n    " + std::to_string(r) + ": " + (r < count ? Name(WatchHandleAt(r)) : std::string("-")) + " \"" +
                (r < static_cast<int>(rows.size()) ? Short(rows[static_cast<std::size_t>(r)]) : std::string("-")) + "\"";
    }
    text += "\n  model:";
    for (std::size_t r = 0; r < model_.size(); ++r) {
        text += "\n    " + std::to_string(r) + ": " + Name(model_[r].window) + " \"" + Short(model_[r].label) + "\"";
    }
    return Fail(text);
}

bool WatchModel::Fail(const std::string& what) {
    ADD_FAILURE() << "step " << step_ << " (" << doing_ << "): " << what;
    return false;
}

void WatchModel::Run() {
    const std::uint64_t seed = EnvNumber("PW_SEED", kDefaultSeed);
    const long steps = static_cast<long>(EnvNumber("PW_STEPS", kDefaultSteps));
    SCOPED_TRACE("seed " + std::to_string(seed) + "; rerun this run with PW_SEED=" + std::to_string(seed) +
                 " build/asan/tests/pw_app_tests --gtest_filter='WatchModel.*'");
    rng_.seed(seed);

    ASSERT_NO_FATAL_FAILURE(Start());
    for (int i = 0; i < 12; ++i) OpenWindow();
    for (step_ = 0; step_ < steps; ++step_) {
        sim::ResetCounters();
        targetBefore_ = TargetWindow;
        doing_.clear();
        mayRetarget_ = false;
        Effect effect = Step();
        if (sim::MessageBoxes().size() != boxesExpected_ || sim::UnscriptedMessageBoxes() != 0) {
            Fail(std::to_string(sim::MessageBoxes().size()) + " message boxes so far, " +
                 std::to_string(boxesExpected_) + " expected");
            break;
        }
        if (!Apply(effect) || !ListMatchesModel()) break;
        if (Dormant) {
            // Our own window was hidden (by "[V]" or as a target): a second start wakes it.
            sim::SendFromOtherProgram(MainWindow, WakeMessage, WakeCode, 0);
            Pump();
            ++wakes_;
            if (Dormant || !sim::OwnVisible(MainWindow)) {
                Fail("the wake did not bring our window back");
                break;
            }
        }
    }

    std::printf("watch model: %ld of %ld steps, seed %llu; %ld rows listed, %ld taken out, at most %zu at "
                "once, %zu message boxes, %ld wakes\n",
                step_, steps, static_cast<unsigned long long>(seed), listed_, unlisted_, mostRows_,
                boxesExpected_, wakes_);
}

TEST_F(WatchModel, ListAgreesWithTheModelAfterEveryRandomStep) { Run(); }

}  // namespace
}  // namespace pw::test
