// The session's end is a sent message: it arrives inside whatever the frame is waiting in (a
// call to the shell, the open menu's loop, the About box). The frame lives in page-heap
// memory, so a handler that goes on with it after it was deleted faults at once.
#include "component/FrameFixture.h"

#include "app/TaviloStudioApp.h"
#include "component/PageHeap.h"
#include "protocol/Protocol.h"
#include "res/resource.h"
#include "support/MessagePump.h"

#include <functional>
#include <memory>
#include <utility>

namespace component {
namespace {

// The program's own application object, counting its exit routine's runs.
class CountingApp : public CTaviloStudioApp {
public:
    int ExitInstance() override {
        ++m_nExits;
        return CTaviloStudioApp::ExitInstance();
    }
    int m_nExits = 0;
};

HWND g_sessionEndTarget = nullptr;

void EndSession() {
    if (HWND frame = std::exchange(g_sessionEndTarget, nullptr))
        ::SendMessageW(frame, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
}

// Ends the session once `ready` holds, from inside whatever loop this thread runs then.
std::function<bool()> g_ready;
void CALLBACK EndSessionWhenReady(HWND, UINT, UINT_PTR id, DWORD) {
    if (!g_ready())
        return;
    ::KillTimer(nullptr, id);
    EndSession();
}

HWND VisibleWindow(const wchar_t* cls, const wchar_t* title) {
    HWND window = ::FindWindowW(cls, title);
    return window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
}

class SessionEnd : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Made after the fixture's own: this one is the application now.
        m_program = std::make_unique<CountingApp>();
        m_program->SetRegistryKey(L"TaviloComponentTest");
        m_program->m_hInstanceEvent = ::CreateEventW(nullptr, TRUE, FALSE, kInstanceEventName);
        ASSERT_NE(m_program->m_hInstanceEvent, nullptr);
        pageheap::Guard(sizeof(CMainFrame));
        CreateFrame();
        pageheap::Guard(0);
        m_program->m_pMainWnd = m_frame;
        ASSERT_EQ(pageheap::StateOf(m_frame), pageheap::BlockState::Live);
        g_sessionEndTarget = m_frame->m_hWnd;
        s_calls.clear();
    }
    void TearDown() override {
        g_sessionEndTarget = nullptr;
        FrameTest::TearDown();
        m_program.reset();
    }

    // The end ran once the outermost handler returned: the frame is deleted, the icon and
    // the instance's event are gone, and the exit routine ran once, even when the message
    // loop's own end asks for it again.
    void ExpectEndedCleanly(CMainFrame* frame) {
        ASSERT_TRUE(PumpMessagesUntil([&] {
            return pageheap::StateOf(frame) == pageheap::BlockState::Freed;
        })) << "the frame was not ended";
        m_frame = nullptr;
        EXPECT_EQ(::FindWindowW(kMainWindowClass, nullptr), nullptr);
        ASSERT_FALSE(s_calls.empty());
        EXPECT_EQ(s_calls.back().message, static_cast<DWORD>(NIM_DELETE));
        EXPECT_EQ(m_program->m_nExits, 1);
        m_program->Exit();
        EXPECT_EQ(m_program->m_nExits, 1);
        EXPECT_EQ(::OpenEventW(SYNCHRONIZE, FALSE, kInstanceEventName), nullptr);
        EXPECT_EQ(VisibleWindow(L"#32768", nullptr), nullptr) << "a menu stayed open";
        EXPECT_EQ(VisibleWindow(nullptr, L"About TaviloStudio"), nullptr) << "the About box stayed";
        Pump(100); // the quit message the end leaves behind
    }

    // A shell that ends the session while the frame waits for it to take a modification.
    static BOOL WINAPI ShellThatEndsTheSession(DWORD message, PNOTIFYICONDATAW data) {
        s_calls.push_back({message, *data});
        if (message == NIM_MODIFY)
            EndSession();
        return TRUE;
    }

    std::unique_ptr<CountingApp> m_program;
};

TEST_F(SessionEnd, InsideACallToTheShell) {
    CMainFrame* frame = m_frame;
    CTray::SetShellNotifyForTesting(ShellThatEndsTheSession);
    // The refresh modifies the icon, then goes on to the menu's check mark.
    Send(WM_APP_MODE_CHANGED);
    ExpectEndedCleanly(frame);
}

TEST_F(SessionEnd, InsideTheOpenMenu) {
    CMainFrame* frame = m_frame;
    g_ready = [] { return VisibleWindow(L"#32768", nullptr) != nullptr; };
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, EndSessionWhenReady);
    UINT_PTR fallback = ::SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        ::EndMenu();
    });
    Send(WM_APP_TRAY_NOTIFY, CTray::kIconId, WM_RBUTTONDOWN);
    ::KillTimer(nullptr, timer);
    ::KillTimer(nullptr, fallback);
    EXPECT_EQ(g_sessionEndTarget, nullptr) << "the menu never opened";
    ExpectEndedCleanly(frame);
}

TEST_F(SessionEnd, WhileTheAboutBoxIsUp) {
    CMainFrame* frame = m_frame;
    g_ready = [] { return VisibleWindow(nullptr, L"About TaviloStudio") != nullptr; };
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, EndSessionWhenReady);
    ::PostMessageW(frame->m_hWnd, WM_COMMAND, ID_APP_ABOUT_CMD, 0);
    const bool ended =
        PumpMessagesUntil([&] { return pageheap::StateOf(frame) == pageheap::BlockState::Freed; });
    ::KillTimer(nullptr, timer);
    EXPECT_TRUE(ended);
    EXPECT_EQ(g_sessionEndTarget, nullptr) << "the About box never showed";
    ExpectEndedCleanly(frame);
}

TEST_F(SessionEnd, WithNothingRunningItEndsBeforeItsMessageReturns) {
    CMainFrame* frame = m_frame;
    EndSession();
    EXPECT_EQ(pageheap::StateOf(frame), pageheap::BlockState::Freed);
    ExpectEndedCleanly(frame);
}

} // namespace
} // namespace component
