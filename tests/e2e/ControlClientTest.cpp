// tavctl, the console client, against the real resident instance and without one.
#include "e2e/Harness.h"

#include "automode/Rules.h"
#include "engine/Hotkeys.h"
#include "engine/Settings.h"
#include "protocol/Protocol.h"

#include <functional>
#include <string>

namespace e2e {
namespace {

using Calls = std::vector<std::wstring>;

DWORD RunTavctl(const std::wstring& args) {
    Process run = Start(args, BinDir() + L"\\tavctl.exe");
    EXPECT_TRUE(run.WaitExit(10000)) << "tavctl " << testing::PrintToString(args);
    return run.ExitCode();
}

// What tavctl wrote, each stream read through a pipe of its own, and how it ended.
struct Console {
    DWORD exitCode = STILL_ACTIVE;
    std::string out, err;
};

std::string ReadAll(HANDLE pipe) {
    std::string text;
    char buffer[512];
    DWORD read = 0;
    while (::ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    return text;
}

Console RunTavctlReading(const std::wstring& args) {
    Console console;
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    UniqueKernelHandle outRead, outWrite, errRead, errWrite;
    // Pipes large enough for all it writes, so it never waits on a reader while it runs.
    if (!::CreatePipe(outRead.put(), outWrite.put(), &inheritable, 65536) ||
        !::CreatePipe(errRead.put(), errWrite.put(), &inheritable, 65536)) {
        ADD_FAILURE() << "CreatePipe: " << ::GetLastError();
        return console;
    }
    ::SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
    std::wstring exe = BinDir() + L"\\tavctl.exe";
    std::wstring commandLine = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = outWrite.get();
    si.hStdError = errWrite.get();
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start tavctl, error " << ::GetLastError();
        return console;
    }
    ::CloseHandle(pi.hThread);
    UniqueKernelHandle process(pi.hProcess);
    // Only the child holds the write ends now: the reads end when it does.
    outWrite.reset();
    errWrite.reset();
    console.out = ReadAll(outRead.get());
    console.err = ReadAll(errRead.get());
    EXPECT_EQ(::WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0);
    ::GetExitCodeProcess(process.get(), &console.exitCode);
    return console;
}

class ControlClient : public ResidentTest {};

constexpr DWORD kPolicyOn = 1;

// Help is asked for and answered on the output stream; wrong use names what was wrong on the
// error stream, with the usage after it.
TEST_F(ControlClient, HelpSucceedsAndWrongUseSaysWhatWasWrong) {
    struct Case {
        const wchar_t* args;
        DWORD exitCode;
        const char* complaint; // nullptr: help
    };
    const Case cases[] = {
        {L"--help", 0, nullptr},
        {L"-h", 0, nullptr},
        {L"help", 0, nullptr},
        {L"/?", 0, nullptr},
        {L"", 2, "tavctl: no command given"},
        {L"jump", 2, "tavctl: unknown command 'jump'"},
        {L"--verbose", 2, "tavctl: unknown command '--verbose'"},
        {L"set 2 --loud", 2, "tavctl: unknown option '--loud'"},
        {L"status --all", 2, "tavctl: unknown option '--all'"},
        {L"next 1", 2, "tavctl: unexpected argument '1'"},
        {L"set 2 --quiet 3", 2, "tavctl: unexpected argument '3'"},
        {L"set", 2, "tavctl: set needs a MODE"},
        {L"set x", 2, "tavctl: MODE is 0-3 or Normal, Movie, Picture, Music, not 'x'"},
        {L"set 4", 2, "tavctl: MODE is 0-3 or Normal, Movie, Picture, Music, not '4'"},
        {L"set -1", 2, "tavctl: MODE is 0-3 or Normal, Movie, Picture, Music, not '-1'"},
        {L"auto", 2, "tavctl: auto needs on or off"},
        {L"auto yes", 2, "tavctl: auto takes on or off, not 'yes'"},
        {L"status --json --all", 2, "tavctl: unknown option '--all'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.args)));
        Console console = RunTavctlReading(c.args);
        EXPECT_EQ(console.exitCode, c.exitCode);
        if (c.complaint == nullptr) {
            EXPECT_EQ(console.out.rfind("usage: tavctl ", 0), 0u) << console.out;
            EXPECT_EQ(console.err, "");
        } else {
            EXPECT_EQ(console.err.rfind(c.complaint, 0), 0u) << console.err;
            EXPECT_NE(console.err.find("usage: tavctl "), std::string::npos) << console.err;
            EXPECT_EQ(console.out, "");
        }
    }
    EXPECT_EQ(FindFrame(), nullptr);
}

TEST_F(ControlClient, WithoutAnInstanceEveryVerbFailsAndWrongUseIsAnError) {
    struct Case {
        const wchar_t* args;
        DWORD exitCode;
    };
    const Case cases[] = {
        {L"next", 1},      {L"set 2", 1},        {L"set 2 --quiet", 1},
        {L"set music", 1}, {L"enable", 1},       {L"disable", 1},
        {L"refresh", 1},   {L"status", 1},       {L"status --json", 1},
        {L"", 2},          {L"set", 2},          {L"set x", 2},
        {L"set 4", 2},     {L"set 2 --loud", 2}, {L"next 1", 2},
        {L"jump", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.args)));
        EXPECT_EQ(RunTavctl(c.args), c.exitCode);
    }
    EXPECT_EQ(FindFrame(), nullptr);
}

TEST_F(ControlClient, EachVerbReachesTheRunningInstance) {
    SetEngineMode(1);
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);
    HWND panel = FindPanel(frame);
    ASSERT_NE(panel, nullptr);

