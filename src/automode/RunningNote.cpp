/*
 * Keeps a small per-session note in the user's registry hive and reads it back. Writer and readers
 * hold no state in memory: each call builds the key's path from a session id and goes to the
 * registry again. Clearing the note first reads back the process id stored in it, so the writer
 * depends on one of the readers. The readers fetch one value each and report a missing one as
 * nothing.
 */
#include "automode/RunningNote.h"

#include "framework/Handles.h"

#include <windows.h>

namespace automode {

// Session 2 gives a path ending in Running\2; WriteRunningNote creates the same subkey level by
// level, so the two must keep naming it alike.
std::wstring RunningNotePath(DWORD session) {
    return std::wstring(kRunningKeyPath) + L"\\" + std::to_wstring(session);
}

DWORD CurrentSession() noexcept {
    DWORD session = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session))
        return 0;
    return session;
}

bool WriteRunningNote(std::optional<int> mode, std::wstring_view program) {
    UniqueRegKey key;
    const DWORD self = ::GetCurrentProcessId();
    const DWORD session = CurrentSession();
    const std::wstring path = RunningNotePath(session);
    // A note with no process value compares unequal to this id, so clearing twice is harmless.
    // Clearing reports true even when the key cannot be opened or a delete fails.
    if (!mode) {
        // Only this instance's own note: an instance of the same user in another session (or
        // an earlier one's left by a crash, which no reader takes) is not this one's to end.
        if (ReadNoteProcess(session) != self ||
            ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, key.put()) !=
                ERROR_SUCCESS)
            return true;
        ::RegDeleteValueW(key.get(), kRunningMode);
        ::RegDeleteValueW(key.get(), kRuleProgramValue);
        ::RegDeleteValueW(key.get(), kNoteProcessValue);
        return true;
    }
    // Each level is created through the handle of the one above, so each call makes one key and
    // its volatility option applies to that key alone.
    UniqueRegKey parent, running;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_CREATE_SUB_KEY, nullptr, parent.put(), nullptr) != ERROR_SUCCESS ||
        ::RegCreateKeyExW(parent.get(), kRunningKeyName, 0, nullptr, REG_OPTION_VOLATILE,
                          KEY_CREATE_SUB_KEY, nullptr, running.put(), nullptr) != ERROR_SUCCESS ||
        ::RegCreateKeyExW(running.get(), std::to_wstring(session).c_str(), 0, nullptr,
                          REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD word = static_cast<DWORD>(*mode);
    bool written =
        ::RegSetValueExW(key.get(), kNoteProcessValue, 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&self), sizeof(self)) == ERROR_SUCCESS &&
        ::RegSetValueExW(key.get(), kRunningMode, 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&word), sizeof(word)) == ERROR_SUCCESS;
    // The delete is tried even when a write above failed, so an old program name is not left
    // behind. A value already absent counts as deleted.
    if (program.empty()) {
        const LSTATUS status = ::RegDeleteValueW(key.get(), kRuleProgramValue);
        return written && (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND);
    }
    // A view need not end in a terminator, so it is copied. The size is in bytes and counts the
    // terminator: "player.exe" is stored as (10 + 1) * 2 = 22.
    const std::wstring text(program);
    written =
        written &&
        ::RegSetValueExW(key.get(), kRuleProgramValue, 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    return written;
}

std::optional<DWORD> ReadNoteProcess(DWORD session) {
    const std::wstring path = RunningNotePath(session);
    DWORD word = 0;
    DWORD size = sizeof(word);
    if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), kNoteProcessValue, RRF_RT_REG_DWORD,
                       nullptr, &word, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return word;
}

std::optional<int> ReadNotedMode(DWORD session) {
    const std::wstring path = RunningNotePath(session);
    DWORD word = 0;
    DWORD size = sizeof(word);
    if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), kRunningMode, RRF_RT_REG_DWORD, nullptr,
                       &word, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<int>(word);
}

std::optional<std::wstring> ReadRuleNote(DWORD session) {
    const std::wstring path = RunningNotePath(session);
    // RegGetValueW terminates what it reads; the size is asked first, as a file name has no
    // fixed bound.
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), kRuleProgramValue, RRF_RT_REG_SZ, nullptr,
                       nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The value can grow between the size query and the read, so the read is retried, up to three
    // times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // 22 bytes give 12 characters, one to spare; the division rounds down, so the extra one
        // also covers an odd byte count.
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), kRuleProgramValue,
                                              RRF_RT_REG_SZ, nullptr, text.data(), &bytes);
        if (status == ERROR_MORE_DATA) {
            size = bytes; // written again meanwhile, longer
            continue;
        }
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // Drops the terminator and the spare characters, which would otherwise count in the
        // string's length.
        text.resize(wcsnlen(text.c_str(), text.size()));
        if (text.empty())
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

} // namespace automode
