// The watch list against a reference model, over a long seeded random run: users pressing every
// button, picking rows and candidates, answering questions either way, while other programs open,
// close, show and hide their windows, and their threads stop answering or stall inside our calls.
//
// The model is the program's meaning with every call returning at once: each press is applied in
// full, in order, to the model's own account of the windows, and the list box, the target, the
// combo box text and the message boxes must then be the ones it gives, at every step, however
// slow the other programs are (the rows where that order fixes them, see below). The windows
// themselves must show as the model has them once every thread answers again and what we handed
// to them has landed.
//
// The model knows neither backend. It sees the desktop and the program through Desktop, which
// the simulated desktop implements natively (tests/watch_model_test.cpp) and the e2e driver
// implements with Win32 reads and acts under Wine (e2e/model_e2e.cpp), so one generator and one
// model check the same kind of run on both window systems.
//
// From the desktop the model reads only what no call of ours changes: which windows exist, their
// captions, class names, parents and owners, and the z-order as a pass will walk it. Whether a
// window is shown it keeps itself, from the windows' making, their own programs' changes and our
// presses; a window that the run did not make (ours, or the window system's own) is learned from
// the desktop when first seen.
//
// Other programs change their windows while a call of ours on them has not reached them yet (its
// thread, or one that the call waits for, does not answer). Then the order in which the changes
// reach each window is the model's input, which the desktop tells it (Desktop::Arrivals, or
// Desktop::Holds and Desktop::Answered, and what a program's change answers): each change is applied as it reaches the window, the program's own
// as well as ours, and each of our calls as if it returned at once when it did. A hide of ours
// that reaches a window its program has hidden meanwhile finds it hidden and lists nothing (the
// row that the press listed goes); one that reaches a window its program has shown meanwhile
// hides it and lists it then, at the end, unless a later press of ours has taken the window's row
// away. The press itself decides, as every press does, by what our calls leave the windows with,
// and lists at once what it finds shown; while a hide that a program's change raced is still on
// its way, the rows are not compared (what the list shows then is the program's choice, not
// fixed by that order), and they are again once it has landed.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace pwmodel {

// A window handle as both backends carry it; 0 is no window.
using Window = std::uintptr_t;

// The 21 buttons, in the order of the generator's table.
enum class Button {
    Find, Mouse, HideWindow, ShowWindow, FlashWindow, ShowChildren, HideChildren, StayOnTop,
    SendToTop, SendToBack, Minimize, Maximize, Restore, UnhideAll, ShowAll, HideAll, Vanish,
    PickRow, ForgetRows, RestoreRows, About,
};
// The button's caption on the main window.
const char* Caption(Button button);

// How a step answers a message box, should one open.
enum class Answer { None, Ok, Yes, No };

enum class ShowState { Normal, Minimized, Maximized };

// What a press (or a pick) looked like from outside.
struct Outcome {
    int boxes = 0;            // message boxes that opened during the pass
    std::string boxTitle;     // of the last one
    bool over = true;         // the pass ran to its end
    bool skipped = false;     // the backend could not set the press up, and pressed nothing
    std::string problem;      // what went wrong in the backend itself, "" when nothing did
};

// A window that another program opens.
struct OpenPlan {
    std::string className;
    std::string caption;
    bool visible = true;
    Window parent = 0;  // a child window of this one, on its thread
    Window owner = 0;   // a top-level pop-up owned by this one
    int process = 1;    // which other program (1 to 3) when there is no parent
};

// One row of the watch list as the model has it.
struct Entry {
    Window window;
    std::string label;
};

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
    Minimize,       // "Minimize it"
    Maximize,       // "Maximize it"
    Restore,        // "Restore it"
    Vanish,         // "[V]"
};

struct Expect {
    Window target;
    const std::string& foundText;
    const std::vector<Entry>& rows;
    Effect effect;
    // Whether `rows` are the ones the list must show now (see Runner::RowsKnown).
    bool rowsKnown = true;
};

// What became of a change that another program set out to make to its own window.
enum class Change {
    Made,    // it reached the window now
    Later,   // it reaches the window as the window's thread wakes, before it takes what we handed
             // to it meanwhile (the window holds it, Desktop::Holds, until then)
    PutOff,  // the program cannot make it now, and nothing changed
};

