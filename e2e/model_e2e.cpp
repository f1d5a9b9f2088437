// The seeded random run of model/watch_model.h on the real exe under Wine: the same generator and
// the same reference model as the simulated desktop's run (tests/watch_model_test.cpp), with
// Win32 reads and acts from the driver as the desktop. Other programs are window threads of the
// driver, the first two standing for programs 1 and 2 of the generator, and a second process
// (the helper in its "serve" mode) for program 3; on some steps one of them re-stacks a window,
// or a thread stops answering and later answers again. A program that does not answer changes
// its windows as it wakes, before it takes what we sent it meanwhile; one program at a time
// stops answering, so that every call of ours it holds lands as it wakes, and the order in which
// the changes reach a window is one the driver knows. Wine answers a show or hide that changes
// nothing on the caller's side, so such a call of ours reaches a window that does not answer
// ahead of its program's change: the app tells the driver which of its calls came back, through
// a DLL the driver loads into it (answer_log.h).
//
// After every step: the list box rows equal the model's (where the order in which the changes
// reached the windows fixes them, see model/watch_model.h), the pass ended within its bound (a base
// and a tenth of a second for each window on the desktop), and the program answers; once no
// program is held, every window shows as the model has it (its own flag and show state), within
// a bound while what we handed over lands. The window system's own windows (Wine's, on our
// threads and on the driver's) are not compared: the model learns them again at each such step.
// Nothing is pressed or picked again: what the harness cannot make deterministic is a failure
// that names its step. The run goes on past a divergence (see pwmodel::Result) and ends with
// "model run on Wine: seed S, N steps, D divergences".
//
//   PW_SEED=... PW_STEPS=... e2e/run-e2e.sh --gtest_filter='WineModel.*'
// (PW_TEST_LIMIT_S raises the driver's limit per test for a long run; PW_TRACE=1 prints every step.)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e/answer_log.h"
#include "e2e/harness.h"
#include "e2e/show_in_place.h"
#include "model/watch_model.h"

namespace e2e {
namespace {

using pwmodel::Answer;
using pwmodel::Button;
using pwmodel::Window;

// Enough for the default CI run to show its worth in well under the driver's limit.
constexpr long kDefaultSteps = 1000;
// A pass's bound: a base, and the couriers' bound for every window that a pass may reach ("Hide
// all" and "+ALL" walk them all, each call waiting for its thread up to a tenth of a second).
constexpr DWORD kPassBoundMs = 5000;
constexpr DWORD kPassPerWindowMs = 100;
constexpr int kTextLimit = 1023;
// How long a program waits for what we handed over to land before it changes a window.
constexpr DWORD kLandedMs = 3000;

HWND H(Window window) { return reinterpret_cast<HWND>(window); }
Window W(HWND window) { return reinterpret_cast<Window>(window); }

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return "";
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &text[0], bytes, nullptr, nullptr);
    }
    return text;
}

// A window's text as another process reads it with GetWindowTextA: from the window system, never
// through a message, so a hung thread cannot hold the read up.
std::string StoredText(HWND window) {
    wchar_t buffer[kTextLimit + 1] = L"";
    int length = InternalGetWindowText(window, buffer, kTextLimit + 1);
    std::string text = Narrow(std::wstring(buffer, static_cast<std::size_t>(std::max(length, 0))));
    return text.substr(0, kTextLimit);
}

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

