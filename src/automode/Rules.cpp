#include "automode/Rules.h"

#include "engine/Hotkeys.h"
#include "engine/Settings.h"
#include "framework/Handles.h"
#include "safety/HeldFolder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace automode {

namespace {

// The registry's own limit on a value's name, in characters.
constexpr DWORD kMaxValueNameLength = kMaxRuleNameLength;
// A REG_DWORD, or a decimal REG_SZ of up to ten digits and a terminator, with room to spare so
// that a longer value is seen as too long and never cut to fit.
constexpr DWORD kValueDataBytes = 32;
// A bound on the values read from one key, whatever another program writes there: far more
// rules than anyone sets, few enough to read in a moment.
constexpr DWORD kMaxRuleValues = 10000;
constexpr size_t kMaxDecimalDigits = 10;
// A full path's limit: the longest path Windows reports for a process's image.
constexpr size_t kMaxPathLength = 32767;

// True when every part of `rest` between single backslashes is a plain file name, and there is
// at least `minParts` of them.
bool ArePlainParts(std::wstring_view rest, size_t minParts) {
    size_t parts = 0;
    while (true) {
        const size_t end = rest.find(L'\\');
        const std::wstring_view part = rest.substr(0, end);
        if (!IsPlainFileName(std::wstring(part)))
            return false;
        ++parts;
        if (end == std::wstring_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return parts >= minParts;
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The four-byte REG_DWORD `name` of `path` under `root`; nothing for anything else.
std::optional<DWORD> ReadDword(HKEY root, const wchar_t* path, const wchar_t* name) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    BYTE data[8] = {};
    DWORD size = sizeof(data);
    DWORD type = REG_NONE;
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return RuleWordFromValue(type, data, size, false);
}

void ReadRuleKey(HKEY key, bool byPolicy, RuleSet& rules) {
    if (key == nullptr)
        return;
    // The longest name the registry allows where the key cannot say (deleted meanwhile: the
    // enumeration then fails at once).
    DWORD longestName = kMaxValueNameLength;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &longestName, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        longestName = kMaxValueNameLength;
    std::vector<wchar_t> name(std::min(longestName, kMaxValueNameLength) + 1);
    // Until the enumeration fails: a value whose name or data does not fit (ERROR_MORE_DATA, a
    // name made longer since the count) is no rule and is passed over; any other failure ends
    // the read (no more items, or the key deleted or changed under it, after which every
    // further index fails the same way). At most kMaxRuleValues are looked at.
    for (DWORD index = 0; index < kMaxRuleValues; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        BYTE data[kValueDataBytes] = {};
        DWORD size = sizeof(data);
        DWORD type = REG_NONE;
        const LSTATUS status =
            ::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data, &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            break;
        if (nameLength >= name.size())
            continue;
        const std::optional<DWORD> word = RuleWordFromValue(type, data, size, byPolicy);
        std::optional<Rule> rule = word ? DecodeRuleWord(*word) : std::nullopt;
        if (!rule)
            continue;
        rule->byPolicy = byPolicy;
        rules.Add(std::wstring_view(name.data(), nameLength), *rule);
    }
}

} // namespace

RuleNameKind ClassifyRuleName(std::wstring_view name) {
    if (name.empty() || name.size() > kMaxPathLength)
        return RuleNameKind::None;
    if (name.find(L'\\') == std::wstring_view::npos)
        return IsPlainFileName(std::wstring(name)) ? RuleNameKind::FileName : RuleNameKind::None;
    // "c:\folder\player.exe": a drive, then at least the file's own name.
    if (name.size() > 3 && IsDriveLetter(name[0]) && name[1] == L':' && name[2] == L'\\')
        return ArePlainParts(name.substr(3), 1) ? RuleNameKind::FullPath : RuleNameKind::None;
    // "\\server\share\player.exe": a server, a share, then at least the file. "\\?\" and
    // "\\.\" fail here, as "?" and "." are no file names.
    if (name.size() > 2 && name[0] == L'\\' && name[1] == L'\\')
        return ArePlainParts(name.substr(2), 3) ? RuleNameKind::FullPath : RuleNameKind::None;
    return RuleNameKind::None;
}

std::optional<Rule> DecodeRuleWord(DWORD word) {
    if ((word & ~(kRuleModeMask | kRuleFullScreenOnly)) != 0)
        return std::nullopt;
    const DWORD mode = word & kRuleModeMask;
    if (mode > static_cast<DWORD>(kHighestMode))
        return std::nullopt;
    Rule rule;
    rule.mode = static_cast<int>(mode);
    rule.fullScreenOnly = (word & kRuleFullScreenOnly) != 0;
    return rule;
}

std::optional<DWORD> RuleWordFromValue(DWORD type, const BYTE* data, DWORD size, bool decimalText) {
    if (data == nullptr)
        return std::nullopt;
    if (type == REG_DWORD)
        return HotkeyWordFromValue(type, data, size);
    if (type != REG_SZ || !decimalText || size % sizeof(wchar_t) != 0)
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data, size);
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    if (text.empty() || text.size() > kMaxDecimalDigits)
        return std::nullopt;
    unsigned long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long long>(c - L'0');
    }
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<DWORD>(value);
}

