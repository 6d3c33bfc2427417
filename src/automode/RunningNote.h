// What the running instance tells scripts (tavctl status): the mode it last set or saw, and
// which program's rule set it. Two values in a volatile key of the user's own hive, written
// as they change and deleted at the program's start and exit. Volatile, the key is gone at
// logoff, so nothing of what the user ran outlives the session, even after a crash. It is
// outside the Setting key, whose changes wake the program's watcher.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace automode {

// HKEY_CURRENT_USER, created with REG_OPTION_VOLATILE under the program's own key, which is
// made stable first: RegCreateKeyEx gives every key it has to create the same options, and
// under a volatile program key no setting could be kept (ERROR_CHILD_MUST_BE_VOLATILE).
inline constexpr wchar_t kProgramKeyPath[] = L"Software\\Pirwen\\Tavilo";
inline constexpr wchar_t kRunningKeyName[] = L"Running";
inline constexpr wchar_t kRunningKeyPath[] = L"Software\\Pirwen\\Tavilo\\Running";
inline constexpr wchar_t kRunningMode[] = L"Mode";             // REG_DWORD
inline constexpr wchar_t kRuleProgramValue[] = L"RuleProgram"; // REG_SZ, a file name
inline constexpr wchar_t kNoteProcessValue[] = L"Process";     // REG_DWORD, the writer's id

// One note per session, under kRunningKeyPath in a volatile subkey named by the session's id
// in decimal: the same user may run an instance in each of several sessions (one instance per
// session), and the user's hive is one for all of them.
std::wstring RunningNotePath(DWORD session);
// The session of this process (0 when it cannot be told).
DWORD CurrentSession() noexcept;

// Writes `mode` and `program` (deleting the program's value when it is empty) with this
// process's id, in this session's note; with no mode, deletes the note's values if they are
// this process's. False when a key cannot be created or written. A reader takes the note only
// when its process id is that of the program's window it found (a crashed instance's note,
// a reused session id).
bool WriteRunningNote(std::optional<int> mode, std::wstring_view program);
// What was written in `session`'s note: nothing where a value is absent or of another type.
std::optional<DWORD> ReadNoteProcess(DWORD session = CurrentSession());
std::optional<int> ReadNotedMode(DWORD session = CurrentSession());
std::optional<std::wstring> ReadRuleNote(DWORD session = CurrentSession());

} // namespace automode
