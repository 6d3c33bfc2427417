// Start-up of the real program: single instance, the installer's switches, engine loading
// and the driver notices.
#include "e2e/Harness.h"

#include "engine/Settings.h"
#include "protocol/Protocol.h"

#include <filesystem>

namespace e2e {
namespace {

using settings::kSettingKeyPath;
using Calls = std::vector<std::wstring>;

bool SettingKeyExists() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

class Startup : public ResidentTest {};

TEST_F(Startup, PlainStartBecomesTheHiddenResidentAndTheEngineReappliesItsMode) {
    SetEngineMode(2);
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);

    EXPECT_EQ(EngineCalls(),
              (Calls{L"CheckLibraryReadyNow", L"GetCurrentUsageMode", L"SetTavMode(2)"}));
    EXPECT_FALSE(::IsWindowVisible(frame));
    LONG style = ::GetWindowLongW(frame, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME |
                       WS_VISIBLE),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(::GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    wchar_t title[64] = {};
    ::GetWindowTextW(frame, title, 64);
    EXPECT_STREQ(title, L"Tavilo");
    EXPECT_NE(::GetMenu(frame), nullptr);
    EXPECT_NE(::GetPropW(frame, L"XPWndProp_MenuXP"), nullptr);

    HWND panel = FindPanel(frame);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(::IsWindowVisible(panel));
    RECT rc{};
    ::GetWindowRect(panel, &rc);
    EXPECT_EQ(rc.left, (::GetSystemMetrics(SM_CXSCREEN) - 800) / 2);
    EXPECT_EQ(rc.top, (::GetSystemMetrics(SM_CYSCREEN) - 200) / 2);

    // Reading AutoStart through the profile store created the key, and wrote nothing.
    EXPECT_TRUE(SettingKeyExists());
    EXPECT_FALSE(ReadDword(kSettingKeyPath, settings::kAutoStart).has_value());
}

TEST_F(Startup, SecondPlainStartEndsAtOnceAndChangesNothing) {
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);
    ClearEngineCalls();

    Process second = Start(L"");
    EXPECT_TRUE(second.WaitExit(5000));
    EXPECT_TRUE(m_resident.Running());
    EXPECT_EQ(CountFrames(), 1);
    EXPECT_EQ(FindFrame(), frame);
    EXPECT_TRUE(EngineCalls().empty());
    EXPECT_FALSE(ReadDword(kSettingKeyPath, settings::kAutoStart).has_value());
}

TEST_F(Startup, TextsThatAreNotSwitchesActAsAPlainStart) {
    for (const wchar_t* args : {L"-start ", L"-START", L"-start -stop", L"-Stop"}) {
        SCOPED_TRACE(testing::Message() << "arguments '" << args << "'");
        // AutoStart 0: a plain start ends at once and writes nothing, unlike "-start".
        WriteDword(kSettingKeyPath, settings::kAutoStart, 0);
        Process quiet = Start(args);
        EXPECT_TRUE(quiet.WaitExit(5000));
        EXPECT_EQ(FindFrame(), nullptr);
        EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kAutoStart), 0u);

        // AutoStart 1: it becomes the resident instance, and no switch took effect.
        WriteDword(kSettingKeyPath, settings::kAutoStart, 1);
        Process resident = Start(args);
        EXPECT_NE(WaitForFrame(), nullptr);
        EXPECT_TRUE(resident.Running());
        EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kAutoStart), 1u);
        KillResident();
    }
}

