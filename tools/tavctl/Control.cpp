/*
 * Turns a command line into a Command or a Misuse, posts one message to the running instance's
 * frame window, and gathers that instance's state for printing. The parsing and formatting
 * functions work only from their arguments, while ReadStatus takes its data from the window list,
 * the registry and the notes read through automode. A Status filled there goes to StatusText or
 * StatusJson, and both get mode names from the table that ParseMode also searches. Failures come
 * back as values, an exit code with a sentence or a Misuse, so printing is left to the caller.
 */
#include "Control.h"

#include "automode/RunningNote.h"
#include "automode/Rules.h"
#include "engine/Settings.h"
#include "protocol/Protocol.h"

#include <cwchar>
#include <cwctype>
#include <iterator>

namespace tavctl {

// Printed for --help and also after the sentence of a Misuse. The mode numbers and exit codes are
// spelled out by hand here, so a change to kModeNames or ExitCode has to be repeated in this text.
const wchar_t kUsage[] =
    L"usage: tavctl COMMAND\n"
    L"  set MODE [--quiet]  set a mode (--quiet: without the panel)\n"
    L"  next                the next mode, with the panel\n"
    L"  status [--json]     whether TaviloStudio runs, its mode and settings\n"
    L"  auto on|off         switch the automatic mode on or pause it (AutoSwitch)\n"
    L"  enable | disable    show or remove the notification-area icon\n"
    L"  refresh             read the engine's mode again into the icon\n"
    L"  --help              this text\n"
    L"  MODE: 0 Normal, 1 Movie, 2 Picture, 3 Music (a number or a name, any letter case)\n"
    L"Exit codes: 0 done, 1 TaviloStudio is not running, 2 wrong use,\n"
    L"  3 refused: the administrator's policy decides, 4 TaviloStudio runs but cannot\n"
    L"  receive this program's messages (it runs elevated), 5 a failure (a setting could\n"
    L"  not be written, a message not posted, the status not written out).\n";

namespace {

// The index is the mode number: ParseMode returns it and ModeName looks it up, so reordering the
// names changes what "set Movie" sends.
constexpr const wchar_t* kModeNames[] = {L"Normal", L"Movie", L"Picture", L"Music"};
// Both loops and range checks below use kModeCount as the bound of this array, so a differing size
// would let them read past its end or miss a name.
static_assert(std::size(kModeNames) == kModeCount);

// The sizes are compared first, which keeps b[i] in range in the loop. Folding goes character by
// character through towlower and so follows the C locale.
bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// The leading space is part of the result, so callers append it straight after a word.
std::wstring Quoted(std::wstring_view word) {
    return L" '" + std::wstring(word) + L"'";
}

// A missing value and one of another registry type both give false, and the caller then keeps its
// own default.
bool ReadDword(const wchar_t* path, const wchar_t* name, DWORD& value) {
    DWORD size = sizeof(value);
    return ::RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_REG_DWORD, nullptr, &value,
                          &size) == ERROR_SUCCESS;
}

} // namespace

std::optional<int> ParseMode(std::wstring_view text) {
    // Only a single digit counts as a number: "2" gives 2, while "4" and "02" fall through to the
    // names and end as nullopt.
    if (text.size() == 1 && text[0] >= L'0' && text[0] < L'0' + kModeCount)
        return text[0] - L'0';
    for (int mode = 0; mode < kModeCount; ++mode)
        if (EqualIgnoringCase(text, kModeNames[mode]))
            return mode;
    return std::nullopt;
}

const wchar_t* ModeName(long long mode) {
    // The wide signed parameter keeps a large DWORD positive: 0xFFFFFFFF arrives as 4294967295,
    // not -1, and gets nullptr.
    return mode >= 0 && mode < kModeCount ? kModeNames[mode] : nullptr;
}