class WineModel : public AppTest, public pwmodel::Desktop {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        for (HWND control : app.controls) {
            if (ClassName(control) == "Button") buttons_[WindowText(control)] = control;
        }
        ASSERT_NO_FATAL_FAILURE(LogAnswers());
        programs_.resize(kServer + 1);
        for (int program = 0; program < kServer; ++program) AddThread(program);
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }
    // Every program answers again before any thread ends: a thread that destroys a window owning
    // a pop-up of a hung thread would wait for it.
    void TearDown() override {
        serverWake_.clear();
        if (programs_.size() > kServer && programs_[kServer].hung) LeaveForServer();
        if (resume_ != nullptr) SetEvent(resume_);
        if (wakeMemory_ != nullptr) CloseHandle(wakeMemory_);
        if (answers_ != nullptr) UnmapViewOfFile(const_cast<answers::Log*>(answers_));
        if (answersMapping_ != nullptr) CloseHandle(answersMapping_);
        for (Program& program : programs_) {
            if (program.thread) program.thread->Resume();
        }
    }

    // The app notes what each of its shows and hides came back from (answer_log.h): a thread of
    // its own loads the DLL that does it, into the log made for it here.
    void LogAnswers() {
        const std::string name = answers::MappingName(app.process.id);
        answersMapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(answers::Log), name.c_str());
        ASSERT_NE(answersMapping_, nullptr) << "no log for the app's answers (error " << GetLastError() << ")";
        answers_ = static_cast<volatile answers::Log*>(MapViewOfFile(answersMapping_, FILE_MAP_WRITE, 0, 0, sizeof(answers::Log)));
        ASSERT_NE(answers_, nullptr) << "the log for the app's answers cannot be read";
        const std::string dll = SiblingFile("pw_e2e_answers.dll");
        void* path = VirtualAllocEx(app.process.handle, nullptr, dll.size() + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        ASSERT_NE(path, nullptr) << "no room in the app for the DLL's path";
        ASSERT_TRUE(WriteProcessMemory(app.process.handle, path, dll.c_str(), dll.size() + 1, nullptr));
        // The system's DLLs lie where they lie in every process, so LoadLibraryA is where ours has it.
        auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
        HANDLE loader = CreateRemoteThread(app.process.handle, nullptr, 0, load, path, 0, nullptr);
        ASSERT_NE(loader, nullptr) << "no thread in the app to load " << dll << " (error " << GetLastError() << ")";
        const DWORD waited = WaitForSingleObject(loader, kTimeoutMs);
        DWORD loaded = 0;
        GetExitCodeThread(loader, &loaded);
        CloseHandle(loader);
        ASSERT_EQ(waited, WAIT_OBJECT_0) << "the app's thread did not load " << dll << " in time";
        ASSERT_NE(loaded, 0u) << "the app did not load " << dll;
        ASSERT_EQ(answers_->patched, 2) << "the DLL found " << answers_->patched
                                        << " of the app's imports of ShowWindow and ShowOwnedPopups";
    }

    // The second process, program 3 of the generator.
    void StartServer() {
        const std::string pid = std::to_string(GetCurrentProcessId());
        static HANDLE resume = CreateEventA(nullptr, TRUE, FALSE, ("pw-e2e-resume-" + pid).c_str());
        static HANDLE idle = CreateEventA(nullptr, TRUE, FALSE, ("pw-e2e-idle-" + pid).c_str());
        resume_ = resume;
        serverIdle_ = idle;
        ResetEvent(resume_);
        server_ = Launch(HelperExe(), "serve " + pid);
        ASSERT_NE(server_.handle, nullptr) << "the helper did not start";
        const std::string title = "pw-e2e-serve " + pid;
        ASSERT_TRUE(WaitFor([&] {
            serve_ = FindWindowExA(HWND_MESSAGE, nullptr, "PwE2eServe", title.c_str());
            return serve_ != nullptr || !server_.Running();
        }));
        ASSERT_NE(serve_, nullptr) << "the helper shows no command window";
        programs_[kServer].threadId = GetWindowThreadProcessId(serve_, nullptr);
    }

    // One command to the helper (see helper.cpp); 0 when it did not answer.
    LRESULT Command(ULONG_PTR code, const std::vector<std::string>& args, bool mustAnswer = true) {
        std::string text;
        for (const std::string& arg : args) text += arg + "\n";
        COPYDATASTRUCT data = {};
        data.dwData = code;
        data.cbData = static_cast<DWORD>(text.size() + 1);
        data.lpData = &text[0];
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(serve_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, kTimeoutMs,
                                 &answer)) {
            // The step fails with what came before it, once the desktop has answered for it.
            if (mustAnswer && helperProblem_.empty()) {
                helperProblem_ = "the helper did not answer command " + std::to_string(code) + " within " +
                                 std::to_string(kTimeoutMs) + " ms";
            }
            return 0;
        }
        return static_cast<LRESULT>(answer);
    }

    static std::string Hex(const void* value) {
        char text[32];
        std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(value)));
        return text;
    }
    static std::string Hex(DWORD value) { return Hex(reinterpret_cast<const void*>(static_cast<UINT_PTR>(value))); }

    // ---- the desktop ----
    std::vector<Window> TopLevel() override {
        std::vector<Window> out;
        for (HWND w : TopLevelOrder()) out.push_back(W(w));
        return out;
    }
    std::vector<Window> Children(Window w) override {
        std::vector<Window> out;
        for (HWND child : DirectChildren(H(w))) out.push_back(W(child));
        return out;
    }
    bool Exists(Window w) override { return IsWindow(H(w)) != FALSE; }
    Window Parent(Window w) override {
        HWND parent = GetAncestor(H(w), GA_PARENT);
        return parent == GetDesktopWindow() ? 0 : W(parent);
    }
    Window Owner(Window w) override { return W(GetWindow(H(w), GW_OWNER)); }
    bool OwnVisible(Window w) override { return (GetWindowLongW(H(w), GWL_STYLE) & WS_VISIBLE) != 0; }
    pwmodel::ShowState StateOf(Window w) override {
        const LONG style = GetWindowLongW(H(w), GWL_STYLE);
        return (style & WS_MINIMIZE) != 0   ? pwmodel::ShowState::Minimized
               : (style & WS_MAXIMIZE) != 0 ? pwmodel::ShowState::Maximized
                                            : pwmodel::ShowState::Normal;
    }
    // Wine 8 keeps the mark that would bring a pop-up back in the pop-up's own process, so our
    // ShowOwnedPopups(owner, TRUE) shows none of another's (WineFacts.ShowOwnedPopups...).
    bool OwnerShowsAgain(Window popup) override { return ProcessOf(H(popup)) == app.process.id; }
    std::string CaptionOf(Window w) override {
        // The program reads its own windows through WM_GETTEXT (a combo box answers its edit
        // text), every other program's from the window system.
        if (ProcessOf(H(w)) == app.process.id) return SentText(H(w));
        return StoredText(H(w));
    }
    // A class name as another process reads it: the spelling under which the name was first
    // registered anywhere, since class names are shared atoms that do not tell letter case apart.
    // Our own process would read its own spelling instead.
    std::string ClassOf(Window w) override {
        HWND window = H(w);
        if (ProcessOf(window) == GetCurrentProcessId()) {
            char name[kTextLimit + 1] = "";
            const ATOM atom = static_cast<ATOM>(GetClassLongW(window, GCW_ATOM));
            const UINT length = atom != 0 ? GlobalGetAtomNameA(atom, name, sizeof name) : 0;
            if (length > 0) return std::string(name, length);
        }
        return ClassName(window);
    }
    bool EveryThreadAnswers() override {
        return std::none_of(programs_.begin(), programs_.end(), [](const Program& p) { return p.hung; });
    }
    int ThreadProgram(HWND window) const {
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        for (std::size_t program = 0; program < programs_.size(); ++program) {
            if (thread != 0 && thread == programs_[program].threadId) return static_cast<int>(program);
        }
        return -1;
    }

    // ---- the program ----
    Window Main() override { return W(app.main); }
    std::vector<std::string> ListRows() override { return e2e::ListRows(app.list); }
    std::vector<bool> ListSelection() override {
        std::vector<bool> selected;
        DWORD_PTR count = 0;
        if (!SendMessageTimeoutW(app.list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, kPassBoundMs, &count)) return selected;
        for (int r = 0; r < static_cast<int>(count); ++r) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(app.list, LB_GETSEL, static_cast<WPARAM>(r), 0, SMTO_NORMAL, kPassBoundMs, &answer);
            selected.push_back(static_cast<LONG_PTR>(answer) > 0);
        }
        return selected;
    }
    std::vector<std::string> ComboItems() override { return e2e::ComboItems(app.combo); }
    std::string ComboText() override { return SentText(app.combo); }
    bool Dormant() override { return IsWindowVisible(app.main) == FALSE; }
    // What a pass over this desktop may take at most.
    static DWORD PassBoundMs() {
        return kPassBoundMs + kPassPerWindowMs * static_cast<DWORD>(TopLevelOrder().size());
    }
    // A desktop that did not come to rest before the step is the step's failure.
    bool Unsteady(pwmodel::Outcome* outcome) {
        if (steadyProblem_.empty()) return false;
        outcome->problem = steadyProblem_;
        steadyProblem_.clear();
        return true;
    }
    std::string Alive() override {
        for (int program = 0; program < static_cast<int>(programs_.size()); ++program) {
            if (!programs_[program].thread) continue;
            const int taken = programs_[program].thread->TakenWhileWaking();
            if (taken == programs_[program].takenWaking) continue;
            programs_[program].takenWaking = taken;
            if (helperProblem_.empty()) {
                helperProblem_ = "program " + std::to_string(program + 1) +
                                 " took a show or hide sent to it inside its own change as it woke, which then came first";
            }
        }
        if (!helperProblem_.empty()) {
            std::string problem;
            problem.swap(helperProblem_);
            return problem;
        }
        return Responsive(app.main, kPassBoundMs) ? "" : "the program does not answer within 5 s";
    }

    // ---- the user ----
    HWND ButtonWindow(Button button, pwmodel::Outcome* outcome) {
        auto it = buttons_.find(pwmodel::Caption(button));
        if (it != buttons_.end()) return it->second;
        outcome->problem = std::string("the main window has no button \"") + pwmodel::Caption(button) + "\"";
        return nullptr;
    }
    pwmodel::Outcome Press(Button button, Answer answer, Window foreground) override {
        pwmodel::Outcome outcome;
        HWND window = ButtonWindow(button, &outcome);
        if (window == nullptr || Unsteady(&outcome)) return outcome;
        if (button == Button::Mouse) return PressMouse(window, answer, foreground);
        const ULONGLONG started = GetTickCount64();
        Pass pass = e2e::Hold(app, window);
        if (pass.button == nullptr) {
            outcome.problem = "the button could not be held";
            return outcome;
        }
        Finish(pass, answer, started, &outcome);
        return outcome;
    }
    // "Mouse" waits while our own window is in front, then takes the window that comes forward.
    // As lookup_e2e does: our window in front, the press, and once the program waits, its thread
    // is held while the step's window is brought forward by its own program and the desktop
    // comes to rest, so that the foreground the program reads is the one the step brought
    // forward, never one half moved. A window that cannot come forward now (a hidden one, or one
    // whose thread takes no work) leaves the press out; anything else that differs is a failure
    // that names the step, and nothing is pressed again.
    pwmodel::Outcome PressMouse(HWND button, Answer answer, Window foreground) {
        pwmodel::Outcome outcome;
        HWND front = H(foreground);
        const int program = ProgramOf(front);
        if (!IsWindowVisible(front) || (program >= 0 && !TakesWorkNow(program))) {
            outcome.skipped = true;
            return outcome;
        }
        const std::vector<WindowThread*> working = WorkingThreads();
        if (!MainWindowInFront(app, &working)) {
            outcome.problem = "the main window did not come to rest in front before the press (in front: " +
                              pwmodel::Name(W(GetForegroundWindow())) + ")";
            return outcome;
        }
        const ULONGLONG started = GetTickCount64();
        Pass pass = e2e::Hold(app, button);
        if (pass.button == nullptr) {
            outcome.problem = "the button could not be held";
            return outcome;
        }
        bool waited = false;
        WaitFor(
            [&] {
                waited = !Responsive(app.main, 100);
                return waited || GetWindowLongW(button, 0) != 0x6C;
            },
            PassBoundMs());
        if (waited) {
            AppThreadHeld held(app);
            if (!held.held()) outcome.problem = "the app's thread could not be held";
            BringForward(front);
            std::vector<WindowThread*> threads;
            if (program >= 0 && program != kServer) threads.push_back(programs_[program].thread.get());
            if (!WaitFor([&] { return Flush(nullptr, &threads, PassBoundMs()) && GetForegroundWindow() == front; },
                         PassBoundMs())) {
                outcome.problem = pwmodel::Name(foreground) + " did not come to rest in front";
            }
        } else {
            outcome.problem = "the foreground left the main window before the pass read it";
        }
        // Our window can take the foreground back as the program runs again; it then waits on, as
        // it would for a user, until the same window is brought forward once more.
        WaitFor(
            [&] {
                if (GetWindowLongW(button, 0) != 0x6C) return true;
                if (GetForegroundWindow() == app.main) BringForward(front);
                return false;
            },
            PassBoundMs());
        pwmodel::Outcome finished;
        Finish(pass, answer, started, &finished);
        if (outcome.problem.empty()) return finished;
        outcome.over = finished.over;
        outcome.boxes = finished.boxes;
        return outcome;
    }
    // As a user's click does: the window's own thread takes the foreground at once. Moved there
    // from another thread, the foreground reads null until that thread has taken it, and the
    // program, waiting for any window but its own, would take the null. A thread that does not
    // take work now (it does not answer, or waits inside a change for one that does not) cannot
    // run the call; the window is moved forward from here then, which is at once when it is
    // that thread's active window already, and the program must not wait for ever.
    void BringForward(HWND window) {
        const int program = ProgramOf(window);
        if (program >= 0 && !TakesWorkNow(program)) {
            SetForegroundWindow(window);
        } else if (program == kServer) {
            Command(8, {Hex(window)});
        } else if (program >= 0) {
            programs_[program].thread->Run([window] { SetForegroundWindow(window); });
        } else {
            SetForegroundWindow(window);
        }
    }
    pwmodel::Outcome Hold(Button button, long state) override {
        pwmodel::Outcome outcome;
        HWND window = ButtonWindow(button, &outcome);
        if (window == nullptr) return outcome;
        const ULONGLONG started = GetTickCount64();
        if (!SetState(window, state)) {
            outcome.problem = "the app did not take the button state";
            return outcome;
        }
        // One pass reads the state (a box would mean that it fired), then the state goes back.
        const DWORD bound = PassBoundMs();
        Pass pass = Tick(app, bound);
        if (pass.box != nullptr) {
            outcome.boxes = 1;
            AnswerBox(pass.box, IDOK) || AnswerBox(pass.box, IDNO);
            WaitForPass(pass, bound);
        }
        outcome.over = pass.over;
        if (!SetState(window, 0)) outcome.problem = "the app did not take the released state";
        if (GetTickCount64() - started > bound) {
            outcome.problem = "the pass took longer than " + std::to_string(bound) + " ms";
        }
        return outcome;
    }
    // Writes a button's state where the app reads it (a sent message under Wine), with a bound.
    static bool SetState(HWND button, long state) {
        return SendFromHelper([button, state] { SetWindowLongW(button, 0, static_cast<LONG>(state)); }, kPassBoundMs);
    }
    void Type(const std::string& text) override { SendText(app.combo, text); }
    // A pick selects an item and sets the combo box's edit text to it; the pass that follows
    // resolves that text. The list can have been refilled between the read of the items and the
    // pick (the app refills it in any pass), so what is picked is the text that the pick left in
    // the edit field, read right after it, which the model resolves as the pass does.
    pwmodel::Outcome Pick(int index, std::string* picked) override {
        pwmodel::Outcome outcome;
        if (Unsteady(&outcome)) return outcome;
        const ULONGLONG started = GetTickCount64();
        const std::vector<std::string> items = e2e::ComboItems(app.combo);
        if (items.empty()) {
            outcome.problem = "the candidate list is empty at the pick";
            return outcome;
        }
        const int at = std::min(index, static_cast<int>(items.size()) - 1);
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(app.combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0, SMTO_NORMAL, kPassBoundMs,
                                 &answer)) {
            outcome.problem = "the combo box did not take the pick";
            return outcome;
        }
        *picked = SentText(app.combo);
        Pass pass = Tick(app, PassBoundMs());
        if (pass.box != nullptr) {
            outcome.boxes = 1;
            AnswerBox(pass.box, IDOK);
            WaitForPass(pass, PassBoundMs());
        }
        outcome.over = pass.over;
        if (GetTickCount64() - started > PassBoundMs()) {
            outcome.problem = "the pass took longer than " + std::to_string(PassBoundMs()) + " ms";
        }
        return outcome;
    }
    void SelectRow(int row, bool selected) override {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(app.list, LB_SETSEL, selected ? TRUE : FALSE, static_cast<LPARAM>(row), SMTO_NORMAL,
                            kPassBoundMs, &ignored);
    }
    void Wake() override {
        Process second = Launch(PanewardenExe());
        second.WaitExit(nullptr, kPassBoundMs);
        WaitFor([this] { return IsWindowVisible(app.main) != FALSE; }, kPassBoundMs);
        // Our thread takes the X server's reports of its own showing (the map, the focus) at a
        // round of its own, and taken late they raise our window over any window shown since,
        // where the model has it below: the wake ends once the desktop is at rest.
        Steady();
    }

    // ---- other programs ----
    // A program changes a window at once where every thread that its change, or a call of ours,
    // reaches there takes work now, and once the desktop shows the window and its relatives as
    // the model has them: what we handed over before has landed, and no late call of ours can
    // undo the program's change. A program that does not answer makes its change as it wakes,
    // before it takes what we sent it meanwhile: so its change reaches the window before every
    // call of ours on it that is still held, all of which land as it wakes, provided no other
    // program is held too (a call of ours could then wait on there). The driver knows nothing
    // of the app's couriers; where it cannot tell the order, the program makes no change.
    bool MayChange(HWND window, const pwmodel::Landed& landed) {
        return ChangesAtOnce(window) && WaitFor(landed, kLandedMs) && ChangesAtOnce(window);
    }
    // Why the driver put changes off, for the run's figures.
    pwmodel::Change PutOff(const char* why) {
        ++putOff_[why];
        return pwmodel::Change::PutOff;
    }
    pwmodel::Change Change(HWND window, const pwmodel::Landed& landed, const std::function<void()>& change) {
        const int program = ProgramOf(window);
        if (program < 0) return PutOff("on a window no program of the run made");
        if (programs_[program].hung) {
            if (WaitsForAnother(window, program)) return PutOff("where a call of ours could wait for another held program");
            if (WakeChangeWaits(window)) return PutOff("where its change as it wakes would wait on another thread");
            if (landed.oursOnTheWay && SiblingOnItsThread(window)) {
                return PutOff("where our call on its owner's pop-ups could pass over it and wait on another");
            }
            if (program == kServer) {
                change();  // noted for the helper to make as it wakes
            } else {
                onWake_[program].push_back(change);
            }
            held_.clear();
            return pwmodel::Change::Later;
        }
        // Its thread answers: a call of ours still on its way could land before the change or after.
        if (landed.oursOnTheWay) return PutOff("where a call of ours is on its way to a window whose thread answers");
        if (!ChangesAtOnce(window)) return PutOff("where a thread the change reaches is busy");
        if (!MayChange(window, landed)) return PutOff("where the desktop did not come to show the model's windows");
        if (program == kServer) {
            change();
        } else {
            programs_[program].thread->Run(change);
        }
        held_.clear();
        return pwmodel::Change::Made;
    }
    Window Open(const pwmodel::OpenPlan& plan, const pwmodel::Landed& landed) override;
    // The helper's own commands: made now, or left for it to make as it wakes.
    std::function<void()> ServerCommand(ULONG_PTR code, const std::vector<std::string>& args) {
        if (!programs_[kServer].hung) return [this, code, args] { Command(code, args); };
        return [this, code, args] {
            serverWake_ += std::to_string(code) + "\n" + std::to_string(args.size()) + "\n";
            for (const std::string& arg : args) serverWake_ += arg + "\n";
        };
    }
    pwmodel::Change Close(Window w, const pwmodel::Landed& landed) override {
        HWND window = H(w);
        const bool inPlace = InPlace(window);
        if (ProgramOf(window) == kServer) {
            return Change(window, landed, ServerCommand(2, {Hex(window), inPlace ? "in place" : ""}));
        }
        return Change(window, landed, [window, inPlace] {
            if (inPlace) ShowInPlace(window, false);
            DestroyWindow(window);
        });
    }
    pwmodel::Change SetOwnVisible(Window w, bool visible, const pwmodel::Landed& landed) override {
        HWND window = H(w);
        const int command = visible ? SW_SHOWNA : SW_HIDE;
        if (InPlace(window)) {
            if (ProgramOf(window) == kServer) return Change(window, landed, ServerCommand(9, {Hex(window), visible ? "1" : "0"}));
            return Change(window, landed, [window, visible] { ShowInPlace(window, visible); });
        }
        if (ProgramOf(window) == kServer) {
            return Change(window, landed, ServerCommand(3, {Hex(window), std::to_string(command)}));
        }
        return Change(window, landed, [window, command] { ShowWindow(window, command); });
    }
    // Whether a call of ours on the window may not have reached it yet: a program whose thread
    // it reaches does not answer (its own, a parent's, a pop-up's), or one that our
    // calls on another window of the same thread wait for, which the same courier of ours makes
    // first. Our own windows are called directly.
    bool Holds(Window w) override {
        HWND window = H(w);
        if (std::none_of(programs_.begin(), programs_.end(), [](const Program& p) { return p.hung; })) return false;
        if (!IsWindow(window) || ProcessOf(window) == app.process.id) return false;
        if (held_.empty()) {
            // Per thread: whether one of its windows reaches a thread that does not answer.
            for (HWND top : TopLevelOrder()) {
                const DWORD thread = GetWindowThreadProcessId(top, nullptr);
                bool& reaches = held_[thread];
                reaches = reaches || ReachesHung(top);
            }
        }
        for (HWND up = window; up != nullptr && up != GetDesktopWindow(); up = GetAncestor(up, GA_PARENT)) {
            auto it = held_.find(GetWindowThreadProcessId(up, nullptr));
            if (HungThread(up) || (it != held_.end() && it->second)) return true;
        }
        return ReachesHung(window);
    }
    // Whether a call of ours on the window, or on another window of its thread, which the same
    // courier of ours makes first, can wait for a held program other than `program`.
    bool WaitsForAnother(HWND window, int program) {
        const auto other = [this, program](HWND w) {
            const int p = ThreadProgram(w);
            return p >= 0 && p != program && programs_[p].hung;
        };
        const auto reaches = [&](HWND w) {
            for (HWND up = w; up != nullptr && up != GetDesktopWindow(); up = GetAncestor(up, GA_PARENT)) {
                if (other(up)) return true;
            }
            int depth = 0;
            for (HWND o = GetWindow(w, GW_OWNER); o != nullptr && depth < 16; o = GetWindow(o, GW_OWNER), ++depth) {
                if (other(o)) return true;
            }
            return !pwmodel::EveryPopup(W(w), TopLevel(), [this](Window p) { return Owner(p); },
                                        [&](Window p) { return !other(H(p)); });
        };
        if (reaches(window)) return true;
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        for (HWND top : TopLevelOrder()) {
            if (GetWindowThreadProcessId(top, nullptr) == thread && reaches(top)) return true;
        }
        return false;
    }
    // Whether the window owns a pop-up of another thread. A program that does not answer shows or
    // hides such a window in place as it wakes (see show_in_place.h): a change that waits on another
    // thread takes the calls sent to its own thread meanwhile, ours that are held among them, and
    // would no longer reach the window before them.
    bool OwnsAnotherThreadsPopup(HWND window) {
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        for (HWND top : TopLevelOrder()) {
            if (GetWindow(top, GW_OWNER) == window && GetWindowThreadProcessId(top, nullptr) != thread) return true;
        }
        return false;
    }
    bool InPlace(HWND window) {
        const int program = ProgramOf(window);
        return program >= 0 && programs_[program].hung && GetAncestor(window, GA_PARENT) == GetDesktopWindow() &&
               OwnsAnotherThreadsPopup(window);
    }
    // Whether another pop-up of the window's owner lives on the window's thread. An owner's show or
    // hide of its pop-ups reads each one on the caller's side and waits for each it changes: it
    // can pass over this one before the thread wakes and then wait there for the other, so that
    // whether it met the window before or after its program's change as it wakes is not ours to
    // tell.
    bool SiblingOnItsThread(HWND window) {
        HWND owner = GetWindow(window, GW_OWNER);
        if (owner == nullptr) return false;
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        for (HWND top : TopLevelOrder()) {
            if (top != window && GetWindow(top, GW_OWNER) == owner && GetWindowThreadProcessId(top, nullptr) == thread) {
                return true;
            }
        }
        return false;
    }
    // In place too, the window system re-stacks those pop-ups when the window lies below its owner.
    bool WakeChangeWaits(HWND window) {
        HWND owner = GetWindow(window, GW_OWNER);
        return owner != nullptr && OwnsAnotherThreadsPopup(window) && Above(owner, window);
    }
    bool HungThread(HWND window) const {
        const int program = ThreadProgram(window);
        return program >= 0 && programs_[program].hung;
    }
    // A call of ours on a top-level window waits for the threads of the pop-ups it owns, which the
    // window system re-stacks with it, never for its owner's: the owner is only read.
    bool ReachesHung(HWND window) {
        if (HungThread(window)) return true;
        return !pwmodel::EveryPopup(W(window), TopLevel(), [this](Window p) { return Owner(p); },
                                    [this](Window p) { return !HungThread(H(p)); });
    }
    void Restack(HWND window, bool bottom) {
        const int program = ProgramOf(window);
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        HWND after = bottom ? HWND_BOTTOM : HWND_TOP;
        if (program < 0) return;
        if (!ChangesAtOnce(window)) {
            SetWindowPos(window, after, 0, 0, 0, 0, flags | SWP_ASYNCWINDOWPOS);
        } else if (program == kServer) {
            Command(4, {Hex(window), bottom ? "1" : "0"});
        } else {
            programs_[program].thread->Run([window, after, flags] { SetWindowPos(window, after, 0, 0, 0, 0, flags); });
        }
    }
    // What the helper is to make as it wakes, where it reads it then (helper.cpp).
    void LeaveForServer() {
        if (wakeMemory_ == nullptr) {
            const std::string name = "pw-e2e-wake-" + std::to_string(GetCurrentProcessId());
            wakeMemory_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kWakeBytes, name.c_str());
        }
        if (wakeMemory_ == nullptr) return;
        char* text = static_cast<char*>(MapViewOfFile(wakeMemory_, FILE_MAP_WRITE, 0, 0, kWakeBytes));
        if (text == nullptr) return;
        const std::size_t size = std::min<std::size_t>(serverWake_.size(), kWakeBytes - 1);
        std::memcpy(text, serverWake_.data(), size);
        text[size] = '\0';
        UnmapViewOfFile(text);
        serverWake_.clear();
    }
    // A program stops answering once it has taken what we sent it so far: a call of ours that
    // came back late from a slow program is still on its way, and the model has it landed.
    void Hang(int program) {
        Drain(program);
        if (program == kServer) {
            ResetEvent(resume_);
            Command(5, {});
        } else {
            programs_[program].thread->Hang();
        }
        programs_[program].hung = true;
        held_.clear();
    }
    void Resume(int program) {
        if (program == kServer) {
            LeaveForServer();
            SetEvent(resume_);
        } else if (onWake_.count(program) != 0) {
            // Its own changes first, in the order it set out to make them.
            std::vector<std::function<void()>> changes;
            changes.swap(onWake_[program]);
            onWake_.erase(program);
            programs_[program].thread->ResumeAfter([changes] {
                for (const auto& change : changes) change();
            });
        } else {
            programs_[program].thread->Resume();
        }
        programs_[program].hung = false;
        held_.clear();
        if (TakesWorkNow(program)) Drain(program);
    }
    // The program takes everything handed to it so far. Something handed to it while it did not
    // answer can wait inside for a thread that still does not: the program is kept waiting then,
    // which the idle probe tells the run, and that is no failure.
    void Drain(int program) {
        if (program == kServer) {
            Command(6, {}, false);
        } else {
            programs_[program].thread->RoundTrip(kTimeoutMs);
        }
    }

    // ---- hooks ----
    void BeginStep() override {
        Forget();
        held_.clear();
        answersAtStep_ = answersRead_;
    }
    // The app's shows and hides that came back since the step began, as the app noted them (and
    // any noted after the last step's read).
    bool Answered(std::vector<pwmodel::Arrival>* answered) override {
        if (answers_ == nullptr) return false;
        const LONG calls = answers_->calls;
        for (LONG number = answersAtStep_ + 1; number <= calls; ++number) {
            volatile answers::Slot& slot = answers_->slots[static_cast<DWORD>(number - 1) % answers::kSlots];
            // The call is counted a moment before its slot is written.
            if (!WaitFor([&] { return slot.number == number; }, kLandedMs)) {
                helperProblem_ = "the app's log of its answers has no call " + std::to_string(number);
                return false;
            }
            answered->push_back({static_cast<Window>(slot.window), slot.op == answers::kShowOwnedPopups});
        }
        answersRead_ = calls;
        return true;
    }
    void Settle() override {
        Forget();
        held_.clear();
        if (EveryThreadAnswers()) return;
        for (int program = 0; program < static_cast<int>(programs_.size()); ++program) {
            if (TakesWorkNow(program)) Drain(program);
        }
        Forget();
    }
    bool HasExtras() override { return true; }
    // The desktop at rest: round trips to every program that takes work and to the app, until
    // the z-order reads the same across two of them.
    void Steady() override {
        const std::vector<WindowThread*> threads = WorkingThreads();
        if (TakesWorkNow(kServer)) Drain(kServer);
        if (!Flush(&app, &threads, PassBoundMs())) steadyProblem_ = "the desktop did not come to rest";
    }
    // The window threads of the programs that take work now: a round trip to one kept waiting
    // would wait as long as it is.
    std::vector<WindowThread*> WorkingThreads() {
        std::vector<WindowThread*> threads;
        for (int program = 0; program < static_cast<int>(programs_.size()); ++program) {
            if (program == kServer || !programs_[program].thread || !TakesWorkNow(program)) continue;
            threads.push_back(programs_[program].thread.get());
        }
        return threads;
    }
    bool WaitUntil(const std::function<bool()>& condition, int ms) override {
        return WaitFor(condition, static_cast<DWORD>(ms));
    }
    std::string Describe() override {
        std::string text = "  other programs:";
        Forget();
        for (int program = 0; program < static_cast<int>(programs_.size()); ++program) {
            text += " " + std::to_string(program + 1) +
                    (programs_[program].hung ? " does not answer;" : CaughtUp(program) ? " is idle;" : " is kept waiting;");
        }
        if (lateMs_ >= 0) text += "\n  the pass ended " + std::to_string(lateMs_) + " ms late";
        text += "\n  the desktop (program or process, window, owner, own flag, class, caption):";
        std::vector<std::pair<HWND, int>> walk;
        for (HWND w : TopLevelOrder()) walk.push_back({w, 0});
        while (!walk.empty()) {
            auto [w, depth] = walk.front();
            walk.erase(walk.begin());
            const int program = ThreadProgram(w);
            const std::string who = program >= 0                    ? std::to_string(program + 1)
                                    : ProcessOf(w) == app.process.id ? std::string("app")
                                                                     : "pid " + std::to_string(ProcessOf(w));
            text += "\n    " + std::string(static_cast<std::size_t>(depth) * 2, ' ') + who +
                    (ProgramOf(w) < 0 && program >= 0 ? " (the window system's)" : "") + " " + pwmodel::Name(W(w)) +
                    (depth > 0 ? "" : " owner " + pwmodel::Name(W(GetWindow(w, GW_OWNER)))) +
                    (OwnVisible(W(w)) ? " visible " : " hidden ") + pwmodel::Short(ClassOf(W(w))) + " \"" +
                    pwmodel::Short(StoredText(w)) + "\"";
            std::vector<HWND> children = DirectChildren(w);
            for (auto it = children.rbegin(); it != children.rend(); ++it) walk.insert(walk.begin(), {*it, depth + 1});
        }
        return text;
    }
    std::string Extra(std::mt19937_64& rng) override;

    // Waits for the pass of `pass` to end, answering each box on the way; fills `outcome`.
    void Finish(Pass& pass, Answer answer, ULONGLONG started, pwmodel::Outcome* outcome) {
        const DWORD bound = PassBoundMs();
        for (int round = 0; round < 3; ++round) {
            WaitForPass(pass, bound);
            if (pass.over || pass.box == nullptr) break;
            ++outcome->boxes;
            outcome->boxTitle = WindowText(pass.box);
            const int id = answer == Answer::Yes ? IDYES : answer == Answer::No ? IDNO : IDOK;
            if (!AnswerBox(pass.box, id)) AnswerBox(pass.box, IDNO);
        }
        outcome->over = pass.over;
        if (!pass.over) {
            outcome->problem = "the pass did not end within " + std::to_string(bound) + " ms";
            // How late it ends, if it does, tells a slow pass from a frozen one.
            lateMs_ = -1;
            const ULONGLONG late = GetTickCount64();
            if (WaitForPass(pass, 20000)) lateMs_ = static_cast<long>(GetTickCount64() - late);
        } else if (GetTickCount64() - started > bound + (outcome->boxes > 0 ? 2000 : 0)) {
            outcome->problem = "the pass took " + std::to_string(GetTickCount64() - started) + " ms";
        }
    }

    void AddThread(int program) {
        if (static_cast<int>(programs_.size()) <= program) programs_.resize(static_cast<std::size_t>(program) + 1);
        Program& made = programs_[program];
        made.thread = std::make_unique<WindowThread>();
        made.threadId = made.thread->ThreadId();
        // A message-only window, which no enumeration lists, to see the thread take posted work.
        WindowPlan probe;
        probe.className = "PwModelProbe";
        probe.style = 0;
        probe.parent = HWND_MESSAGE;
        made.probe = made.thread->Create(probe);
    }
    // Whether the program is back in its message loop: a thread that took a change which waits
    // for another thread that does not answer still answers sent messages, but takes no posted
    // work until the other one answers.
    bool CaughtUp(int program) {
        Program& p = programs_[program];
        if (p.hung) return false;
        if (EveryThreadAnswers()) return true;
        if (p.idleKnown) return p.idle;
        if (program == kServer) {
            ResetEvent(serverIdle_);
            p.idle = Command(7, {}) != 0 && WaitForSingleObject(serverIdle_, kIdleProbeMs) == WAIT_OBJECT_0;
        } else {
            const int before = MessageCount(p.probe, kProbeMessage);
            PostMessageA(p.probe, kProbeMessage, 0, 0);
            p.idle = WaitFor([&] { return MessageCount(p.probe, kProbeMessage) > before; }, kIdleProbeMs);
        }
        p.idleKnown = true;
        return p.idle;
    }
    bool CaughtUp(HWND w) {
        const int program = ThreadProgram(w);
        return program < 0 || CaughtUp(program);
    }
    // What is learned of the threads holds until the desktop moves on.
    void Forget() {
        for (Program& p : programs_) p.idleKnown = false;
    }
    // Whether the program takes work now; what it cannot do at once it posts.
    bool TakesWorkNow(int program) {
        Forget();
        return CaughtUp(program);
    }
    // Whether a program can show, hide, re-stack or close `window` without waiting: its own
    // thread, its parents', its owners' (hiding an active pop-up hands the activation to its
    // owner) and its pop-ups' all take work.
    bool ChangesAtOnce(HWND window) {
        Forget();
        for (HWND w = window; w != nullptr && w != GetDesktopWindow(); w = GetAncestor(w, GA_PARENT)) {
            const int program = ThreadProgram(w);
            if (program >= 0 && !CaughtUp(program)) return false;
        }
        int depth = 0;  // owner chains are short; a cycle must not hold the run
        for (HWND w = GetWindow(window, GW_OWNER); w != nullptr && depth < 16; w = GetWindow(w, GW_OWNER), ++depth) {
            const int program = ThreadProgram(w);
            if (program >= 0 && !CaughtUp(program)) return false;
        }
        return pwmodel::EveryPopup(W(window), TopLevel(), [this](Window w) { return Owner(w); },
                                   [this](Window w) { return CaughtUp(H(w)); });
    }

    // Which program made `window`; -1 for ours and the window system's.
    int ProgramOf(HWND window) const {
        auto it = origin_.find(window);
        return it == origin_.end() ? -1 : it->second;
    }

    // The class name under which the driver registers `wanted`: class names do not tell letter
    // case apart, so the first spelling registered stands for the others.
    std::string ClassFor(const std::string& wanted) {
        std::string key = pwmodel::Fold(wanted);
        auto it = classSpelling_.find(key);
        if (it != classSpelling_.end()) return it->second;
        classSpelling_[key] = wanted;
        return wanted;
    }

    std::map<std::string, HWND> buttons_;
    // Programs 1 and 2 of the generator are window threads of the driver, program 3 the helper's
    // one thread; further window threads stand in for them while they cannot make windows.
    struct Program {
        std::unique_ptr<WindowThread> thread;  // null for the helper
        DWORD threadId = 0;
        HWND probe = nullptr;
        bool hung = false;
        bool idleKnown = false;
        bool idle = false;
        int takenWaking = 0;  // what WindowThread::TakenWhileWaking answered at the last check
    };
    static constexpr UINT kProbeMessage = WM_APP + 7;
    // A program that takes work answers a posted probe in milliseconds; a loaded machine can take
    // a hundred or more, and a busy verdict only weakens the checks of its windows.
    static constexpr DWORD kIdleProbeMs = 250;
    HANDLE serverIdle_ = nullptr;
    static constexpr int kPrograms = 3;  // that the generator names and that can stop answering
    static constexpr int kServer = 2;
    std::vector<Program> programs_;
    Process server_;
    HWND serve_ = nullptr;
    HANDLE resume_ = nullptr;
    // Which program made a window (a child: its parent's program).
    std::map<HWND, int> origin_;
    std::map<std::string, std::string> classSpelling_;
    // What each held program does as it wakes, in the order it set out to.
    std::map<int, std::vector<std::function<void()>>> onWake_;
    // Per thread, whether a call of ours on one of its windows may wait for a held program (Holds),
    // as the desktop stands now.
    std::map<DWORD, bool> held_;
    std::map<std::string, int> putOff_;
    std::string serverWake_;  // the helper's commands for its wake, as LeaveForServer writes them
    HANDLE wakeMemory_ = nullptr;
    HANDLE answersMapping_ = nullptr;
    volatile answers::Log* answers_ = nullptr;
    LONG answersAtStep_ = 0;
    LONG answersRead_ = 0;
    static constexpr DWORD kWakeBytes = 1 << 16;
    int placed_ = 0;
    long lateMs_ = -1;
    std::string helperProblem_;  // a command the helper did not answer, or a wake out of order: the step's failure
    std::string steadyProblem_;  // a desktop that did not come to rest before a step's read
};

