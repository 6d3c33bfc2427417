// The automatic mode of the real TaviloStudio.exe: other programs' windows (WindowHost.exe
// copied under their names) come to the front and raise the foreground event as Windows would,
// so the program's own hooks run; rules and AutoSwitch are written as another program would;
// what is checked is what the engine was told and what the icon's tooltip says.
#include "e2e/Harness.h"

#include "EngineSim.h"

#include "automode/AutoModeMachine.h"
#include "automode/RunningNote.h"
#include "automode/Rules.h"
#include "engine/Settings.h"
#include "protocol/Protocol.h"
#include "res/resource.h"
#include "support/StartProgram.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr UINT kRaise = WM_APP + 1;      // WindowHost: raise wParam's win event lParam times
constexpr UINT kForeground = WM_APP + 2; // WindowHost: SetForegroundWindow on itself
// WindowHost: to the front, the foreground event, then wParam milliseconds without a message.
constexpr UINT kForegroundThenHang = WM_APP + 5;
// WindowHost: wParam 1 covers its monitor, 0 windowed again; lParam 1 raises the location event.
constexpr UINT kSetFullScreen = WM_APP + 6;

// Long enough for a program in front to settle several times over: a change that was going to
// come has come by then.
void Dwell() {
    ::Sleep(static_cast<DWORD>(3 * automode::kSettleTime));
}

// WindowHost.exe copied as `fileName` into a folder of its own, showing one window (covering
// its monitor when `fullScreen`).
class Program {
public:
    explicit Program(const std::wstring& fileName, bool fullScreen = false) {
        static int s_count = 0;
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        m_folder = fs::path(temp) / L"tavilo-e2e-automode" /
                   std::to_wstring(::GetCurrentProcessId() * 100 + ++s_count);
        fs::create_directories(m_folder);
        m_path = m_folder / fileName;
        fs::copy_file(fs::path(BinDir()) / L"fixtures" / L"WindowHost.exe", m_path,
                      fs::copy_options::overwrite_existing);
        m_process = StartCopy(m_path, fullScreen);
        EXPECT_TRUE(WaitUntil([this] { return (m_window = Find()) != nullptr; }))
            << "no window from " << m_path;
        // Found as soon as it exists; answered once its creation (which activates it) is over.
        DWORD_PTR result = 0;
        EXPECT_TRUE(m_window == nullptr ||
                    ::SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result));
    }
    ~Program() {
        if (m_window != nullptr)
            ::PostMessageW(m_window, WM_CLOSE, 0, 0);
        if (!m_process.WaitExit(5000))
            m_process.End();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const fs::path& Path() const { return m_path; }
    // Comes to the front and raises the event, as Windows does when the foreground changes.
    void ComeToFront() const {
        DWORD_PTR result = 0;
        ASSERT_TRUE(
            ::SendMessageTimeoutW(m_window, kForeground, 0, 0, SMTO_ABORTIFHUNG, 5000, &result));
        ASSERT_EQ(::GetForegroundWindow(), m_window) << m_path << " did not come to the front";
        Raise(1);
    }
    // More foreground events for its window, as a storm would bring.
    void Raise(int count) const {
        ::PostMessageW(m_window, kRaise, EVENT_SYSTEM_FOREGROUND, count);
    }
    // Comes to the front, raises the event, and then takes no message for `ms`.
    void HangInFront(DWORD ms) const {
        ::PostMessageW(m_window, kForegroundThenHang, ms, 0);
        ASSERT_TRUE(WaitUntil([this] { return ::GetForegroundWindow() == m_window; }))
            << m_path << " did not come to the front";
    }
    // Brought to the front by another program (this test), which raises the event for it:
    // while hung, it cannot do either itself.
    void BroughtToFront() const {
        ::SetForegroundWindow(m_window);
        ASSERT_EQ(::GetForegroundWindow(), m_window) << m_path << " did not come to the front";
        ::NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, m_window, OBJID_WINDOW, CHILDID_SELF);
    }
    bool Answers(DWORD ms) const {
        DWORD_PTR result = 0;
        return ::SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, ms, &result) != 0;
    }
    // Goes into or out of full screen where it is, as a player's full-screen button does.
    // Windows raises the location event of its window; Wine 8 does not (tried), so the program
    // raises it itself, as it raises the foreground event.
    void SetFullScreen(bool on) const {
        DWORD_PTR result = 0;
        ASSERT_TRUE(::SendMessageTimeoutW(m_window, kSetFullScreen, on ? 1 : 0, 1, SMTO_ABORTIFHUNG,
                                          5000, &result));
    }

