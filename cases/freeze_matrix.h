// The freeze matrix: every command that acts on other programs' windows, pressed while one
// thread of the desktop does not answer or stalls inside our call, for every place that thread
// can sit; and pairs of commands given one after the other while a thread is held so. Plain data, read
// by the e2e test under Wine (e2e/freeze_e2e.cpp) and by its twin on the simulated desktop
// (tests/freeze_matrix_test.cpp), so that both prove the same cells.
//
// The desktop of a cell, each window on a thread of its own, all of another program:
//   the target, "freeze target", with a child window "freeze child" (on the child's thread) and
//   an owned pop-up "freeze popup" (on the pop-up's thread); an unrelated top-level window
//   "freeze unrelated", made last, so that it lies above the target.
// In every cell the pass ends within kPassBoundMs and the program still answers; once the thread
// answers again, the end state is the one the row gives.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace freeze {

constexpr const char* kTarget = "freeze target";
constexpr const char* kChild = "freeze child";
constexpr const char* kPopup = "freeze popup";
constexpr const char* kUnrelated = "freeze unrelated";

// Where the thread that stops answering sits, or the one that answers every message at once but
// stalls inside the first WM_SHOWWINDOW or WM_WINDOWPOSCHANGING of a call of ours (for 8 s, or
// until the cell has seen the pass end).
enum class Hung {
    kTarget, kPopup, kChild, kUnrelated,
    kTargetStallsShowing, kTargetStallsMoving, kPopupStallsShowing, kUnrelatedStallsShowing,
    kNowhere
};
constexpr Hung kColumns[] = {Hung::kTarget, Hung::kPopup, Hung::kChild, Hung::kUnrelated,
                             Hung::kTargetStallsShowing, Hung::kTargetStallsMoving,
                             Hung::kPopupStallsShowing, Hung::kUnrelatedStallsShowing,
                             Hung::kNowhere};
inline const char* Name(Hung hung) {
    static const char* const kNames[] = {
        "the target", "the target's pop-up", "the target's child", "an unrelated window",
        "the target stalls in WM_SHOWWINDOW", "the target stalls in WM_WINDOWPOSCHANGING",
        "the target's pop-up stalls in WM_SHOWWINDOW", "an unrelated window stalls in WM_SHOWWINDOW",
        "nowhere"};
    return kNames[static_cast<int>(hung)];
}

// Which message a stalling column's thread stalls in.
enum class Stall { kNone, kShowing, kMoving };
inline Stall StallOf(Hung hung) {
    switch (hung) {
        case Hung::kTargetStallsShowing:
        case Hung::kPopupStallsShowing:
        case Hung::kUnrelatedStallsShowing: return Stall::kShowing;
        case Hung::kTargetStallsMoving: return Stall::kMoving;
        default: return Stall::kNone;
    }
}
// The window whose thread the column holds up, as one of the four places that hang.
inline Hung PlaceOf(Hung hung) {
    switch (hung) {
        case Hung::kTargetStallsShowing:
        case Hung::kTargetStallsMoving: return Hung::kTarget;
        case Hung::kPopupStallsShowing: return Hung::kPopup;
        case Hung::kUnrelatedStallsShowing: return Hung::kUnrelated;
        default: return hung;
    }
}

// The window of a scene (the sim's or the e2e driver's) at one of the four places that hang.
template <typename Scene>
auto WindowOf(const Scene& scene, Hung place) -> decltype(scene.target) {
    switch (place) {
        case Hung::kTarget: return scene.target;
        case Hung::kPopup: return scene.popup;
        case Hung::kChild: return scene.child;
        default: return scene.unrelated;
    }
}

// Every pass of every cell ends within this, wherever a thread hangs or stalls.
constexpr unsigned kPassBoundMs = 1000;

// Made while every thread answers, after the target is found (when the row has one).
enum class Prep {
    kNone,
    kHideTarget,    // "Hide Window"
    kHideChildren,  // "Hide Children"
    kMinimize,      // "Minimize it"
    kHideAll,       // "Hide all"
    kHideAllAndSelectEveryRow,
};

enum class Show { kUnchecked, kNormal, kMinimized, kMaximized };
enum class Flag { kUnchecked, kNo, kYes };

struct Looks {
    bool targetVisible = true;
    Show targetShow = Show::kUnchecked;
    Flag targetTopmost = Flag::kUnchecked;
    Flag targetAtBottom = Flag::kUnchecked;
    Flag targetAboveUnrelated = Flag::kUnchecked;
    bool popupVisible = true;  // its own flag
    bool childVisible = true;  // its own flag
    bool unrelatedVisible = true;
    std::vector<std::string> rows;  // the list box, in any order
};