std::variant<Command, Misuse> ParseArguments(int argc, const wchar_t* const* argv) {
    if (argc < 2)
        return Misuse{L"no command given"};
    const std::wstring_view verb = argv[1];
    Command command;
    // Help returns at once, so further words after it are not checked. Verbs are compared exactly,
    // unlike mode names and on/off.
    if (verb == L"--help" || verb == L"-h" || verb == L"/?" || verb == L"help") {
        command.verb = Verb::Help;
        return command;
    }
    struct Known {
        const wchar_t* word;
        Verb verb;
    };
    constexpr Known kVerbs[] = {
        {L"set", Verb::Set},         {L"next", Verb::Next},     {L"status", Verb::Status},
        {L"auto", Verb::Auto},       {L"enable", Verb::Enable}, {L"disable", Verb::Disable},
        {L"refresh", Verb::Refresh},
    };
    bool known = false;
    for (const Known& k : kVerbs)
        if (verb == k.word) {
            command.verb = k.verb;
            known = true;
        }
    if (!known)
        return Misuse{L"unknown command" + Quoted(verb)};

    // Index of the first argument not yet consumed; the branches advance it past what they accept.
    // For "set 1 --quiet" argc is 4 and arg goes 2, 3, 4, leaving nothing over. "set --quiet 1"
    // fails, because the mode must come first.
    int arg = 2;
    if (command.verb == Verb::Set) {
        if (argc <= arg)
            return Misuse{L"set needs a MODE"};
        const std::optional<int> mode = ParseMode(argv[arg]);
        if (!mode)
            return Misuse{L"MODE is 0-3 or Normal, Movie, Picture, Music, not" + Quoted(argv[arg])};
        command.mode = *mode;
        ++arg;
        if (arg < argc && std::wcscmp(argv[arg], L"--quiet") == 0) {
            command.quiet = true;
            ++arg;
        }
    } else if (command.verb == Verb::Auto) {
        if (argc <= arg)
            return Misuse{L"auto needs on or off"};
        const std::wstring_view state = argv[arg];
        if (EqualIgnoringCase(state, L"on"))
            command.autoOn = true;
        else if (!EqualIgnoringCase(state, L"off"))
            return Misuse{L"auto takes on or off, not" + Quoted(state)};
        ++arg;
    } else if (command.verb == Verb::Status) {
        if (arg < argc && std::wcscmp(argv[arg], L"--json") == 0) {
            command.json = true;
            ++arg;
        }
    }
    // Catches leftovers for all the verbs but help. An empty argument is fine to index here, since
    // its first character is the terminator, and it is reported as an unexpected argument.
    if (arg < argc)
        return Misuse{(argv[arg][0] == L'-' ? L"unknown option" : L"unexpected argument") +
                      Quoted(argv[arg])};
    return command;
}

Outcome Deliver(HWND frame, UINT message, WPARAM wParam, LPARAM lParam, PostFn post) {
    // Built before the post, so that no allocation comes between a failed post and GetLastError.
    const std::wstring notRunning =
        L"TaviloStudio is not running (no window of class " + std::wstring(kMainWindowClass) + L")";
    // PostMessageW accepts a null window and posts to the calling thread's own queue, which would
    // look like a successful delivery.
    if (frame == nullptr)
        return {kNotRunning, notRunning};
    if (post(frame, message, wParam, lParam) != FALSE)
        return {kDone, {}};
    const DWORD error = ::GetLastError();
    switch (error) {
    case ERROR_ACCESS_DENIED:
        // The message filter of a process at a higher integrity level drops what a lower one
        // posts, and PostMessage says so.
        return {kUnreachable,
                L"TaviloStudio is running at a higher level (as administrator) and Windows does "
                L"not let this program's messages reach it: run tavctl at the same level, or "
                L"start TaviloStudio without elevation"};
    case ERROR_INVALID_WINDOW_HANDLE:
        return {kNotRunning, notRunning}; // it ended between the look and the post
    default:
        return {kFailed, L"the message could not be posted to TaviloStudio (error " +
                             std::to_wstring(error) + L")"};
    }
}

