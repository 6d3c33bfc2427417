// The automatic mode's view of other programs: which program a window in front stands for
// (real windows of this process and of helper processes copied under a program's name), and
// the win-event hooks that say when to look. They run one at a time with the other component
// tests: the shell's window classes registered here, the foreground and win events raised are
// the whole desktop's.
#include "automode/AutoModeController.h"
#include "automode/Foreground.h"
#include "automode/Rules.h"
#include "automode/WinEventHook.h"
#include "framework/Handles.h"
#include "support/MessagePump.h"
#include "component/WindowHostProgram.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using automode::ClassifyForeground;
using automode::ClassifyWindow;
using automode::Front;
using automode::FrontKind;
using component::kForeground;
using component::kOwnChild;
using component::kRaise;
using component::kRaisePart;
using component::kSetFullScreen;
using component::ThisProgram;
using component::WindowHost;

constexpr wchar_t kCoreWindow[] = L"Windows.UI.Core.CoreWindow";

std::string Describe(const Front& front) {
    const char* kinds[] = {"neutral", "unknown", "program"};
    std::string text = kinds[static_cast<int>(front.kind)];
    if (front.kind == FrontKind::Program)
        text += " " + fs::path(front.path).string() + (front.fullScreen ? " full screen" : "");
    return text;
}

// A top-level window of this process, of a class of its own name.
class OwnWindow {
public:
    explicit OwnWindow(const wchar_t* windowClass, bool fullScreen = false, HWND parent = nullptr) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = windowClass;
        ::RegisterClassExW(&wc);
        const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
        const DWORD style = parent != nullptr ? WS_CHILD
                            : fullScreen      ? WS_POPUP
                                              : WS_OVERLAPPEDWINDOW;
        m_window = ::CreateWindowExW(0, windowClass, L"own", style | WS_VISIBLE, 0, 0,
                                     fullScreen ? cx : 300, fullScreen ? cy : 200, parent, nullptr,
                                     nullptr, nullptr);
        EXPECT_NE(m_window, nullptr) << "no window of class " << fs::path(windowClass).string();
    }
    ~OwnWindow() {
        if (m_window != nullptr)
            ::DestroyWindow(m_window);
    }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;
    HWND Get() const { return m_window; }

private:
    HWND m_window = nullptr;
};

TEST(AutoModeFront, ThisProgramsWindowsAndTheShellsAreNeutralAndAGoneWindowUnknown) {
    const std::string self = "program " + ThisProgram().string();
    {
        OwnWindow plain(L"TaviloTestPlainWindow");
        EXPECT_EQ(Describe(ClassifyForeground(plain.Get())), "neutral") << "this program's own";
        // Judged as if another process's (own process id 0).
        EXPECT_EQ(Describe(ClassifyWindow(plain.Get(), 0)), self);
    }
    {
        OwnWindow full(L"TaviloTestFullWindow", true);
        EXPECT_EQ(Describe(ClassifyWindow(full.Get(), 0)), self + " full screen");
    }
    // The shell's windows by class alone, whoever's process has them.
    for (const wchar_t* shellClass :
         {L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", L"Progman", L"WorkerW",
          L"MultitaskingViewFrame", L"XamlExplorerHostIslandWindow", L"TaskSwitcherWnd",
          L"NotifyIconOverflowWindow", L"TopLevelWindowForOverflowXamlIsland"}) {
        SCOPED_TRACE(fs::path(shellClass).string());
        OwnWindow shell(shellClass);
        EXPECT_EQ(Describe(ClassifyWindow(shell.Get(), 0)), "neutral");
    }
    {
        // A core window stands for its program unless that is one of the shell's hosts.
        OwnWindow core(kCoreWindow);
        EXPECT_EQ(Describe(ClassifyWindow(core.Get(), 0)), self);
    }
    HWND gone = nullptr;
    {
        OwnWindow soon(L"TaviloTestGoneWindow");
        gone = soon.Get();
    }
    EXPECT_EQ(Describe(ClassifyWindow(gone, 0)), "unknown");
    EXPECT_EQ(Describe(ClassifyWindow(nullptr, 0)), "neutral");
    EXPECT_EQ(Describe(ClassifyWindow(::GetDesktopWindow(), 0)), "neutral");
}