// A call of ours as it reaches the window system: a show or hide of `window`, or with `popups`,
// its show or hide of the pop-ups it owns.
struct Arrival {
    Window window;
    bool popups;
};

// What the model knows of the windows a program is about to change: whether the desktop shows
// them as the model has them, what a backend waits for so that a change of ours handed over
// earlier has landed first; and whether a call of ours on one of them has not reached it yet, as
// the desktop told the model (Holds, Arrivals).
struct Landed {
    std::function<bool()> shows;
    bool oursOnTheWay = false;
    bool operator()() const { return shows(); }
};

// The desktop and the program as one backend sees and moves them. Reads see the desktop as it
// stands between passes; acts return when what they did has landed.
class Desktop {
public:
    virtual ~Desktop() = default;

    // ---- the desktop ----
    virtual std::vector<Window> TopLevel() = 0;          // z-order, top first
    virtual std::vector<Window> Children(Window) = 0;    // direct children, enumeration order
    virtual bool Exists(Window) = 0;
    virtual Window Parent(Window) = 0;  // 0 for a top-level window
    virtual Window Owner(Window) = 0;
    virtual bool OwnVisible(Window) = 0;                 // the window's own flag
    virtual ShowState StateOf(Window) = 0;
    virtual std::string CaptionOf(Window) = 0;           // as a 1024-byte read sees it
    virtual std::string ClassOf(Window) = 0;
    // Whether every other program's thread answers now; only then has everything that we handed
    // to them landed, or is about to.
    virtual bool EveryThreadAnswers() { return true; }
    // Whether something handed to the window (a show or hide of ours, its owner's show or hide of
    // its pop-ups, a change its own program makes as its thread wakes) has not reached it yet.
    // What is handed to a window reaches it in the order handed, its own program's before ours.
    virtual bool Holds(Window) { return false; }
    // What of ours reached the window system since the step began, in the order it did, where
    // the desktop can tell: false where it cannot, and then what is handed to a window reaches
    // it once the window holds nothing more.
    virtual bool Arrivals(std::vector<Arrival>*) { return false; }
    // Where the desktop cannot tell that, what of ours came back since the step began, in the
    // order it did, where it can tell (false where it cannot). A call that came back has reached
    // its window(s), even one whose thread does not answer: a show or hide that changes nothing
    // there is answered at once on the caller's side, ahead of a change the window's own program
    // makes as its thread wakes.
    virtual bool Answered(std::vector<Arrival>*) { return false; }
    // Waits, within a bound, until the window system has stopped re-stacking windows by itself
    // (under Wine, focus changes come back from the display server a moment later), before the
    // model reads the z-order that a lookup will walk.
    virtual void Steady() {}

    // ---- what this window system does ----
    // Whether our ShowOwnedPopups(owner, TRUE) shows again `popup`, which its owner's
    // ShowOwnedPopups(owner, FALSE) hid. Under Wine 8 it shows none of another process.
    virtual bool OwnerShowsAgain(Window popup) {
        (void)popup;
        return true;
    }

    // ---- the program ----
    virtual Window Main() = 0;
    virtual std::vector<std::string> ListRows() = 0;
    virtual std::vector<bool> ListSelection() = 0;
    virtual std::vector<std::string> ComboItems() = 0;
    virtual std::string ComboText() = 0;
    virtual bool Dormant() = 0;
    // Whether the program still takes messages: "" when it does.
    virtual std::string Alive() { return ""; }

    // ---- the user ----
    // Holds `button` for exactly one pass and answers a box with `answer`; for "Mouse",
    // `foreground` is brought to the front first.
    virtual Outcome Press(Button button, Answer answer, Window foreground) = 0;
    // Holds `button` in `state`, one that must not fire, for one pass.
    virtual Outcome Hold(Button button, long state) = 0;
    virtual void Type(const std::string& text) = 0;
    // Picks item `index` of the candidate list, then one pass; `picked` is the item's text as the
    // list held it at the pick, which another program's change can have refilled meanwhile.
    virtual Outcome Pick(int index, std::string* picked) = 0;
    virtual void SelectRow(int row, bool selected) = 0;
    // A second start of the program, which wakes the dormant copy.
    virtual void Wake() = 0;

