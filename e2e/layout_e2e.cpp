// The 24 windows of the real exe, read back from the window system under Wine.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "e2e/harness.h"

namespace e2e {
namespace {

// What the window system adds to the main window's own WS_CAPTION | WS_SYSMENU |
// WS_MINIMIZEBOX (0x00CA0000): every overlapped window gets WS_CLIPSIBLINGS, and start-up shows
// it (WS_VISIBLE). A captioned window also gets the extended style WS_EX_WINDOWEDGE.
constexpr LONG kMainStyle = 0x00CA0000 | WS_CLIPSIBLINGS | WS_VISIBLE;  // 0x14CA0000
constexpr LONG kMainExStyle = WS_EX_WINDOWEDGE;

constexpr LONG kButton = 0x50000000;  // WS_CHILD | WS_VISIBLE, a plain push button

// Each test starts its own copy of the app.
using LayoutTest = AppTest;

struct ControlEntry {
    int line;
    const char* className;  // as the window system spells its own classes
    const char* caption;
    int x, y, width, height;
    LONG style;
};

// In creation order, which is also the children's z-order from the top: a new child goes to the
// bottom. A drop-down combo box reads back the height of its closed edit field (24 under Wine),
// not the 480 it was created with, which includes its dropped-down list.
const ControlEntry kControls[] = {
    {__LINE__, "ComboBox", "", 8, 8, 420, 24, 0x50000002},
    {__LINE__, "Button", "Find", 434, 8, 40, 24, kButton},
    {__LINE__, "Button", "Mouse", 478, 8, 50, 24, kButton},
    {__LINE__, "Button", "Hide Window", 8, 40, 96, 28, kButton},
    {__LINE__, "Button", "Show Window", 8, 72, 96, 28, kButton},
    {__LINE__, "Button", "Flash Window", 108, 40, 96, 20, kButton},
    {__LINE__, "Button", "Show Children", 204, 40, 96, 20, kButton},
    {__LINE__, "Button", "Hide Children", 300, 40, 96, 20, kButton},
    {__LINE__, "Button", "Stay on Top", 108, 60, 96, 20, kButton},
    {__LINE__, "Button", "Send to Top", 204, 60, 96, 20, kButton},
    {__LINE__, "Button", "Send to Back", 300, 60, 96, 20, kButton},
    {__LINE__, "Button", "Minimize it", 108, 80, 96, 20, kButton},
    {__LINE__, "Button", "Maximize it", 204, 80, 96, 20, kButton},
    {__LINE__, "Button", "Restore it", 300, 80, 96, 20, kButton},
    {__LINE__, "Button", "+ALL", 496, 40, 32, 30, kButton},
    {__LINE__, "Button", "Hide all", 432, 40, 64, 30, kButton},
    {__LINE__, "Button", "Unhide All", 432, 70, 96, 30, kButton},
    {__LINE__, "ListBox", "", 8, 112, 480, 256, 0x50201800},
    {__LINE__, "Button", "^", 496, 112, 32, 30, kButton},
    {__LINE__, "Button", "X", 496, 152, 32, 20, kButton},
    {__LINE__, "Button", "=>", 496, 182, 32, 20, kButton},
    {__LINE__, "Button", "[A]", 496, 322, 32, 20, kButton},
    {__LINE__, "Button", "[V]", 496, 346, 32, 20, kButton},
};

void CheckControl(const ControlEntry& entry, HWND main, HWND control) {
    SCOPED_TRACE(testing::Message() << "layout_e2e.cpp:" << entry.line << " \"" << entry.caption
                                    << "\"");
    EXPECT_EQ(ClassName(control), entry.className);
    EXPECT_EQ(WindowText(control), entry.caption);
    EXPECT_EQ(Hex(GetWindowLongA(control, GWL_STYLE)), Hex(entry.style));
    EXPECT_EQ(GetWindowLongA(control, GWL_EXSTYLE), 0);
    EXPECT_EQ(GetDlgCtrlID(control), 0) << "controls carry no identifier";
    RECT rect = RectIn(control, main);
    EXPECT_EQ(rect.left, entry.x);
    EXPECT_EQ(rect.top, entry.y);
    EXPECT_EQ(rect.right - rect.left, entry.width);
    EXPECT_EQ(rect.bottom - rect.top, entry.height);
}

TEST_F(LayoutTest, MainWindowIsTheFixedSizeCaptionedWindowOfItsClass) {
    EXPECT_EQ(ClassName(app.main), "Panewarden");
    EXPECT_EQ(WindowText(app.main), "PAnewarden");
    EXPECT_EQ(Hex(GetWindowLongA(app.main, GWL_STYLE)), Hex(kMainStyle));
    EXPECT_EQ(Hex(GetWindowLongA(app.main, GWL_EXSTYLE)), Hex(kMainExStyle));
    EXPECT_EQ(GetWindow(app.main, GW_OWNER), nullptr);
    RECT rect = {};
    ASSERT_TRUE(GetWindowRect(app.main, &rect));
    EXPECT_EQ(rect.right - rect.left, 544);
    EXPECT_EQ(rect.bottom - rect.top, 412);
    // The class record as far as another process can read it; brush and icons it cannot.
    EXPECT_EQ(GetClassLongA(app.main, GCL_STYLE), static_cast<DWORD>(CS_DBLCLKS));
    EXPECT_EQ(GetClassLongA(app.main, GCL_CBWNDEXTRA), 0u);
    EXPECT_EQ(GetClassLongA(app.main, GCL_CBCLSEXTRA), 0u);
}

TEST_F(LayoutTest, ControlsSitWhereTheyWereCreatedInCreationOrder) {
    ASSERT_EQ(app.controls.size(), std::size(kControls));
    for (size_t i = 0; i < app.controls.size(); ++i) {
        CheckControl(kControls[i], app.main, app.controls[i]);
    }
}

// The class brush is the scroll-bar colour. Wine's default scheme gives the window colour the
// same value, so this tells it from no brush or the button face, not from the window brush.
TEST_F(LayoutTest, ClientAreaIsPaintedInTheScrollBarColour) {
    const COLORREF expected = GetSysColor(COLOR_SCROLLBAR);
    ASSERT_NE(GetSysColor(COLOR_BTNFACE), expected) << "this scheme cannot tell the two apart";
    POINT clear = {300, 106};  // between the last button row and the list box
    ASSERT_TRUE(ClientToScreen(app.main, &clear));
    COLORREF seen = CLR_INVALID;
    EXPECT_TRUE(WaitFor([&] {
        HDC screen = GetDC(nullptr);
        seen = GetPixel(screen, clear.x, clear.y);
        ReleaseDC(nullptr, screen);
        return seen == expected;
    })) << "pixel " << Hex(seen) << ", scroll-bar colour " << Hex(expected);
}

// scripts/usage-picture marks every control on a screenshot, where the running exe put it. With
// PW_LAYOUT_OUT naming a file, one more test writes there, as tab-separated lines:
//   window <width> <height> <client left> <client top> <client width> <client height>
//   control <class> <left> <top> <right> <bottom> <caption>
// the window's size and where its client area sits in it, then each control in creation order
// (the children's z-order from the top), in client coordinates. The test exists only when asked
// for, so the ordinary run neither lists nor skips it.
class LayoutOutTest : public AppTest {
public:
    explicit LayoutOutTest(std::string path) : path_(std::move(path)) {}

