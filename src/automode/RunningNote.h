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

// Writes `mode` and `program` (deleting the program's value when it is empty) with this
// process's id; with no mode, deletes the note if it is this process's. False when the key
// cannot be created or written. A reader takes the note only when its process id is that of
// the program's window it found: one user's instances in two sessions share this key.
bool WriteRunningNote(std::optional<int> mode, std::wstring_view program);
// What was written: nothing where a value is absent or of another type.
std::optional<DWORD> ReadNoteProcess();
std::optional<int> ReadNotedMode();
std::optional<std::wstring> ReadRuleNote();

} // namespace automode