TEST(AutoModeFront, AnotherProgramIsKnownByItsImagesFullPath) {
    WindowHost player(L"player.exe", L"PlayerWindow");
    const Front front = ClassifyForeground(player.Window());
    ASSERT_EQ(front.kind, FrontKind::Program) << Describe(front);
    EXPECT_TRUE(automode::SamePath(front.path, player.Path().wstring()))
        << Describe(front) << " for " << player.Path();
    EXPECT_FALSE(front.fullScreen);
    WindowHost full(L"player.exe", L"PlayerWindow", true);
    EXPECT_TRUE(ClassifyForeground(full.Window()).fullScreen);
}

TEST(AutoModeFront, TheShellsHostsAndTheLockScreenAreNeutralByTheirImagesName) {
    struct Case {
        const wchar_t* fileName;
        const wchar_t* windowClass;
        bool neutral;
    };
    for (const Case& c :
         {Case{L"StartMenuExperienceHost.exe", kCoreWindow, true},
          Case{L"searchhost.EXE", kCoreWindow, true}, Case{L"SearchApp.exe", kCoreWindow, true},
          Case{L"ShellExperienceHost.exe", kCoreWindow, true},
          Case{L"LockApp.exe", L"AnyLockWindow", true},
          // A host's other windows, and a core window of another program.
          Case{L"SearchHost.exe", L"SearchSettingsWindow", false},
          Case{L"player.exe", kCoreWindow, false}}) {
        SCOPED_TRACE(fs::path(c.fileName).string() + " " + fs::path(c.windowClass).string());
        WindowHost host(c.fileName, c.windowClass);
        EXPECT_EQ(ClassifyForeground(host.Window()).kind,
                  c.neutral ? FrontKind::Neutral : FrontKind::Program);
    }
}

TEST(AutoModeFront, AStoreFrameStandsForTheProcessOfItsCoreWindowFromAnotherProcess) {
    WindowHost frame(L"ApplicationFrameHost.exe", L"ApplicationFrameWindow");
    EXPECT_EQ(Describe(ClassifyForeground(frame.Window())), "unknown")
        << "a frame without its program's window (suspended, minimised)";
    ASSERT_NE(frame.MakeOwnChild(), nullptr);
    EXPECT_EQ(Describe(ClassifyForeground(frame.Window())), "unknown")
        << "a core window of the frame's own process is not its program";
    // This test's process puts its core window into the frame, as a Store program's does.
    OwnWindow program(kCoreWindow, false, frame.Window());
    ASSERT_EQ(::GetParent(program.Get()), frame.Window());
    EXPECT_EQ(Describe(ClassifyWindow(frame.Window(), 0)), "program " + ThisProgram().string());
    EXPECT_EQ(Describe(ClassifyForeground(frame.Window())), "neutral")
        << "this program's own, in a frame";
    // The class alone makes no frame: another program of that class is itself.
    WindowHost impostor(L"player.exe", L"ApplicationFrameWindow");
    const Front front = ClassifyForeground(impostor.Window());
    EXPECT_TRUE(front.kind == FrontKind::Program &&
                automode::SamePath(front.path, impostor.Path().wstring()))
        << Describe(front);
}

TEST(AutoModeFront, TheLooksRememberedFollowAStoreFramesChildAndAWindowGoneOrMoved) {
    automode::FrontCache cache(0);
    WindowHost frame(L"ApplicationFrameHost.exe", L"ApplicationFrameWindow");
    EXPECT_EQ(Describe(cache.Look(frame.Window())), "unknown");
    {
        OwnWindow program(kCoreWindow, false, frame.Window());
        EXPECT_EQ(Describe(cache.Look(frame.Window())), "program " + ThisProgram().string());
    }
    EXPECT_EQ(Describe(cache.Look(frame.Window())), "unknown")
        << "the frame's program went, the frame stayed: not the program any longer";

    // A plain program's window, remembered: its going full screen is seen, its end too.
    auto player = std::make_unique<WindowHost>(L"player.exe", L"PlayerWindow");
    const HWND window = player->Window();
    const std::string program = "program " + player->Path().string();
    EXPECT_EQ(Describe(cache.Look(window)), program);
    EXPECT_EQ(Describe(cache.Look(window)), program);
    DWORD_PTR result = 0;
    ASSERT_TRUE(
        ::SendMessageTimeoutW(window, kSetFullScreen, 1, 0, SMTO_ABORTIFHUNG, 5000, &result));
    EXPECT_EQ(Describe(cache.Look(window)), program + " full screen");
    player.reset();
    EXPECT_EQ(Describe(cache.Look(window)), "unknown");
}

