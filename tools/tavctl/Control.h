// The control client's logic, apart from its console: what the arguments ask for, how a
// message is delivered and what its failure means, and the program's status as text and as
// JSON. tavctl.cpp only wires these to the console; unit tests call them directly.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavctl {

// The exit codes scripts rely on (docs/scripting.md).
enum ExitCode : int {
    kDone = 0,
    kNotRunning = 1,
    kWrongUse = 2,
    kRefusedByPolicy = 3, // auto on|off while the administrator's policy decides
    kUnreachable = 4,     // the instance runs, but Windows does not deliver this process's message
    kFailed = 5,          // a setting could not be written, or a message not posted
};

enum class Verb { Help, Next, Set, Enable, Disable, Refresh, Status, Auto };

struct Command {
    Verb verb = Verb::Help;
    int mode = 0;        // Set: 0-3
    bool quiet = false;  // Set: without the panel
    bool json = false;   // Status: one JSON object
    bool autoOn = false; // Auto: on or off
};

// Wrong use: what was wrong, as one sentence without the program's name.
struct Misuse {
    std::wstring what;
};

std::variant<Command, Misuse> ParseArguments(int argc, const wchar_t* const* argv);

// 0-3, or a mode's English name in any letter case; nothing for anything else.
std::optional<int> ParseMode(std::wstring_view text);
// "Normal", "Movie", "Picture", "Music"; nullptr outside 0-3.
const wchar_t* ModeName(long long mode);

// What a delivery came to: an exit code and, unless done, the sentence saying why.
struct Outcome {
    int exitCode = kDone;
    std::wstring why;
};

// The one place a message leaves the client; a test passes its own in place of PostMessageW.
using PostFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
// Posts to `frame` (nullptr: none was found) and says what came of it.
Outcome Deliver(HWND frame, UINT message, WPARAM wParam, LPARAM lParam,
                PostFn post = ::PostMessageW);

// The program's state as a script sees it.
struct Status {
    bool running = false;
    DWORD process = 0;                       // while running
    std::optional<DWORD> mode;               // the running instance's own note of its mode
    DWORD autoStart = 1;                     // the Setting key's AutoStart (1 when not written)
    bool autoSwitch = true;                  // whether the mode follows the rules
    bool autoSwitchByPolicy = false;         // the administrator's policy decides it
    std::optional<std::wstring> ruleProgram; // while running and a rule's mode is set
};

Status ReadStatus();
// Lines of "Name: value" (docs/scripting.md), each ending in a newline.
std::wstring StatusText(const Status& status);
// One JSON object on one line, ASCII only (any other character escaped), newline at the end.
std::wstring StatusJson(const Status& status);
// `text` as a JSON string, quotes included.
std::wstring JsonString(std::wstring_view text);

// The usage, as --help prints it.
extern const wchar_t kUsage[];

} // namespace tavctl
