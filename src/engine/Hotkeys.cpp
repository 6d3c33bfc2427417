#include "engine/Hotkeys.h"

#include "engine/Settings.h"
#include "framework/Handles.h"

#include <commctrl.h>

#include <cstring>
#include <iterator>

namespace {

constexpr const wchar_t* kValueNames[kHotkeySlotCount] = {
    L"HotkeyPanel", L"HotkeyMode0", L"HotkeyMode1", L"HotkeyMode2", L"HotkeyMode3"};
constexpr const wchar_t* kOffValueNames[kHotkeySlotCount] = {
    L"HotkeyPanelOff", L"HotkeyMode0Off", L"HotkeyMode1Off", L"HotkeyMode2Off", L"HotkeyMode3Off"};

// One value as it was found: absent (the key or the value), a word, or present but no word.
struct StoredValue {
    enum class Kind { kAbsent, kWord, kBad } kind = Kind::kAbsent;
    DWORD word = 0;
};

StoredValue ReadValue(HKEY root, const wchar_t* path, const wchar_t* name) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return {};
    // Room for more than a DWORD, so a longer value is seen as too long, not cut to fit.
    BYTE data[8] = {};
    DWORD size = sizeof(data);
    DWORD type = REG_NONE;
    LSTATUS status = ::RegQueryValueExW(key.get(), name, nullptr, &type, data, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return {};
    if (status != ERROR_SUCCESS) // ERROR_MORE_DATA among others
        return {StoredValue::Kind::kBad};
    if (std::optional<DWORD> word = HotkeyWordFromValue(type, data, size))
        return {StoredValue::Kind::kWord, *word};
    return {StoredValue::Kind::kBad};
}

std::wstring KeyName(UINT vk, bool extended) {
    // The _EX form gives the E0 prefix of keys such as Home or the arrows, so a word without
    // HOTKEYF_EXT for them is still named by its own key rather than the keypad's.
    const LONG lParam = KeyNameParam(vk, ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC_EX), extended);
    wchar_t name[64] = {};
    int length = ::GetKeyNameTextW(lParam, name, static_cast<int>(std::size(name)));
    if (length > 0)
        return std::wstring(name, static_cast<size_t>(length));
    // A key the layout has no name for: its character, else its number.
    UINT ch = ::MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0xFFFF;
    if (ch >= 0x20)
        return std::wstring(1, static_cast<wchar_t>(ch));
    return L"#" + std::to_wstring(vk);
}

} // namespace

const wchar_t* HotkeyValueName(int slot) {
    return slot >= 0 && slot < kHotkeySlotCount ? kValueNames[slot] : L"";
}

const wchar_t* HotkeyOffValueName(int slot) {
    return slot >= 0 && slot < kHotkeySlotCount ? kOffValueNames[slot] : L"";
}

std::optional<HotkeyCombination> DecodeHotkeyWord(DWORD word) {
    if ((word & ~kHotkeyWordMask) != 0)
        return std::nullopt;
    HotkeyCombination combination;
    combination.vk = word & 0xFF;
    const DWORD flags = word >> 8;
    if (flags & HOTKEYF_SHIFT)
        combination.modifiers |= MOD_SHIFT;
    if (flags & HOTKEYF_CONTROL)
        combination.modifiers |= MOD_CONTROL;
    if (flags & HOTKEYF_ALT)
        combination.modifiers |= MOD_ALT;
    if (word & kHotkeyWin)
        combination.modifiers |= MOD_WIN;
    if (combination.vk == 0 || combination.modifiers == 0)
        return std::nullopt;
    return combination;
}

std::optional<DWORD> HotkeyWordFromValue(DWORD type, const BYTE* data, DWORD size) {
    if (type != REG_DWORD || size != sizeof(DWORD) || data == nullptr)
        return std::nullopt;
    DWORD word = 0;
    std::memcpy(&word, data, sizeof(word));
    return word;
}

HotkeyOrder HotkeyRegistrationOrder(const bool (&byPolicy)[kHotkeySlotCount]) {
    HotkeyOrder order{};
    int next = 0;
    for (bool policyPass : {true, false})
        for (int slot = 0; slot < kHotkeySlotCount; ++slot)
            if (byPolicy[slot] == policyPass)
                order.slots[next++] = slot;
    return order;
}

