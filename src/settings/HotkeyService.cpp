#include "settings/HotkeyService.h"

#include "res/resource.h"

#include <optional>
#include <utility>

namespace {
CHotkeyService::RegisterHotKeyFn g_registerHotKey = ::RegisterHotKey;
} // namespace

CHotkeyService::RegisterHotKeyFn
CHotkeyService::SetRegisterHotKeyForTesting(RegisterHotKeyFn fn) noexcept {
    return std::exchange(g_registerHotKey, fn != nullptr ? fn : ::RegisterHotKey);
}

void CHotkeyService::Attach(HWND window, NoticeFn notice, ChangedFn changed) {
    m_window = window;
    m_notice = std::move(notice);
    m_changed = std::move(changed);
}

void CHotkeyService::Apply(bool notify) {
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        HotkeySetting setting = ReadHotkeySetting(slot);
        Status& status = m_slots[slot];
        if (status.word != setting.word || status.byPolicy != setting.byPolicy) {
            status.error = 0; // a new combination has not failed yet
            status.noticed = false;
        }
        status.word = setting.word;
        status.byPolicy = setting.byPolicy;
    }
    Register(notify);
    if (m_changed)
        m_changed();
}

void CHotkeyService::Unregister() noexcept {
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        if (m_slots[slot].registered)
            ::UnregisterHotKey(m_window, kHotkeyIdBase + slot);
        m_slots[slot].registered = false;
    }
}

void CHotkeyService::Register(bool notify) {
    // Renewed as a whole: a registration the system dropped (after waking, say) is made
    // again, and one still held is let go first so the call cannot fail on itself.
    Unregister();
    if (!m_switchedOn || m_window == nullptr)
        return;
    DWORD words[kHotkeySlotCount] = {};
    bool byPolicy[kHotkeySlotCount] = {};
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        words[slot] = m_slots[slot].word;
        byPolicy[slot] = m_slots[slot].byPolicy;
    }
    // The administrator's first: a user's value that repeats one of theirs must not take it
    // (the policy's would then fail, blamed on another program). A slot that repeats one
    // registered before it is not tried: its failure is this program's own, not another's.
    for (int slot : HotkeyRegistrationOrder(byPolicy).slots) {
        Status& status = m_slots[slot];
        status.repeats = RepeatedHotkeySlot(words, byPolicy, slot);
        std::optional<HotkeyCombination> combination = DecodeHotkeyWord(status.word);
        if (!combination || status.repeats >= 0) {
            status.error = 0;
            status.noticed = false;
            continue;
        }
        status.registered =
            g_registerHotKey(m_window, kHotkeyIdBase + slot, combination->modifiers | MOD_NOREPEAT,
                             combination->vk) != FALSE;
        status.error = status.registered ? 0 : ::GetLastError();
        if (status.error == 0 && !status.registered)
            status.error = ERROR_HOTKEY_ALREADY_REGISTERED;
        if (status.registered)
            status.noticed = false; // a later failure is news again
    }
    if (m_editing) {
        // The page shows each failure itself.
        Unregister();
        for (Status& status : m_slots)
            status.noticed = status.noticed || status.error != 0;
        return;
    }
    if (notify)
        NoticeFailures();
}

void CHotkeyService::NoticeFailures() {
    if (!m_switchedOn || !m_notice)
        return;
    // One notice for all that failed, and none again while they keep failing.
    CString failed;
    for (const Status& status : m_slots) {
        if (status.registered || status.error == 0 || status.noticed)
            continue;
        if (!failed.empty())
            failed += L", ";
        failed += HotkeyText(status.word);
    }
    if (failed.empty())
        return;
    CString text = LoadResourceString(IDS_HOTKEYS_NOTICE);
    text += L' ';
    text += failed;
    // Early in a logon the shell may not have the icon yet: the notice waits for it.
    if (!m_notice(text))
        return;
    for (Status& status : m_slots)
        status.noticed = status.noticed || (!status.registered && status.error != 0);
}
