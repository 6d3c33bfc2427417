// The settings' page "Keyboard shortcuts": five labelled standard hot-key controls. The
// window's OK saves the user's values and has the shortcuts applied at once; a combination
// that could not be registered is then named beside its field, and the window stays open on
// the page for it. A value the
// administrator set shows, greyed, with a note that it is theirs; a field that repeats one of
// theirs, or another field, is refused with the name of the field it repeats.
#pragma once

#include "engine/Hotkeys.h"
#include "framework/Handles.h"
#include "framework/String.h"
#include "res/resource.h"
#include "settings/HotkeyService.h"
#include "settings/SettingsPage.h"

// A field's label as a name in a sentence: without its mnemonic ("&Show the mode panel" is
// "Show the mode panel", "モード パネルを表示(&P)" is "モード パネルを表示").
CString HotkeySlotName(const CString& label);

class CShortcutsPage : public CSettingsPage {
public:
    explicit CShortcutsPage(CHotkeyService& hotkeys) noexcept
        : CSettingsPage(IDD_SHORTCUTS_PAGE), m_hotkeys(hotkeys) {}

    // The hot-key control's window class, and the tab control's, from the common controls
    // the program's manifest names; loaded on first use. False when they are not there: no
    // settings window can show.
    static bool RegisterHotkeyControl();

    CString Title() const override;
    // The policy as it is now, and no field repeating another or the administrator's.
    bool Validate() override;
    // Writes the user's fields and has the shortcuts registered; false while one of them
    // could not be (another program holds it).
    bool Apply() override;
    // The administrator's values as they are now: a field the policy took shows its value,
    // greyed; one it let go shows the user's again. Other fields keep what was typed.
    void ShowPolicy() override;
    // A key pressed, or a change made, in a slot's field.
    void NoteKeyInField(int slot) noexcept;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Puts `word` in a slot's field (the control shows no Windows key: the whole word is kept
    // to tell an untouched field on OK) and greys it when the policy holds it.
    void ShowSlot(int slot, DWORD word, bool byPolicy);
    // The word a slot's field stands for now.
    DWORD FieldWord(int slot) const;
    // The status beside each field; `repeats` the slot each field repeats (-1: none), else the
    // service's record. True when some field the user can change holds a combination that could
    // not be registered.
    bool ShowStatus(const int* repeats = nullptr);
    // Which slot each field repeats as the fields stand (-1: none); the first field that
    // repeats one, or -1.
    int FindRepeats(int (&repeats)[kHotkeySlotCount]) const;
    CString SlotName(int slot) const;

    CHotkeyService& m_hotkeys;
    DWORD m_shown[kHotkeySlotCount] = {};
    bool m_byPolicy[kHotkeySlotCount] = {};
    bool m_typed[kHotkeySlotCount] = {}; // the user changed the field since it was shown
    UniqueHook m_keyFilter;
};
