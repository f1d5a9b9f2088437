// The seeded random run of model/watch_model.h on the real exe under Wine: the same generator and
// the same reference model as the simulated desktop's run (tests/watch_model_test.cpp), with
// Win32 reads and acts from the driver as the desktop. Other programs are window threads of the
// driver, the first two standing for programs 1 and 2 of the generator, and a second process
// (the helper in its "serve" mode) for program 3; on some steps one of them re-stacks a window,
// or a thread stops answering and later answers again.
//
// After every step: the list box rows equal the model's, every window that we hid and nothing
// showed since is hidden (its own flag, once its thread answers), the pass ended within 5 s, and
// the program answers.
//
//   PW_SEED=... PW_STEPS=... e2e/run-e2e.sh --gtest_filter='WineModel.*'
// (PW_TEST_LIMIT_S raises the driver's limit per test for a long run.)
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "model/watch_model.h"

namespace e2e {
namespace {

using pwmodel::Answer;
using pwmodel::Button;
using pwmodel::Window;

// Enough for the default CI run to show its worth in well under the driver's limit.
constexpr long kDefaultSteps = 1000;
constexpr DWORD kPassBoundMs = 5000;
constexpr int kTextLimit = 1023;
constexpr std::size_t kLongestClassName = 255;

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
        for (auto& thread : threads_) thread = std::make_unique<WindowThread>();
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }

    // The second process, program 3 of the generator.
    void StartServer() {
        const std::string pid = std::to_string(GetCurrentProcessId());
        static HANDLE resume = CreateEventA(nullptr, TRUE, FALSE, ("pw-e2e-resume-" + pid).c_str());
        resume_ = resume;
        ResetEvent(resume_);
        server_ = Launch(HelperExe(), "serve " + pid);
        ASSERT_NE(server_.handle, nullptr) << "the helper did not start";
        const std::string title = "pw-e2e-serve " + pid;
        ASSERT_TRUE(WaitFor([&] {
            serve_ = FindWindowExA(HWND_MESSAGE, nullptr, "PwE2eServe", title.c_str());
            return serve_ != nullptr || !server_.Running();
        }));
        ASSERT_NE(serve_, nullptr) << "the helper shows no command window";
        for (int program = 0; program < kServer; ++program) threadIds_[program] = threads_[program]->ThreadId();
        threadIds_[kServer] = GetWindowThreadProcessId(serve_, nullptr);
    }