    // ---- other programs ----
    // A program changes its own windows whether or not a call of ours on them is still on its
    // way; what the act answers tells in which order the change reaches the window. `landed`
    // tells when the desktop shows the windows concerned as the model has them, for a backend
    // that cannot tell otherwise whether what we handed over has landed.
    // Opens a window; 0 when it is not made. The backend may make a plain top-level window where
    // the planned parent or owner cannot take a new one now.
    virtual Window Open(const OpenPlan& plan, const Landed& landed) = 0;
    // The window and its descendants go (and, on the sim, the pop-ups it owns).
    virtual Change Close(Window, const Landed& landed) = 0;
    // Its own program shows or hides the window.
    virtual Change SetOwnVisible(Window, bool visible, const Landed& landed) = 0;

    // ---- hooks ----
    virtual void BeginStep() {}
    // After a step's act and before its checks: lets every thread that answers take what was
    // handed to it.
    virtual void Settle() {}
    // Whether `condition` holds, or comes to hold within `ms` where the desktop can lag behind
    // (another process takes a change in its own time); the sim answers at once.
    virtual bool WaitUntil(const std::function<bool()>& condition, int ms) {
        (void)ms;
        return condition();
    }
    // What only this backend can check after a step ("" when it agrees): the program's own
    // state, the calls it made.
    virtual std::string Inside(const Expect&) { return ""; }
    // Extra things other programs do, beyond the generator's common table (hangs, stalls,
    // re-stacking). Called with the run's random source on some steps; answers a line for the
    // failure message. Backends without extras leave the common sequence untouched.
    virtual bool HasExtras() { return false; }
    virtual std::string Extra(std::mt19937_64&) { return ""; }
    // What the backend adds to a failure message: the state of the desktop as it sees it.
    virtual std::string Describe() { return ""; }
};

struct Result {
    std::uint64_t seed = 0;
    long steps = 0;       // asked for
    long done = 0;        // steps made
    // "" when every step passed: the first divergence in full (the step, what it did, the steps
    // before it, both lists, the desktop), then one line for each later one. After a divergence
    // the run starts its comparison afresh ("Unhide All", a new target, the windows learned
    // again) and goes on; a program that stops answering, or a step that cannot be made, ends
    // the run.
    std::string failure;
    long divergences = 0;
    long firstDivergence = -1;  // the step of the first one
    // How much the run exercised.
    long listed = 0;
    long unlisted = 0;
    std::size_t mostRows = 0;
    std::size_t boxes = 0;
    long wakes = 0;
    long skipped = 0;     // presses the backend could not make (a button it leaves out, say)
    long duds = 0;        // presses in a state that must not fire
    long extras = 0;
    long changes = 0;     // other programs' changes to their own windows, tried
    long refused = 0;     // of them, those that could not be made then (put off)
    long raced = 0;       // of them, those that reached a window before a call of ours on it
    long corrected = 0;   // hides of ours that found a window otherwise than the press did
    long answeredFirst = 0;  // calls of ours that came back ahead of a change their window held
    long checked = 0;     // steps at which the windows' visibility was compared
    long rowsUnknown = 0; // steps at which the rows were not compared, a raced hide on its way
};

// Runs `steps` steps from `seed` on `desktop`, whose program has just started, going on past a
// divergence as Result says. `windowsAtStart` windows of other programs are opened first.
Result Run(Desktop& desktop, std::uint64_t seed, long steps, int windowsAtStart = 12);

// PW_SEED and PW_STEPS, or the defaults.
std::uint64_t SeedFromEnvironment();
long StepsFromEnvironment(long fallback);

// The lookup's folding: 'A' to 'Z' to lower case, every other byte as it is.
std::string Fold(std::string text);
// Short form of a long text for messages.
std::string Short(const std::string& text);
std::string Name(Window window);

// Whether `holds` is true of every pop-up that `window` owns, and of theirs in turn: `order`
// lists the top-level windows, and `ownerOf` reads the owner of one of them.
bool EveryPopup(Window window, const std::vector<Window>& order, const std::function<Window(Window)>& ownerOf,
                const std::function<bool(Window)>& holds);

}  // namespace pwmodel