private:
    static Process StartCopy(const fs::path& exe, bool fullScreen) {
        const std::wstring commandLine =
            L"\"" + exe.wstring() + L"\" HostWindow" + (fullScreen ? L" fullscreen" : L"");
        const std::wstring folder = exe.parent_path().wstring();
        PROCESS_INFORMATION pi{};
        if (!StartProgram(exe.wstring(), commandLine, folder.c_str(), pi)) {
            ADD_FAILURE() << "cannot start " << exe << ", error " << ::GetLastError();
            return Process{};
        }
        ::CloseHandle(pi.hThread);
        Process process;
        process.handle.reset(pi.hProcess);
        process.pid = pi.dwProcessId;
        return process;
    }

    HWND Find() const {
        for (HWND window : TopLevelWindowsOf(m_process.pid)) {
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (std::wstring(name) == L"HostWindow")
                return window;
        }
        return nullptr;
    }

    fs::path m_folder, m_path;
    Process m_process;
    HWND m_window = nullptr;
};

void WriteRule(const std::wstring& name, DWORD data) {
    WriteDword(automode::kAppsKeyPath, name.c_str(), data);
}

// The modes the engine was told to set since the log was last cleared.
std::vector<int> ModeSets() {
    std::vector<int> sets;
    for (const std::wstring& call : EngineCalls())
        if (call.starts_with(L"SetTavMode("))
            sets.push_back(std::stoi(call.substr(11)));
    return sets;
}

bool WaitForMode(DWORD mode) {
    return WaitUntil([mode] { return EngineMode() == mode; });
}

class AutomaticMode : public ResidentTest {
protected:
    // The rules go with the test: the frame's own tests read the same Apps key, and its menu
    // differs while any rule is there.
    void TearDown() override {
        ResidentTest::TearDown();
        DeleteTree(L"Software\\Pirwen");
    }
    // Starts the program with `userMode` as the engine's mode, and clears the call log.
    HWND Start(DWORD userMode) {
        SetEngineMode(userMode);
        HWND frame = StartResident();
        WaitForEngineCallsToSettle();
        ClearEngineCalls();
        return frame;
    }
    // Between the cases of one test: no instance, no settings, a fresh engine.
    void Reset() {
        KillResident();
        m_resident.End();
        WaitForNoProgramIcon(10000);
        DeleteTree(L"Software\\Pirwen");
        DeleteTree(kEngineSimKeyPath);
    }
};

TEST_F(AutomaticMode,
       ARuleWrittenWhileRunningAppliesOnceItsProgramSettlesAndLeavingGivesTheUserModeBack) {
    Program player(L"player.exe"), notes(L"notes.exe");
    notes.ComeToFront();
    Start(2);
    ASSERT_TRUE(WaitForTrayTooltip(L"Tavilo - Picture"));

    // No rule yet: nothing changes.
    player.ComeToFront();
    Dwell();
    EXPECT_EQ(ModeSets(), std::vector<int>{});

    // Written while running, in another letter case: it applies at the next change of the
    // program in front, once, whatever storm of events that program raises meanwhile.
    // (A program passed over in less than the settle time is no change: notes stays a while.)
    WriteRule(L"PLAYER.EXE", 1);
    notes.ComeToFront();
    Dwell();
    EXPECT_EQ(ModeSets(), std::vector<int>{});
    player.ComeToFront();
    player.Raise(500);
    EXPECT_TRUE(WaitForMode(1)) << EngineMode();
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Movie (player.exe)"));
    // Scripts (tavctl status) read the same name from the running instance's note.
    EXPECT_EQ(automode::ReadRuleNote(), L"player.exe");
    Dwell();
    EXPECT_EQ(ModeSets(), std::vector<int>{1});

    // A program without a rule settles: the user's own mode again, and the tooltip and the
    // note no longer name a program.
    notes.ComeToFront();
    EXPECT_TRUE(WaitForMode(2)) << EngineMode();
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Picture"));
    EXPECT_EQ(automode::ReadRuleNote(), std::nullopt);
    Dwell();
    EXPECT_EQ(ModeSets(), (std::vector<int>{1, 2}));
}