// What reached a hook's callback.
struct Seen {
    DWORD event;
    HWND window;
};
automode::WinEventHook::Callback Recorder(std::vector<Seen>& seen) {
    return [&seen](DWORD event, HWND window, LONG, LONG) { seen.push_back({event, window}); };
}

TEST(AutoModeHook, HooksItsOneEventAloneAndNothingAfterItGoes) {
    WindowHost host(L"player.exe", L"PlayerWindow");
    std::vector<Seen> seen, control;
    automode::WinEventHook hook;
    ASSERT_TRUE(hook.Hook(EVENT_SYSTEM_FOREGROUND, Recorder(seen)));
    // A second hook on the same event tells when the host's events have all arrived.
    automode::WinEventHook last;
    ASSERT_TRUE(last.Hook(EVENT_SYSTEM_FOREGROUND, Recorder(control)));
    // The events around it, which a range would take in.
    for (DWORD other : {EVENT_SYSTEM_SOUND, EVENT_SYSTEM_MENUSTART, EVENT_SYSTEM_MOVESIZESTART,
                        EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND, EVENT_OBJECT_FOCUS})
        host.Raise(other);
    host.Raise(EVENT_SYSTEM_FOREGROUND);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !control.empty(); }));
    PumpMessages(100);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, DWORD{EVENT_SYSTEM_FOREGROUND});
    EXPECT_EQ(seen[0].window, host.Window());

    // Moved, it still calls back; gone, it is unhooked and calls nothing.
    automode::WinEventHook moved = std::move(hook);
    EXPECT_FALSE(hook);
    const HWINEVENTHOOK raw = moved.Get();
    control.clear();
    host.Raise(EVENT_SYSTEM_FOREGROUND);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !control.empty(); }));
    EXPECT_EQ(seen.size(), 2u);
    { automode::WinEventHook done = std::move(moved); }
    EXPECT_FALSE(::UnhookWinEvent(raw)) << "the hook was still there";
    control.clear();
    host.Raise(EVENT_SYSTEM_FOREGROUND);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !control.empty(); }));
    PumpMessages(100);
    EXPECT_EQ(seen.size(), 2u);
}

// Windows keeps this process's own events from the shipped hooks; Wine 8 delivers them all the
// same (tried: an event this process raises reaches a hook with WINEVENT_SKIPOWNPROCESS), so the
// flags are checked in form, and ClassifyForeground's own test (this process's windows are
// neutral) is what holds under Wine.
TEST(AutoModeHook, TheShippedHooksAreOutOfContextAndSkipThisProcess) {
    EXPECT_EQ(automode::WinEventHook::kFlags,
              DWORD{WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS});
}

TEST(AutoModeHook, TheWatchMarksOnePieceOfWorkPerStormAndGivesTheWindowReallyInFront) {
    WindowHost host(L"player.exe", L"PlayerWindow");
    WindowHost other(L"viewer.exe", L"ViewerWindow");
    int work = 0;
    automode::ForegroundWatch watch;
    ASSERT_TRUE(watch.Start([&work] { ++work; }));
    EXPECT_EQ(watch.TakePending(), std::nullopt) << "work before any event";
    std::vector<Seen> control;
    automode::WinEventHook counter;
    ASSERT_TRUE(counter.Hook(EVENT_SYSTEM_FOREGROUND, Recorder(control)));
    auto arrived = [&](size_t events) {
        EXPECT_TRUE(PumpMessagesUntil([&] { return control.size() >= events; }));
        PumpMessages(100);
        control.clear();
    };

    // A storm from two programs: one piece of work, and the window in front, which is neither
    // (any process can raise the event naming any window).
    ASSERT_TRUE(other.ComeToFront()) << "the helper could not come to the front";
    host.Raise(EVENT_SYSTEM_FOREGROUND, 2000);
    other.Raise(EVENT_SYSTEM_FOREGROUND, 1000);
    arrived(3000);
    EXPECT_EQ(work, 1);
    EXPECT_EQ(watch.TakePending(), other.Window());
    EXPECT_EQ(watch.TakePending(), std::nullopt) << "taken once";
    ASSERT_TRUE(host.ComeToFront());
    other.Raise(EVENT_SYSTEM_FOREGROUND); // names the window behind
    arrived(1);
    EXPECT_EQ(work, 2);
    EXPECT_EQ(watch.TakePending(), host.Window()) << "the window an event names was taken";

    // A window restored from the taskbar is looked at too.
    host.Raise(EVENT_SYSTEM_MINIMIZEEND);
    EXPECT_TRUE(PumpMessagesUntil([&] { return work == 3; })) << "the restore was not seen";
    EXPECT_EQ(watch.TakePending(), host.Window());
    // An event about a part of a window is not.
    ::PostMessageW(host.Window(), kRaisePart, EVENT_SYSTEM_FOREGROUND, 1);
    arrived(1);
    EXPECT_EQ(work, 3);
    EXPECT_EQ(watch.TakePending(), std::nullopt);

    // Stopped, nothing more.
    watch.Stop();
    EXPECT_FALSE(watch.Running());
    host.Raise(EVENT_SYSTEM_FOREGROUND);
    arrived(1);
    EXPECT_EQ(work, 3);
    EXPECT_EQ(watch.TakePending(), std::nullopt);
}