TEST_F(Startup, SwitchesWithoutAResidentInstanceWriteTheirSettings) {
    struct Case {
        const wchar_t* args;
        std::optional<DWORD> autoStartBefore, autoStart, mode, errorPopUp;
        bool resident; // "-start" stays as the resident instance; the others end
    };
    const std::optional<DWORD> absent;
    // Mode 3 and ErrorPopUp 2 beforehand show which values each switch writes.
    const Case cases[] = {
        {L"-stop", absent, 0u, 3u, 2u, false},
        {L"-install", absent, 1u, 0u, 2u, false},
        {L"-uninstall", absent, 1u, 0u, 1u, false},
        // AutoStart 0 would end a plain start at once.
        {L"-start", 0u, 1u, 3u, 2u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "switch " << c.args);
        KillResident();
        DeleteTree(L"Software\\Pirwen");
        if (c.autoStartBefore)
            WriteDword(kSettingKeyPath, settings::kAutoStart, *c.autoStartBefore);
        WriteDword(kSettingKeyPath, settings::kMode, 3);
        WriteDword(kSettingKeyPath, settings::kErrorPopUp, 2);
        ClearEngineCalls();

        if (c.resident) {
            EXPECT_NE(StartResident(c.args), nullptr);
            EXPECT_TRUE(m_resident.Running());
        } else {
            Process run = Start(c.args);
            ASSERT_TRUE(run.WaitExit(10000));
            EXPECT_EQ(run.ExitCode(), 0u);
            EXPECT_EQ(FindFrame(), nullptr);
            EXPECT_TRUE(EngineCalls().empty()) << "a control run never loads the engine";
        }
        EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kAutoStart), c.autoStart);
        EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kMode), c.mode);
        EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kErrorPopUp), c.errorPopUp);
    }
}

TEST_F(Startup, StopAndStartSwitchTheResidentInstanceOffAndOn) {
    SetEngineMode(1);
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);

    // Switched on, a refresh reads the engine's mode.
    EXPECT_EQ(CallsCausedBy(frame, WM_APP_MODE_CHANGED, 0, 0, 1), Calls{L"GetCurrentUsageMode"});

    Process stop = Start(L"-stop");
    ASSERT_TRUE(stop.WaitExit(5000));
    EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kAutoStart), 0u);
    EXPECT_TRUE(WaitForNoProgramIcon());
    EXPECT_TRUE(CallsCausedBy(frame, WM_APP_MODE_CHANGED, 0, 0, 1, Marker::QuietSet).empty());

    Process start = Start(L"-start");
    ASSERT_TRUE(start.WaitExit(5000)) << "-start with a resident instance ends";
    EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kAutoStart), 1u);
    EXPECT_EQ(CountFrames(), 1);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Movie"));
    EXPECT_EQ(CallsCausedBy(frame, WM_APP_MODE_CHANGED, 0, 0, 0), Calls{L"GetCurrentUsageMode"});

    // "-start" while switched on changes nothing visible: what its run posted rebuilt no icon.
    Calls causedByRun = CallsCausedBy(
        frame,
        [] {
            Process again = Start(L"-start");
            EXPECT_TRUE(again.WaitExit(5000));
        },
        1);
    EXPECT_TRUE(causedByRun.empty());
    EXPECT_EQ(CountProgramIcons(), 1);
}

FILETIME ExitTime(const Process& process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    ::GetProcessTimes(process.handle.get(), &created, &exited, &kernel, &user);
    return exited;
}

TEST_F(Startup, UninstallSwitchesTheInstanceOffThenEndsItAboutTwoSecondsLater) {
    WriteDword(kSettingKeyPath, settings::kMode, 2);
    WriteDword(kSettingKeyPath, settings::kAutoStart, 0);
    HWND frame = StartResident(L"-start");
    ASSERT_NE(frame, nullptr);

    ASSERT_TRUE(WaitForTrayTooltip(L"Tavilo - Normal"));

    DWORD started = ::GetTickCount();
    Process uninstall = Start(L"-uninstall");

    // First switched off while it still runs: a refresh is ignored. (The frame that handled
    // the marker was still there.)
    bool switchedOff = WaitUntil(
        [&] {
            return m_resident.Running() &&
                   CallsCausedBy(frame, WM_APP_MODE_CHANGED, 0, 0, 1, Marker::QuietSet).empty();
        },
        10000);
    EXPECT_TRUE(switchedOff) << "not switched off before it ended";

    ASSERT_TRUE(m_resident.WaitExit(20000));
    DWORD ended = ::GetTickCount() - started;
    EXPECT_GE(ended, 1900u) << "the exit command comes two seconds after the switch-off";
    EXPECT_LE(ended, 15000u);
    EXPECT_EQ(m_resident.ExitCode(), 0u) << "ended by the exit command, not killed";
    EXPECT_TRUE(uninstall.WaitExit(10000));
    EXPECT_EQ(uninstall.ExitCode(), 0u);
    // An installer deletes the program as soon as the run has ended: it waited for the
    // instance to be gone.
    const FILETIME residentEnded = ExitTime(m_resident), uninstallEnded = ExitTime(uninstall);
    ASSERT_NE(residentEnded.dwHighDateTime | residentEnded.dwLowDateTime, 0u);
    EXPECT_LE(::CompareFileTime(&residentEnded, &uninstallEnded), 0)
        << "the -uninstall run ended before the instance it ended";
    EXPECT_TRUE(WaitForNoProgramIcon());

    EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kAutoStart), 1u);
    EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kMode), 0u);
    EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kErrorPopUp), 1u);
}

