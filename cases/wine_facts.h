// Tables of window-system facts measured under Wine 8. Plain data, walked by the runners of
// cases/wine_facts_runs.h for the WineFacts suite under Wine (e2e/wine_facts_e2e.cpp) and for its
// twins on the simulated desktop (tests/sim_desktop_test.cpp), so that both pin the same cases.
// The two sides see different headers, so the Win32 numbers a case needs are named here, with
// their real values; each side maps states and windows to its own readers and actors.
#pragma once

namespace wine_facts {

// ShowWindow's commands.
constexpr int kShowHide = 0;
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;
constexpr int kShowNoActivate = 4;
constexpr int kShow = 5;
constexpr int kMinimize = 6;
constexpr int kShowNa = 8;
constexpr int kRestore = 9;

// The answer of a combo box or list box message that fails (CB_ERR, LB_ERR).
constexpr long kErr = -1;

// The messages that the cases send.
constexpr unsigned kSetText = 0x000C;               // WM_SETTEXT
constexpr unsigned kCbAddString = 0x0143;           // CB_ADDSTRING
constexpr unsigned kCbDeleteString = 0x0144;        // CB_DELETESTRING
constexpr unsigned kCbGetCount = 0x0146;            // CB_GETCOUNT
constexpr unsigned kCbGetCurSel = 0x0147;           // CB_GETCURSEL
constexpr unsigned kCbSetCurSel = 0x014E;           // CB_SETCURSEL
constexpr unsigned kCbShowDropDown = 0x014F;        // CB_SHOWDROPDOWN
constexpr unsigned kCbGetDroppedState = 0x0157;     // CB_GETDROPPEDSTATE
constexpr unsigned kLbAddString = 0x0180;           // LB_ADDSTRING
constexpr unsigned kLbDeleteString = 0x0182;        // LB_DELETESTRING
constexpr unsigned kLbGetSel = 0x0187;              // LB_GETSEL
constexpr unsigned kLbGetText = 0x0189;             // LB_GETTEXT
constexpr unsigned kLbGetCount = 0x018B;            // LB_GETCOUNT
constexpr unsigned kLbGetSelCount = 0x0190;         // LB_GETSELCOUNT
constexpr unsigned kLbGetHorizontalExtent = 0x0193; // LB_GETHORIZONTALEXTENT
constexpr unsigned kLbSetHorizontalExtent = 0x0194; // LB_SETHORIZONTALEXTENT

// Window and list box styles.
constexpr unsigned long kHScroll = 0x00100000;          // WS_HSCROLL
constexpr unsigned long kVScroll = 0x00200000;          // WS_VSCROLL
constexpr unsigned long kMultiColumn = 0x0200;          // LBS_MULTICOLUMN
constexpr unsigned long kExtendedSel = 0x0800;          // LBS_EXTENDEDSEL
constexpr unsigned long kDisableNoScroll = 0x1000;      // LBS_DISABLENOSCROLL
constexpr unsigned long kAppListBox = kVScroll | kDisableNoScroll | kExtendedSel;

// ---- The combo box: four items "alpha", "beta", "gamma", "delta" -----------------------------

struct DeleteCase {
    int line;
    int selected;
    int deleted;
    long answer;
    int selectionAfter;
    const char* textAfter;
};
// Answer, selection and edit text after deleting one item with another selected.
constexpr DeleteCase kDeleteCases[] = {
    {__LINE__, 1, 1, 3, -1, "beta"},        // the selected item: no selection, text stays
    {__LINE__, 2, 0, 3, 1, "gamma"},        // an item above the selection: it moves up
    {__LINE__, 3, 0, 3, 2, "delta"},
    {__LINE__, 1, 3, 3, 1, "beta"},         // an item below: nothing moves
    {__LINE__, 2, 7, kErr, 2, "gamma"},     // out of range: nothing changes
    {__LINE__, 2, -1, kErr, 2, "gamma"},
};

struct DeleteAllStep {
    int line;
    int deleted;
    long answer;
    int selectionAfter;
};
// With item 1 selected, deleting the last item first, one step after another. The edit text
// stays "beta"; the selection goes when its item goes.
constexpr DeleteAllStep kDeleteAllSteps[] = {
    {__LINE__, 3, 3, 1},
    {__LINE__, 2, 2, 1},
    {__LINE__, 1, 1, -1},
    {__LINE__, 0, 0, -1},
};

struct SetTextCase {
    int line;
    bool dropped;
    int selected;
    const char* text;
    bool viaMessage;  // WM_SETTEXT rather than SetWindowTextA
};
// SetWindowTextA and WM_SETTEXT only set the edit text, list closed or dropped, matching an item
// or not; no selection is made where there was none.
constexpr SetTextCase kSetTextCases[] = {
    {__LINE__, false, 1, "zzz", false}, {__LINE__, false, 1, "gamma", false},
    {__LINE__, false, -1, "gamma", false}, {__LINE__, false, 1, "zzz", true},
    {__LINE__, true, 1, "zzz", false},  {__LINE__, true, 1, "gamma", false},
    {__LINE__, true, 1, "zzz", true},   {__LINE__, true, -1, "gamma", false},
};

// ---- The list box ----------------------------------------------------------------------------

struct RowCase {
    int line;
    int row;
    long selected;
    long length;
    const char* text;  // "untouched": the buffer is left as it was
};
// Rows "r0" to "r3" with r1 and r3 selected, after deleting row 0: rows move up with their
// selection.
constexpr RowCase kRowCases[] = {
    {__LINE__, -1, kErr, kErr, "untouched"}, {__LINE__, 0, 1, 2, "r1"},
    {__LINE__, 1, 0, 2, "r2"},               {__LINE__, 2, 1, 2, "r3"},
    {__LINE__, 3, kErr, kErr, "untouched"},
};

struct ExtentCase {
    int line;
    unsigned long style;
    long kept;
};
// Win32 documents that a list box needs WS_HSCROLL to respond to LB_SETHORIZONTALEXTENT; Wine
// keeps the extent without it, and the e2e harness's Tick() relies on that with the app's own
// list box, which has no WS_HSCROLL. Only a multi-column one ignores it.
constexpr ExtentCase kExtentCases[] = {
    {__LINE__, 0, 77},
    {__LINE__, kHScroll, 77},
    {__LINE__, kAppListBox, 77},  // the app's list box
    {__LINE__, kHScroll | kMultiColumn, 0},
};

// ---- Show state and the foreground -----------------------------------------------------------

enum class State { kNormal, kMinimized, kMaximized, kMinimizedFromMaximized };

inline const char* Name(State state) {
    switch (state) {
        case State::kNormal: return "normal";
        case State::kMinimized: return "minimized";
        case State::kMaximized: return "maximized";
        default: return "minimized from maximized";
    }
}

struct ShowCase {
    int line;
    bool visible;
    State state;
    int command;
    bool answer;  // ShowWindow answers whether the window's own flag was set before
    bool visibleAfter;
    State stateAfter;
};
constexpr ShowCase kShowCases[] = {
    {__LINE__, true, State::kNormal, kShowHide, true, false, State::kNormal},
    {__LINE__, false, State::kNormal, kShowHide, false, false, State::kNormal},
    {__LINE__, false, State::kMaximized, kShowHide, false, false, State::kMaximized},
    {__LINE__, false, State::kMinimized, kShow, false, true, State::kMinimized},
    {__LINE__, true, State::kMaximized, kShow, true, true, State::kMaximized},
    {__LINE__, false, State::kNormal, kMinimize, false, true, State::kMinimized},
    {__LINE__, true, State::kMaximized, kMinimize, true, true, State::kMinimized},
    {__LINE__, false, State::kMinimized, kShowMaximized, false, true, State::kMaximized},
    {__LINE__, true, State::kMinimized, kRestore, true, true, State::kNormal},
    {__LINE__, false, State::kMaximized, kRestore, false, true, State::kNormal},
    {__LINE__, false, State::kMinimized, kShowNormal, false, true, State::kNormal},
    {__LINE__, true, State::kMaximized, kShowNormal, true, true, State::kNormal},
    // A minimized window that was maximized before comes back maximized.
    {__LINE__, true, State::kMinimizedFromMaximized, kRestore, true, true, State::kMaximized},
    {__LINE__, false, State::kMinimizedFromMaximized, kRestore, false, true, State::kMaximized},
    {__LINE__, true, State::kMinimizedFromMaximized, kShowNormal, true, true, State::kMaximized},
    {__LINE__, true, State::kMinimizedFromMaximized, kShow, true, true, State::kMinimized},
    {__LINE__, true, State::kMinimizedFromMaximized, kShowMaximized, true, true, State::kMaximized},
};

// The three windows of "another program" in an activation case, made in the order other, below,
// target; the foreground on the target (at the top then) or on other (at the top then, above
// target and below). Their values index the sides' arrays of windows.
enum Who { kTarget, kBelow, kOther };
constexpr const char* kWhoNames[] = {"target", "below", "other"};

struct ActivationCase {
    int line;
    bool visible;
    State state;
    bool targetForeground;
    bool belowVisible;
    int command;
    Who foregroundAfter;
    Who highestAfter;
};
constexpr ActivationCase kActivationCases[] = {
    // Showing a window that was hidden activates it and brings it to the top.
    {__LINE__, false, State::kNormal, false, true, kShow, kTarget, kTarget},
    {__LINE__, false, State::kNormal, false, true, kShowNormal, kTarget, kTarget},
    // SW_SHOWNA and SW_SHOWNOACTIVATE bring it to the top without activating it.
    {__LINE__, false, State::kNormal, false, true, kShowNa, kOther, kTarget},
    {__LINE__, true, State::kNormal, false, true, kShowNa, kOther, kTarget},
    {__LINE__, false, State::kNormal, false, true, kShowNoActivate, kOther, kTarget},
    // A show that changes nothing does nothing.
    {__LINE__, true, State::kNormal, false, true, kShow, kOther, kOther},
    {__LINE__, true, State::kNormal, false, true, kRestore, kOther, kOther},
    {__LINE__, true, State::kMaximized, false, true, kShowMaximized, kOther, kOther},
    // A change of show state to maximized or normal activates.
    {__LINE__, true, State::kNormal, false, true, kShowMaximized, kTarget, kTarget},
    {__LINE__, true, State::kMaximized, false, true, kRestore, kTarget, kTarget},
    {__LINE__, true, State::kMinimized, false, true, kRestore, kTarget, kTarget},
    {__LINE__, true, State::kNormal, false, true, kShowMinimized, kTarget, kTarget},
    // Minimizing moves nothing, not even the foreground (Windows documents that it
    // activates the next window).
    {__LINE__, true, State::kNormal, false, true, kMinimize, kOther, kOther},
    {__LINE__, true, State::kNormal, true, true, kMinimize, kTarget, kTarget},
    // Hiding the foreground window passes the foreground to the next visible window under it.
    // A hidden window goes to the top of the z-order.
    {__LINE__, true, State::kNormal, true, true, kShowHide, kBelow, kTarget},
    {__LINE__, true, State::kMinimized, true, true, kShowHide, kBelow, kTarget},
    {__LINE__, true, State::kNormal, true, false, kShowHide, kOther, kTarget},
    {__LINE__, true, State::kNormal, false, true, kShowHide, kOther, kTarget},
};

}  // namespace wine_facts
