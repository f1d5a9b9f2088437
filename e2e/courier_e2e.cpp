// The wait of our thread for a call on another program's window, when that program turns to us
// from inside the call: it sends our main window a message and waits for the answer before it
// lets the call return.
#include "e2e/harness.h"

#include <string>
#include <vector>

using namespace e2e;

namespace {

// What the target's thread saw, inside our change of its window, once the main window had
// answered it; written on that thread, read once the press is over.
struct Inside {
    bool ran = false;
    bool answered = false;
    DWORD_PTR textLength = 0;
    LONG buttonState = -1;  // the pressed button's state word at the answer
};

}  // namespace

using SentDuringOurCall = AppTest;

// Our thread takes the message sent to it while it waits for the call's courier, as the plain
// call would: the target's thread has its answer while the pass still waits (the pressed button
// still reads as Press() wrote it, 108, which the pass's end clears), and the call then ends
// within the wait's bound. A wait that took no sent messages would leave both waiting on each
// other until the bound ran out, and answer only after the pass.
TEST_F(SentDuringOurCall, IsAnsweredWhileWeWaitAndTheCallLands) {
    struct Case {
        const char* command;
        UINT message;  // the target's message inside our call, in which it sends to us
    };
    const std::vector<Case> cases = {{"Hide Window", WM_SHOWWINDOW}, {"Send to Back", WM_WINDOWPOSCHANGING}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Inside inside;
        WindowThread thread;
        const std::string caption = std::string("sends to us in ") + c.command;
        HWND target = thread.Create(Captioned(caption));
        ASSERT_NE(target, nullptr);
        ASSERT_NO_FATAL_FAILURE(FindTarget(app, caption));
        HWND button = app.Button(c.command);
        ASSERT_NE(button, nullptr);
        const HWND main = app.main;
        thread.CallIn(c.message, [&inside, main, button] {
            inside.ran = true;
            inside.answered = SendMessageTimeoutW(main, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kTimeoutMs,
                                                  &inside.textLength) != 0;
            inside.buttonState = GetWindowLongW(button, 0);
        });

        ASSERT_TRUE(Press(app, button).over);
        ASSERT_TRUE(thread.RoundTrip(kTimeoutMs)) << "the target's thread did not come back from our call";
        ASSERT_TRUE(inside.ran) << "no " << Hex(c.message) << " reached the target";
        EXPECT_TRUE(inside.answered) << "the main window did not answer the target";
        EXPECT_EQ(inside.textLength, WindowText(main).size());
        EXPECT_EQ(inside.buttonState, kHeldState) << "answered only after the pass: state " << Hex(inside.buttonState);
        if (c.message == WM_SHOWWINDOW) {
            EXPECT_FALSE(IsWindowVisible(target));
            EXPECT_EQ(ListRows(app.list), std::vector<std::string>{caption});
        } else {
            EXPECT_TRUE(Above(main, target)) << "not sent to the back";
        }
    }
}