// The third hook, for a program that goes into or out of full screen while in front: one
// process's location changes, and of those only the window in front's own.
TEST(AutoModeHook, TheLocationWatchTakesOnlyTheWindowInFrontOfItsOneProcess) {
    WindowHost host(L"player.exe", L"PlayerWindow");
    WindowHost other(L"viewer.exe", L"ViewerWindow");
    int work = 0;
    automode::ForegroundWatch watch;
    EXPECT_FALSE(watch.WatchLocation(host.Pid())) << "watched before the watch started";
    ASSERT_TRUE(watch.Start([&work] { ++work; }));
    ASSERT_TRUE(watch.WatchLocation(host.Pid()));
    EXPECT_EQ(watch.LocationProcess(), host.Pid());
    // Every process's location changes, to tell when the helpers' events have all arrived.
    std::vector<Seen> control;
    automode::WinEventHook counter;
    ASSERT_TRUE(counter.Hook(EVENT_OBJECT_LOCATIONCHANGE, Recorder(control)));
    auto raised = [&](const WindowHost& from, UINT order, WPARAM wParam) {
        control.clear();
        ::PostMessageW(from.Window(), order, wParam, 1);
        EXPECT_TRUE(PumpMessagesUntil([&] {
            for (const Seen& s : control)
                if (s.window == from.Window())
                    return true;
            return false;
        })) << "the helper's event never came";
        PumpMessages(100);
    };
    // Another process's window in front, the watched process's window while another is in
    // front, a part of the window in front: none of them is work.
    ASSERT_TRUE(other.ComeToFront());
    raised(other, kRaise, EVENT_OBJECT_LOCATIONCHANGE);
    EXPECT_EQ(work, 0) << "another process's event was taken";
    raised(host, kRaise, EVENT_OBJECT_LOCATIONCHANGE);
    EXPECT_EQ(work, 0) << "a window not in front was taken";
    ASSERT_TRUE(host.ComeToFront());
    raised(host, kRaisePart, EVENT_OBJECT_LOCATIONCHANGE);
    EXPECT_EQ(work, 0) << "a part of a window was taken";

    // The window in front goes full screen: one piece of work, for the window in front.
    raised(host, kSetFullScreen, 1);
    EXPECT_EQ(work, 1);
    EXPECT_EQ(watch.TakePending(), host.Window());

    // Stopped (also by the watch's own stop), nothing more; the foreground hooks stay.
    watch.StopLocation();
    EXPECT_EQ(watch.LocationProcess(), 0u);
    raised(host, kSetFullScreen, 0);
    EXPECT_EQ(work, 1);
    EXPECT_TRUE(watch.Running());
    ASSERT_TRUE(watch.WatchLocation(host.Pid()));
    watch.Stop();
    EXPECT_EQ(watch.LocationProcess(), 0u);
    raised(host, kSetFullScreen, 1);
    EXPECT_EQ(work, 1);
}

// The controller as the frame runs it, on a window of this test: it hooks the moves of the
// program in front exactly while that program's full-screen rule is the one found, and a move
// into or out of full screen changes the mode after the settle time.
class ControllerWindow {
public:
    static constexpr UINT kWork = WM_APP + 40;
    static constexpr UINT_PTR kTimer = 7;

