// Measures the answers of a real LBS_EXTENDEDSEL list box (and a single-selection one) to the row and selection messages.
#include <windows.h>
#include <cstdio>
// Builds a hidden-free set of child controls under one top-level window, sends them messages
// synchronously and prints each raw return value. Nothing is asserted, so the printed lines are
// the whole result. The steps share the first list box and depend on order: later row numbers
// assume the earlier selection and deletion.
int main() {
    HWND top = CreateWindowExA(0, "STATIC", "probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, 0);
    HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_EXTENDEDSEL | LBS_DISABLENOSCROLL | WS_VSCROLL, 10, 10, 200, 200, top, 0, 0, 0);
    HWND single = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 220, 10, 100, 100, top, 0, 0, 0);
    const char* rows[] = {"r0", "r1", "r2", "r3"};
    // Without LBS_SORT the rows are appended in array order, so r0 to r3 get indexes 0 to 3.
    for (const char* s : rows) std::printf("LB_ADDSTRING %s -> %d\n", s, (int)SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)s));
    SendMessageA(list, LB_SETSEL, TRUE, 1); SendMessageA(list, LB_SETSEL, TRUE, 3);
    std::printf("LB_GETSELCOUNT -> %d\n", (int)SendMessageA(list, LB_GETSELCOUNT, 0, 0));
    std::printf("LB_DELETESTRING 0 -> %d\n", (int)SendMessageA(list, LB_DELETESTRING, 0, 0));
    // Deleting row 0 leaves r1, r2, r3 at 0 to 2, so the selected r1 and r3 should now answer at 0
    // and 2; -1 and 3 lie just outside the range.
    for (int i = -1; i <= 3; ++i) std::printf("  LB_GETSEL %d -> %d\n", i, (int)SendMessageA(list, LB_GETSEL, i, 0));
    char buf[32] = "untouched";
    std::printf("LB_GETTEXT 0 -> %d \"%s\"\n", (int)SendMessageA(list, LB_GETTEXT, 0, (LPARAM)buf), buf);
    // Row 3 is now past the end; buf still holds what the previous call left, which shows whether
    // a failed call writes to it.
    std::printf("LB_GETTEXT 3 -> %d \"%s\"\n", (int)SendMessageA(list, LB_GETTEXT, 3, (LPARAM)buf), buf);
    std::printf("LB_DELETESTRING 5 -> %d, count %d\n", (int)SendMessageA(list, LB_DELETESTRING, 5, 0), (int)SendMessageA(list, LB_GETCOUNT, 0, 0));
    std::printf("LB_GETHORIZONTALEXTENT -> %d\n", (int)SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0));
    std::printf("LB_SETHORIZONTALEXTENT 77 -> %d, get -> %d\n", (int)SendMessageA(list, LB_SETHORIZONTALEXTENT, 77, 0), (int)SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0));
    SendMessageA(single, LB_ADDSTRING, 0, (LPARAM)"x");
    std::printf("single LB_GETSELCOUNT -> %d\n", (int)SendMessageA(single, LB_GETSELCOUNT, 0, 0));
    HWND hs = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | LBS_EXTENDEDSEL, 220, 120, 100, 100, top, 0, 0, 0);
    SendMessageA(hs, LB_SETHORIZONTALEXTENT, 77, 0);
    std::printf("with WS_HSCROLL: LB_GETHORIZONTALEXTENT after set 77 -> %d\n", (int)SendMessageA(hs, LB_GETHORIZONTALEXTENT, 0, 0));
    HWND button = CreateWindowExA(0, "Button", "b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 220, 60, 20, top, 0, 0, 0);
    std::printf("BM_GETSTATE -> %d, WM_USER+7 to listbox -> %d\n", (int)SendMessageA(button, BM_GETSTATE, 0, 0), (int)SendMessageA(list, WM_USER + 7, 0, 0));
    // Destroying the parent destroys its child controls too.
    DestroyWindow(top);
    return 0;
}