TEST_F(AutomaticMode, AFullPathMatchesOnlyItsProgramAndAFileNameOnlyThatName) {
    Program player(L"player.exe"), otherPlayer(L"player.exe"), similar(L"player2.exe");
    // A name as long as the tooltip can hold only in part.
    const std::wstring longName = std::wstring(116, L'p') + L".exe";
    Program longNamed(longName);
    WriteRule(L"player.exe", 1);
    std::wstring fullPath = otherPlayer.Path().wstring();
    for (wchar_t& ch : fullPath)
        ch = static_cast<wchar_t>(towupper(ch));
    WriteRule(fullPath, 3);
    WriteRule(longName, 2);
    Start(0);

    struct Step {
        const Program* program;
        DWORD mode;
        std::wstring tooltip;
    };
    // "Tavilo - Picture (" is 18 characters: 107 of the name, the ellipsis and ")" make 127.
    const Step steps[] = {
        {&player, 1, L"Tavilo - Movie (player.exe)"},
        {&similar, 0, L"Tavilo - Normal"},
        {&otherPlayer, 3, L"Tavilo - Music (player.exe)"},
        {&player, 1, L"Tavilo - Movie (player.exe)"},
        {&longNamed, 2, L"Tavilo - Picture (" + longName.substr(0, 107) + L"\u2026)"},
        {&similar, 0, L"Tavilo - Normal"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.program->Path().string());
        step.program->ComeToFront();
        EXPECT_TRUE(WaitForMode(step.mode)) << EngineMode();
        EXPECT_TRUE(WaitForTrayTooltip(step.tooltip)) << testing::PrintToString(TrayTooltips());
    }
    Dwell();
    EXPECT_EQ(ModeSets(), (std::vector<int>{1, 0, 3, 1, 2, 0}));
}

