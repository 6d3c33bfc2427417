// The session's end comes from outside: Windows sends WM_ENDSESSION from another thread, so it
// arrives inside whatever the frame's thread waits in (a call to the shell, the open menu's
// loop, the About box's loop). Here a thread of the test sends it so, with SendMessageTimeout.
// The frame lives in page-heap memory, so a handler that goes on with it after it was deleted
// faults at once. Every wait is bounded: a fault fails its case with a message, in seconds.
#include "component/FrameFixture.h"

#include "app/TaviloStudioApp.h"
#include "component/PageHeap.h"
#include "protocol/Protocol.h"
#include "res/resource.h"
#include "support/MessagePump.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace component {
namespace {

// How long the frame has to answer the end, and then to close what was open, before the case
// fails; far beyond what either takes.
constexpr DWORD kAnswerBoundMs = 5000;
constexpr DWORD kCloseBoundMs = 2000;
constexpr DWORD kOpenBoundMs = 5000;

// The program's own application object, counting its exit routine's runs.
class CountingApp : public CTaviloStudioApp {
public:
    int ExitInstance() override {
        ++m_nExits;
        return CTaviloStudioApp::ExitInstance();
    }
    int m_nExits = 0;
};

HWND VisibleWindow(const wchar_t* cls, const wchar_t* title) {
    HWND window = ::FindWindowW(cls, title);
    return window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
}
HWND OpenMenu() {
    return VisibleWindow(L"#32768", nullptr);
}
HWND AboutBox() {
    return VisibleWindow(nullptr, L"About TaviloStudio");
}

// Another thread, as the system or the shell is to the frame: its window ends the session
// when asked, by a post (the system) or by a send that the frame's thread waits in (the
// shell taking an icon's change).
class Outside {
public:
    static constexpr UINT kEndSessionNow = WM_APP + 1;

    explicit Outside(HWND frame) : m_frame(frame) {
        m_thread = std::thread([this] { Run(); });
        ::WaitForSingleObject(m_ready, 5000);
    }
    ~Outside() {
        if (m_window != nullptr)
            ::PostMessageW(m_window, WM_CLOSE, 0, 0);
        m_thread.join();
        ::CloseHandle(m_ready);
    }
    HWND Window() const { return m_window; }
    void EndSession() {
        m_asked = true;
        ::PostMessageW(m_window, kEndSessionNow, 0, 0);
    }
    bool Asked() const { return m_asked; }
    bool Returned() const { return m_returned; }
    bool Answered() const { return m_answered; }
    DWORD ReturnedAt() const { return m_returnedAt; }

private:
    void Run() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TaviloTestOutside";
        ::RegisterClassW(&wc);
        m_window = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     wc.hInstance, this);
        ::SetEvent(m_ready);
        if (m_window == nullptr)
            return;
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
            ::DispatchMessageW(&msg);
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE)
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(
                                    reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<Outside*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == kEndSessionNow && self != nullptr) {
            self->m_asked = true;
            DWORD_PTR result = 0;
            self->m_answered =
                ::SendMessageTimeoutW(self->m_frame, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                                      SMTO_NORMAL, kAnswerBoundMs, &result) != 0;
            self->m_returnedAt = ::GetTickCount();
            self->m_returned = true;
            return 0;
        }
        if (message == WM_CLOSE) {
            ::DestroyWindow(hwnd);
            return 0;
        }
        if (message == WM_DESTROY)
            ::PostQuitMessage(0);
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }

    HWND m_frame;
    HANDLE m_ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> m_window{nullptr};
    std::atomic<bool> m_asked{false}, m_returned{false}, m_answered{false};
    std::atomic<DWORD> m_returnedAt{0};
    std::thread m_thread;
};

// What the frame's thread saw as the end's message returned to the sender: whether the frame
// object still existed then (the end waits for the handler running below).
struct EndSeen {
    HWND frame = nullptr;
    const CMainFrame* object = nullptr;
    bool returned = false;
    bool frameAlive = false;
};
EndSeen g_end;