Status ReadStatus() {
    Status status;
    HWND frame = ::FindWindowW(kMainWindowClass, nullptr);
    // A thread id of 0 means the window vanished after it was found; running then stays false.
    if (frame != nullptr && ::GetWindowThreadProcessId(frame, &status.process) != 0)
        status.running = true;
    DWORD value = 0;
    if (ReadDword(settings::kSettingKeyPath, settings::kAutoStart, value))
        status.autoStart = value;
    const automode::AutoSwitchSetting autoSwitch = automode::ReadAutoSwitch();
    status.autoSwitch = autoSwitch.on;
    status.autoSwitchByPolicy = autoSwitch.byPolicy;
    // Only the note of the instance whose window was found: one that has ended (a crash) or
    // one of the same user in another session says nothing here.
    // The note of the session the found instance runs in (the same user may run one in each).
    DWORD session = 0;
    // The order matters: the session comes from the process id, and the notes are read from that
    // session only once its noted process matches the found one. Otherwise mode and ruleProgram
    // stay empty.
    if (status.running && ::ProcessIdToSessionId(status.process, &session) &&
        automode::ReadNoteProcess(session) == status.process) {
        if (const std::optional<int> mode = automode::ReadNotedMode(session))
            status.mode = static_cast<DWORD>(*mode);
        status.ruleProgram = automode::ReadRuleNote(session);
    }
    return status;
}

std::wstring StatusText(const Status& status) {
    std::wstring text;
    if (status.running)
        text += L"TaviloStudio is running (process " + std::to_wstring(status.process) + L")\n";
    else
        text += L"TaviloStudio is not running\n";
    text += L"Mode: ";
    if (!status.mode) {
        text += L"none";
    } else {
        text += std::to_wstring(*status.mode);
        // A number outside the table is still shown, just without a name.
        if (const wchar_t* name = ModeName(*status.mode))
            text += L" " + std::wstring(name);
    }
    text += L"\nAutoStart: " + std::to_wstring(status.autoStart);
    text += L"\nAutoSwitch: ";
    text += status.autoSwitch ? L"on" : L"off";
    if (status.autoSwitchByPolicy)
        text += L" (set by policy)";
    if (status.ruleProgram)
        text += L"\nRule: " + *status.ruleProgram;
    text += L"\n";
    return text;
}

// Quotes and backslashes get a backslash, and other printable ASCII passes unchanged. A character
// beyond the 16-bit range is two code units and becomes two escapes, which is how JSON writes a
// surrogate pair.
std::wstring JsonString(std::wstring_view text) {
    std::wstring json = L"\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            json += L'\\';
            json += c;
        } else if (c >= 0x20 && c < 0x7F) {
            json += c;
        } else {
            // Control characters and everything past ASCII, as UTF-16 code units: the output
            // reads the same whatever code page the reader assumes.
            wchar_t escape[7];
            std::swprintf(escape, std::size(escape), L"\\u%04x", static_cast<unsigned>(c));
            json += escape;
        }
    }
    json += L'"';
    return json;
}

// The keys are the same in every state, with null where a value is absent, whereas StatusText
// leaves out the rule line. Numbers and booleans go in bare; only the strings pass through
// JsonString.
std::wstring StatusJson(const Status& status) {
    std::wstring json = L"{\"running\":";
    json += status.running ? L"true" : L"false";
    json += L",\"process\":";
    json += status.running ? std::to_wstring(status.process) : L"null";
    json += L",\"mode\":";
    json += status.mode ? std::to_wstring(*status.mode) : L"null";
    json += L",\"modeName\":";
    // An out-of-range mode keeps its number in "mode" but yields null for "modeName".
    const wchar_t* name = status.mode ? ModeName(*status.mode) : nullptr;
    json += name != nullptr ? JsonString(name) : L"null";
    json += L",\"autoStart\":" + std::to_wstring(status.autoStart);
    json += L",\"autoSwitch\":";
    json += status.autoSwitch ? L"true" : L"false";
    json += L",\"autoSwitchByPolicy\":";
    json += status.autoSwitchByPolicy ? L"true" : L"false";
    json += L",\"ruleProgram\":";
    json += status.ruleProgram ? JsonString(*status.ruleProgram) : L"null";
    json += L"}\n";
    return json;
}

} // namespace tavctl
