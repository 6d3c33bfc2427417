// The keyboard shortcuts as the program holds them: the five slots' words as last read, where
// each comes from, and whether it is registered. The frame owns one and wires it (its window
// takes WM_HOTKEY, its icon shows the notice, its menu the combinations); the settings page
// reads and changes the shortcuts through it alone.
#pragma once

#include "engine/Hotkeys.h"
#include "framework/String.h"

#include <windows.h>

#include <functional>

// The hot-key ids the owner's window hears in WM_HOTKEY: kHotkeyIdBase + slot.
inline constexpr int kHotkeyIdBase = 1;

class CHotkeyService {
public:
    // Each keyboard shortcut as last read and registered.
    struct Status {
        DWORD word = 0;        // 0: off
        bool byPolicy = false; // the administrator's value
        bool registered = false;
        DWORD error = 0;      // RegisterHotKey's error while switched on (1409: another program's)
        int repeats = -1;     // the slot whose combination this one repeats (not registered), or -1
        bool noticed = false; // its failure was shown: by the icon's notice, or in the settings
    };

    // Where the shortcuts are registered; tests see the flags each registration asks for.
    using RegisterHotKeyFn = BOOL(WINAPI*)(HWND, int, UINT, UINT);
    static RegisterHotKeyFn SetRegisterHotKeyForTesting(RegisterHotKeyFn fn) noexcept;

    // Shows the icon's notice; false when the shell could not take it (it is tried again).
    using NoticeFn = std::function<bool(const CString& text)>;
    // The words or where they come from may have changed (the menu shows them).
    using ChangedFn = std::function<void()>;
    // `window` hears WM_HOTKEY. Until then nothing is registered.
    void Attach(HWND window, NoticeFn notice, ChangedFn changed);

    const Status& StatusOf(int slot) const noexcept { return m_slots[slot]; }

    // Switched off, nothing is held and no notice shows; switched on again, Apply registers.
    void SetSwitchedOn(bool on) noexcept { m_switchedOn = on; }
    // While the shortcuts are being edited, the combinations are only tried (so the page can
    // say which another program holds) and let go again: a field must be able to take one,
    // and a held one would set its mode instead. Each failure counts as shown.
    void SetEditing(bool editing) noexcept { m_editing = editing; }
    bool Editing() const noexcept { return m_editing; }

    // Reads the five values afresh, registers them while switched on and tells the owner.
    // With `notify`, a combination that newly could not be registered gets the one notice.
    void Apply(bool notify);
    // Registers the read combinations (while switched on), renewed as a whole.
    void Register(bool notify);
    void Unregister() noexcept;
    // Shows the one notice for the combinations that could not be registered and have not
    // been shown yet; they count as shown only once the shell took it.
    void NoticeFailures();

private:
    HWND m_window = nullptr;
    NoticeFn m_notice;
    ChangedFn m_changed;
    bool m_switchedOn = true;
    bool m_editing = false;
    Status m_slots[kHotkeySlotCount];
};