Window WineModel::Open(const pwmodel::OpenPlan& plan, const pwmodel::Landed& landed) {
    int program = plan.parent != 0 ? std::max(ProgramOf(H(plan.parent)), 0) : (plan.process - 1) % kPrograms;
    HWND parent = H(plan.parent);
    HWND owner = H(plan.owner);
    if (!TakesWorkNow(program)) {
        // A program that takes no work makes nothing; another one makes a top-level window.
        program = 0;
        while (program < static_cast<int>(programs_.size()) && !TakesWorkNow(program)) ++program;
        if (program == static_cast<int>(programs_.size())) AddThread(program);
        parent = nullptr;
    }
    // A hide of the owner's pop-ups still on its way would hide a new one too.
    if (owner != nullptr && (Holds(W(owner)) || !MayChange(owner, landed))) owner = nullptr;
    WindowPlan shape;
    shape.className = ClassFor(plan.className);
    shape.caption = plan.caption;
    shape.x = 20 + (placed_ * 37) % 500;
    shape.y = 20 + (placed_ * 23) % 400;
    ++placed_;
    if (parent != nullptr) {
        shape.parent = parent;
        shape.style = WS_CHILD | WS_CAPTION | (plan.visible ? WS_VISIBLE : 0);
        shape.x = shape.y = 5 + placed_ % 20;
        shape.width = 90;
        shape.height = 60;
    } else {
        shape.parent = owner;
        shape.style = WS_OVERLAPPEDWINDOW | (plan.visible ? WS_VISIBLE : 0);
    }
    HWND made = nullptr;
    if (program == kServer) {
        made = reinterpret_cast<HWND>(Command(1, {Hex(shape.parent), Hex(shape.style), shape.className, shape.caption}));
    } else {
        made = programs_[program].thread->Create(shape);
    }
    if (made != nullptr) origin_[made] = program;
    held_.clear();
    return W(made);
}