    // One command to the helper (see helper.cpp); 0 when it did not answer.
    LRESULT Command(ULONG_PTR code, const std::vector<std::string>& args) {
        std::string text;
        for (const std::string& arg : args) text += arg + "\n";
        COPYDATASTRUCT data = {};
        data.dwData = code;
        data.cbData = static_cast<DWORD>(text.size() + 1);
        data.lpData = &text[0];
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(serve_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, kTimeoutMs,
                                 &answer)) {
            ADD_FAILURE() << "the helper did not answer command " << code;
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
    Window Owner(Window w) override { return W(GetWindow(H(w), GW_OWNER)); }
    bool OwnVisible(Window w) override { return (GetWindowLongW(H(w), GWL_STYLE) & WS_VISIBLE) != 0; }
    std::string CaptionOf(Window w) override {
        // The program reads its own windows through WM_GETTEXT (a combo box answers its edit
        // text), every other program's from the window system.
        if (ProcessOf(H(w)) == app.process.id) return SentText(H(w));
        return StoredText(H(w));
    }
    std::string ClassOf(Window w) override { return ClassName(H(w)); }
    // By the window's thread: the window system makes windows of its own on our threads too.
    bool Answers(Window w) override {
        const int program = ThreadProgram(H(w));
        return program < 0 || !hung_[program];
    }
    int ThreadProgram(HWND window) const {
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        for (int program = 0; program < kPrograms; ++program) {
            if (thread != 0 && thread == threadIds_[program]) return program;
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
    std::string Alive() override {
        return Responsive(app.main, kPassBoundMs) ? "" : "the program does not answer within 5 s";
    }

    // ---- the user ----
    bool Supports(Button button) override {
        // "Mouse" waits for the foreground to change, which nothing here drives.
        return button != Button::Mouse;
    }
    pwmodel::Outcome Press(Button button, Answer answer, Window) override {
        pwmodel::Outcome outcome;
        auto it = buttons_.find(pwmodel::Caption(button));
        if (it == buttons_.end()) {
            outcome.problem = std::string("the main window has no button \"") + pwmodel::Caption(button) + "\"";
            return outcome;
        }
        const ULONGLONG started = GetTickCount64();
        Pass pass = Hold(app, it->second);
        if (pass.button == nullptr) {
            outcome.problem = "the button could not be held";
            return outcome;
        }
        Finish(pass, answer, started, &outcome);
        return outcome;
    }
    void Type(const std::string& text) override { SendText(app.combo, text); }
    pwmodel::Outcome Pick(int index) override {
        pwmodel::Outcome outcome;
        DWORD_PTR ignored = 0;
        const ULONGLONG started = GetTickCount64();
        if (!SendMessageTimeoutW(app.combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_NORMAL, kPassBoundMs,
                                 &ignored)) {
            outcome.problem = "the combo box did not take the pick";
            return outcome;
        }
        Pass pass = Tick(app, kPassBoundMs);
        if (pass.box != nullptr) {
            outcome.boxes = 1;
            AnswerBox(pass.box, IDOK);
            WaitForPass(pass, kPassBoundMs);
        }
        outcome.over = pass.over;
        if (GetTickCount64() - started > kPassBoundMs) outcome.problem = "the pass took longer than 5 s";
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
    }

    // ---- other programs ----
    // Programs 0 and 1 are window threads of the driver, program 2 the helper's one thread. What
    // a program does to its own windows while it does not answer is posted, and lands once it
    // answers again.
    Window Open(const pwmodel::OpenPlan& plan) override;
    void Close(Window w) override {
        HWND window = H(w);
        const int program = ProgramOf(window);
        if (program < 0) return;
        if (hung_[program]) {
            PostMessageA(window, WM_CLOSE, 0, 0);
        } else if (program == kServer) {
            Command(2, {Hex(window)});
        } else {
            threads_[program]->Run([window] { DestroyWindow(window); });
        }
    }
    void SetOwnVisible(Window w, bool visible) override {
        HWND window = H(w);
        const int program = ProgramOf(window);
        const int command = visible ? SW_SHOWNA : SW_HIDE;
        if (program < 0) return;
        if (hung_[program]) {
            ShowWindowAsync(window, command);
        } else if (program == kServer) {
            Command(3, {Hex(window), std::to_string(command)});
        } else {
            threads_[program]->Run([window, command] { ShowWindow(window, command); });
        }
    }
    void Restack(HWND window, bool bottom) {
        const int program = ProgramOf(window);
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        HWND after = bottom ? HWND_BOTTOM : HWND_TOP;
        if (program < 0) return;
        if (hung_[program]) {
            SetWindowPos(window, after, 0, 0, 0, 0, flags | SWP_ASYNCWINDOWPOS);
        } else if (program == kServer) {
            Command(4, {Hex(window), bottom ? "1" : "0"});
        } else {
            threads_[program]->Run([window, after, flags] { SetWindowPos(window, after, 0, 0, 0, 0, flags); });
        }
    }
    void Hang(int program) {
        if (program == kServer) {
            ResetEvent(resume_);
            Command(5, {});
        } else {
            threads_[program]->Hang();
        }
        hung_[program] = true;
    }
    void Resume(int program) {
        if (program == kServer) {
            SetEvent(resume_);
        } else {
            threads_[program]->Resume();
        }
        hung_[program] = false;
        Drain(program);
    }
    // The program takes everything handed to it so far.
    void Drain(int program) {
        if (program == kServer) {
            Command(6, {});
        } else {
            threads_[program]->Run([] {});
        }
    }

    // ---- hooks ----
    void Settle() override {
        if (std::none_of(std::begin(hung_), std::end(hung_), [](bool hung) { return hung; })) return;
        for (int program = 0; program < kPrograms; ++program) {
            if (!hung_[program]) Drain(program);
        }
    }
    bool HasExtras() override { return true; }
    std::string Describe() override {
        std::string text = "  not answering:";
        for (int program = 0; program < kPrograms; ++program) {
            if (hung_[program]) text += " program " + std::to_string(program + 1);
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
                    (OwnVisible(W(w)) ? " visible " : " hidden ") + pwmodel::Short(ClassName(w)) + " \"" +
                    pwmodel::Short(StoredText(w)) + "\"";
            std::vector<HWND> children = DirectChildren(w);
            for (auto it = children.rbegin(); it != children.rend(); ++it) walk.insert(walk.begin(), {*it, depth + 1});
        }
        return text;
    }
    std::string Extra(std::mt19937_64& rng) override;

    // Waits for the pass of `pass` to end, answering each box on the way; fills `outcome`.
    void Finish(Pass& pass, Answer answer, ULONGLONG started, pwmodel::Outcome* outcome) {
        for (int round = 0; round < 3; ++round) {
            WaitForPass(pass, kPassBoundMs);
            if (pass.over || pass.box == nullptr) break;
            ++outcome->boxes;
            outcome->boxTitle = WindowText(pass.box);
            const int id = answer == Answer::Yes ? IDYES : answer == Answer::No ? IDNO : IDOK;
            if (!AnswerBox(pass.box, id)) AnswerBox(pass.box, IDNO);
        }
        outcome->over = pass.over;
        if (!pass.over) {
            outcome->problem = "the pass did not end within 5 s";
            // How late it ends, if it does, tells a slow pass from a frozen one.
            lateMs_ = -1;
            const ULONGLONG late = GetTickCount64();
            if (WaitForPass(pass, 20000)) lateMs_ = static_cast<long>(GetTickCount64() - late);
        } else if (GetTickCount64() - started > kPassBoundMs + (outcome->boxes > 0 ? 2000 : 0)) {
            outcome->problem = "the pass took " + std::to_string(GetTickCount64() - started) + " ms";
        }
    }

    // Which program made `window`; -1 for ours and the window system's.
    int ProgramOf(HWND window) const {
        auto it = origin_.find(window);
        return it == origin_.end() ? -1 : it->second;
    }

    // The class name under which the driver registers `wanted`: class names do not tell letter
    // case apart, so the first spelling registered stands for the others.
    std::string ClassFor(std::string wanted) {
        // Wine 8 registers no class name longer than 255 bytes (an atom's longest name).
        if (wanted.size() > kLongestClassName) wanted.resize(kLongestClassName);
        std::string key = pwmodel::Fold(wanted);
        auto it = classSpelling_.find(key);
        if (it != classSpelling_.end()) return it->second;
        classSpelling_[key] = wanted;
        return wanted;
    }

    std::map<std::string, HWND> buttons_;
    static constexpr int kPrograms = 3;
    static constexpr int kServer = 2;
    std::unique_ptr<WindowThread> threads_[kServer];
    bool hung_[kPrograms] = {false, false, false};
    DWORD threadIds_[kPrograms] = {0, 0, 0};
    Process server_;
    HWND serve_ = nullptr;
    HANDLE resume_ = nullptr;
    // Which of threads_ made a window (a child: its parent's thread).
    std::map<HWND, int> origin_;
    std::map<std::string, std::string> classSpelling_;
    int placed_ = 0;
    long lateMs_ = -1;
};

Window WineModel::Open(const pwmodel::OpenPlan& plan) {
    int program = plan.parent != 0 ? std::max(ProgramOf(H(plan.parent)), 0) : (plan.process - 1) % kPrograms;
    HWND parent = H(plan.parent);
    HWND owner = H(plan.owner);
    if (hung_[program]) {
        // A program that does not answer makes nothing; another one makes a top-level window.
        program = 0;
        while (hung_[program]) ++program;
        parent = nullptr;
    }
    if (owner != nullptr && ProgramOf(owner) >= 0 && hung_[ProgramOf(owner)]) owner = nullptr;
    WindowSpec spec;
    spec.className = ClassFor(plan.className);
    spec.caption = plan.caption;
    spec.x = 20 + (placed_ * 37) % 500;
    spec.y = 20 + (placed_ * 23) % 400;
    ++placed_;
    if (parent != nullptr) {
        spec.parent = parent;
        spec.style = WS_CHILD | WS_CAPTION | (plan.visible ? WS_VISIBLE : 0);
        spec.x = spec.y = 5 + placed_ % 20;
        spec.width = 90;
        spec.height = 60;
    } else {
        spec.parent = owner;
        spec.style = WS_OVERLAPPEDWINDOW | (plan.visible ? WS_VISIBLE : 0);
    }
    HWND made = nullptr;
    if (program == kServer) {
        made = reinterpret_cast<HWND>(Command(1, {Hex(spec.parent), Hex(spec.style), spec.className, spec.caption}));
    } else {
        made = threads_[program]->Create(spec);
    }
    if (made != nullptr) origin_[made] = program;
    return W(made);
}

std::string WineModel::Extra(std::mt19937_64& rng) {
    std::vector<int> hung, answering;
    for (int program = 0; program < kPrograms; ++program) (hung_[program] ? hung : answering).push_back(program);
    const int roll = static_cast<int>(rng() % 100);
    if (roll >= 35 && (roll < 60 ? answering.size() > 1 : !hung.empty())) {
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
    return "program " + std::to_string(ProgramOf(window) + 1) + " sends " + pwmodel::Name(W(window)) +
           (bottom ? " to the bottom" : " to the top") + (hung_[ProgramOf(window)] ? ", while it does not answer" : "");
}

TEST_F(WineModel, ListAgreesWithTheModelAfterEveryRandomStep) {
    const std::uint64_t seed = pwmodel::SeedFromEnvironment();
    const long steps = pwmodel::StepsFromEnvironment(kDefaultSteps);
    const ULONGLONG started = GetTickCount64();
    const pwmodel::Result result = pwmodel::Run(*this, seed, steps);
    const double seconds = static_cast<double>(GetTickCount64() - started) / 1000.0;
    const long divergences = result.failure.empty() ? 0 : 1;
    EXPECT_EQ(result.failure, "") << "seed " << seed << "; rerun this run with PW_SEED=" << seed
                                  << " PW_STEPS=" << result.done + 1
                                  << " e2e/run-e2e.sh --gtest_filter='WineModel.*'";
    std::printf("model run on Wine: seed %llu, %ld steps, %ld divergences\n", static_cast<unsigned long long>(seed),
                result.done, divergences);
    std::printf("  %ld rows listed, %ld taken out, at most %zu at once, %zu message boxes, %ld wakes, %ld presses "
                "left out, %ld steps of other programs; %.1f s, %.1f steps/s\n",
                result.listed, result.unlisted, result.mostRows, result.boxes, result.wakes, result.skipped,
                result.extras, seconds, seconds > 0 ? static_cast<double>(result.done) / seconds : 0.0);
    std::fflush(stdout);
}

}  // namespace
}  // namespace e2e
