// The system controls of the simulated desktop: push button, drop-down combo box, list box.
// Where the real controls' answers are not obvious they were measured under Wine 8; the sim
// test pins each one, and its WineFacts twin (e2e/wine_facts_e2e.cpp) asks Wine the same.
#include <algorithm>
#include <cstring>

#include "platform/sim/desktop_state.h"

namespace pw::sim::detail {

namespace {

int Index(WPARAM wParam) { return static_cast<int>(static_cast<std::intptr_t>(wParam)); }

bool InRange(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

LRESULT CopyItem(const std::string& item, LPARAM buffer) {
    if (char* out = reinterpret_cast<char*>(buffer)) {
        std::memcpy(out, item.data(), item.size());
        out[item.size()] = '\0';
    }
    return static_cast<LRESULT>(item.size());
}

bool MultipleSelection(const Window& list) {
    return (list.info.style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
}

// LB_FINDSTRING's rule: the first item that starts with the text, letter case aside.
int FirstWithPrefix(const std::vector<std::string>& items, const std::string& text) {
    if (text.empty()) return -1;
    const std::string prefix = Lower(text);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (Lower(items[i].substr(0, prefix.size())) == prefix) return static_cast<int>(i);
    }
    return -1;
}

LRESULT ButtonMessage(Window& button, UINT message) {
    return message == BM_GETSTATE ? button.buttonState : 0;
}

LRESULT ComboMessage(Window& combo, UINT message, WPARAM wParam, LPARAM lParam) {
    std::vector<std::string>& items = combo.items;
    switch (message) {
        case CB_ADDSTRING:
            items.emplace_back(TextOf(lParam));
            return static_cast<LRESULT>(items.size() - 1);
        case CB_DELETESTRING: {
            const int i = Index(wParam);
            if (!InRange(i, items.size())) return CB_ERR;
            items.erase(items.begin() + i);
            // The edit text stays as it was, even when the selected item goes.
            if (combo.selection == i) {
                combo.selection = -1;
            } else if (combo.selection > i) {
                --combo.selection;
            }
            return static_cast<LRESULT>(items.size());
        }
        case CB_GETCOUNT:
            return static_cast<LRESULT>(items.size());
        case CB_GETCURSEL:
            return combo.selection;
        case CB_GETLBTEXT: {
            const int i = Index(wParam);
            if (!InRange(i, items.size())) return CB_ERR;
            return CopyItem(items[static_cast<std::size_t>(i)], lParam);
        }
        case CB_SETCURSEL: {
            const int i = Index(wParam);
            if (i == -1) {
                combo.selection = -1;
                combo.info.caption.clear();
                return CB_ERR;
            }
            if (!InRange(i, items.size())) return CB_ERR;  // Wine 8 keeps selection and text
            combo.selection = i;
            combo.info.caption = items[static_cast<std::size_t>(i)];
            return i;
        }
        case CB_SHOWDROPDOWN:
            combo.dropped = wParam != 0;
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return combo.dropped ? TRUE : FALSE;
        default:
            return 0;
    }
}

LRESULT ListMessage(Window& list, UINT message, WPARAM wParam, LPARAM lParam) {
    std::vector<std::string>& rows = list.rows;
    switch (message) {
        // Under Wine a list box repaints on every row added or deleted, unless its
        // redraw is held (WineFacts.HoldingAListBoxsRedrawKeepsItsVisibleFlag).
        case LB_ADDSTRING:
            rows.emplace_back(TextOf(lParam));
            list.rowSelected.push_back(false);
            if (!list.redrawHeld) ++list.repaints;
            return static_cast<LRESULT>(rows.size() - 1);
        case LB_DELETESTRING: {
            const int i = Index(wParam);
            if (!InRange(i, rows.size())) return LB_ERR;
            rows.erase(rows.begin() + i);
            list.rowSelected.erase(list.rowSelected.begin() + i);
            if (!list.redrawHeld) ++list.repaints;
            return static_cast<LRESULT>(rows.size());
        }
        case WM_SETREDRAW:
            list.redrawHeld = wParam == 0;
            return 0;
        case LB_GETSEL: {
            const int i = Index(wParam);
            if (!InRange(i, rows.size())) return LB_ERR;
            return list.rowSelected[static_cast<std::size_t>(i)] ? 1 : 0;
        }
        case LB_GETSELCOUNT:
            if (!MultipleSelection(list)) return LB_ERR;
            return static_cast<LRESULT>(std::count(list.rowSelected.begin(), list.rowSelected.end(), true));
        case LB_GETTEXT: {
            const int i = Index(wParam);
            if (!InRange(i, rows.size())) return LB_ERR;
            return CopyItem(rows[static_cast<std::size_t>(i)], lParam);
        }
        case LB_GETCOUNT:
            return static_cast<LRESULT>(rows.size());
        case LB_SETHORIZONTALEXTENT:
            // Kept with or without WS_HSCROLL (Win32 documents that the list box needs it), but
            // not by a multi-column one (WineFacts.HorizontalExtentIsKept...).
            if (!(list.info.style & LBS_MULTICOLUMN)) {
                list.horizontalExtent = static_cast<LRESULT>(wParam);
            }
            return 0;
        case LB_GETHORIZONTALEXTENT:
            return list.horizontalExtent;
        default:
            return 0;
    }
}

}  // namespace

void SetControlText(Window& window, const std::string& text) {
    // For a drop-down combo box this is its edit text; under Wine 8 neither the selection nor the
    // dropped state changes, whether or not the text matches an item.
    window.info.caption = text;
}

LRESULT ControlMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
            SetControlText(control, TextOf(lParam));
            return TRUE;
        case WM_GETTEXT:
            return CopyOut(control.info.caption, reinterpret_cast<char*>(lParam),
                           static_cast<int>(wParam));
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(control.info.caption.size());
        default:
            break;
    }
    switch (control.kind) {
        case Kind::Button:
            return ButtonMessage(control, message);
        case Kind::Combo:
            return ComboMessage(control, message, wParam, lParam);
        case Kind::List:
            return ListMessage(control, message, wParam, lParam);
        default:
            return 0;
    }
}

}  // namespace pw::sim::detail

