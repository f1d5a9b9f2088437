// Measures what a real CBS_DROPDOWN (unsorted) combo box does to selection and edit text on pick, delete and SetWindowTextA.
#include <windows.h>
#include <cstdio>
#include <initializer_list>
// Drives one real combo box through lettered scenarios and prints its state after each step, so
// that the output can be compared between systems. Nearly all steps work on the shared handle,
// which main must create before any helper runs. A scenario usually refills the list and picks an
// item silently, then performs the measured step, whose result and resulting state are printed.
// Later scenarios reuse the list and only reset the selection.
static HWND combo;
static void show(const char* what) {
    MSG m;  // let anything the control posted to itself land before reading
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    char text[64] = "?";
    GetWindowTextA(combo, text, sizeof text);
    std::printf("%-40s cursel=%d count=%d dropped=%d text=\"%s\"\n", what,
                (int)SendMessageA(combo, CB_GETCURSEL, 0, 0), (int)SendMessageA(combo, CB_GETCOUNT, 0, 0),
                (int)SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), text);
}
// Deletes item 0 until the count is zero, then adds four strings. Without CBS_SORT they keep
// insertion order, so alpha is 0 and delta is 3, the indexes the scenarios rely on.
static void fill() {
    while (SendMessageA(combo, CB_GETCOUNT, 0, 0) > 0) SendMessageA(combo, CB_DELETESTRING, 0, 0);
    for (const char* s : {"alpha", "beta", "gamma", "delta"}) SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)s);
}
// Sends the message exactly once and formats its result into the label before show pumps messages
// and queries the control.
static LRESULT r(const char* what, UINT m, WPARAM w, LPARAM l) {
    LRESULT v = SendMessageA(combo, m, w, l);
    char label[64];
    std::snprintf(label, sizeof label, "%s -> %d", what, (int)v);
    show(label);
    return v;
}
int main() {
    HWND top = CreateWindowExA(0, "STATIC", "probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, 0);
    combo = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL, 10, 10, 200, 200, top, 0, 0, 0);
    fill();
    show("(a) filled");
    r("(a) CB_SETCURSEL 1", CB_SETCURSEL, 1, 0);
    r("(a) CB_SETCURSEL 9 (out of range)", CB_SETCURSEL, 9, 0);
    fill(); SendMessageA(combo, CB_SETCURSEL, 2, 0);
    r("(-) CB_SETCURSEL -1", CB_SETCURSEL, (WPARAM)-1, 0);
    fill(); SendMessageA(combo, CB_SETCURSEL, 1, 0);
    r("(b) CB_DELETESTRING 1 (selected)", CB_DELETESTRING, 1, 0);
    fill(); SendMessageA(combo, CB_SETCURSEL, 2, 0);
    r("(b') CB_DELETESTRING 0 (before sel)", CB_DELETESTRING, 0, 0);
    // There is no refill here, so this runs on the three items left by the previous delete.
    r("(b') CB_DELETESTRING 7 (out of range)", CB_DELETESTRING, 7, 0);
    // Selects the last item: once item 0 is gone the valid indexes are 0 to 2, so the old index 3
    // can't stand.
    fill(); SendMessageA(combo, CB_SETCURSEL, 3, 0);
    r("(b'') CB_DELETESTRING 0 (sel last)", CB_DELETESTRING, 0, 0);
    fill(); SendMessageA(combo, CB_SETCURSEL, 1, 0);
    // Deletes from the end, 3, 2, 1, 0, so the selected item 1 goes on the third pass.
    for (int i = 3; i >= 0; --i) r("(c) CB_DELETESTRING last", CB_DELETESTRING, i, 0);
    fill(); SendMessageA(combo, CB_SETCURSEL, 1, 0);
    // Items shift down after each delete, so the selected beta has moved to index 0 by the second
    // pass.
    for (int i = 0; i < 4; ++i) r("(c') CB_DELETESTRING 0", CB_DELETESTRING, 0, 0);
    fill(); SendMessageA(combo, CB_SETCURSEL, 1, 0);
    std::printf("(d) SetWindowTextA(\"zzz\") -> %d\n", SetWindowTextA(combo, "zzz")); show("(d) closed, no match");
    // Selects beta again because the previous step may have changed the text or selection.
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    std::printf("(d) SetWindowTextA(\"gamma\") -> %d\n", SetWindowTextA(combo, "gamma")); show("(d) closed, matching item 2");
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)-1, 0);
    SetWindowTextA(combo, "gamma"); show("(d) closed, no sel, matching item 2");
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    SendMessageA(combo, WM_SETTEXT, 0, (LPARAM)"zzz"); show("(d) WM_SETTEXT closed, no match");
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    // The list is opened here and not closed until the end of the (e) steps, so the same text
    // changes can be compared with the closed case.
    r("(e) CB_SHOWDROPDOWN TRUE", CB_SHOWDROPDOWN, TRUE, 0);
    std::printf("(e) SetWindowTextA(\"zzz\") -> %d\n", SetWindowTextA(combo, "zzz")); show("(e) dropped, no match");
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    SetWindowTextA(combo, "gamma"); show("(e) dropped, matching item 2");
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    SendMessageA(combo, WM_SETTEXT, 0, (LPARAM)"zzz"); show("(e) WM_SETTEXT dropped, no match");
    r("(e) CB_SHOWDROPDOWN FALSE", CB_SHOWDROPDOWN, FALSE, 0);
    HWND edit = FindWindowExA(combo, 0, "Edit", 0);  // typing: WM_CHAR to the edit field, as the keyboard does
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    SendMessageA(edit, WM_CHAR, 'x', 0); show("(f) typed 'x', closed, sel was 1");
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)-1, 0);
    SendMessageA(edit, WM_CHAR, 'g', 0); show("(f) typed 'g', closed, no sel");
    SendMessageA(combo, CB_SETCURSEL, 1, 0); SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // Clearing the text first makes G the only character, so the next key gives Gq.
    SetWindowTextA(combo, ""); SendMessageA(edit, WM_CHAR, 'G', 0); show("(g) typed 'G' in empty, dropped, sel was 1");
    SendMessageA(edit, WM_CHAR, 'q', 0); show("(g) typed 'q' (\"Gq\"), dropped");
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    char item[64] = "";
    // The message fills item before printf runs, and item is passed as a pointer, so the new text
    // is what gets printed.
    std::printf("CB_GETLBTEXT 0 -> %d \"%s\"\n", (int)SendMessageA(combo, CB_GETLBTEXT, 0, (LPARAM)item), item);
    std::printf("CB_GETLBTEXT 9 -> %d\n", (int)SendMessageA(combo, CB_GETLBTEXT, 9, (LPARAM)item));
    std::printf("CB_ADDSTRING -> %d\n", (int)SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)"eps"));
    std::printf("wine: %s\n", ((const char*(*)())GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))());
    DestroyWindow(top);
    return 0;
}