LRESULT CALLBACK WatchEndReturn(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_ENDSESSION && call->hwnd == g_end.frame &&
        !g_end.returned) {
        g_end.returned = true;
        g_end.frameAlive = pageheap::StateOf(g_end.object) == pageheap::BlockState::Live;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs on the frame's thread, inside whatever loop it is in: ends the session from outside
// once `ready` holds, and fails the case (closing what was left open, so the test goes on)
// when the frame does not get there or does not close it in time.
struct Watch {
    Outside* outside = nullptr;
    std::function<bool()> ready;
    std::function<HWND()> leftOpen; // what the end must close: the menu, the About box
    const char* what = "";
    DWORD started = 0;
    bool gaveUp = false;
};
Watch* g_watch = nullptr;

void CALLBACK WatchTick(HWND, UINT, UINT_PTR, DWORD) {
    Watch& w = *g_watch;
    if (w.gaveUp)
        return;
    const DWORD now = ::GetTickCount();
    HWND open = w.leftOpen();
    if (!w.outside->Asked()) {
        if (w.ready()) {
            w.outside->EndSession();
        } else if (now - w.started > kOpenBoundMs) {
            w.gaveUp = true;
            ADD_FAILURE() << "the " << w.what << " never opened";
            if (open != nullptr)
                ::EndMenu();
        }
        return;
    }
    if (open == nullptr || !w.outside->Returned() || now - w.outside->ReturnedAt() < kCloseBoundMs)
        return;
    w.gaveUp = true;
    ADD_FAILURE() << "the session's end left the " << w.what << " open";
    ::EndMenu();
    if (HWND about = AboutBox())
        ::EndDialog(about, IDCANCEL);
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
        g_end = EndSeen{m_frame->m_hWnd, m_frame};
        m_hook =
            ::SetWindowsHookExW(WH_CALLWNDPROCRET, WatchEndReturn, nullptr, ::GetCurrentThreadId());
        ASSERT_NE(m_hook, nullptr);
        m_outside = std::make_unique<Outside>(m_frame->m_hWnd);
        ASSERT_NE(m_outside->Window(), nullptr);
        s_calls.clear();
    }
    void TearDown() override {
        if (m_timer != 0)
            ::KillTimer(nullptr, m_timer);
        g_watch = nullptr;
        m_outside.reset();
        ::UnhookWindowsHookEx(m_hook);
        FrameTest::TearDown();
        m_program.reset();
    }

    // Ends the session from outside once `ready` holds, inside whatever loop the thread
    // then runs; `leftOpen` names what the end must close.
    void EndSessionWhen(const char* what, std::function<bool()> ready,
                        std::function<HWND()> leftOpen) {
        m_watch =
            Watch{m_outside.get(), std::move(ready), std::move(leftOpen), what, ::GetTickCount()};
        g_watch = &m_watch;
        m_timer = ::SetTimer(nullptr, 0, 20, WatchTick);
    }

    // The sender had its answer within the bound; the end waited for the handler below
    // (`deferred`) or ran before its message returned.
    void ExpectAnswered(bool deferred) {
        ASSERT_TRUE(PumpMessagesUntil([&] { return m_outside->Returned(); }, kAnswerBoundMs * 2))
            << "WM_ENDSESSION was never sent";
        EXPECT_TRUE(m_outside->Answered())
            << "the frame did not answer WM_ENDSESSION within " << kAnswerBoundMs << " ms";
        ASSERT_TRUE(g_end.returned) << "the frame never handled WM_ENDSESSION";
        if (deferred)
            EXPECT_TRUE(g_end.frameAlive)
                << "the frame was ended inside a handler still running below it";
        else
            EXPECT_FALSE(g_end.frameAlive) << "the end did not run before its message returned";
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
        for (const ShellCall& call : s_calls)
            EXPECT_NE(call.message, static_cast<DWORD>(NIM_SETFOCUS))
                << "the end gave the focus to an icon on its way out";
        EXPECT_EQ(m_program->m_nExits, 1);
        m_program->Exit();
        EXPECT_EQ(m_program->m_nExits, 1);
        EXPECT_EQ(::OpenEventW(SYNCHRONIZE, FALSE, kInstanceEventName), nullptr);
        EXPECT_EQ(OpenMenu(), nullptr) << "a menu stayed open";
        EXPECT_EQ(AboutBox(), nullptr) << "the About box stayed";
        Pump(100); // the quit message the end leaves behind
    }

    // A shell that takes the icon's change in its own thread, as the real one does: the
    // frame waits in a cross-thread send, and the session ends meanwhile.
    static BOOL WINAPI ShellThatEndsTheSession(DWORD message, PNOTIFYICONDATAW data) {
        s_calls.push_back({message, *data, {}});
        if (message == NIM_MODIFY && s_shell != nullptr)
            ::SendMessageW(s_shell, Outside::kEndSessionNow, 0, 0);
        return TRUE;
    }
    static HWND s_shell;

    std::unique_ptr<CountingApp> m_program;
    std::unique_ptr<Outside> m_outside;
    HHOOK m_hook = nullptr;
    Watch m_watch;
    UINT_PTR m_timer = 0;
};
HWND SessionEnd::s_shell = nullptr;

TEST_F(SessionEnd, InsideACallToTheShell) {
    CMainFrame* frame = m_frame;
    s_shell = m_outside->Window();
    CTray::SetShellNotifyForTesting(ShellThatEndsTheSession);
    // The refresh modifies the icon, then goes on to the menu's check mark.
    Send(WM_APP_MODE_CHANGED);
    s_shell = nullptr;
    ExpectAnswered(true);
    ExpectEndedCleanly(frame);
}

TEST_F(SessionEnd, InsideTheOpenMenu) {
    CMainFrame* frame = m_frame;
    EndSessionWhen(
        "menu", [] { return OpenMenu() != nullptr; }, OpenMenu);
    Send(WM_APP_TRAY_NOTIFY, CTray::kIconId, WM_RBUTTONDOWN);
    ExpectAnswered(true);
    ExpectEndedCleanly(frame);
}

TEST_F(SessionEnd, WhileTheAboutBoxIsUp) {
    CMainFrame* frame = m_frame;
    EndSessionWhen(
        "About box", [] { return AboutBox() != nullptr; }, AboutBox);
    ::PostMessageW(frame->m_hWnd, WM_COMMAND, ID_APP_ABOUT_CMD, 0);
    // The About box's loop runs inside this pump until the end closes it.
    PumpMessagesUntil([&] { return m_outside->Returned() && AboutBox() == nullptr; },
                      kOpenBoundMs + kAnswerBoundMs + kCloseBoundMs);
    ExpectAnswered(true);
    ExpectEndedCleanly(frame);
}

TEST_F(SessionEnd, WithNothingRunningItEndsBeforeItsMessageReturns) {
    CMainFrame* frame = m_frame;
    m_outside->EndSession();
    ExpectAnswered(false);
    ExpectEndedCleanly(frame);
}

} // namespace
} // namespace component
