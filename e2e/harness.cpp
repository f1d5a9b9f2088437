#include "e2e/harness.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <mutex>
#include <set>

namespace e2e {

namespace {

// Under Wine a button keeps its state in its first window extra bytes, and a cross-process
// write there is a sent message that the app's thread handles.
constexpr int kButtonStateOffset = 0;
constexpr LONG kReleasedState = 0;

// The sent queries of the harness give up after this long, so that an app which does not take
// messages (blocked in a pass, or hung) never holds the driver up.
constexpr UINT kQueryTimeoutMs = 5000;

std::string g_panewardenExe;

// Guards the two registries below and two further down (g_classes, g_windowThreads).
std::mutex g_mutex;
std::vector<HANDLE> g_launched;       // processes started by Launch()
// Helper threads writing button states, each with the event it sets when its write is done.
// Threads of the window system's own making: one whose write never returns is a failure, and
// nothing is left joinable to end the driver.
struct Sender {
    HANDLE thread;
    HANDLE done;
};
std::vector<Sender> g_senders;

int g_nextMarker = 1;

std::string Narrow(const wchar_t* text, int length) {
    if (length <= 0) return "";
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(std::max(bytes, 0)), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text, length, &narrow[0], bytes, nullptr, nullptr);
    return narrow;
}

bool SendQuery(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result,
               UINT timeoutMs = kQueryTimeoutMs) {
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, result) != 0;
}

// The longest item that the app's lists hold: a caption as a 1024-byte read gives it, or "#" and
// a class name. A text message has no buffer size, so every buffer has room for it.
constexpr DWORD_PTR kLongestItem = 1024 + 1 + 256;

// Reads item `index` of a combo (CB_GETLBTEXTLEN / CB_GETLBTEXT) or list (LB_...) in W form.
// The text is the item's as the second message finds it, whole: a pass of the app's that waits
// for one of its calls takes the messages sent to it meanwhile, so the item can change between
// the two, and the length only sizes the buffer.
bool ReadItem(HWND control, UINT lengthMessage, UINT textMessage, int index, std::string* text) {
    DWORD_PTR length = 0;
    if (!SendQuery(control, lengthMessage, index, 0, &length)) return false;
    if (static_cast<LONG_PTR>(length) < 0) return false;
    std::vector<wchar_t> buffer(std::max(length, kLongestItem) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendQuery(control, textMessage, index, reinterpret_cast<LPARAM>(buffer.data()), &copied)) {
        return false;
    }
    if (static_cast<LONG_PTR>(copied) < 0) return false;
    *text = Narrow(buffer.data(), static_cast<int>(std::min<DWORD_PTR>(copied, buffer.size() - 1)));
    return true;
}

std::vector<std::string> ReadItems(HWND control, UINT countMessage, UINT lengthMessage,
                                   UINT textMessage) {
    std::vector<std::string> items;
    DWORD_PTR count = 0;
    if (!SendQuery(control, countMessage, 0, 0, &count)) return items;
    for (int i = 0; i < static_cast<int>(count); ++i) {
        std::string text;
        if (!ReadItem(control, lengthMessage, textMessage, i, &text)) break;
        items.push_back(text);
    }
    return items;
}

bool WaitAndClose(HANDLE event, DWORD timeoutMs) {
    bool signalled = WaitForSingleObject(event, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(event);
    return signalled;
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(5);
    }
}

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

int WineMajor() {
    static const int major = [] {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        if (ntdll == nullptr) return 0;
        using Version = const char*(__cdecl*)();
        auto version = reinterpret_cast<Version>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
        return version != nullptr ? std::atoi(version()) : 0;
    }();
    return major;
}

// ---- Paths ----------------------------------------------------------------------------------

const std::string& PanewardenExe() {
    if (g_panewardenExe.empty()) {
        const char* fromEnvironment = std::getenv("PW_EXE");
        if (fromEnvironment != nullptr) g_panewardenExe = fromEnvironment;
    }
    return g_panewardenExe;
}

void SetPanewardenExe(const std::string& path) { g_panewardenExe = path; }

std::string SiblingFile(const std::string& name) {
    char path[MAX_PATH] = "";
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path, length);
    size_t slash = self.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + name;
}

std::string HelperExe() { return SiblingFile("pw_e2e_helper.exe"); }