TEST_F(Startup, UninstallWaitsForAnInstanceThatCannotAnswerOnlyWithinItsBound) {
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);
    // The instance hangs: its thread runs no more.
    DWORD thread = ::GetWindowThreadProcessId(frame, nullptr);
    UniqueKernelHandle hung(::OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread));
    ASSERT_TRUE(hung);
    ASSERT_NE(::SuspendThread(hung.get()), static_cast<DWORD>(-1));

    DWORD started = ::GetTickCount();
    Process uninstall = Start(L"-uninstall");
    const bool ended = uninstall.WaitExit(30000);
    DWORD took = ::GetTickCount() - started;
    ::ResumeThread(hung.get());
    ASSERT_TRUE(ended) << "-uninstall waited for a hung instance without end";
    EXPECT_EQ(uninstall.ExitCode(), 0u);
    // Two seconds between its posts, then at most ten of waiting, and a little to start.
    EXPECT_GE(took, 11500u);
    EXPECT_LE(took, 20000u);
    // Resumed, the instance finds the exit command waiting and ends.
    EXPECT_TRUE(m_resident.WaitExit(15000));
}

TEST_F(Startup, BootMarkerMakesEveryRunWaitTenSecondsFirst) {
    struct Case {
        std::vector<BYTE> data;
        bool waits;
    };
    const Case cases[] = {{{1, 0, 0, 0}, true}, {{1, 0, 0, 0, 0, 0, 0, 0}, false}};
    // The marker is machine-wide: it goes when the test ends, however it ends. (The end-to-end
    // tests run one at a time, so no other test starts the program while it is there.)
    struct RemoveMarker {
        ~RemoveMarker() { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, settings::kFbKeyPath); }
    } removeMarker;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.data.size() << " bytes of FBBOOT");
        ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, settings::kFbKeyPath, settings::kFbBoot,
                                    REG_BINARY, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        DWORD started = ::GetTickCount();
        Process stop = Start(L"-stop");
        bool ended = stop.WaitExit(30000);
        DWORD took = ::GetTickCount() - started;
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, settings::kFbKeyPath);
        ASSERT_TRUE(ended);
        if (c.waits)
            EXPECT_GE(took, 9900u);
        else
            EXPECT_LT(took, 9000u) << "well short of the ten seconds";
        EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kAutoStart), 0u);
    }
}

class EngineLoading : public ResidentTest {};