std::string WineModel::Extra(std::mt19937_64& rng) {
    std::vector<int> hung, answering;
    // Only a program that takes work can be told to stop.
    for (int program = 0; program < kPrograms; ++program) {
        if (programs_[program].hung) {
            hung.push_back(program);
        } else if (TakesWorkNow(program)) {
            answering.push_back(program);
        }
    }
    const int roll = static_cast<int>(rng() % 100);
    if (roll >= 35 && (roll < 60 ? !answering.empty() && hung.empty() : !hung.empty())) {
        std::vector<int>& choices = roll < 60 ? answering : hung;
        const int program = choices[rng() % choices.size()];
        const std::string name = "program " + std::to_string(program + 1);
        if (roll < 60) {
            Hang(program);
            return name + " stops answering";
        }
        Resume(program);
        return name + " answers again";
    }
    // A program re-stacks one of its windows, a top-level one among the others or a child among
    // its siblings.
    std::vector<HWND> mine;
    for (const auto& made : origin_) {
        if (IsWindow(made.first)) mine.push_back(made.first);
    }
    if (mine.empty()) return "no window to re-stack";
    HWND window = mine[rng() % mine.size()];
    const bool bottom = rng() % 2 == 0;
    Restack(window, bottom);
    held_.clear();
    return "program " + std::to_string(ProgramOf(window) + 1) + " sends " + pwmodel::Name(W(window)) +
           (bottom ? " to the bottom" : " to the top") + (programs_[ProgramOf(window)].hung ? ", while it does not answer" : "");
}