namespace {

// Set at the end of every test: each hung helper of that test stops. Made once, by name, so the
// helpers can open it.
HANDLE StopEvent() {
    static HANDLE event = [] {
        char name[64];
        std::snprintf(name, sizeof name, "pw-e2e-stop-%lu", static_cast<unsigned long>(GetCurrentProcessId()));
        return CreateEventA(nullptr, TRUE, FALSE, name);
    }();
    return event;
}

}  // namespace

std::string HungHelperArguments(const std::string& className) {
    StopEvent();
    return "hung " + className + " " + std::to_string(GetCurrentProcessId());
}

// ---- Processes ------------------------------------------------------------------------------

bool Process::Running() const {
    return handle != nullptr && WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
}

bool Process::WaitExit(DWORD* exitCode, DWORD timeoutMs) const {
    if (handle == nullptr || WaitForSingleObject(handle, timeoutMs) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(handle, &code);
    if (exitCode != nullptr) *exitCode = code;
    return true;
}

namespace {

Process Start(const std::string& exe, const std::string& arguments, DWORD flags,
              PROCESS_INFORMATION* info) {
    std::string commandLine = "\"" + exe + "\"";
    if (!arguments.empty()) commandLine += " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    Process process;
    if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr,
                        nullptr, &startup, info)) {
        return process;
    }
    process.handle = info->hProcess;
    process.id = info->dwProcessId;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_launched.push_back(info->hProcess);
    return process;
}

}  // namespace

Process Launch(const std::string& exe, const std::string& arguments) {
    PROCESS_INFORMATION info = {};
    Process process = Start(exe, arguments, 0, &info);
    if (process.handle != nullptr) CloseHandle(info.hThread);
    return process;
}

Process LaunchSuspended(const std::string& exe, const std::string& arguments, HANDLE* thread,
                        DWORD* threadId) {
    PROCESS_INFORMATION info = {};
    Process process = Start(exe, arguments, CREATE_SUSPENDED, &info);
    *thread = process.handle != nullptr ? info.hThread : nullptr;
    *threadId = process.handle != nullptr ? info.dwThreadId : 0;
    return process;
}

void KillLaunched() {
    std::vector<HANDLE> launched;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        launched.swap(g_launched);
    }
    for (HANDLE process : launched) {
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 0xDEAD);
        WaitForSingleObject(process, kTimeoutMs);
        CloseHandle(process);
    }
}

// ---- Reading windows ------------------------------------------------------------------------

// Both reads guard against what Wine 8 does: GetWindowTextA on the null handle answers 2 and
// writes stray bytes, and a failed GetClassNameA leaves the buffer as it was.
std::string WindowText(HWND window) {
    if (window == nullptr) return "";
    char buffer[1024] = "";
    int length = GetWindowTextA(window, buffer, sizeof buffer);
    return std::string(buffer, static_cast<size_t>(std::clamp(length, 0, 1023)));
}

std::string ClassName(HWND window) {
    char buffer[1024] = "";
    int length = GetClassNameA(window, buffer, sizeof buffer);
    return std::string(buffer, static_cast<size_t>(std::clamp(length, 0, 1023)));
}

std::string SentText(HWND window) {
    wchar_t buffer[1024] = L"";
    DWORD_PTR length = 0;
    if (!SendQuery(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), &length)) return "";
    return Narrow(buffer, static_cast<int>(std::min<DWORD_PTR>(length, 1023)));
}

bool SendText(HWND window, const std::string& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(static_cast<size_t>(std::max(length, 1)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    DWORD_PTR result = 0;
    return SendQuery(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.data()), &result) &&
           result != 0;
}

RECT RectIn(HWND window, HWND parent) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::vector<HWND> DirectChildren(HWND parent) {
    struct Walk {
        HWND parent;
        std::vector<HWND> children;
    } walk = {parent, {}};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM value) -> BOOL {
            Walk* walk = reinterpret_cast<Walk*>(value);
            if (GetAncestor(child, GA_PARENT) == walk->parent) walk->children.push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    return walk.children;
}

std::vector<HWND> TopLevelOrder() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM value) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(value)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::set<HWND> VisibleTopLevel() {
    std::set<HWND> visible;
    for (HWND window : TopLevelOrder()) {
        if (IsWindowVisible(window)) visible.insert(window);
    }
    return visible;
}

void HideShownSince(const std::set<HWND>& before) {
    for (HWND window : VisibleTopLevel()) {
        if (before.count(window) == 0) ShowWindowAsync(window, SW_HIDE);
    }
}

std::vector<HWND> TopLevelWindows(const std::string& className, DWORD processId) {
    std::vector<HWND> found;
    for (HWND window : TopLevelOrder()) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if ((processId == 0 || owner == processId) && ClassName(window) == className) {
            found.push_back(window);
        }
    }
    return found;
}