TEST_F(AutomaticMode, AModeChosenByHandWhileTheRuledProgramIsInFrontSticks) {
    struct Case {
        const char* name;
        bool setsItself; // the program's own SetTavMode, else another's write of Mode
        std::function<void(HWND frame)> choose2;
    };
    const Case cases[] = {
        {"another program's message", true,
         [](HWND frame) { ::PostMessageW(frame, WM_APP_SET_MODE, kSetModeQuiet, 2); }},
        {"the menu", true,
         [](HWND frame) { ::PostMessageW(frame, WM_COMMAND, ID_MODE_NORMAL + 2, 0); }},
        {"a write of Mode", false,
         [](HWND) {
             SetEngineMode(2);
             WriteDword(settings::kSettingKeyPath, settings::kMode, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Program player(L"player.exe"), notes(L"notes.exe");
        notes.ComeToFront();
        WriteRule(L"player.exe", 1);
        HWND frame = Start(0);
        player.ComeToFront();
        ASSERT_TRUE(WaitForMode(1));
        ASSERT_TRUE(WaitForTrayTooltip(L"Tavilo - Movie (player.exe)"));

        c.choose2(frame);
        EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Picture"));
        // The same program stays in front, raising its events again: not undone.
        player.Raise(200);
        Dwell();
        EXPECT_EQ(EngineMode(), 2u);
        // Chosen by hand, it is the user's own: a program without a rule leaves it, and the
        // rule applies again when its program comes back, and leaving gives 2 back.
        notes.ComeToFront();
        Dwell();
        EXPECT_EQ(EngineMode(), 2u);
        player.ComeToFront();
        EXPECT_TRUE(WaitForMode(1));
        notes.ComeToFront();
        EXPECT_TRUE(WaitForMode(2));
        Dwell();
        const std::vector<int> expected =
            c.setsItself ? std::vector<int>{1, 2, 1, 2} : std::vector<int>{1, 1, 2};
        EXPECT_EQ(ModeSets(), expected);
    }
}

TEST_F(AutomaticMode, PausedOrSwitchedOffNothingFollowsAndTheUserModeIsBack) {
    auto autoSwitch = [](DWORD value) {
        return
            [value](HWND) { WriteDword(settings::kSettingKeyPath, automode::kAutoSwitch, value); };
    };
    auto command = [](UINT id) {
        return [id](HWND frame) { ::PostMessageW(frame, WM_COMMAND, id, 0); };
    };
    auto run = [](const wchar_t* args) {
        return [args](HWND) { ASSERT_TRUE(e2e::Start(args).WaitExit(10000)); };
    };
    struct Case {
        const char* name;
        std::function<void(HWND frame)> pause, resume;
        std::optional<DWORD> autoSwitchWhilePaused; // the user's value then, if any
    };
    const Case cases[] = {
        {"AutoSwitch written by another program", autoSwitch(0), autoSwitch(1), 0},
        {"the menu's item", command(ID_TRAY_AUTOSWITCH), command(ID_TRAY_AUTOSWITCH), 0},
        {"-stop and -start", run(L"-stop"), run(L"-start"), std::nullopt},
        {"Hide and -start", command(ID_TRAY_HIDE), run(L"-start"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Program player(L"player.exe"), notes(L"notes.exe");
        notes.ComeToFront();
        WriteRule(L"player.exe", 1);
        HWND frame = Start(3);
        player.ComeToFront();
        ASSERT_TRUE(WaitForMode(1));

        // Paused while the rule holds: the user's own mode back.
        c.pause(frame);
        EXPECT_TRUE(WaitForMode(3));
        EXPECT_EQ(ReadDword(settings::kSettingKeyPath, automode::kAutoSwitch),
                  c.autoSwitchWhilePaused);
        // Programs come and go; nothing follows them.
        notes.ComeToFront();
        player.ComeToFront();
        player.Raise(200);
        Dwell();
        EXPECT_EQ(ModeSets(), (std::vector<int>{1, 3}));

        // Back on, the program in front counts again.
        c.resume(frame);
        EXPECT_TRUE(WaitForMode(1)) << EngineMode();
        Dwell();
        EXPECT_EQ(ModeSets(), (std::vector<int>{1, 3, 1}));
    }
}

TEST_F(AutomaticMode, PausedBeforeTheStartNothingFollowsUntilResumed) {
    Program player(L"player.exe"), notes(L"notes.exe");
    notes.ComeToFront();
    WriteRule(L"player.exe", 1);
    WriteDword(settings::kSettingKeyPath, automode::kAutoSwitch, 0);
    Start(0);
    player.ComeToFront();
    Dwell();
    EXPECT_EQ(ModeSets(), std::vector<int>{});
    WriteDword(settings::kSettingKeyPath, automode::kAutoSwitch, 1);
    EXPECT_TRUE(WaitForMode(1)) << EngineMode();
}

// A window of process `pid` shown now: of class `windowClass`, or titled `title`.
bool ShownWindowOf(DWORD pid, const wchar_t* windowClass, const wchar_t* title) {
    for (HWND window : TopLevelWindowsOf(pid)) {
        wchar_t text[64] = {};
        if (windowClass != nullptr)
            ::GetClassNameW(window, text, 64);
        else
            ::GetWindowTextW(window, text, 64);
        if (std::wstring(text) == (windowClass != nullptr ? windowClass : title) &&
            ::IsWindowVisible(window))
            return true;
    }
    return false;
}

TEST_F(AutomaticMode, EndingTheProgramGivesTheUserModeBack) {
    auto endSession = [](HWND frame) {
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(frame, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
        ::SendMessageTimeoutW(frame, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 15000, &answer);
    };
    // Windows may end the process as soon as WM_ENDSESSION has returned: the mode is back by
    // then, also when the menu's or a dialog's loop was running and the frame goes later.
    auto endSessionInside = [endSession](UINT open, const wchar_t* windowClass,
                                         const wchar_t* title) {
        return [=](HWND frame, Process& resident) {
            if (open == WM_APP_TRAY_NOTIFY)
                ::PostMessageW(frame, WM_APP_TRAY_NOTIFY, 128, WM_RBUTTONDOWN);
            else
                ::PostMessageW(frame, WM_COMMAND, open, 0);
            ASSERT_TRUE(WaitUntil([&] { return ShownWindowOf(resident.pid, windowClass, title); }))
                << "it did not open";
            endSession(frame);
            resident.End();
        };
    };
    struct Case {
        const char* name;
        std::function<void(HWND frame, Process& resident)> end;
    };
    const Case cases[] = {
        {"the exit command",
         [](HWND frame, Process&) { ::PostMessageW(frame, WM_COMMAND, ID_APP_EXIT_CMD, 0); }},
        {"the session's end", [endSession](HWND frame, Process&) { endSession(frame); }},
        {"the session's end while the menu is open",
         endSessionInside(WM_APP_TRAY_NOTIFY, L"#32768", nullptr)},
        {"the session's end while the About box is up",
         endSessionInside(ID_APP_ABOUT_CMD, nullptr, L"About TaviloStudio")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Program player(L"player.exe"), notes(L"notes.exe");
        notes.ComeToFront();
        WriteRule(L"player.exe", 1);
        HWND frame = Start(3);
        player.ComeToFront();
        ASSERT_TRUE(WaitForMode(1));
        EXPECT_EQ(automode::ReadRuleNote(), L"player.exe");
        c.end(frame, m_resident);
        EXPECT_TRUE(m_resident.WaitExit(15000));
        EXPECT_EQ(EngineMode(), 3u);
        // Nothing names a rule once the program has ended.
        EXPECT_EQ(automode::ReadRuleNote(), std::nullopt);
        EXPECT_EQ(ModeSets(), (std::vector<int>{1, 3}));
    }
}

// A program that stops taking messages once in front: judging it sends it nothing, so its rule
// applies and leaving it gives the user's mode back as for any other, and the program answers
// its own protocol meanwhile.
TEST_F(AutomaticMode, AHungProgramInFrontHangsNothing) {
    Program player(L"player.exe"), notes(L"notes.exe");
    notes.ComeToFront();
    WriteRule(L"player.exe", 1);
    HWND frame = Start(3);
    // Longer than every wait below together: it stays hung to the end of the test.
    player.HangInFront(60000);
    EXPECT_TRUE(WaitForMode(1)) << EngineMode();
    EXPECT_FALSE(player.Answers(500)) << "the helper did not hang";
    DWORD_PTR result = 0;
    EXPECT_TRUE(::SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result))
        << "the program stopped answering while the hung program was in front";
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Movie (player.exe)"));
    // Its own protocol: the menu's command is taken while the hung program is in front.
    ::PostMessageW(frame, WM_COMMAND, ID_MODE_NORMAL + 2, 0);
    EXPECT_TRUE(WaitForMode(2)) << EngineMode();
    ::PostMessageW(frame, WM_COMMAND, ID_MODE_NORMAL + 3, 0);
    EXPECT_TRUE(WaitForMode(3)) << EngineMode();
    // Away from it and back, still hung, then away again.
    notes.ComeToFront();
    Dwell();
    player.BroughtToFront();
    EXPECT_TRUE(WaitForMode(1)) << EngineMode();
    notes.ComeToFront();
    EXPECT_TRUE(WaitForMode(3)) << EngineMode();
    EXPECT_EQ(ModeSets(), (std::vector<int>{1, 2, 3, 1, 3}));
}

// Data 0x100: the rule holds only while its program covers its monitor, whether it came to the
// front so or went into full screen (and out again) while in front, which raises no foreground
// event.
TEST_F(AutomaticMode, AFullScreenRuleHoldsExactlyWhileItsProgramCoversItsMonitor) {
    Program windowed(L"player.exe"), fullScreen(L"player.exe", true), notes(L"notes.exe");
    notes.ComeToFront();
    WriteRule(L"player.exe", automode::kRuleFullScreenOnly | 1);
    Start(3);

    // Windowed, the rule does not hold: the user's mode stays.
    windowed.ComeToFront();
    Dwell();
    EXPECT_EQ(ModeSets(), std::vector<int>{});
    // Full screen as it comes, it holds; leaving it gives the user's mode back.
    fullScreen.ComeToFront();
    EXPECT_TRUE(WaitForMode(1)) << EngineMode();
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Movie (player.exe)"));
    notes.ComeToFront();
    EXPECT_TRUE(WaitForMode(3)) << EngineMode();

    // The windowed one in front goes full screen, and back, and again.
    windowed.ComeToFront();
    Dwell();
    windowed.SetFullScreen(true);
    EXPECT_TRUE(WaitForMode(1)) << EngineMode();
    windowed.SetFullScreen(false);
    EXPECT_TRUE(WaitForMode(3)) << EngineMode();
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Music"));
    windowed.SetFullScreen(true);
    EXPECT_TRUE(WaitForMode(1)) << EngineMode();
    // The full screen one leaves full screen while in front.
    fullScreen.ComeToFront();
    Dwell();
    fullScreen.SetFullScreen(false);
    EXPECT_TRUE(WaitForMode(3)) << EngineMode();
    Dwell();
    EXPECT_EQ(ModeSets(), (std::vector<int>{1, 3, 1, 3, 1, 3}));
}

} // namespace
} // namespace e2e