TEST_F(WineModel, ListAgreesWithTheModelAfterEveryRandomStep) {
    const std::uint64_t seed = pwmodel::SeedFromEnvironment();
    const long steps = pwmodel::StepsFromEnvironment(kDefaultSteps);
    const ULONGLONG started = GetTickCount64();
    const pwmodel::Result result = pwmodel::Run(*this, seed, steps);
    const double seconds = static_cast<double>(GetTickCount64() - started) / 1000.0;
    EXPECT_EQ(result.divergences, 0) << result.failure << "\nseed " << seed << "; rerun this run with PW_SEED=" << seed
                                  << " PW_STEPS=" << result.firstDivergence + 1
                                  << " e2e/run-e2e.sh --gtest_filter='WineModel.*'";
    EXPECT_EQ(helperProblem_, "") << "after the last step";
    // The run must let the programs race our held calls, not wait for them.
    EXPECT_LE(result.refused * 10, result.changes) << "too many of the programs' changes were put off";
    std::printf("model run on Wine: seed %llu, %ld steps, %ld divergences\n", static_cast<unsigned long long>(seed),
                result.done, result.divergences);
    std::printf("  %ld rows listed, %ld taken out, at most %zu at once, %zu message boxes, %ld wakes, %ld presses "
                "in states that must not fire, %ld presses left out, %ld steps of other programs, %ld of their "
                "changes put off (of %ld tried; %ld reached a window before a call of ours on it, %ld hides of "
                "ours found a window otherwise than their press; %ld calls of ours came back ahead of a change "
                "their window held), %ld steps with the windows compared, %ld with "
                "the rows not compared; %.1f s, %.1f steps/s\n",
                result.listed, result.unlisted, result.mostRows, result.boxes, result.wakes, result.duds,
                result.skipped, result.extras, result.refused, result.changes, result.raced, result.corrected,
                result.answeredFirst, result.checked, result.rowsUnknown, seconds,
                seconds > 0 ? static_cast<double>(result.done) / seconds : 0.0);
    std::string why;
    for (const auto& [reason, count] : putOff_) why += (why.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
    if (!why.empty()) std::printf("  changes put off: %s\n", why.c_str());
    std::fflush(stdout);
}

}  // namespace
}  // namespace e2e
