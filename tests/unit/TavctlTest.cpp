// The control client's logic: what its arguments ask for, what a failed post means, and the
// status as scripts read it.
#include "Control.h"

#include "automode/RunningNote.h"
#include "protocol/Protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavctl {
namespace {

std::variant<Command, Misuse> Parse(std::vector<const wchar_t*> args) {
    args.insert(args.begin(), L"tavctl");
    return ParseArguments(static_cast<int>(args.size()), args.data());
}

TEST(TavctlArguments, ModesAreNumbersOrNamesInAnyCaseAndNothingElse) {
    struct Case {
        const wchar_t* text;
        std::optional<int> mode;
    };
    const Case cases[] = {
        {L"0", 0},     {L"3", 3},  {L"normal", 0},  {L"MOVIE", 1}, {L"Picture", 2},
        {L"mUsIc", 3}, {L"4", {}}, {L"-1", {}},     {L"02", {}},   {L" 2", {}},
        {L"2x", {}},   {L"", {}},  {L"musics", {}}, {L"Movi", {}}, {L"4294967298", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(ParseMode(c.text), c.mode);
    }
}

TEST(TavctlArguments, EachVerbTakesExactlyItsOwnWords) {
    struct Case {
        std::vector<const wchar_t*> args;
        Verb verb;
        int mode;
        bool quiet, json, autoOn;
    };
    const Case cases[] = {
        {{L"set", L"2"}, Verb::Set, 2, false, false, false},
        {{L"set", L"music", L"--quiet"}, Verb::Set, 3, true, false, false},
        {{L"next"}, Verb::Next, 0, false, false, false},
        {{L"status"}, Verb::Status, 0, false, false, false},
        {{L"status", L"--json"}, Verb::Status, 0, false, true, false},
        {{L"auto", L"on"}, Verb::Auto, 0, false, false, true},
        {{L"auto", L"OFF"}, Verb::Auto, 0, false, false, false},
        {{L"enable"}, Verb::Enable, 0, false, false, false},
        {{L"disable"}, Verb::Disable, 0, false, false, false},
        {{L"refresh"}, Verb::Refresh, 0, false, false, false},
        {{L"/?"}, Verb::Help, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.args[0])));
        const auto parsed = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << std::get<Misuse>(parsed).what;
        const Command& command = std::get<Command>(parsed);
        EXPECT_EQ(command.verb, c.verb);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.quiet, c.quiet);
        EXPECT_EQ(command.json, c.json);
        EXPECT_EQ(command.autoOn, c.autoOn);
    }
}

TEST(TavctlArguments, WrongUseSaysWhatWasWrong) {
    struct Case {
        std::vector<const wchar_t*> args;
        const wchar_t* what;
    };
    const Case cases[] = {
        {{}, L"no command given"},
        {{L"Set", L"1"}, L"unknown command 'Set'"},
        {{L"set"}, L"set needs a MODE"},
        {{L"set", L"7"}, L"MODE is 0-3 or Normal, Movie, Picture, Music, not '7'"},
        {{L"set", L"--quiet", L"1"},
         L"MODE is 0-3 or Normal, Movie, Picture, Music, not '--quiet'"},
        {{L"set", L"1", L"--json"}, L"unknown option '--json'"},
        {{L"status", L"--quiet"}, L"unknown option '--quiet'"},
        {{L"status", L"--json", L"--json"}, L"unknown option '--json'"},
        {{L"auto"}, L"auto needs on or off"},
        {{L"auto", L"1"}, L"auto takes on or off, not '1'"},
        {{L"auto", L"on", L"off"}, L"unexpected argument 'off'"},
        {{L"next", L"--json"}, L"unknown option '--json'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.what)));
        const auto parsed = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<Misuse>(parsed));
        EXPECT_EQ(std::get<Misuse>(parsed).what, c.what);
    }
}

// What PostMessageW is made to answer in the delivery tests.
BOOL g_posted = FALSE;
DWORD g_error = 0;
UINT g_message = 0;
BOOL WINAPI FakePost(HWND, UINT message, WPARAM, LPARAM) {
    g_message = message;
    ::SetLastError(g_error);
    return g_posted;
}

// A message filter of a higher integrity level drops the post (ERROR_ACCESS_DENIED): the
// instance runs but did not hear it, which is neither done nor "not running".
TEST(TavctlDelivery, APostTheInstanceCannotReceiveIsNeverDone) {
    struct Case {
        const char* name;
        bool frameFound;
        BOOL posted;
        DWORD error;
        int exitCode;
        const wchar_t* saying; // part of the reason given; nullptr: none
    };
    const Case cases[] = {
        {"posted", true, TRUE, 0, kDone, nullptr},
        {"no frame", false, TRUE, 0, kNotRunning, L"not running"},
        {"refused by the message filter", true, FALSE, ERROR_ACCESS_DENIED, kUnreachable,
         L"higher level (as administrator)"},
        {"the frame went meanwhile", true, FALSE, ERROR_INVALID_WINDOW_HANDLE, kNotRunning,
         L"not running"},
        {"a full queue", true, FALSE, ERROR_NOT_ENOUGH_QUOTA, kFailed, L"error 1816"},
    };
    HWND someWindow = ::GetDesktopWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_posted = c.posted;
        g_error = c.error;
        g_message = 0;
        const Outcome outcome =
            Deliver(c.frameFound ? someWindow : nullptr, WM_APP_SET_MODE, 0, 2, FakePost);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(g_message, c.frameFound ? WM_APP_SET_MODE : 0u);
        if (c.saying == nullptr)
            EXPECT_EQ(outcome.why, L"");
        else
            EXPECT_NE(outcome.why.find(c.saying), std::wstring::npos) << outcome.why;
    }
}

