// The one walk of each table of cases/wine_facts.h, with its checks, for both suites that pin
// them: WineFacts under Wine (e2e/wine_facts_e2e.cpp) and its twins on the simulated desktop
// (tests/sim_desktop_test.cpp). A suite hands a runner its side: how it makes a control or a
// window, acts on it and reads it back, in its own window system. A side waits inside its own
// reads for whatever its window system finishes late, so a runner reads as if nothing lagged.
// A failure in a case names the line of the case in its table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cases/wine_facts.h"

namespace wine_facts {

// The answer of a message or call that succeeds with TRUE.
constexpr long kTrue = 1;

// Where a failing case stands, for its failure message: a check fails in this file, the case
// is a line of the table.
inline std::string CaseAt(int line) { return "case at cases/wine_facts.h:" + std::to_string(line); }

// A control of one side that takes the messages of the cases, sent the way the side's program
// sends them.
class ControlSide {
public:
    virtual ~ControlSide() = default;
    long Send(unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) {
        return Deliver(message, wParam, lParam);
    }

protected:
    virtual long Deliver(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

inline std::intptr_t TextParam(const char* text) { return reinterpret_cast<std::intptr_t>(text); }

// A drop-down combo box of one side.
class ComboSide : public ControlSide {
public:
    // Just "alpha", "beta", "gamma", "delta".
    void Fill() {
        while (Count() > 0) Delete(0);
        for (const char* item : {"alpha", "beta", "gamma", "delta"}) Send(kCbAddString, 0, TextParam(item));
    }
    long Select(int index) { return Send(kCbSetCurSel, static_cast<std::uintptr_t>(index)); }
    long Delete(int index) { return Send(kCbDeleteString, static_cast<std::uintptr_t>(index)); }
    void Drop(bool dropped) { Send(kCbShowDropDown, dropped ? 1 : 0); }
    long Count() { return Send(kCbGetCount); }
    bool Dropped() { return Send(kCbGetDroppedState) != 0; }
    // WM_SETTEXT, or SetWindowTextA.
    long SetText(const char* text, bool viaMessage) {
        return viaMessage ? Send(kSetText, 0, TextParam(text)) : SetTextDirectly(text);
    }
    // The reads see what the control posted to itself.
    int Selection() {
        Settle();
        return static_cast<int>(Send(kCbGetCurSel));
    }
    std::string Text() {
        Settle();
        return EditText();
    }

protected:
    // Whatever the control posted to itself has been dispatched once this returns.
    virtual void Settle() {}
    virtual long SetTextDirectly(const char* text) = 0;  // SetWindowTextA
    virtual std::string EditText() = 0;                  // GetWindowTextA, in the control's process
};

// List boxes of one side: Make() makes a new one, which the messages then go to.
class ListSide : public ControlSide {
public:
    virtual bool Make(unsigned long style) = 0;  // false when it could not be made
    virtual void SelectRow(int row) = 0;         // as a user adds a row to the selection
    // LB_SETHORIZONTALEXTENT posted, and dispatched by the list's thread once this returns;
    // false when either did not happen.
    virtual bool PostExtent(long extent) = 0;
};

// The answer of DesktopSide::Foreground() and Highest() when no window of the case is meant.
constexpr int kNone = -1;

inline const char* WhoName(int who) { return who >= kTarget && who <= kOther ? kWhoNames[who] : "none of them"; }

// Top-level windows of "another program" on one side, named by Who. Every case starts with
// Begin(), on a desktop of its own; the side's program owns the windows, and the calls of
// Show() come from another thread, as the app's do.
class DesktopSide {
public:
    virtual ~DesktopSide() = default;
    virtual void Begin() = 0;
    // A new window at the top, brought to `state` and `visible` the way its own program does it;
    // false when it could not be made.
    virtual bool Make(Who who, State state, bool visible) = 0;
    // Activated and at the top, as when a user switches to it: whether it came to rest in front
    // and the highest of the case's windows.
    virtual bool BringToFront(Who who) = 0;
    virtual void Hide(Who who) = 0;                // its own program hides it
    virtual bool Show(Who who, int command) = 0;   // ShowWindow; whether it answered non-zero
    virtual bool OwnVisible(Who who) = 0;          // its own flag, after its thread took the call
    virtual State StateOf(Who who) = 0;
    // Whether the foreground comes to rest on `who`; a side whose window system finishes a
    // switch late waits for it, within a bound.
    virtual bool ForegroundRests(Who who) = 0;
    virtual int Foreground() = 0;                  // the Who in front now, or kNone
    virtual int Highest() = 0;                     // the highest Who in the z-order, or kNone
};

// ---- The combo box ---------------------------------------------------------------------------

inline void RunDeleteCases(ComboSide& side) {
    for (const DeleteCase& c : kDeleteCases) {
        side.Fill();
        side.Select(c.selected);
        EXPECT_EQ(side.Delete(c.deleted), c.answer) << CaseAt(c.line);
        EXPECT_EQ(side.Selection(), c.selectionAfter) << CaseAt(c.line);
        EXPECT_EQ(side.Text(), c.textAfter) << CaseAt(c.line);
        EXPECT_EQ(side.Count(), c.answer == kErr ? 4 : 3) << CaseAt(c.line);
    }
}

inline void RunDeleteAllSteps(ComboSide& side) {
    side.Fill();
    side.Select(1);
    for (const DeleteAllStep& s : kDeleteAllSteps) {
        EXPECT_EQ(side.Delete(s.deleted), s.answer) << CaseAt(s.line);
        EXPECT_EQ(side.Selection(), s.selectionAfter) << CaseAt(s.line);
    }
    EXPECT_EQ(side.Text(), "beta");
    EXPECT_EQ(side.Count(), 0);
}

inline void RunSetTextCases(ComboSide& side) {
    side.Fill();
    for (const SetTextCase& c : kSetTextCases) {
        side.Select(c.selected);
        side.Drop(c.dropped);
        EXPECT_EQ(side.SetText(c.text, c.viaMessage), kTrue) << CaseAt(c.line);
        EXPECT_EQ(side.Selection(), c.selected) << CaseAt(c.line);
        EXPECT_EQ(side.Text(), c.text) << CaseAt(c.line);
        EXPECT_EQ(side.Dropped(), c.dropped) << CaseAt(c.line);
    }
    side.Drop(false);
}

// ---- The list box ----------------------------------------------------------------------------

// The app's list box with rows "r0" to "r3", r1 and r3 selected, then row 0 deleted.
inline void RunRowCases(ListSide& side) {
    ASSERT_TRUE(side.Make(kAppListBox));
    for (const char* row : {"r0", "r1", "r2", "r3"}) side.Send(kLbAddString, 0, TextParam(row));
    side.SelectRow(1);
    side.SelectRow(3);
    EXPECT_EQ(side.Send(kLbGetSelCount), 2);
    EXPECT_EQ(side.Send(kLbDeleteString, 0), 3);
    for (const RowCase& c : kRowCases) {
        char buffer[16] = "untouched";
        const auto row = static_cast<std::uintptr_t>(c.row);
        EXPECT_EQ(side.Send(kLbGetSel, row), c.selected) << CaseAt(c.line);
        EXPECT_EQ(side.Send(kLbGetText, row, TextParam(buffer)), c.length) << CaseAt(c.line);
        EXPECT_STREQ(buffer, c.text) << CaseAt(c.line);
    }
    EXPECT_EQ(side.Send(kLbDeleteString, 5), kErr);
    EXPECT_EQ(side.Send(kLbGetCount), 3);
}

inline void RunExtentCases(ListSide& side) {
    for (const ExtentCase& c : kExtentCases) {
        ASSERT_TRUE(side.Make(c.style)) << CaseAt(c.line);
        EXPECT_EQ(side.Send(kLbGetHorizontalExtent), 0) << CaseAt(c.line);
        EXPECT_EQ(side.Send(kLbSetHorizontalExtent, 77), 0) << CaseAt(c.line);
        EXPECT_EQ(side.Send(kLbGetHorizontalExtent), c.kept) << CaseAt(c.line);
        // A posted one is dispatched to the control like a sent one.
        ASSERT_TRUE(side.PostExtent(78)) << CaseAt(c.line);
        EXPECT_EQ(side.Send(kLbGetHorizontalExtent), c.kept == 0 ? 0 : 78) << CaseAt(c.line);
    }
}

// ---- Show state and the foreground -----------------------------------------------------------

// One window, the target, per case.
inline void RunShowCases(DesktopSide& side) {
    for (const ShowCase& c : kShowCases) {
        side.Begin();
        ASSERT_TRUE(side.Make(kTarget, c.state, c.visible)) << CaseAt(c.line);
        EXPECT_EQ(side.Show(kTarget, c.command), c.answer) << CaseAt(c.line);
        EXPECT_EQ(side.OwnVisible(kTarget), c.visibleAfter) << CaseAt(c.line);
        EXPECT_STREQ(Name(side.StateOf(kTarget)), Name(c.stateAfter)) << CaseAt(c.line);
    }
}

inline void RunActivationCases(DesktopSide& side) {
    for (const ActivationCase& c : kActivationCases) {
        side.Begin();
        for (Who who : {kOther, kBelow, kTarget}) {
            ASSERT_TRUE(side.Make(who, who == kTarget ? c.state : State::kNormal, true))
                << CaseAt(c.line) << ": the " << WhoName(who) << " was not made";
        }
        const Who first = c.targetForeground ? kTarget : kOther;
        ASSERT_TRUE(side.BringToFront(first))
            << CaseAt(c.line) << ": the " << WhoName(first) << " did not come to rest in front and highest";
        if (!c.visible) side.Hide(kTarget);
        if (!c.belowVisible) side.Hide(kBelow);
        side.Show(kTarget, c.command);
        EXPECT_TRUE(side.ForegroundRests(c.foregroundAfter))
            << CaseAt(c.line) << ": the foreground is not the " << WhoName(c.foregroundAfter)
            << " (in front now: " << WhoName(side.Foreground()) << ")";
        EXPECT_STREQ(WhoName(side.Highest()), WhoName(c.highestAfter))
            << CaseAt(c.line) << ": the highest of the windows";
    }
}

}  // namespace wine_facts
