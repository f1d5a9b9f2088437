// pw_e2e_answers.dll: loaded into the app by the e2e driver (see answer_log.h). On load it opens
// the log that the driver made for this process and puts itself in front of the exe's imports of
// ShowWindow and ShowOwnedPopups, so that every such call of the app's is noted once it has come
// back. It changes nothing that the calls do or answer.
#include "e2e/answer_log.h"

#include <cstring>

namespace {

using ShowWindowFn = BOOL(WINAPI*)(HWND, int);
using ShowOwnedPopupsFn = BOOL(WINAPI*)(HWND, BOOL);

e2e::answers::Log* g_log = nullptr;
ShowWindowFn g_showWindow = nullptr;
ShowOwnedPopupsFn g_showOwnedPopups = nullptr;

void Note(DWORD op, HWND window) {
    const LONG number = InterlockedIncrement(&g_log->calls);
    e2e::answers::Slot& slot = g_log->slots[static_cast<DWORD>(number - 1) % e2e::answers::kSlots];
    slot.op = op;
    slot.window = reinterpret_cast<ULONGLONG>(window);
    MemoryBarrier();
    slot.number = number;
}

BOOL WINAPI NotedShowWindow(HWND window, int command) {
    const BOOL answer = g_showWindow(window, command);
    Note(e2e::answers::kShowWindow, window);
    return answer;
}

BOOL WINAPI NotedShowOwnedPopups(HWND owner, BOOL show) {
    const BOOL answer = g_showOwnedPopups(owner, show);
    Note(e2e::answers::kShowOwnedPopups, owner);
    return answer;
}

void Redirect(ULONG_PTR* slot, ULONG_PTR to) {
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
    *slot = to;
    VirtualProtect(slot, sizeof *slot, old, &old);
    InterlockedIncrement(&g_log->patched);
}

// The exe's import table: its entries for user32, by name.
void PutInFront(HMODULE module) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
         ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), "user32.dll") != 0) continue;
        if (entry->OriginalFirstThunk == 0) continue;  // no names left to go by
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* name = reinterpret_cast<const char*>(
                reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
            ULONG_PTR* target = reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
            if (std::strcmp(name, "ShowWindow") == 0 && g_showWindow == nullptr) {
                g_showWindow = reinterpret_cast<ShowWindowFn>(*target);
                Redirect(target, reinterpret_cast<ULONG_PTR>(&NotedShowWindow));
            } else if (std::strcmp(name, "ShowOwnedPopups") == 0 && g_showOwnedPopups == nullptr) {
                g_showOwnedPopups = reinterpret_cast<ShowOwnedPopupsFn>(*target);
                Redirect(target, reinterpret_cast<ULONG_PTR>(&NotedShowOwnedPopups));
            }
        }
    }
}

void Start() {
    const std::string name = e2e::answers::MappingName(GetCurrentProcessId());
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
    if (mapping == nullptr) return;
    // Kept for the life of the process: the log outlives every call that notes into it.
    g_log = static_cast<e2e::answers::Log*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(e2e::answers::Log)));
    if (g_log == nullptr) return;
    PutInFront(GetModuleHandleA(nullptr));
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) Start();
    return TRUE;
}