TEST(TavctlJson, StringsAreEscapedAndPlainAscii) {
    struct Case {
        const wchar_t* text;
        const wchar_t* json;
    };
    const Case cases[] = {
        {L"player.exe", L"\"player.exe\""},
        {L"c:\\Program Files\\a\"b.exe", L"\"c:\\\\Program Files\\\\a\\\"b.exe\""},
        {L"tab\there\nline", L"\"tab\\u0009here\\u000aline\""},
        {L"caf\u00e9 \u266b.exe", L"\"caf\\u00e9 \\u266b.exe\""},
        {L"\U0001F3B5.exe", L"\"\\ud83c\\udfb5.exe\""},
        {L"\x7f", L"\"\\u007f\""},
        {L"", L"\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.json)));
        EXPECT_EQ(JsonString(c.text), c.json);
    }
}

TEST(TavctlStatus, TextAndJsonSayTheSame) {
    Status running;
    running.running = true;
    running.process = 4242;
    running.mode = 2;
    running.autoStart = 0;
    running.autoSwitch = false;
    running.autoSwitchByPolicy = true;
    running.ruleProgram = L"vid\u00e9o.exe";
    EXPECT_EQ(StatusText(running), L"TaviloStudio is running (process 4242)\nMode: 2 Picture\n"
                                   L"AutoStart: 0\nAutoSwitch: off (set by policy)\n"
                                   L"Rule: vid\u00e9o.exe\n");
    EXPECT_EQ(StatusJson(running),
              L"{\"running\":true,\"process\":4242,\"mode\":2,\"modeName\":\"Picture\","
              L"\"autoStart\":0,\"autoSwitch\":false,\"autoSwitchByPolicy\":true,"
              L"\"ruleProgram\":\"vid\\u00e9o.exe\"}\n");

    Status stopped;
    EXPECT_EQ(StatusText(stopped), L"TaviloStudio is not running\nMode: none\nAutoStart: 1\n"
                                   L"AutoSwitch: on\n");
    EXPECT_EQ(StatusJson(stopped),
              L"{\"running\":false,\"process\":null,\"mode\":null,\"modeName\":null,"
              L"\"autoStart\":1,\"autoSwitch\":true,\"autoSwitchByPolicy\":false,"
              L"\"ruleProgram\":null}\n");
}

// The running instance's note counts only as the note of the instance whose window was found:
// one written by another process (one that crashed, or the same user's instance in another
// session, which keeps its own note) is neither reported nor deleted when this one ends.
TEST(TavctlStatus, OnlyTheNoteOfTheInstanceWhoseWindowWasFoundCounts) {
    HKEY key = nullptr;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kMainWindowClass;
    ::RegisterClassW(&windowClass);
    HWND frame = ::CreateWindowExW(0, kMainWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(frame, nullptr);

    // The same user's instance in another session keeps a note of its own beside this one's.
    const DWORD elsewhere = automode::CurrentSession() + 1;
    const std::wstring otherNote = automode::RunningNotePath(elsewhere);
    const DWORD otherProcess = ::GetCurrentProcessId() + 8, otherMode = 3;
    // As the program makes it: its own key stable, the notes' keys volatile (created in one
    // call, every missing key above would be volatile too, and outlive the test).
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, automode::kProgramKeyPath, 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, otherNote.c_str(), 0, nullptr,
                                REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, automode::kNoteProcessValue, 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&otherProcess), sizeof(otherProcess));
    ::RegSetValueExW(key, automode::kRunningMode, 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&otherMode), sizeof(otherMode));
    ::RegCloseKey(key);

    ASSERT_TRUE(automode::WriteRunningNote(2, L"player.exe"));
    EXPECT_EQ(automode::ReadNotedMode(elsewhere), 3) << "this session's note overwrote another's";
    Status status = ReadStatus();
    EXPECT_TRUE(status.running);
    EXPECT_EQ(status.mode, std::optional<DWORD>(2));
    EXPECT_EQ(status.ruleProgram, std::optional<std::wstring>(L"player.exe"));

    // The same note as another process wrote it.
    const DWORD other = ::GetCurrentProcessId() + 4;
    const std::wstring note = automode::RunningNotePath(automode::CurrentSession());
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, note.c_str(), automode::kNoteProcessValue,
                                REG_DWORD, &other, sizeof(other)),
              ERROR_SUCCESS);
    status = ReadStatus();
    EXPECT_TRUE(status.running);
    EXPECT_EQ(status.mode, std::nullopt) << "another instance's mode reported as this one's";
    EXPECT_EQ(status.ruleProgram, std::nullopt);
    ASSERT_TRUE(automode::WriteRunningNote(std::nullopt, L""));
    EXPECT_EQ(automode::ReadNotedMode(), 2) << "this instance's end deleted another's note";
    // This instance's own, written again and ended: gone, the other session's kept.
    ASSERT_TRUE(automode::WriteRunningNote(1, L""));
    ASSERT_TRUE(automode::WriteRunningNote(std::nullopt, L""));
    EXPECT_EQ(automode::ReadNotedMode(), std::nullopt);
    EXPECT_EQ(automode::ReadNotedMode(elsewhere), 3) << "an end deleted another session's note";

    ::RegDeleteTreeW(HKEY_CURRENT_USER, automode::kRunningKeyPath);
    ::DestroyWindow(frame);
    ::UnregisterClassW(kMainWindowClass, ::GetModuleHandleW(nullptr));
}

} // namespace
} // namespace tavctl