bool Responsive(HWND window, DWORD timeoutMs) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &ignored) != 0;
}

std::vector<std::string> ComboItems(HWND combo) {
    return ReadItems(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

bool ComboItem(HWND combo, int index, std::string* text) {
    return ReadItem(combo, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}

std::vector<std::string> ListRows(HWND list) {
    return ReadItems(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
}

std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows;
    DWORD_PTR count = 0;
    if (!SendQuery(list, LB_GETCOUNT, 0, 0, &count)) return rows;
    for (int row = 0; row < static_cast<int>(count); ++row) {
        DWORD_PTR selected = 0;
        if (SendQuery(list, LB_GETSEL, row, 0, &selected) && static_cast<LONG_PTR>(selected) > 0) {
            rows.push_back(row);
        }
    }
    return rows;
}

LONG ReportedState(HWND button) {
    DWORD_PTR state = 0;
    if (!SendQuery(button, BM_GETSTATE, 0, 0, &state)) return -1;
    return static_cast<LONG>(state);
}

std::string DisplayText(HWND window) {
    std::string caption = WindowText(window);
    return caption.empty() ? "#" + ClassName(window) : caption;
}

bool Above(HWND upper, HWND lower) {
    if (upper == nullptr || lower == nullptr || upper == lower) return false;
    for (HWND window = GetWindow(upper, GW_HWNDNEXT); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
        if (window == lower) return true;
    }
    return false;
}

COLORREF CaptionColour(HWND window) {
    WINDOWINFO info = {};
    info.cbSize = sizeof info;
    if (!GetWindowInfo(window, &info)) return CLR_INVALID;
    const int x = (info.rcWindow.left + info.rcWindow.right) / 2;
    const int y = (info.rcWindow.top + info.rcClient.top) / 2;
    HDC screen = GetDC(nullptr);
    COLORREF colour = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return colour;
}

std::string Hex(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", value);
    return text;
}

// ---- The running app ------------------------------------------------------------------------

HWND App::Button(const std::string& caption) const {
    for (HWND control : controls) {
        if (ClassName(control) == "Button" && WindowText(control) == caption) return control;
    }
    ADD_FAILURE() << "the main window has no button \"" << caption << "\"";
    return nullptr;
}

void StartApp(App* app, const std::string& arguments) {
    ASSERT_FALSE(PanewardenExe().empty()) << "pass the path of panewarden.exe (argument or PW_EXE)";
    // A copy left from before would be woken instead of a new one starting.
    ASSERT_TRUE(WaitFor([] { return TopLevelWindows("Panewarden", 0).empty(); }))
        << "a window of class Panewarden is already there";

    app->process = Launch(PanewardenExe(), arguments);
    // ERROR_INTERNAL_ERROR (1359) is Wine's answer when the new process ended before its start-up
    // was done; the failure names this start.
    ASSERT_NE(app->process.handle, nullptr)
        << "the start of the app: CreateProcessA failed for " << PanewardenExe() << " (error " << GetLastError() << ")";

    // Start-up shows the main window only after all its controls exist.
    bool up = WaitFor([app] {
        for (HWND window : TopLevelWindows("Panewarden", app->process.id)) {
            if (WindowText(window) == "PAnewarden" && IsWindowVisible(window)) {
                app->main = window;
                return true;
            }
        }
        return !app->process.Running();
    });
    DWORD code = 0;
    ASSERT_FALSE(app->process.WaitExit(&code, 0)) << "panewarden.exe ended with exit code " << code;
    ASSERT_TRUE(up && app->main != nullptr) << "no visible main window in time";
    ASSERT_TRUE(WaitFor([app] { return Responsive(app->main); }))
        << "the main window's thread takes no messages";

    app->controls = DirectChildren(app->main);
    for (HWND control : app->controls) {
        std::string name = ClassName(control);
        if (name == "ComboBox") app->combo = control;
        if (name == "ListBox") app->list = control;
    }
    ASSERT_NE(app->combo, nullptr) << "no combo box among the main window's children";
    ASSERT_NE(app->list, nullptr) << "no list box among the main window's children";
}

// ---- Pressing buttons -----------------------------------------------------------------------

bool SendFromHelper(std::function<void()> work, DWORD timeoutMs) {
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE signal = nullptr;
    HANDLE finished = nullptr;
    DuplicateHandle(GetCurrentProcess(), done, GetCurrentProcess(), &signal, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    DuplicateHandle(GetCurrentProcess(), done, GetCurrentProcess(), &finished, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    struct Write {
        std::function<void()> work;
        HANDLE signal;
        static DWORD WINAPI Run(LPVOID param) {
            std::unique_ptr<Write> write(static_cast<Write*>(param));
            write->work();
            SetEvent(write->signal);
            CloseHandle(write->signal);
            return 0;
        }
    };
    auto* write = new Write{std::move(work), signal};
    HANDLE thread = CreateThread(nullptr, 0, Write::Run, write, 0, nullptr);
    if (thread == nullptr) {
        delete write;
        CloseHandle(signal);
        CloseHandle(finished);
        CloseHandle(done);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_senders.push_back(Sender{thread, finished});
    }
    return WaitAndClose(done, timeoutMs);
}

namespace {

// Has the app paint now what is waiting to be painted, through sent WM_PAINTs, so that no
// queued WM_PAINT starts a pass of its own.
void FlushPaint(HWND main) { RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

}  // namespace

bool SetButtonState(HWND button, LONG state) {
    HWND main = GetAncestor(button, GA_ROOT);
    return SendFromHelper(
        [main, button, state] {
            FlushPaint(main);
            SetWindowLongW(button, kButtonStateOffset, state);
        },
        kTimeoutMs);
}

Pass Hold(const App& app, HWND button) {
    Pass pass;
    pass.app = &app;
    pass.button = button;
    if (button == nullptr) {
        ADD_FAILURE() << "no button to press";
        return pass;
    }
    // The press's message goes out the moment the app has taken the state: another message that
    // the app takes in between (one of Wine's own) would start the pass first, and the press's
    // message would then be taken inside whatever box that pass opens.
    HWND main = GetAncestor(button, GA_ROOT);
    const bool held = SendFromHelper(
        [main, button] {
            FlushPaint(main);
            SetWindowLongW(button, kButtonStateOffset, kHeldState);
            PostMessageA(button, BM_SETSTATE, FALSE, 0);
        },
        kTimeoutMs);
    if (!held) {
        ADD_FAILURE() << "the app did not take the held state of \"" << WindowText(button) << "\"";
        pass.button = nullptr;
    }
    return pass;
}

bool WaitForPass(Pass& pass, DWORD timeoutMs) {
    if (pass.app == nullptr || (pass.button == nullptr && pass.marker == 0)) return false;
    const App& app = *pass.app;
    pass.box = nullptr;
    pass.over = false;
    // The box first: a pass that another message started (a paint, one of Wine's own) fires
    // before the press's own message is taken, and the box's modal loop then dispatches that
    // message, which clears the held state while the box is open.
    WaitFor(
        [&] {
            pass.box = FindBox(app.main);
            if (pass.box != nullptr) {
                pass.boxed = true;
                return true;
            }
            if (pass.button != nullptr) {
                pass.over = GetWindowLongW(pass.button, kButtonStateOffset) != kHeldState;
            } else {
                DWORD_PTR extent = 0;
                pass.over = SendQuery(app.list, LB_GETHORIZONTALEXTENT, 0, 0, &extent, 100) &&
                            static_cast<int>(extent) == pass.marker;
            }
            return pass.over;
        },
        timeoutMs);
    if (pass.over && pass.button != nullptr) {
        HWND button = pass.button;
        bool released = SendFromHelper(
            [button] { SetWindowLongW(button, kButtonStateOffset, kReleasedState); }, kTimeoutMs);
        EXPECT_TRUE(released) << "the app did not take the released state";
        // Should another message have started the pass after all, its box's modal loop took the
        // press's message, and the released state says nothing of the rest of the command; a
        // message posted now is taken once the pass has ended.
        if (pass.boxed) {
            Pass after = Tick(app, timeoutMs);
            pass.over = after.over;
            pass.box = after.box;
        }
    }
    return pass.over;
}

Pass Press(const App& app, HWND button, DWORD timeoutMs) {
    Pass pass = Hold(app, button);
    if (pass.button == nullptr) return pass;
    WaitForPass(pass, timeoutMs);
    EXPECT_TRUE(pass.over || pass.box != nullptr)
        << "the pass for \"" << WindowText(button) << "\" neither ended nor opened a box";
    return pass;
}

Pass Press(const App& app, const std::string& caption, DWORD timeoutMs) {
    HWND button = app.Button(caption);
    if (button == nullptr) return Pass();
    return Press(app, button, timeoutMs);
}

Pass Tick(const App& app, DWORD timeoutMs) {
    Pass pass;
    pass.app = &app;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        pass.marker = g_nextMarker++;
    }
    HWND main = app.main;
    if (!SendFromHelper([main] { FlushPaint(main); }, kTimeoutMs)) {
        ADD_FAILURE() << "the app did not paint";
        return pass;
    }
    PostMessageA(app.list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(pass.marker), 0);
    WaitForPass(pass, timeoutMs);
    EXPECT_TRUE(pass.over || pass.box != nullptr) << "the pass neither ended nor opened a box";
    return pass;
}

HWND WaitForTopLevel(const std::string& className, DWORD processId, DWORD timeoutMs) {
    HWND window = nullptr;
    WaitFor(
        [&] {
            std::vector<HWND> found = TopLevelWindows(className, processId);
            window = found.empty() ? nullptr : found.front();
            return window != nullptr;
        },
        timeoutMs);
    return window;
}

void FindTarget(const App& app, const std::string& caption) {
    ASSERT_TRUE(SendText(app.combo, caption));
    ASSERT_TRUE(Press(app, "Find").over) << "\"Find\" for \"" << caption << "\" did not end its pass";
    ASSERT_EQ(SentText(app.combo), caption) << "Find did not take the window";
}

void HideInTurn(const App& app, WindowThread& thread, const std::vector<std::string>& captions,
                std::vector<HWND>* windows) {
    windows->clear();
    for (const std::string& caption : captions) {
        HWND window = thread.Create(Captioned(caption));
        ASSERT_NE(window, nullptr) << caption;
        // A failed Find leaves the previous target in place; hiding that would list it twice.
        ASSERT_NO_FATAL_FAILURE(FindTarget(app, caption));
        ASSERT_TRUE(Press(app, "Hide Window").over) << caption;
        ASSERT_TRUE(WaitFor([window] { return !IsWindowVisible(window); })) << caption;
        windows->push_back(window);
    }
    ASSERT_EQ(ListRows(app.list), captions);
}

// ---- Message boxes --------------------------------------------------------------------------

HWND FindBox(HWND owner) {
    for (HWND window : TopLevelWindows("#32770", 0)) {
        if (GetWindow(window, GW_OWNER) == owner && IsWindowVisible(window)) return window;
    }
    return nullptr;
}

HWND WaitForBox(HWND owner, DWORD timeoutMs) {
    HWND box = nullptr;
    WaitFor([&] { return (box = FindBox(owner)) != nullptr; }, timeoutMs);
    return box;
}

std::string BoxText(HWND box) {
    for (HWND child : DirectChildren(box)) {
        if (ClassName(child) != "Static") continue;
        std::string text = WindowText(child);
        if (!text.empty()) return text;
    }
    return "";
}

std::vector<int> BoxButtons(HWND box) {
    std::vector<int> ids;
    for (HWND child : DirectChildren(box)) {
        if (ClassName(child) == "Button" && IsWindowVisible(child)) ids.push_back(GetDlgCtrlID(child));
    }
    return ids;
}

bool AnswerBox(HWND box, int id) {
    if (box == nullptr || !PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0)) return false;
    return WaitFor([box] { return !IsWindow(box) || !IsWindowVisible(box); });
}

// ---- Windows of our own ---------------------------------------------------------------------

namespace {

constexpr UINT kRunTask = WM_APP + 1;
constexpr UINT kHang = WM_APP + 2;

std::set<std::string> g_classes;  // registered by Create(), guarded by g_mutex

std::mutex g_countMutex;
std::map<std::pair<HWND, UINT>, int> g_messageCounts;  // guarded by g_countMutex

// A window thread's stall (WindowThread::StallIn), kept where its window procedure finds it.
struct Stall {
    std::atomic<UINT> message{0};  // the message to stall in next; 0 for none
    std::atomic<bool> inside{false};
    std::atomic<UINT> callIn{0};  // the message to run `call` in next; 0 for none
    std::mutex callMutex;
    std::function<void()> call;   // guarded by callMutex; set before `callIn`
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // While the thread makes its own changes as it wakes: shows and hides that other threads
    // sent meanwhile and that reached its windows inside those changes (WindowThread::ResumeAfter).
    bool waking = false;
    std::atomic<int> takenWaking{0};
    ~Stall() {
        CloseHandle(entered);
        CloseHandle(release);
    }
};
thread_local Stall* t_stall = nullptr;

thread_local UINT t_afterMessage = 0;  // AfterNextMessage
thread_local std::function<void()>* t_afterWork = nullptr;

// Holds the message for kStallMs or until released, taking the messages sent meanwhile.
void StallHere(Stall& stall) {
    stall.inside = true;
    SetEvent(stall.entered);
    const ULONGLONG until = GetTickCount64() + kStallMs;
    for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
        const DWORD waited = MsgWaitForMultipleObjects(1, &stall.release, FALSE, static_cast<DWORD>(until - now),
                                                       QS_SENDMESSAGE);
        if (waited != WAIT_OBJECT_0 + 1) break;
        MSG ignored;
        PeekMessageA(&ignored, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    stall.inside = false;
}

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> lock(g_countMutex);
        ++g_messageCounts[{window, message}];
    }
    if (t_stall != nullptr && t_stall->waking && InSendMessage() &&
        (message == WM_SHOWWINDOW ||
         (message == WM_WINDOWPOSCHANGING &&
          (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0))) {
        ++t_stall->takenWaking;
    }
    if (t_stall != nullptr && message != 0) {
        UINT expected = message;
        if (t_stall->message.compare_exchange_strong(expected, 0)) StallHere(*t_stall);
        expected = message;
        if (t_stall->callIn.compare_exchange_strong(expected, 0)) {
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> lock(t_stall->callMutex);
                call.swap(t_stall->call);
            }
            if (call) call();
        }
    }
    const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
    if (t_afterWork != nullptr && message == t_afterMessage) {
        std::unique_ptr<std::function<void()>> work(t_afterWork);
        t_afterWork = nullptr;
        t_afterMessage = 0;
        (*work)();
    }
    return result;
}

bool EnsureClass(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_classes.count(name) != 0) return true;
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TestWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = name.c_str();
    if (RegisterClassExA(&windowClass) == 0) return false;
    g_classes.insert(name);
    return true;
}

}  // namespace

// Work for a window thread. The caller waits for it with a bound; work abandoned before it
// started never runs, since it may refer to the caller's stack.
class WindowThread::Task {
public:
    explicit Task(const std::function<void()>& work) : work_(work) {}
    ~Task() { CloseHandle(done_); }
    void RunOnce() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (abandoned_) return;
        work_();
        SetEvent(done_);
    }
    bool Wait(DWORD timeoutMs) {
        if (WaitForSingleObject(done_, timeoutMs) == WAIT_OBJECT_0) return true;
        std::lock_guard<std::mutex> lock(mutex_);  // a task under way finishes first
        abandoned_ = true;
        return WaitForSingleObject(done_, 0) == WAIT_OBJECT_0;
    }

private:
    std::function<void()> work_;  // a copy, whose captures may still refer to the caller
    HANDLE done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::mutex mutex_;
    bool abandoned_ = false;
};

void AfterNextMessage(UINT message, const std::function<void()>& work) {
    delete t_afterWork;
    t_afterWork = new std::function<void()>(work);
    t_afterMessage = message;
}

WindowPlan Captioned(const std::string& caption) {
    WindowPlan plan;
    plan.caption = caption;
    return plan;
}

int MessageCount(HWND window, UINT message) {
    std::lock_guard<std::mutex> lock(g_countMutex);
    auto it = g_messageCounts.find({window, message});
    return it == g_messageCounts.end() ? 0 : it->second;
}

struct WindowThread::State {
    // A thread of the window system's own making, not a std::thread: one that does not end is a
    // failure that names it, and nothing is left joinable to end the driver.
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    HANDLE resume = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE hanging = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<HWND> windows;  // touched on the window thread only
    std::string name;           // the caption of its first window, for a failure message
    bool stopped = false;
    Stall stall;
    std::function<void()> onWake;  // set before `resume`, run by the thread as it wakes

    ~State() {
        if (thread != nullptr) CloseHandle(thread);
        CloseHandle(resume);
        CloseHandle(hanging);
        CloseHandle(finished);
    }

    // Whether the thread can take a round trip now: it neither hangs nor stalls.
    bool TakesWork() const {
        return WaitForSingleObject(hanging, 0) != WAIT_OBJECT_0 && !stall.inside;
    }

    static DWORD WINAPI Start(LPVOID param) {
        std::unique_ptr<std::pair<std::shared_ptr<State>, HANDLE>> start(
            static_cast<std::pair<std::shared_ptr<State>, HANDLE>*>(param));
        start->first->Loop(start->second);
        return 0;
    }

    void Loop(HANDLE ready) {
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
        threadId = GetCurrentThreadId();
        t_stall = &stall;
        SetEvent(ready);
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            if (msg.hwnd == nullptr && msg.message == kRunTask) {
                std::unique_ptr<std::shared_ptr<Task>> task(reinterpret_cast<std::shared_ptr<Task>*>(msg.lParam));
                (*task)->RunOnce();
            } else if (msg.hwnd == nullptr && msg.message == kHang) {
                SetEvent(hanging);
                // Hung until Resume() or Stop(); the bound only keeps a driver that lost track
                // of the thread from waiting on it for ever.
                WaitForSingleObject(resume, kHangLimitMs);
                ResetEvent(hanging);
                std::function<void()> first;
                first.swap(onWake);
                stall.waking = true;
                if (first) first();
                stall.waking = false;
            } else {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (IsWindow(*it)) DestroyWindow(*it);
        }
        SetEvent(finished);
    }

    void Stop() {
        if (stopped) return;
        stopped = true;
        SetEvent(resume);
        stall.message = 0;
        stall.callIn = 0;  // its work may refer to a test that has ended
        SetEvent(stall.release);
        PostThreadMessageA(threadId, WM_QUIT, 0, 0);
        if (WaitForSingleObject(finished, kTimeoutMs) != WAIT_OBJECT_0) {
            // Its state is shared with the thread, so leaving it is safe; it only leaks.
            ADD_FAILURE() << "the window thread " << threadId << " of \"" << name << "\" did not end within "
                          << kTimeoutMs << " ms";
        }
    }
};

namespace {
std::vector<std::shared_ptr<WindowThread::State>> g_windowThreads;  // guarded by g_mutex
}

WindowThread::WindowThread() : state_(std::make_shared<State>()) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto* start = new std::pair<std::shared_ptr<State>, HANDLE>(state_, ready);
    state_->thread = CreateThread(nullptr, 0, State::Start, start, 0, nullptr);
    if (state_->thread == nullptr) delete start;
    if (state_->thread == nullptr || WaitForSingleObject(ready, kTimeoutMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "a window thread did not start";
    }
    CloseHandle(ready);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_windowThreads.push_back(state_);
}

WindowThread::~WindowThread() {
    state_->Stop();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_windowThreads.erase(std::remove(g_windowThreads.begin(), g_windowThreads.end(), state_),
                          g_windowThreads.end());
}

namespace {

// Posts `work` to the window thread and waits up to `timeoutMs` for it; answers whether it ran.
bool PostWork(DWORD threadId, const std::function<void()>& work, DWORD timeoutMs, bool* posted) {
    auto task = std::make_shared<WindowThread::Task>(work);
    auto* message = new std::shared_ptr<WindowThread::Task>(task);
    *posted = PostThreadMessageA(threadId, kRunTask, 0, reinterpret_cast<LPARAM>(message)) != FALSE;
    if (!*posted) {
        delete message;
        return false;
    }
    return task->Wait(timeoutMs);
}

}  // namespace

bool MainWindowInFront(const App& app, const std::vector<WindowThread*>* threads) {
    if (!Flush(&app, threads)) return false;
    if (GetForegroundWindow() != app.main && !SetForegroundWindow(app.main)) return false;
    return WaitFor([&] { return Flush(&app, threads) && GetForegroundWindow() == app.main; });
}

AppThreadHeld::AppThreadHeld(const App& app)
    : thread_(OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(app.main, nullptr))) {
    held_ = thread_ != nullptr && SuspendThread(thread_) != static_cast<DWORD>(-1);
}

