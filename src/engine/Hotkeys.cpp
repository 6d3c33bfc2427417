#include "engine/Hotkeys.h"

#include "engine/Settings.h"
#include "framework/Handles.h"

#include <commctrl.h>

#include <cstring>
#include <iterator>

namespace {

constexpr const wchar_t* kValueNames[kHotkeySlotCount] = {
    L"HotkeyPanel", L"HotkeyMode0", L"HotkeyMode1", L"HotkeyMode2", L"HotkeyMode3"};

// Reads one value of `path` under `root`: nothing when the key or the value is absent; a
// present value that is no usable word reads as 0.
std::optional<DWORD> ReadWord(HKEY root, const wchar_t* path, const wchar_t* name) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    // Room for more than a DWORD, so a longer value is seen as too long, not cut to fit.
    BYTE data[8] = {};
    DWORD size = sizeof(data);
    DWORD type = REG_NONE;
    LSTATUS status = ::RegQueryValueExW(key.get(), name, nullptr, &type, data, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    if (status != ERROR_SUCCESS) // ERROR_MORE_DATA among others
        return DWORD{0};
    return HotkeyWordFromValue(type, data, size).value_or(0);
}

std::wstring KeyName(UINT vk, bool extended) {
    // The _EX form gives the E0 prefix of keys such as Home or the arrows, so a word without
    // HOTKEYF_EXT for them is still named by its own key rather than the keypad's.
    UINT scan = ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC_EX);
    LONG lParam = static_cast<LONG>(scan & 0xFF) << 16;
    if (extended || (scan & 0xFF00) == 0xE000)
        lParam |= 1L << 24;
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
    if (std::optional<DWORD> policy =
            ReadWord(HKEY_LOCAL_MACHINE, settings::kPolicyKeyPath, name)) {
        setting.byPolicy = true;
        setting.word = DecodeHotkeyWord(*policy) ? *policy : 0;
        return setting;
    }
    std::optional<DWORD> user = ReadWord(HKEY_CURRENT_USER, settings::kSettingKeyPath, name);
    setting.word = user && DecodeHotkeyWord(*user) ? *user : 0;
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
