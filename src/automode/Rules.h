// The automatic mode's rules: which mode a program in front brings, as the user and the
// administrator write them in the registry (docs/automatic-mode.md), and whether automatic
// switching is on at all.
//
// One REG_DWORD value per program under HKCU\Software\Pirwen\Tavilo\Apps: its name is a
// program's file name ("player.exe", any letter case) or a full path (that program only); its
// data is the mode in bits 0-7 (0-3), plus kRuleFullScreenOnly for "only while it covers its
// monitor". The administrator's rules, under HKLM\Software\Policies\Pirwen\Tavilo\Apps, have
// the same names and data, as a REG_DWORD or as a decimal REG_SZ (what an administrative
// template's list writes). A value that is no rule is ignored and the others hold.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace automode {

// HKEY_CURRENT_USER: the user's rules.
inline constexpr wchar_t kAppsKeyPath[] = L"Software\\Pirwen\\Tavilo\\Apps";
// HKEY_LOCAL_MACHINE, native view, read only: the administrator's rules.
inline constexpr wchar_t kPolicyAppsKeyPath[] = L"Software\\Policies\\Pirwen\\Tavilo\\Apps";
// A REG_DWORD in HKCU's Setting section and in the policy key (not in Apps).
inline constexpr wchar_t kAutoSwitch[] = L"AutoSwitch";

inline constexpr DWORD kRuleModeMask = 0xFF;
inline constexpr DWORD kRuleFullScreenOnly = 0x100;
inline constexpr int kHighestMode = 3;
// The longest name a rule can have: the registry's limit on a value's name, in characters.
inline constexpr DWORD kMaxRuleNameLength = 16383;

struct Rule {
    int mode = 0;
    bool fullScreenOnly = false; // only while the program's window covers its monitor
    bool byPolicy = false;       // the administrator's: a settings page shows it locked
    friend bool operator==(const Rule&, const Rule&) = default;
};

// What a value's name names: a program's file name, a full path, or nothing usable (empty,
// a character no file name may hold, a relative path with a folder, "." or ".." parts, a
// drive-relative "c:player.exe", the "\\?\" and "\\.\" forms).
enum class RuleNameKind { None, FileName, FullPath };
RuleNameKind ClassifyRuleName(std::wstring_view name);

// The rule of a stored word: nothing for a mode above kHighestMode or any bit outside the
// mode's and kRuleFullScreenOnly.
std::optional<Rule> DecodeRuleWord(DWORD word);
// The word of a value as it was read: a REG_DWORD of exactly four bytes; with `decimalText`
// (the administrator's key) also a REG_SZ of decimal digits only (terminator optional, no
// blanks or signs, at most ten digits). Nothing for anything else.
std::optional<DWORD> RuleWordFromValue(DWORD type, const BYTE* data, DWORD size, bool decimalText);

// Equal as Windows compares file names and paths: ordinal, ignoring case.
bool SamePath(std::wstring_view a, std::wstring_view b);
// The part of `path` after its last backslash (all of it when it has none).
std::wstring_view FileNamePart(std::wstring_view path);

struct RuleEntry {
    std::wstring name; // as written: a file name or a full path
    RuleNameKind kind = RuleNameKind::None;
    Rule rule;
};

// The rules in force, plain so tests can fill them.
class RuleSet {
public:
    // Keeps `rule` for the program `name`; false, and nothing kept, when the name is no file
    // name or full path. For a name added twice in the same origin the first stays in force.
    bool Add(std::wstring_view name, Rule rule);
    // The rule for the program whose image is `fullPath`: the administrator's rules first, so
    // whatever they say of a program holds whatever the user says; within each, a full path
    // before a file name (the part of `fullPath` after its last backslash).
    std::optional<Rule> Match(std::wstring_view fullPath) const;
    // Every rule kept, in the order added (ReadRules adds the administrator's first).
    const std::vector<RuleEntry>& Entries() const noexcept { return m_entries; }

private:
    std::vector<RuleEntry> m_entries;
};

// The word stored for `rule` (its mode, plus kRuleFullScreenOnly when it holds).
DWORD EncodeRuleWord(const Rule& rule);