bool SamePath(std::wstring_view a, std::wstring_view b) {
    if (a.size() > kMaxPathLength || b.size() > kMaxPathLength)
        return false;
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring_view FileNamePart(std::wstring_view path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

bool RuleSet::Add(std::wstring_view name, Rule rule) {
    const RuleNameKind kind = ClassifyRuleName(name);
    if (kind == RuleNameKind::None)
        return false;
    m_entries.push_back(RuleEntry{std::wstring(name), kind, rule});
    return true;
}

std::optional<Rule> RuleSet::Match(std::wstring_view fullPath) const {
    const std::wstring_view fileName = FileNamePart(fullPath);
    for (bool policy : {true, false}) {
        for (RuleNameKind kind : {RuleNameKind::FullPath, RuleNameKind::FileName}) {
            const std::wstring_view wanted = kind == RuleNameKind::FullPath ? fullPath : fileName;
            for (const RuleEntry& entry : m_entries)
                if (entry.rule.byPolicy == policy && entry.kind == kind &&
                    SamePath(entry.name, wanted))
                    return entry.rule;
        }
    }
    return std::nullopt;
}

RuleSet ReadRulesFrom(HKEY policyApps, HKEY userApps) {
    RuleSet rules;
    ReadRuleKey(policyApps, true, rules);
    ReadRuleKey(userApps, false, rules);
    return rules;
}

DWORD EncodeRuleWord(const Rule& rule) {
    return (static_cast<DWORD>(rule.mode) & kRuleModeMask) |
           (rule.fullScreenOnly ? kRuleFullScreenOnly : 0);
}

namespace {
UniqueRegKey OpenForReading(HKEY root, const wchar_t* path) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        key.reset();
    return key;
}
} // namespace

RuleSet ReadUserRules() {
    return ReadRulesFrom(nullptr, OpenForReading(HKEY_CURRENT_USER, kAppsKeyPath).get());
}

RuleSet ReadPolicyRules() {
    return ReadRulesFrom(OpenForReading(HKEY_LOCAL_MACHINE, kPolicyAppsKeyPath).get(), nullptr);
}

bool WriteUserRule(std::wstring_view name, const Rule& rule) {
    // The registry's own limit on a value's name: a longer path could not be stored whole.
    if (ClassifyRuleName(name) == RuleNameKind::None || name.size() > kMaxValueNameLength ||
        rule.mode < 0 || rule.mode > kHighestMode)
        return false;
    UniqueRegKey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kAppsKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring valueName(name);
    const DWORD word = EncodeRuleWord(rule);
    return ::RegSetValueExW(key.get(), valueName.c_str(), 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&word), sizeof(word)) == ERROR_SUCCESS;
}

bool DeleteUserRule(std::wstring_view name) {
    UniqueRegKey key;
    const LSTATUS opened =
        ::RegOpenKeyExW(HKEY_CURRENT_USER, kAppsKeyPath, 0, KEY_SET_VALUE, key.put());
    if (opened == ERROR_FILE_NOT_FOUND)
        return true;
    if (opened != ERROR_SUCCESS)
        return false;
    const std::wstring valueName(name);
    const LSTATUS deleted = ::RegDeleteValueW(key.get(), valueName.c_str());
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

UserRuleChanges DiffUserRules(const std::vector<RuleEntry>& stored,
                              const std::vector<RuleEntry>& wanted) {
    UserRuleChanges changes;
    for (const RuleEntry& old : stored)
        if (std::none_of(wanted.begin(), wanted.end(),
                         [&](const RuleEntry& entry) { return SamePath(entry.name, old.name); }))
            changes.deletes.push_back(old.name);
    for (const RuleEntry& entry : wanted) {
        const auto old = std::find_if(stored.begin(), stored.end(), [&](const RuleEntry& s) {
            return SamePath(s.name, entry.name);
        });
        if (old == stored.end() || EncodeRuleWord(old->rule) != EncodeRuleWord(entry.rule))
            changes.writes.push_back(entry);
    }
    return changes;
}

RuleSet ReadRules() {
    UniqueRegKey policy, user;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyAppsKeyPath, 0, KEY_QUERY_VALUE, policy.put()) !=
        ERROR_SUCCESS)
        policy.reset();
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kAppsKeyPath, 0, KEY_QUERY_VALUE, user.put()) !=
        ERROR_SUCCESS)
        user.reset();
    return ReadRulesFrom(policy.get(), user.get());
}