    void TestBody() override {
        RECT window = {};
        RECT client = {};
        ASSERT_TRUE(GetWindowRect(app.main, &window));
        ASSERT_TRUE(GetClientRect(app.main, &client));
        POINT origin = {0, 0};
        ASSERT_TRUE(ClientToScreen(app.main, &origin));
        std::FILE* out = std::fopen(path_.c_str(), "w");
        ASSERT_NE(out, nullptr) << "cannot write " << path_;
        std::fprintf(out, "window\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\n", window.right - window.left,
                     window.bottom - window.top, origin.x - window.left, origin.y - window.top,
                     client.right, client.bottom);
        for (HWND control : app.controls) {
            const RECT rect = RectIn(control, app.main);
            std::fprintf(out, "control\t%s\t%ld\t%ld\t%ld\t%ld\t%s\n", ClassName(control).c_str(),
                         rect.left, rect.top, rect.right, rect.bottom, WindowText(control).c_str());
        }
        EXPECT_EQ(std::fclose(out), 0) << "cannot write " << path_;
    }

private:
    std::string path_;
};

[[maybe_unused]] const bool kLayoutOutRegistered = [] {
    const char* path = std::getenv("PW_LAYOUT_OUT");
    if (path == nullptr || *path == '\0') return false;
    const std::string file = path;
    testing::RegisterTest("LayoutOutTest", "WritesEveryControlsRectangle", nullptr, nullptr,
                          __FILE__, __LINE__, [file]() -> AppTest* { return new LayoutOutTest(file); });
    return true;
}();

}  // namespace
}  // namespace e2e