// The administrator's rules and the user's, read afresh: one registry enumeration per key,
// so a caller reads them when it needs an answer (a program settled in front), not per event.
RuleSet ReadRules();
// The same from keys already open (either may be null), for tests with keys of their own.
RuleSet ReadRulesFrom(HKEY policyApps, HKEY userApps);
// Only the user's rules, or only the administrator's, with their names as written (a settings
// page lists them apart).
RuleSet ReadUserRules();
RuleSet ReadPolicyRules();
// Writes the user's rule for `name` (a file name or a full path) as one REG_DWORD, creating the
// key; false when the name is no rule's, or the value cannot be written.
bool WriteUserRule(std::wstring_view name, const Rule& rule);
// Deletes the user's value `name`, exactly as named; true when it is gone (or never was).
bool DeleteUserRule(std::wstring_view name);

// What to write and delete so that the user's key holds the rules `wanted` where it held the
// rules `stored` (names compared as SamePath does): a rule new or changed is written, a stored
// one no longer wanted is deleted by its stored name, and nothing else, so that the values
// never touched, rules or not, stay as they are.
struct UserRuleChanges {
    std::vector<RuleEntry> writes;
    std::vector<std::wstring> deletes;
};
UserRuleChanges DiffUserRules(const std::vector<RuleEntry>& stored,
                              const std::vector<RuleEntry>& wanted);

// Where a key of rules is: a root and a path under it.
struct RuleKeyPlace {
    HKEY root = nullptr;
    std::wstring path;
};

// The rules as last read, read again only when either key may have changed since. A look opens
// both keys and asks each for its number of values, their longest name and data and its last
// write time (RegQueryInfoKeyW), where a read asks for every value: one registry call per value,
// under Wine a round trip to its server each (about 2 ms for a hundred rules there), at every
// program that settles in front.
//
// A key's last write time moves with the system clock, which on Windows may advance only at
// its tick (about 16 ms): a value rewritten with data of the same size in the tick of the look
// before would leave everything asked the same. So rules are held only while both keys were
// last written at least `trustAfter` before the look that read them; keys written more recently
// are read again at the next look, and a changed key always is.
class RuleCache {
public:
    // 100-nanosecond units: a second, far above any clock's tick.
    static constexpr ULONGLONG kTrustAfter = 10'000'000;

    // The program's keys: HKLM's kPolicyAppsKeyPath and HKCU's kAppsKeyPath.
    RuleCache();
    // Keys of the caller's (tests).
    RuleCache(RuleKeyPlace policy, RuleKeyPlace user, ULONGLONG trustAfter = kTrustAfter);

    // The rules in force now.
    const RuleSet& Current();
    // How many times the keys' values were read (for tests).
    unsigned Reads() const noexcept { return m_reads; }

    struct Stamp {
        bool present = false;
        DWORD values = 0, longestName = 0, longestData = 0;
        ULONGLONG written = 0; // FILETIME, 100-nanosecond units
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

private:
    RuleKeyPlace m_policyPlace, m_userPlace;
    ULONGLONG m_trustAfter;
    bool m_held = false; // the rules below may be given without a read, if the stamps agree
    Stamp m_policyStamp, m_userStamp;
    RuleSet m_rules;
    unsigned m_reads = 0;
};

struct AutoSwitchSetting {
    bool on = true;
    bool byPolicy = false; // the administrator decides: a settings page shows it locked
    friend bool operator==(const AutoSwitchSetting&, const AutoSwitchSetting&) = default;
};
// From the two values as read (nothing where absent or not a four-byte REG_DWORD): the
// administrator's 0 or 1 decides; any other word there is ignored. Otherwise the user's 0
// pauses, and anything else, or no value, is on: the mode only ever follows rules someone
// wrote, so on is the safe default, and pausing is a deliberate 0.
AutoSwitchSetting DecideAutoSwitch(std::optional<DWORD> policy, std::optional<DWORD> user);
AutoSwitchSetting ReadAutoSwitch();
// The two words DecideAutoSwitch takes, each as read: the administrator's and the user's.
std::optional<DWORD> ReadPolicyAutoSwitchWord();
std::optional<DWORD> ReadUserAutoSwitchWord();
// Writes the user's AutoSwitch (1 on, 0 paused) where ReadAutoSwitch reads it; false when the
// key cannot be written.
bool WriteUserAutoSwitch(bool on);

} // namespace automode