namespace {

// The key at `place`, opened to read (null when it cannot be), and its stamp.
RuleCache::Stamp OpenAndStamp(const RuleKeyPlace& place, UniqueRegKey& key) {
    RuleCache::Stamp stamp;
    if (::RegOpenKeyExW(place.root, place.path.c_str(), 0, KEY_QUERY_VALUE, key.put()) !=
        ERROR_SUCCESS) {
        key.reset();
        return stamp;
    }
    FILETIME written{};
    stamp.present = true;
    if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &stamp.values, &stamp.longestName, &stamp.longestData, nullptr,
                           &written) != ERROR_SUCCESS) {
        stamp.written = ~0ULL; // read, and never held: written "after" any look
        return stamp;
    }
    stamp.written = (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return stamp;
}

bool WrittenLongAgo(const RuleCache::Stamp& stamp, ULONGLONG now, ULONGLONG trustAfter) {
    // A write time after now (the clock set back) is not long ago either.
    return !stamp.present || (now >= stamp.written && now - stamp.written >= trustAfter);
}

} // namespace

RuleCache::RuleCache()
    : RuleCache(RuleKeyPlace{HKEY_LOCAL_MACHINE, kPolicyAppsKeyPath},
                RuleKeyPlace{HKEY_CURRENT_USER, kAppsKeyPath}) {}

RuleCache::RuleCache(RuleKeyPlace policy, RuleKeyPlace user, ULONGLONG trustAfter)
    : m_policyPlace(std::move(policy)), m_userPlace(std::move(user)), m_trustAfter(trustAfter) {}

const RuleSet& RuleCache::Current() {
    UniqueRegKey policy, user;
    const Stamp policyStamp = OpenAndStamp(m_policyPlace, policy);
    const Stamp userStamp = OpenAndStamp(m_userPlace, user);
    if (m_held && policyStamp == m_policyStamp && userStamp == m_userStamp)
        return m_rules;
    // The clock after the stamps: a write after them has this time or a later one.
    FILETIME clock{};
    ::GetSystemTimeAsFileTime(&clock);
    const ULONGLONG now =
        (static_cast<ULONGLONG>(clock.dwHighDateTime) << 32) | clock.dwLowDateTime;
    m_rules = ReadRulesFrom(policy.get(), user.get());
    ++m_reads;
    m_policyStamp = policyStamp;
    m_userStamp = userStamp;
    m_held = WrittenLongAgo(policyStamp, now, m_trustAfter) &&
             WrittenLongAgo(userStamp, now, m_trustAfter);
    return m_rules;
}

AutoSwitchSetting DecideAutoSwitch(std::optional<DWORD> policy, std::optional<DWORD> user) {
    if (policy && (*policy == 0 || *policy == 1))
        return AutoSwitchSetting{*policy == 1, true};
    return AutoSwitchSetting{!(user && *user == 0), false};
}

std::optional<DWORD> ReadPolicyAutoSwitchWord() {
    return ReadDword(HKEY_LOCAL_MACHINE, settings::kPolicyKeyPath, kAutoSwitch);
}

std::optional<DWORD> ReadUserAutoSwitchWord() {
    return ReadDword(HKEY_CURRENT_USER, settings::kSettingKeyPath, kAutoSwitch);
}

AutoSwitchSetting ReadAutoSwitch() {
    return DecideAutoSwitch(ReadPolicyAutoSwitchWord(), ReadUserAutoSwitchWord());
}

} // namespace automode

namespace automode {

bool WriteUserAutoSwitch(bool on) {
    UniqueRegKey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, settings::kSettingKeyPath, 0, nullptr, 0,
                          KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD word = on ? 1 : 0;
    return ::RegSetValueExW(key.get(), kAutoSwitch, 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&word), sizeof(word)) == ERROR_SUCCESS;
}

} // namespace automode