AppThreadHeld::~AppThreadHeld() {
    if (held_) ResumeThread(thread_);
    if (thread_ != nullptr) CloseHandle(thread_);
}

bool Flush(const App* app, const std::vector<WindowThread*>* threads, DWORD timeoutMs) {
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    const auto left = [until] {
        const ULONGLONG now = GetTickCount64();
        return now < until ? static_cast<DWORD>(until - now) : 0;
    };
    // The X server reports some changes (a focus given, a window mapped) a moment after the call
    // that made them, to the thread of the window, which takes them at its next round trip: the
    // same reading after three round trips in a row, not two, leaves such a report room to land.
    constexpr int kSameReadings = 3;
    std::vector<HWND> last;
    int same = 0;
    for (int round = 0; left() > 0; ++round) {
        std::vector<DWORD> ids;
        if (threads != nullptr) {
            for (WindowThread* thread : *threads) ids.push_back(thread->ThreadId());
        } else {
            std::lock_guard<std::mutex> lock(g_mutex);
            for (const auto& state : g_windowThreads) {
                if (!state->stopped && state->TakesWork()) ids.push_back(state->threadId);
            }
        }
        bool posted = false;
        for (DWORD id : ids) {
            if (!PostWork(id, [] {}, left(), &posted) && posted) return false;
        }
        if (app != nullptr && !Tick(*app, left()).over) return false;
        std::vector<HWND> now = TopLevelOrder();
        now.push_back(GetForegroundWindow());
        same = round > 0 && now == last ? same + 1 : 1;
        if (same == kSameReadings) return true;
        last.swap(now);
    }
    return false;
}

