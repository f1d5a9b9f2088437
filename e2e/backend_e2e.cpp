// The Win32 backend's own answers, called directly under Wine: every place where it departs from
// a plain forward to user32 stands on a platform fact (pinned beside it in WineFacts), and each
// test here fails where the backend forwards plainly. The button hold that reads as 108 under
// Wine is proved by real clicks instead (e2e/input_e2e.cpp), since only the app's own thread
// sees its button's capture.
// The seam's header comes first, before <windows.h> turns names such as TRUE into macros; below,
// TRUE and FALSE are the macros, which have the seam's values.
#include "platform/winsys.h"

#include <cstring>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

// Under Wine 8 the null handle answers 2 and writes two stray bytes (Wine 10 answers 0), and a
// failed class read leaves the buffer as it was, not even terminated: the seam gives an empty,
// terminated text.
TEST(Win32Backend, TextsOfNoWindowAreEmptyAndTerminated) {
    HWND gone = nullptr;
    {
        WindowThread thread;
        gone = thread.Create(Captioned("backend gone"));
    }
    ASSERT_NE(gone, nullptr);
    ASSERT_FALSE(IsWindow(gone));
    struct Read {
        const char* what;
        int (*read)(pw::HWND, pw::LPSTR, int);
        HWND window;
    } const reads[] = {
        {"GetWindowTextA of the null handle", pw::GetWindowTextA, nullptr},
        {"GetClassNameA of the null handle", pw::GetClassNameA, nullptr},
        {"GetWindowTextA of a window gone", pw::GetWindowTextA, gone},
        {"GetClassNameA of a window gone", pw::GetClassNameA, gone},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(read.what);
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(read.read(reinterpret_cast<pw::HWND>(read.window), buffer, sizeof buffer), 0);
        EXPECT_EQ(buffer[0], '\0');
    }
}

// Wine 8's child walk of the null window visits nothing (Wine 10's is the documented one, the
// top-level walk, which the seam gives on both).
TEST(Win32Backend, TheChildWalkOfNoWindowIsTheTopLevelWalk) {
    WindowThread thread;
    ASSERT_NE(thread.Create(Captioned("backend walked")), nullptr);
    const auto collect = [](pw::HWND window, pw::LPARAM list) -> pw::BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(reinterpret_cast<HWND>(window));
        return TRUE;
    };
    std::vector<HWND> children, topLevel;
    pw::EnumChildWindows(nullptr, collect, reinterpret_cast<pw::LPARAM>(&children));
    pw::EnumWindows(collect, reinterpret_cast<pw::LPARAM>(&topLevel));
    EXPECT_FALSE(children.empty());
    EXPECT_EQ(children, topLevel);
}

// Wine 8 takes the null owner as every unowned top-level window and sends each visible one
// WM_SHOWWINDOW, waiting for every answer; a null owner owns no pop-ups.
TEST(Win32Backend, TheNullOwnerOwnsNoPopups) {
    WindowThread thread;
    HWND bystander = thread.Create(Captioned("backend bystander"));
    ASSERT_NE(bystander, nullptr);
    const int before = MessageCount(bystander, WM_SHOWWINDOW);
    EXPECT_EQ(pw::ShowOwnedPopups(nullptr, FALSE), FALSE);
    ASSERT_TRUE(thread.Run([] {}));  // a message sent before this one has been taken by now
    EXPECT_EQ(MessageCount(bystander, WM_SHOWWINDOW), before);
    EXPECT_TRUE(IsWindowVisible(bystander));
}

}  // namespace
}  // namespace e2e
