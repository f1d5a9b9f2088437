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
//
//   pw_e2e_helper.exe serve <driver process id>
//     A second program whose windows the driver makes and moves by command, for the model run
//     (model_e2e.cpp). Its message-only window, of class "PwE2eServe" and captioned
//     "pw-e2e-serve <driver process id>", takes WM_COPYDATA with one command in dwData and its
//     arguments as text lines (handles in hex): 1 open (parent or owner, style, class, caption;
//     answers the new window), 2 close (window, and "in place" to hide it first as command 9
//     does), 3 show (window, show command), 4 re-stack
//     (window, 0 for the top or 1 for the bottom), 5 hang (answers first, then takes no message
//     until the driver sets the event "pw-e2e-resume-<driver process id>"; then, before it takes
//     any message, it makes the commands that the driver left in the shared memory
//     "pw-e2e-wake-<driver process id>", as a program that wakes changes its own windows first:
//     for each, a line with the command and one with the number of its arguments, then those),
//     6 sync (handles
//     everything queued so far, then answers), 7 probe (posts itself a message and, once its loop
//     takes it, sets the event "pw-e2e-idle-<driver process id>": a thread kept waiting inside a
//     call answers sent messages but takes no posted ones), 8 foreground (window: brings it to
//     the front from its own thread, as a click would), 9 show in place (window, 1 to show or 0
//     to hide, leaving its pop-ups where they are: see show_in_place.h). It ends with the driver.
#include "e2e/show_in_place.h"
#include "e2e/test_limit.h"
#include "platform/win32/lean_windows.h"
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// ---- serve ----

DWORD g_driver = 0;
HWND g_serve = nullptr;
constexpr UINT kProbe = WM_APP + 7;

std::vector<std::string> Lines(const char* data, DWORD size) {
    std::vector<std::string> lines(1);
    for (DWORD i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.emplace_back();
        } else if (data[i] != '\0') {
            lines.back() += data[i];
        }
    }
    return lines;
}

HWND HandleIn(const std::string& text) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(text.c_str(), nullptr, 16)));
}

// Class names do not tell letter case apart: a spelling that another one has registered already
// is taken as that one.
bool EnsureServedClass(const std::string& name) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = name.c_str();
    return RegisterClassExA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

LRESULT Serve(const COPYDATASTRUCT& command);

// The commands the driver left for the moment we wake.
void ServeOnWake() {
    char name[64];
    std::snprintf(name, sizeof name, "pw-e2e-wake-%lu", static_cast<unsigned long>(g_driver));
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
    if (mapping == nullptr) return;
    const char* text = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    if (text != nullptr) {
        const std::vector<std::string> lines = Lines(text, static_cast<DWORD>(std::strlen(text) + 1));
        for (std::size_t at = 0; at + 1 < lines.size();) {
            const ULONG_PTR code = std::strtoul(lines[at].c_str(), nullptr, 10);
            const std::size_t count = std::strtoul(lines[at + 1].c_str(), nullptr, 10);
            std::string args;
            for (std::size_t i = 0; i < count && at + 2 + i < lines.size(); ++i) args += lines[at + 2 + i] + "\n";
            COPYDATASTRUCT command = {};
            command.dwData = code;
            command.cbData = static_cast<DWORD>(args.size() + 1);
            command.lpData = &args[0];
            Serve(command);
            at += 2 + count;
        }
        UnmapViewOfFile(text);
    }
    CloseHandle(mapping);
}

LRESULT Serve(const COPYDATASTRUCT& command) {
    std::vector<std::string> args = Lines(static_cast<const char*>(command.lpData), command.cbData);
    static int placed = 0;
    switch (command.dwData) {
        case 1: {  // open
            if (args.size() < 4 || !EnsureServedClass(args[2])) return 0;
            const DWORD style = static_cast<DWORD>(std::strtoul(args[1].c_str(), nullptr, 16));
            const bool child = (style & WS_CHILD) != 0;
            ++placed;
            const int x = child ? 5 + placed % 20 : 300 + (placed * 29) % 300;
            const int y = child ? 5 + placed % 20 : 40 + (placed * 17) % 300;
            HWND made = CreateWindowExA(0, args[2].c_str(), args[3].c_str(), style, x, y, child ? 90 : 220,
                                        child ? 60 : 140, HandleIn(args[0]), nullptr, GetModuleHandleA(nullptr),
                                        nullptr);
            return reinterpret_cast<LRESULT>(made);
        }
        case 2:  // close
            if (args.empty()) return 0;
            if (args.size() > 1 && args[1] == "in place") e2e::ShowInPlace(HandleIn(args[0]), false);
            return DestroyWindow(HandleIn(args[0]));
        case 3:  // show
            return args.size() < 2 ? 0 : ShowWindow(HandleIn(args[0]), std::atoi(args[1].c_str()));
        case 4:  // re-stack
            if (args.size() < 2) return 0;
            return SetWindowPos(HandleIn(args[0]), args[1] == "1" ? HWND_BOTTOM : HWND_TOP, 0, 0, 0, 0,
                                SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        case 5: {  // hang
            char name[64];
            std::snprintf(name, sizeof name, "pw-e2e-resume-%lu", static_cast<unsigned long>(g_driver));
            HANDLE resume = OpenEventA(SYNCHRONIZE, FALSE, name);
            if (resume == nullptr) return 0;
            ReplyMessage(1);
            // The bound is only for a driver that lost track of us; it ends long before.
            WaitForSingleObject(resume, 10 * 60 * 1000);
            CloseHandle(resume);
            ServeOnWake();
            return 1;
        }
        case 6: {  // sync
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    break;
                }
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            return 1;
        }
        case 7:  // probe
            return PostMessageA(g_serve, kProbe, 0, 0);
        case 8:  // bring to the front, as a click on it would
            return args.empty() ? 0 : SetForegroundWindow(HandleIn(args[0]));
        case 9:  // show or hide in place
            return args.size() < 2 ? 0 : e2e::ShowInPlace(HandleIn(args[0]), args[1] == "1");
        default:
            return 0;
    }
}

LRESULT CALLBACK ServeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) return Serve(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    if (message == kProbe) {
        char name[64];
        std::snprintf(name, sizeof name, "pw-e2e-idle-%lu", static_cast<unsigned long>(g_driver));
        if (HANDLE idle = OpenEventA(EVENT_MODIFY_STATE, FALSE, name)) {
            SetEvent(idle);
            CloseHandle(idle);
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The driver's own limit on the test that started us, and a minute more: by then the driver has
// stopped that test, so a fixed bound of our own can never end a long model run before its
// driver does.
DWORD DriverLimitMs() { return e2e::TestLimitMs() + 60000; }

DWORD WINAPI EndWithDriver(LPVOID process) {
    WaitForSingleObject(static_cast<HANDLE>(process), DriverLimitMs());
    ExitProcess(0);
}

int ServeDriver(DWORD driver) {
    g_driver = driver;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, driver);
    if (process == nullptr) return 102;
    CloseHandle(CreateThread(nullptr, 0, EndWithDriver, process, 0, nullptr));
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ServeProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "PwE2eServe";
    if (RegisterClassExA(&windowClass) == 0) return 100;
    char title[64];
    std::snprintf(title, sizeof title, "pw-e2e-serve %lu", static_cast<unsigned long>(driver));
    g_serve = CreateWindowExA(0, "PwE2eServe", title, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (g_serve == nullptr) return 101;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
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
    if (mode == "serve" && argc == 3) {
        return ServeDriver(static_cast<DWORD>(std::strtoul(Narrow(argv[2]).c_str(), nullptr, 10)));
    }
    return 99;
}
