// Another program's window, for the e2e driver.
//
//   pw_e2e_helper.exe foreign <class> <caption>
//     Registers <class> and shows a top-level window of it with <caption>. Each WakeMessage
//     (1337) that it receives sets its caption to "woken <count> <wParam in hex>", which the
//     driver reads back. It ends on WM_CLOSE, with the number of wake messages as exit code.
//
//   pw_e2e_helper.exe hung <class> <driver process id>
//     Registers <class>, shows a top-level window of it, and then takes no message at all, as a
//     program whose thread is stuck does, until the driver tells it to stop (the event named by
//     HelperStopEventName in harness.h) or ends.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr UINT kWakeMessage = 1337;
int g_wakes = 0;

LRESULT CALLBACK ForeignProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kWakeMessage: {
            ++g_wakes;
            char caption[64];
            std::snprintf(caption, sizeof caption, "woken %d %llX", g_wakes,
                          static_cast<unsigned long long>(wParam));
            SetWindowTextA(window, caption);
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(g_wakes);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

std::string Narrow(const wchar_t* text) {
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], bytes, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

int Foreign(const std::string& className, const std::string& caption) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ForeignProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className.c_str();
    if (RegisterClassExA(&windowClass) == 0) return 100;
    HWND window = CreateWindowExA(0, className.c_str(), caption.c_str(),
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 120, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return 101;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

// Never takes a message: the window system calls the window hung once its thread has not asked
// for messages for a while (five seconds under Wine 8).
int Hung(const std::string& className, DWORD driver) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className.c_str();
    if (RegisterClassExA(&windowClass) == 0) return 100;
    HWND window = CreateWindowExA(0, className.c_str(), "hung", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  60, 60, 200, 120, nullptr, nullptr, GetModuleHandleA(nullptr),
                                  nullptr);
    if (window == nullptr) return 101;
    char name[64];
    std::snprintf(name, sizeof name, "pw-e2e-stop-%lu", static_cast<unsigned long>(driver));
    HANDLE told[2] = {OpenEventA(SYNCHRONIZE, FALSE, name), OpenProcess(SYNCHRONIZE, FALSE, driver)};
    if (told[0] == nullptr || told[1] == nullptr) return 102;
    // The bound is only for a driver that can neither tell nor end; the driver's own time limit
    // is far shorter.
    WaitForMultipleObjects(2, told, FALSE, 30 * 60 * 1000);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return 99;
    std::string mode = argc > 1 ? Narrow(argv[1]) : "";
    if (mode == "foreign" && argc == 4) return Foreign(Narrow(argv[2]), Narrow(argv[3]));
    if (mode == "hung" && argc == 4) {
        return Hung(Narrow(argv[2]), static_cast<DWORD>(std::strtoul(Narrow(argv[3]).c_str(), nullptr, 10)));
    }
    return 99;
}
