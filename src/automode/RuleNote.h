// Which program's rule set the mode, told to scripts (tavctl status) while the program runs:
// one REG_SZ value in a volatile key of the user's own hive, written when a rule's mode is
// set and deleted when it ends and at the program's start and exit. Volatile, the key is gone
// at logoff, so nothing of what the user ran outlives the session, even after a crash. It is
// outside the Setting key, whose changes wake the program's watcher.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace automode {

// HKEY_CURRENT_USER, created with REG_OPTION_VOLATILE.
inline constexpr wchar_t kRunningKeyPath[] = L"Software\\Pirwen\\Tavilo\\Running";
inline constexpr wchar_t kRuleProgramValue[] = L"RuleProgram";

// Writes `program` (a file name) as the program whose rule holds, or deletes the value when
// it is empty; false when the key cannot be created or written.
bool WriteRuleNote(std::wstring_view program);
// The file name written, nothing when there is none (or the value is not a string).
std::optional<std::wstring> ReadRuleNote();

} // namespace automode
