// The keyboard shortcuts: five REG_DWORD values in the Setting section, each the word the
// standard hot-key control gives (HKM_GETHOTKEY: the virtual key in bits 0-7, HOTKEYF_* in
// bits 8-11) plus kHotkeyWin for the Windows key. An administrator's value of the same name
// under the policy key wins over the user's, and the policy key's "<name>Off" (the template's
// Disabled) holds the slot off whatever either holds. Anything that is not a usable
// combination is off.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace settings {
// HKEY_LOCAL_MACHINE, native view; read only.
inline constexpr wchar_t kPolicyKeyPath[] = L"Software\\Policies\\Pirwen\\Tavilo";
} // namespace settings

// Slot 0 shows the panel from the keyboard; slots 1..4 set modes 0..3.
inline constexpr int kHotkeySlotCount = 5;
inline constexpr int kHotkeyPanelSlot = 0;
inline constexpr int HotkeyModeSlot(int mode) {
    return mode + 1;
}
// The value name of a slot ("HotkeyPanel", "HotkeyMode0".."HotkeyMode3").
const wchar_t* HotkeyValueName(int slot);
// The policy key's value that holds a slot off ("HotkeyPanelOff", ...). The template's Disabled
// writes it rather than 0 under the slot's own name, because Group Policy's editor deletes a
// disabled policy's element values, and a name that both the element and the Disabled list
// write can end as a delete, which reads as Not configured.
const wchar_t* HotkeyOffValueName(int slot);

inline constexpr DWORD kHotkeyWin = 0x1000;
// Every bit a stored word may carry: the key, HOTKEYF_SHIFT/CONTROL/ALT/EXT, the Windows key.
inline constexpr DWORD kHotkeyWordMask = 0x1FFF;

// A combination as RegisterHotKey takes it (MOD_NOREPEAT not included).
struct HotkeyCombination {
    UINT modifiers = 0; // MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN
    UINT vk = 0;
    friend bool operator==(const HotkeyCombination&, const HotkeyCombination&) = default;
};

// The combination of a stored word; nothing for 0, a word with bits outside kHotkeyWordMask,
// no virtual key, or no modifier (HOTKEYF_EXT alone is none: it only tells the key apart).
std::optional<HotkeyCombination> DecodeHotkeyWord(DWORD word);

// The word of a registry value as it was read: REG_DWORD of exactly four bytes, else nothing.
std::optional<DWORD> HotkeyWordFromValue(DWORD type, const BYTE* data, DWORD size);

// Where a slot's word comes from.
struct HotkeySetting {
    DWORD word = 0;        // 0 when off; a bad stored value reads as 0
    bool byPolicy = false; // the administrator's value: the user's is not looked at
};
// The policy key's "<name>Off" present and other than a REG_DWORD 0 (a bad one included): held
// off by the policy. Else the policy key's value when it has one of that name (whatever its
// type: a bad one is off), else the user's.
HotkeySetting ReadHotkeySetting(int slot);
// Writes the user's value; 0 deletes it. False when the registry refused.
bool WriteUserHotkey(int slot, DWORD word);

// The order the slots' combinations are registered in: the administrator's first, so that no
// user's value can take one of theirs, then the user's; each in slot order.
struct HotkeyOrder {
    int slots[kHotkeySlotCount];
};
HotkeyOrder HotkeyRegistrationOrder(const bool (&byPolicy)[kHotkeySlotCount]);
// The slot before `slot` in that order whose combination `slot`'s repeats (the first such), or
// -1 when it repeats none or is off. Words are compared as combinations: HOTKEYF_EXT alone
// does not tell two apart, as RegisterHotKey does not.
int RepeatedHotkeySlot(const DWORD (&words)[kHotkeySlotCount],
                       const bool (&byPolicy)[kHotkeySlotCount], int slot);

// The lParam GetKeyNameTextW takes for a key: the scan code in bits 16-23, the extended bit in
// bit 24. scanEx is what MapVirtualKeyW(vk, MAPVK_VK_TO_VSC_EX) gives: an E0 prefix is the
// extended bit; Pause (E1 1D on Windows, whose low byte is Ctrl's scan code) is named by 0x45
// without the extended bit, and Num Lock by 0x45 with it.
LONG KeyNameParam(UINT vk, UINT scanEx, bool extended);

// "Ctrl+Alt+1": the names of the modifiers and the key in the user's keyboard layout; empty
// for a word that decodes to nothing.
std::wstring HotkeyText(DWORD word);