// The two desktops a row is proved on. Where Wine 8 gives another result than Windows, a row
// says what each gives; the sim gives what Windows does.
enum class Desktop { kSim, kWine };

// Wine 8's results where they differ from Windows'. ShowOwnedPopups(owner, TRUE) shows no pop-up
// of another process again. And HWND_TOPMOST for a window that owns a pop-up makes the pop-up
// topmost, but the window itself only sometimes: on a bare desktop Wine leaves it just below its
// pop-up without the flag (even where the plain call is made), while with other topmost windows
// about it gets the flag; so it is not checked there.
inline Looks UnderWine(Looks looks, bool popupShownAgain) {
    if (popupShownAgain) looks.popupVisible = false;
    if (looks.targetTopmost == Flag::kYes) looks.targetTopmost = Flag::kUnchecked;
    return looks;
}

struct Row {
    int line;
    const char* command;
    bool withTarget;
    Prep prep;
    bool answerYes;  // the command asks, and is answered Yes
    Looks after;     // on the sim, as on Windows
    Looks afterUnderWine;
    const Looks& Expected(Desktop desktop) const { return desktop == Desktop::kWine ? afterUnderWine : after; }
};

// What a row checks, as a text, so that a failure shows everything at once; the rows in any order.
inline std::string Describe(const Looks& looks) {
    std::string text = looks.targetVisible ? "target visible" : "target hidden";
    static const char* const kShows[] = {"", " normal", " minimized", " maximized"};
    text += kShows[static_cast<int>(looks.targetShow)];
    if (looks.targetTopmost != Flag::kUnchecked) {
        text += looks.targetTopmost == Flag::kYes ? " topmost" : " not topmost";
    }
    if (looks.targetAtBottom == Flag::kYes) text += " at the bottom";
    if (looks.targetAboveUnrelated != Flag::kUnchecked) {
        text += looks.targetAboveUnrelated == Flag::kYes ? " above the unrelated window" : " below the unrelated window";
    }
    text += looks.popupVisible ? ", pop-up visible" : ", pop-up hidden";
    text += looks.childVisible ? ", child visible" : ", child hidden";
    text += looks.unrelatedVisible ? ", unrelated visible" : ", unrelated hidden";
    std::vector<std::string> rows = looks.rows;
    std::sort(rows.begin(), rows.end());
    text += ", rows:";
    for (const std::string& row : rows) text += " [" + row + "]";
    return text;
}

inline Looks Start() { return Looks{}; }

inline std::vector<Row> Rows() {
    std::vector<Row> rows;
    auto add = [&rows](int line, const char* command, bool withTarget, Prep prep, Looks after,
                       bool answerYes = false, bool popupShownAgain = false) {
        rows.push_back(Row{line, command, withTarget, prep, answerYes, after, UnderWine(after, popupShownAgain)});
    };
    Looks hidden = Start();
    hidden.targetVisible = false;
    hidden.rows = {kTarget};
    add(__LINE__, "Hide Window", true, Prep::kNone, hidden);
    add(__LINE__, "Show Window", true, Prep::kHideTarget, Start());
    add(__LINE__, "Flash Window", true, Prep::kNone, Start());

    add(__LINE__, "Show Children", true, Prep::kHideChildren, Start(), false, true);
    Looks childrenHidden = Start();
    childrenHidden.childVisible = false;
    childrenHidden.popupVisible = false;
    childrenHidden.rows = {kChild};
    add(__LINE__, "Hide Children", true, Prep::kNone, childrenHidden);

    Looks topmost = Start();
    topmost.targetTopmost = Flag::kYes;
    add(__LINE__, "Stay on Top", true, Prep::kNone, topmost);
    Looks onTop = Start();
    onTop.targetAboveUnrelated = Flag::kYes;
    add(__LINE__, "Send to Top", true, Prep::kNone, onTop);
    Looks atBack = Start();
    atBack.targetAtBottom = Flag::kYes;
    add(__LINE__, "Send to Back", true, Prep::kNone, atBack);
    Looks minimized = Start();
    minimized.targetShow = Show::kMinimized;
    add(__LINE__, "Minimize it", true, Prep::kNone, minimized);
    Looks maximized = Start();
    maximized.targetShow = Show::kMaximized;
    add(__LINE__, "Maximize it", true, Prep::kNone, maximized);
    Looks normal = Start();
    normal.targetShow = Show::kNormal;
    add(__LINE__, "Restore it", true, Prep::kMinimize, normal);

    Looks allHidden = Start();
    allHidden.targetVisible = false;
    allHidden.popupVisible = false;
    allHidden.unrelatedVisible = false;
    allHidden.rows = {kTarget, kPopup, kUnrelated};
    add(__LINE__, "Hide all", false, Prep::kNone, allHidden);
    add(__LINE__, "Unhide All", false, Prep::kHideAll, Start());
    add(__LINE__, "=>", false, Prep::kHideAllAndSelectEveryRow, Start());
    Looks shownStillListed = Start();
    shownStillListed.rows = {kTarget, kPopup, kUnrelated};
    add(__LINE__, "+ALL", false, Prep::kHideAll, shownStillListed, true);

    // With no target the child walk is the top-level walk, and the null owner owns no pop-ups.
    add(__LINE__, "Hide Children", false, Prep::kNone, allHidden);
    add(__LINE__, "Show Children", false, Prep::kHideAll, Start());
    // The target commands on the null handle change nothing.
    for (const char* command : {"Hide Window", "Show Window", "Flash Window", "Stay on Top",
                                "Send to Top", "Send to Back", "Minimize it", "Maximize it",
                                "Restore it"}) {
        add(__LINE__, command, false, Prep::kNone, Start());
    }
    return rows;
}