    ControllerWindow() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TaviloTestAutoModeController";
        ::RegisterClassExW(&wc);
        m_window = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     wc.hInstance, nullptr);
        s_controller = &controller;
    }
    ~ControllerWindow() {
        controller.End();
        s_controller = nullptr;
        ::DestroyWindow(m_window);
    }
    HWND Get() const { return m_window; }

    automode::AutoModeController controller;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (s_controller != nullptr && message == kWork) {
            s_controller->OnWork();
            return 0;
        }
        if (s_controller != nullptr && message == WM_TIMER && wParam == kTimer) {
            s_controller->OnTimer();
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    static inline automode::AutoModeController* s_controller = nullptr;
    HWND m_window = nullptr;
};

TEST(AutoModeController, WatchesTheMovesOfTheProgramInFrontOnlyWhileItsFullScreenRuleMatches) {
    // The rules where the program reads them, gone with the test however it ends.
    struct Clean {
        Clean() { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Pirwen"); }
        ~Clean() { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Pirwen"); }
    } clean;
    HKEY apps = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, automode::kAppsKeyPath, 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &apps, nullptr),
              ERROR_SUCCESS);
    const DWORD rule = automode::kRuleFullScreenOnly | 1;
    ::RegSetValueExW(apps, L"player.exe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&rule),
                     sizeof(rule));
    const DWORD notesRule = 2;
    ::RegSetValueExW(apps, L"notes.exe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&notesRule),
                     sizeof(notesRule));
    ::RegCloseKey(apps);

    WindowHost player(L"player.exe", L"PlayerWindow");
    WindowHost notes(L"notes.exe", L"NotesWindow");
    // In front before the start: looked at as when an event comes.
    ASSERT_TRUE(player.ComeToFront());
    ControllerWindow host;
    std::vector<int> sets;
    host.controller.Begin(host.Get(), ControllerWindow::kWork, ControllerWindow::kTimer, 3, true,
                          [&sets](const automode::ModeChange& change) {
                              if (change)
                                  sets.push_back(change.mode);
                          });
    ASSERT_TRUE(host.controller.Hooked());
    // Windowed, the rule does not hold, but its program is watched once it has settled.
    EXPECT_EQ(host.controller.LocationWatched(), 0u) << "watched before its settle step";
    // A window of the test run before may still take the foreground as it goes: the player
    // comes back and says so, as a program does, until its settle step has run.
    EXPECT_TRUE(PumpMessagesUntil([&] {
        if (::GetForegroundWindow() != player.Window() && player.ComeToFront())
            player.Raise(EVENT_SYSTEM_FOREGROUND);
        return host.controller.LocationWatched() != 0;
    }));
    EXPECT_EQ(host.controller.LocationWatched(), player.Pid());
    EXPECT_EQ(sets, std::vector<int>{});
    // Into full screen: the rule's mode, after its settle time; out again: the user's.
    ::PostMessageW(player.Window(), kSetFullScreen, 1, 1);
    EXPECT_TRUE(PumpMessagesUntil([&] { return sets.size() == 1; }));
    ::PostMessageW(player.Window(), kSetFullScreen, 0, 1);
    EXPECT_TRUE(PumpMessagesUntil([&] { return sets.size() == 2; }));
    EXPECT_EQ(sets, (std::vector<int>{1, 3}));
    EXPECT_EQ(host.controller.LocationWatched(), player.Pid());

    // Another program in front: unhooked at once, before that program's settle step (which
    // sets notes.exe's mode).
    ASSERT_TRUE(notes.ComeToFront());
    notes.Raise(EVENT_SYSTEM_FOREGROUND);
    EXPECT_TRUE(PumpMessagesUntil([&] { return host.controller.LocationWatched() == 0; }));
    EXPECT_EQ(sets, (std::vector<int>{1, 3})) << "kept until the settle step";
    EXPECT_TRUE(PumpMessagesUntil([&] { return sets.size() == 3; }));
    EXPECT_EQ(sets, (std::vector<int>{1, 3, 2}));

    // Paused, nothing is watched, also with the ruled program back in front.
    ASSERT_TRUE(player.ComeToFront());
    player.Raise(EVENT_SYSTEM_FOREGROUND);
    EXPECT_TRUE(PumpMessagesUntil([&] { return host.controller.LocationWatched() != 0; }));
    host.controller.SetSwitchedOn(false, 3);
    EXPECT_EQ(host.controller.LocationWatched(), 0u);
    EXPECT_FALSE(host.controller.Hooked());
}

} // namespace