    EXPECT_EQ(RunTavctl(L"status"), 0u);

    EXPECT_EQ(RunTavctl(L"set 3"), 0u);
    EXPECT_TRUE(WaitUntil([&] { return EngineMode() == 3 && ::IsWindowVisible(panel); }));

    // Quiet: the panel, still up from the set before, goes at once, not 4 s later. (The
    // marker then sets mode 2.)
    Calls quiet = CallsCausedBy(
        frame, [] { EXPECT_EQ(RunTavctl(L"set 0 --quiet"), 0u); }, 2);
    ASSERT_FALSE(quiet.empty());
    EXPECT_EQ(quiet.front(), L"SetTavMode(0)");
    EXPECT_FALSE(::IsWindowVisible(panel));

    EXPECT_EQ(RunTavctl(L"next"), 0u);
    EXPECT_TRUE(WaitUntil([] { return EngineMode() == 3; }));
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Music"));

    EXPECT_EQ(CallsCausedBy(
                  frame, [] { EXPECT_EQ(RunTavctl(L"refresh"), 0u); }, 1),
              Calls{L"GetCurrentUsageMode"});

    EXPECT_EQ(RunTavctl(L"disable"), 0u);
    EXPECT_TRUE(WaitForNoProgramIcon());
    EXPECT_EQ(RunTavctl(L"enable"), 0u);
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Movie"));
    EXPECT_TRUE(m_resident.Running());
}

// "Name: value" of tavctl status's output; empty when it has no such line.
std::string StatusLine(const std::string& out, const std::string& name) {
    const std::string key = "\n" + name + ": ";
    const std::string text = "\n" + out;
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return {};
    const size_t from = at + key.size();
    return text.substr(from, text.find_first_of("\r\n", from) - from);
}

// What status says is the program's: the mode it set (by number or by name), whether it
// runs and as which process, and the user's AutoSwitch, which auto writes unless the
// administrator's policy decides it.
TEST_F(ControlClient, StatusFollowsEachChangeAndAutoObeysThePolicy) {
    SetEngineMode(1);
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(frame, &pid);
    Console first = RunTavctlReading(L"status");
    EXPECT_EQ(first.exitCode, 0u);
    EXPECT_EQ(first.out.rfind("TaviloStudio is running (process " + std::to_string(pid) + ")", 0),
              0u)
        << first.out;
    EXPECT_EQ(StatusLine(first.out, "Mode"), "1 Movie");
    EXPECT_EQ(StatusLine(first.out, "AutoSwitch"), "on");
    EXPECT_EQ(StatusLine(first.out, "Rule"), "");

    struct Step {
        const wchar_t* args;
        DWORD engineMode;
        const char* modeLine;
    };
    const Step steps[] = {
        {L"set picture --quiet", 2, "2 Picture"},
        {L"set MUSIC --quiet", 3, "3 Music"},
        {L"set 0 --quiet", 0, "0 Normal"},
        {L"next", 1, "1 Movie"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(step.args)));
        EXPECT_EQ(RunTavctl(step.args), 0u);
        EXPECT_TRUE(WaitUntil([&] {
            return EngineMode() == step.engineMode &&
                   StatusLine(RunTavctlReading(L"status").out, "Mode") == step.modeLine;
        })) << RunTavctlReading(L"status").out;
    }

    // The user's own AutoSwitch: written, and the running program pauses at once.
    EXPECT_EQ(RunTavctl(L"auto off"), 0u);
    EXPECT_EQ(ReadDword(settings::kSettingKeyPath, automode::kAutoSwitch), 0u);
    EXPECT_EQ(StatusLine(RunTavctlReading(L"status").out, "AutoSwitch"), "off");
    EXPECT_EQ(RunTavctl(L"auto ON"), 0u);
    EXPECT_EQ(ReadDword(settings::kSettingKeyPath, automode::kAutoSwitch), 1u);

    // The administrator's policy decides: refused, with its own code, and nothing written.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, settings::kPolicyKeyPath, automode::kAutoSwitch,
                                REG_DWORD, &kPolicyOn, sizeof(kPolicyOn)),
              ERROR_SUCCESS);
    Console refused = RunTavctlReading(L"auto off");
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, settings::kPolicyKeyPath, automode::kAutoSwitch);
    EXPECT_EQ(refused.exitCode, 3u);
    EXPECT_EQ(refused.err, "tavctl: the administrator's policy decides automatic switching (it "
                           "is on); nothing was changed\n");
    EXPECT_EQ(ReadDword(settings::kSettingKeyPath, automode::kAutoSwitch), 1u);
    EXPECT_TRUE(m_resident.Running());
}

} // namespace
} // namespace e2e