// ---- Two commands in a row -----------------------------------------------------------------

// Commands pressed on the target, one after the other, while one thread hangs or stalls: once
// every thread answers, the desktop and the list are as the commands leave them when each call
// returns at once, since the calls for one thread are made in the order given, and what a late
// call answers is what our earlier calls leave. For these the target is a pop-up of kOwner, a
// window on a thread of its own, so that a hung owner is a place too; its child has a child of
// its own, kGrandchild, on the child's thread.
constexpr const char* kOwner = "freeze owner";
constexpr const char* kGrandchild = "freeze grandchild";

enum class Holder { kTarget, kPopup, kOwner };
constexpr Holder kHolders[] = {Holder::kTarget, Holder::kPopup, Holder::kOwner};
inline const char* Name(Holder holder) {
    static const char* const kNames[] = {"the target", "the target's pop-up", "the target's owner"};
    return kNames[static_cast<int>(holder)];
}
// How the holder's thread holds the calls: it does not answer, or it stalls (under Wine in the
// first WM_SHOWWINDOW or WM_WINDOWPOSCHANGING that reaches it, on the sim in every call).
constexpr Stall kHolds[] = {Stall::kNone, Stall::kShowing, Stall::kMoving};

struct Sequence {
    int line;
    const char* first;
    const char* second;  // null for one command alone
    Looks after;
    bool popupShownAgain = false;
    Looks Expected(Desktop desktop) const {
        return desktop == Desktop::kWine ? UnderWine(after, popupShownAgain) : after;
    }
};

inline std::vector<Sequence> Sequences() {
    Looks normal = Start();
    normal.targetShow = Show::kNormal;
    Looks hidden = Start();
    hidden.targetVisible = false;
    hidden.rows = {kTarget};
    // An owned window stays above its owner, so "at the back" is below the unrelated window.
    Looks atBack = Start();
    atBack.targetTopmost = Flag::kNo;
    atBack.targetAboveUnrelated = Flag::kNo;
    // A child of a window just hidden is not visible, so the grandchild is neither hidden nor
    // listed, however long the child's hide waits for the target's thread.
    Looks childrenHidden = Start();
    childrenHidden.childVisible = false;
    childrenHidden.popupVisible = false;
    childrenHidden.rows = {kChild};
    // The pop-up that "Hide Children" hid is no longer visible when "Hide all" comes, even while
    // the hide of the pop-ups still waits.
    Looks allHidden = childrenHidden;
    allHidden.targetVisible = false;
    allHidden.unrelatedVisible = false;
    allHidden.rows = {kChild, kTarget, kOwner, kUnrelated};
    return {
        {__LINE__, "Minimize it", "Restore it", normal},
        {__LINE__, "Maximize it", "Restore it", normal},
        {__LINE__, "Hide Window", "Show Window", Start()},
        {__LINE__, "Show Window", "Hide Window", hidden},
        {__LINE__, "Stay on Top", "Send to Back", atBack},
        {__LINE__, "Hide Children", "Show Children", Start(), true},
        {__LINE__, "Hide Children", nullptr, childrenHidden},
        {__LINE__, "Hide Children", "Hide all", allHidden},
    };
}

