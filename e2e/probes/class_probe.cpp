// Measures how class names read back (system and registered classes) and what EnumChildWindows(NULL) visits.
#include <windows.h>
#include <cstdio>
// Registers a class, creates windows under differently cased names, and prints what Windows
// reports back instead of judging it. The steps run once, in order, sharing one class record, and
// the top window parents the system-class children. Both enumerations feed the same counter
// through one callback, so it must be saved and cleared between them.
static int visited;
static BOOL CALLBACK Count(HWND, LPARAM) { ++visited; return TRUE; }
int main() {
    WNDCLASSEXA wc = {sizeof wc};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ProbeClassMixed";
    const bool first = RegisterClassExA(&wc) != 0;
    // Only the name's letter case changes, so the second result shows whether class names are
    // compared case-sensitively.
    wc.lpszClassName = "probeclassmixed";
    const bool again = RegisterClassExA(&wc) != 0;
    std::printf("RegisterClassExA -> %d, again in other case -> %d\n", first, again);
    HWND top = CreateWindowExA(0, "PROBECLASSMIXED", "probe", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, wc.hInstance, 0);
    const char* system[] = {"combobox", "LISTBOX", "button", "static"};
    char name[64];
    for (const char* c : system) {
        // These children are never destroyed singly; they go with top at the end.
        HWND w = CreateWindowExA(0, c, "", WS_CHILD, 0, 0, 10, 10, top, 0, 0, 0);
        GetClassNameA(w, name, sizeof name);
        std::printf("created as %-10s reads back %s\n", c, name);
    }
    GetClassNameA(top, name, sizeof name);
    std::printf("registered ProbeClassMixed, created as PROBECLASSMIXED, reads back %s\n", name);
    EnumChildWindows(nullptr, Count, 0);
    // Without this copy and reset, the EnumWindows figure would include the first walk's windows.
    int children = visited;
    visited = 0;
    EnumWindows(Count, 0);
    std::printf("EnumChildWindows(NULL) visited %d, EnumWindows visited %d\n", children, visited);
    std::printf("CreateWindowExA(WS_CHILD, no parent) -> %p\n", (void*)CreateWindowExA(0, "button", "", WS_CHILD, 0, 0, 1, 1, 0, 0, 0, 0));
    std::printf("LoadIconA(hInstance, IDI_APPLICATION) -> %p, LoadIconA(NULL, ...) -> %p\n",
                (void*)LoadIconA(wc.hInstance, IDI_APPLICATION), (void*)LoadIconA(nullptr, IDI_APPLICATION));
    wc.cbSize = 0; wc.lpszClassName = "ProbeNoSize";
    std::printf("RegisterClassExA with cbSize 0 -> %d\n", RegisterClassExA(&wc));
    DestroyWindow(top);
    return 0;
}