int RepeatedHotkeySlot(const DWORD (&words)[kHotkeySlotCount],
                       const bool (&byPolicy)[kHotkeySlotCount], int slot) {
    if (slot < 0 || slot >= kHotkeySlotCount)
        return -1;
    const std::optional<HotkeyCombination> combination = DecodeHotkeyWord(words[slot]);
    if (!combination)
        return -1;
    for (int earlier : HotkeyRegistrationOrder(byPolicy).slots) {
        if (earlier == slot)
            return -1;
        if (DecodeHotkeyWord(words[earlier]) == combination)
            return earlier;
    }
    return -1;
}

HotkeySetting ReadHotkeySetting(int slot) {
    HotkeySetting setting;
    const wchar_t* name = HotkeyValueName(slot);
    if (*name == L'\0')
        return setting;
    using Kind = StoredValue::Kind;
    // A bad "Off" is off too: a policy value the program cannot read never hands the slot back
    // to the user.
    const StoredValue off =
        ReadValue(HKEY_LOCAL_MACHINE, settings::kPolicyKeyPath, HotkeyOffValueName(slot));
    if (off.kind == Kind::kBad || (off.kind == Kind::kWord && off.word != 0)) {
        setting.byPolicy = true;
        return setting;
    }
    const StoredValue policy = ReadValue(HKEY_LOCAL_MACHINE, settings::kPolicyKeyPath, name);
    if (policy.kind != Kind::kAbsent) {
        setting.byPolicy = true;
        setting.word =
            policy.kind == Kind::kWord && DecodeHotkeyWord(policy.word) ? policy.word : 0;
        return setting;
    }
    const StoredValue user = ReadValue(HKEY_CURRENT_USER, settings::kSettingKeyPath, name);
    setting.word = user.kind == Kind::kWord && DecodeHotkeyWord(user.word) ? user.word : 0;
    return setting;
}

bool WriteUserHotkey(int slot, DWORD word) {
    const wchar_t* name = HotkeyValueName(slot);
    if (*name == L'\0')
        return false;
    UniqueRegKey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, settings::kSettingKeyPath, 0, nullptr, 0,
                          KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    if (word == 0) {
        LSTATUS status = ::RegDeleteValueW(key.get(), name);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    return ::RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word),
                            sizeof(word)) == ERROR_SUCCESS;
}

LONG KeyNameParam(UINT vk, UINT scanEx, bool extended) {
    constexpr LONG kExtendedBit = 1L << 24;
    const UINT prefix = scanEx & 0xFF00;
    // Pause (E1 1D 45 on Windows, whose low byte is Ctrl's; 45 under Wine's X driver) and Num
    // Lock share 0x45 in the layout's names and are told apart by the extended bit alone,
    // which neither the layout's scan code nor a word typed by hand gives reliably.
    if (prefix == 0xE100 || vk == VK_PAUSE)
        return 0x45L << 16;
    LONG lParam = static_cast<LONG>(scanEx & 0xFF) << 16;
    if (extended || prefix == 0xE000 || vk == VK_NUMLOCK)
        lParam |= kExtendedBit;
    return lParam;
}

std::wstring HotkeyText(DWORD word) {
    std::optional<HotkeyCombination> combination = DecodeHotkeyWord(word);
    if (!combination)
        return {};
    std::wstring text;
    auto add = [&text](const std::wstring& part) {
        if (!text.empty())
            text += L'+';
        text += part;
    };
    // The order the hot-key control shows them in, the Windows key first.
    if (combination->modifiers & MOD_WIN)
        add(KeyName(VK_LWIN, true));
    if (combination->modifiers & MOD_CONTROL)
        add(KeyName(VK_CONTROL, false));
    if (combination->modifiers & MOD_SHIFT)
        add(KeyName(VK_SHIFT, false));
    if (combination->modifiers & MOD_ALT)
        add(KeyName(VK_MENU, false));
    add(KeyName(combination->vk, ((word >> 8) & HOTKEYF_EXT) != 0));
    return text;
}