// ---- A program changes its own window while our call waits -------------------------------

// The target alone, of class kTargetClass, on a thread of its own that does not answer; the
// commands are pressed, and then the thread wakes and, before it takes our calls, shows or hides
// the target itself, or does so only in reply to our re-stack, once that has reached it. (Under
// Wine a program's own show of its window can take a call of ours already sent to its thread
// before the show is done, so a show that must come first is made in reply to the re-stack: our
// courier sends the next call only once the re-stack has returned.) Once it has taken them, the list is the one the commands leave when each call of ours
// returns at once as it lands, the program's changes taken in the order they reached the window:
// nothing we hid is left unlisted, no row stays for a window that its own program had hidden, a
// show of ours that takes the row away ("Show Window") comes after the hide, and one that does
// not ("Restore it", "Minimize it", "Maximize it") leaves the row as the hide left it.
constexpr const char* kTargetClass = "FreezeByClass";

// When the program makes its change.
enum class When {
    kOnWake,
    kAfterRestack,
    kOnWakeAndBackAfterRestack,  // and turns it back once our re-stack has reached the window
};

struct OwnChange {
    int line;
    bool startsVisible;
    std::vector<const char*> commands;
    bool programShows;  // else it hides the target
    Looks after;
    bool byClass = false;  // the target is found as "#" and its class, and listed by that
    When when = When::kOnWake;
};

inline std::vector<OwnChange> OwnChanges() {
    Looks hidden = Start();
    hidden.targetVisible = false;
    Looks hiddenListed = hidden;
    hiddenListed.rows = {kTarget};
    Looks shownListed = Start();
    shownListed.rows = {kTarget};
    Looks hiddenByClass = hidden;
    hiddenByClass.rows = {std::string("#") + kTargetClass};
    return {
        // The hide answered "hidden" behind the re-stack, then found the target shown.
        {__LINE__, false, {"Send to Back", "Hide Window"}, true, hiddenListed},
        {__LINE__, false, {"Send to Back"}, true, Start()},
        // The hide answered "shown", then found the target hidden by its own program.
        {__LINE__, true, {"Hide Window"}, false, hidden},
        {__LINE__, true, {"Send to Back", "Hide Window"}, false, hidden},
        // The hide found the target hidden already, and a show of ours followed: nothing of ours
        // was hidden, so there is no row, whichever show it was.
        {__LINE__, true, {"Hide Window", "Restore it"}, false, Start()},
        {__LINE__, true, {"Hide Window", "Minimize it"}, false, Start()},
        {__LINE__, true, {"Hide Window", "Maximize it"}, false, Start()},
        {__LINE__, true, {"Hide Window", "Show Window"}, false, Start()},
        // The hide found the target shown and hid it. A restore shows it again and leaves the row
        // that the hide added; "Show Window" takes it away.
        {__LINE__, false, {"Send to Back", "Hide Window", "Restore it"}, true, shownListed, false, When::kAfterRestack},
        {__LINE__, false, {"Send to Back", "Hide Window", "Maximize it"}, true, shownListed, false, When::kAfterRestack},
        {__LINE__, false, {"Send to Back", "Hide Window", "Show Window"}, true, Start(), false, When::kAfterRestack},
        // The first hide found the target hidden, the second found it shown again: listed by the
        // label the second hide was given.
        {__LINE__, true, {"Hide Window", "Send to Back", "Hide Window"}, false, hiddenByClass, true,
         When::kOnWakeAndBackAfterRestack},
        {__LINE__, true, {"Hide Window", "Send to Back", "Hide Window"}, false, hiddenListed, false,
         When::kOnWakeAndBackAfterRestack},
    };
}

// ---- Our own window with another program's pop-up -----------------------------------------

// A window of another program that names our main window as its owner, on a thread that does not
// answer: the commands that hide or show our own window, and "Hide all", still end their pass
// within kPassBoundMs. "a wake" is a second start, made while we are dormant after "[V]"; "Hide
// Children" and "Show Children" act on our main window as the target.
constexpr const char* kOurPopup = "freeze pop-up of ours";
inline std::vector<const char*> WithOurPopup() { return {"[V]", "a wake", "Hide all", "Hide Children", "Show Children"}; }

}  // namespace freeze