namespace pw::sim {

using namespace detail;

namespace {

Window* FindKind(HWND handle, Kind kind) {
    Window* w = Find(handle);
    return w != nullptr && w->kind == kind ? w : nullptr;
}

}  // namespace

void SetButtonState(HWND button, LRESULT state) {
    if (Window* w = FindKind(button, Kind::Button)) w->buttonState = state;
}

LRESULT ButtonState(HWND button) {
    Window* w = FindKind(button, Kind::Button);
    return w != nullptr ? w->buttonState : 0;
}

std::vector<std::string> ComboItems(HWND combo) {
    Window* w = FindKind(combo, Kind::Combo);
    return w != nullptr ? w->items : std::vector<std::string>{};
}

int ComboSelection(HWND combo) {
    Window* w = FindKind(combo, Kind::Combo);
    return w != nullptr ? w->selection : -1;
}

void PickComboItem(HWND combo, int index) {
    Window* w = FindKind(combo, Kind::Combo);
    if (w == nullptr || index < 0 || static_cast<std::size_t>(index) >= w->items.size()) return;
    w->selection = index;
    w->info.caption = w->items[static_cast<std::size_t>(index)];
}

void SetComboDropped(HWND combo, bool dropped) {
    if (Window* w = FindKind(combo, Kind::Combo)) w->dropped = dropped;
}

bool ComboDropped(HWND combo) {
    Window* w = FindKind(combo, Kind::Combo);
    return w != nullptr && w->dropped;
}

std::string WindowText(HWND window) {
    Window* w = Find(window);
    return w != nullptr ? w->info.caption : std::string();
}

void TypeText(HWND combo, const std::string& text) {
    Window* w = FindKind(combo, Kind::Combo);
    if (w == nullptr) return;
    w->info.caption = text;
    // Typing re-aims the list (measured under Wine 8): while it is dropped down the first item
    // starting with the text is selected, while it is closed the selection is cleared.
    w->selection = w->dropped ? FirstWithPrefix(w->items, text) : -1;
}

std::vector<std::string> ListRows(HWND list) {
    Window* w = FindKind(list, Kind::List);
    return w != nullptr ? w->rows : std::vector<std::string>{};
}

std::vector<bool> ListSelection(HWND list) {
    Window* w = FindKind(list, Kind::List);
    return w != nullptr ? w->rowSelected : std::vector<bool>{};
}

int ListRepaints(HWND list) {
    Window* w = FindKind(list, Kind::List);
    return w != nullptr ? w->repaints : 0;
}

bool RedrawHeld(HWND list) {
    Window* w = FindKind(list, Kind::List);
    return w != nullptr && w->redrawHeld;
}

void SelectListRow(HWND list, int row, bool selected) {
    Window* w = FindKind(list, Kind::List);
    if (w == nullptr || row < 0 || static_cast<std::size_t>(row) >= w->rows.size()) return;
    if (selected && !MultipleSelection(*w)) std::fill(w->rowSelected.begin(), w->rowSelected.end(), false);
    w->rowSelected[static_cast<std::size_t>(row)] = selected;
}

}  // namespace pw::sim
