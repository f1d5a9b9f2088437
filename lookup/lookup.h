// Window lookup: a search text becomes one top-level window (by caption, by "#" and class name,
// or "#at mouse" for the next foreground window), and the combo box's list of candidates.
#pragma once

#include <string>

#include "platform/winsys.h"

namespace pw {

// ASCII letters to lower case, every other byte as it is; no locale.
std::string FoldCase(std::string text);

// The text must be folded already. True when a window was found: LookupState.foundWindow and
// foundText then describe it.
bool LookupWindow(const std::string& searchText);
BOOL MatchCaption(HWND window, LPARAM unused);
BOOL MatchClass(HWND window, LPARAM unused);

// The poll's lookup steps.
void ResolvePick();    // a row of the drop-down is selected (the poll tests it)
void FindCommand();    // "Find"
void MouseCommand();   // "Mouse"

// The poll's refill step, run while the drop-down list is closed (the poll tests it).
void RefillCandidates();
BOOL AddCandidate(HWND window, LPARAM unused);

}  // namespace pw