TEST_F(EngineLoading, ReadinessCodeAndErrorPopUpDecideTheNoticeAndTheValueAfter) {
    const wchar_t kDisplay[] = L"Please install the correct display driver before using Tavilo.";
    const wchar_t kAudio[] = L"Please install the correct audio driver before using Tavilo.";
    struct Case {
        int code;
        std::optional<DWORD> before;
        const wchar_t* notice; // null: none
        std::optional<DWORD> after;
    };
    const std::optional<DWORD> absent;
    const Case cases[] = {
        // Ready: nothing recorded, whatever was there.
        {0, absent, nullptr, absent},
        {0, 0u, nullptr, 0u},
        {0, 1u, nullptr, 1u},
        {0, 2u, nullptr, 2u},
        // Codes with no notice of their own record 1 over 0, and keep 1 and 2.
        {1, absent, nullptr, 1u},
        {1, 0u, nullptr, 1u},
        {1, 1u, nullptr, 1u},
        {1, 2u, nullptr, 2u},
        {5, absent, nullptr, 1u},
        {5, 0u, nullptr, 1u},
        {5, 1u, nullptr, 1u},
        {5, 2u, nullptr, 2u},
        // Display driver (2, 3) and audio driver (4): one notice, then 2 keeps it away.
        {2, absent, kDisplay, 2u},
        {2, 0u, kDisplay, 2u},
        {2, 1u, kDisplay, 2u},
        {2, 2u, nullptr, 2u},
        {3, absent, kDisplay, 2u},
        {3, 0u, kDisplay, 2u},
        {3, 1u, kDisplay, 2u},
        {3, 2u, nullptr, 2u},
        {4, absent, kAudio, 2u},
        {4, 0u, kAudio, 2u},
        {4, 1u, kAudio, 2u},
        {4, 2u, nullptr, 2u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "readiness " << c.code << ", ErrorPopUp "
                                        << (c.before ? std::to_string(*c.before) : "absent"));
        KillResident();
        DeleteTree(L"Software\\Pirwen");
        SetEngineReadiness(static_cast<DWORD>(c.code));
        if (c.before)
            WriteDword(kSettingKeyPath, settings::kErrorPopUp, *c.before);

        HWND frame = StartResident();
        ASSERT_NE(frame, nullptr);
        HWND box = nullptr;
        WaitUntil([&] { return (box = FindMessageBox(m_resident.pid)) != nullptr; },
                  c.notice != nullptr ? 5000 : 300);
        if (c.notice == nullptr) {
            EXPECT_EQ(box, nullptr);
        } else {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(MessageBoxText(box), c.notice);
            // The icon and the frame exist while the notice is up.
            EXPECT_NE(FindFrame(), nullptr);
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
        }
        EXPECT_EQ(ReadDword(kSettingKeyPath, settings::kErrorPopUp), c.after);
        EXPECT_TRUE(m_resident.Running()) << "driver problems do not stop the program";
    }
}

// Copies TaviloStudio.exe, and the given engine build if any, into a folder of its own.
std::wstring PrepareFolder(const std::wstring& name, const std::wstring& engine) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / L"tavilo-e2e" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(ProgramPath(), folder / L"TaviloStudio.exe");
    if (!engine.empty())
        fs::copy_file(engine, folder / L"PirwenSdk.TAVDLL.dll");
    return folder.wstring();
}

TEST_F(EngineLoading, MissingLibraryOrExportEndsTheRunWithNoWindowAndNoMessage) {
    struct Case {
        const wchar_t* name;
        const wchar_t* engine; // relative to the test's folder; null: no library at all
        Calls calls;
    };
    const Case cases[] = {
        {L"no-library", nullptr, {}},
        {L"no-check", L"engine-variants\\no-check\\PirwenSdk.TAVDLL.dll", {}},
        {L"no-get", L"engine-variants\\no-get\\PirwenSdk.TAVDLL.dll", {L"CheckLibraryReadyNow"}},
        {L"no-set", L"engine-variants\\no-set\\PirwenSdk.TAVDLL.dll", {L"CheckLibraryReadyNow"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        ClearEngineCalls();
        std::wstring folder =
            PrepareFolder(c.name, c.engine != nullptr ? BinDir() + L"\\" + c.engine : L"");
        Process run = Start(L"", folder + L"\\TaviloStudio.exe");
        EXPECT_TRUE(run.WaitExit(10000));
        EXPECT_EQ(FindFrame(), nullptr);
        EXPECT_EQ(FindMessageBox(run.pid), nullptr);
        EXPECT_EQ(EngineCalls(), c.calls);
    }
    // The failed runs left no instance marker behind: a plain start still runs.
    EXPECT_NE(StartResident(), nullptr);
}

TEST_F(EngineLoading, ALibraryPlantedInTheCurrentDirectoryIsNeverLoaded) {
    std::wstring program = PrepareFolder(L"planted-program", L"");
    std::wstring planted = PrepareFolder(L"planted-cwd", BinDir() + L"\\PirwenSdk.TAVDLL.dll");
    std::wstring exe = program + L"\\TaviloStudio.exe";
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, planted.c_str(), &si, &pi));
    ::CloseHandle(pi.hThread);
    Process run;
    run.handle.reset(pi.hProcess);
    run.pid = pi.dwProcessId;
    EXPECT_TRUE(run.WaitExit(10000));
    EXPECT_EQ(FindFrame(), nullptr);
    EXPECT_TRUE(EngineCalls().empty());
}

} // namespace
} // namespace e2e