bool WindowThread::RoundTrip(DWORD timeoutMs) {
    bool posted = false;
    return PostWork(state_->threadId, [] {}, timeoutMs, &posted);
}

bool WindowThread::Run(const std::function<void()>& work) {
    bool posted = false;
    if (PostWork(state_->threadId, work, kTimeoutMs, &posted)) return true;
    if (!posted) {
        ADD_FAILURE() << "the window thread takes no work";
        return false;
    }
    // `work` may refer to the caller's stack: once abandoned it never runs.
    ADD_FAILURE() << "work on the window thread " << state_->threadId << " of \"" << state_->name
                  << "\" did not end within " << kTimeoutMs << " ms (is the thread hung?)";
    return false;
}

HWND WindowThread::Create(const WindowPlan& plan) {
    if (!EnsureClass(plan.className)) {
        ADD_FAILURE() << "could not register the window class " << plan.className;
        return nullptr;
    }
    HWND window = nullptr;
    State* state = state_.get();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (state->name.empty()) state->name = plan.caption;
    }
    const bool quiet = !plan.activate && (plan.style & WS_CHILD) == 0 && (plan.style & WS_VISIBLE) != 0;
    Run([&] {
        window = CreateWindowExA(plan.exStyle, plan.className.c_str(), plan.caption.c_str(),
                                 quiet ? plan.style & ~WS_VISIBLE : plan.style, plan.x, plan.y, plan.width,
                                 plan.height, plan.parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (window != nullptr) state->windows.push_back(window);
        if (window != nullptr && quiet) ShowWindow(window, SW_SHOWNOACTIVATE);
    });
    return window;
}

void WindowThread::Hang() {
    ResetEvent(state_->resume);
    PostThreadMessageA(state_->threadId, kHang, 0, 0);
    if (WaitForSingleObject(state_->hanging, kTimeoutMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the window thread did not stop taking messages";
    }
}

void WindowThread::Resume() { SetEvent(state_->resume); }

void WindowThread::ResumeAfter(const std::function<void()>& work) {
    state_->onWake = work;
    SetEvent(state_->resume);
}

int WindowThread::TakenWhileWaking() const { return state_->stall.takenWaking; }

void WindowThread::StallIn(UINT message) {
    ResetEvent(state_->stall.entered);
    ResetEvent(state_->stall.release);
    state_->stall.message = message;
}

void WindowThread::CallIn(UINT message, const std::function<void()>& work) {
    state_->stall.callIn = 0;
    {
        std::lock_guard<std::mutex> lock(state_->stall.callMutex);
        state_->stall.call = work;
    }
    state_->stall.callIn = message;
}

bool WindowThread::Stalled() const { return WaitForSingleObject(state_->stall.entered, 0) == WAIT_OBJECT_0; }

void WindowThread::EndStall() {
    state_->stall.message = 0;
    SetEvent(state_->stall.release);
}

DWORD WindowThread::ThreadId() const { return state_->threadId; }

void CleanUpAfterTest() {
    SetEvent(StopEvent());
    KillLaunched();
    ResetEvent(StopEvent());
    std::vector<std::shared_ptr<WindowThread::State>> threads;
    std::vector<Sender> senders;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        threads = g_windowThreads;
        senders.swap(g_senders);
    }
    for (auto& state : threads) state->Stop();
    // Every write went to a process that has ended by now, so each of these ends at once.
    for (Sender& sender : senders) {
        if (WaitForSingleObject(sender.done, kTimeoutMs) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "a write to the app did not return";
        }
        CloseHandle(sender.thread);
        CloseHandle(sender.done);
    }
    std::set<std::string> classes;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        classes.swap(g_classes);
    }
    for (const std::string& name : classes) UnregisterClassA(name.c_str(), GetModuleHandleA(nullptr));
    std::lock_guard<std::mutex> lock(g_countMutex);
    g_messageCounts.clear();
}

}  // namespace e2e
