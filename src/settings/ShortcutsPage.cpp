#include "settings/ShortcutsPage.h"

#include "safety/LibraryLoad.h"

#include <commctrl.h>

#include <string>

namespace {

using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

void SetItemText(HWND dialog, int id, const CString& text) {
    ::SetDlgItemTextW(dialog, id, text.c_str());
}

// The open page of this thread, for its message filter.
thread_local HWND t_page = nullptr;

bool IsHotkeyField(HWND dialog, HWND window) {
    for (int slot = 0; slot < kHotkeySlotCount; ++slot)
        if (window != nullptr && window == ::GetDlgItem(dialog, IDC_HOTKEY + slot))
            return true;
    return false;
}

// A key a field records: not a modifier alone, nor the dialog's own Tab, Enter and Esc, which
// leave the field as it was.
bool IsRecordedKey(WPARAM vk) {
    switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
        return false;
    }
    return true;
}

// The settings window's modal loop hands each message to the thread's message filter before
// the dialog manager sees it (MSGF_DIALOGBOX: the page is a child dialog of that window). Alt with
// a digit or a letter is a combination a field records, and the character it also makes must not be
// taken as a label's mnemonic, which would move the focus to another field and have the next
// combination overwrite that one. A key pressed in a field is noted too: the same keys typed again
// may raise no change.
LRESULT CALLBACK KeepAltCharactersInFields(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code == MSGF_DIALOGBOX && t_page != nullptr) {
        const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
        const bool field = IsHotkeyField(t_page, msg.hwnd);
        if (field && (msg.message == WM_SYSCHAR || msg.message == WM_SYSDEADCHAR))
            return TRUE; // taken: neither translated nor dispatched
        if (field && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
            IsRecordedKey(msg.wParam))
            if (auto* page = static_cast<CShortcutsPage*>(CWnd::FromHandlePermanent(t_page)))
                page->NoteKeyInField(::GetDlgCtrlID(msg.hwnd) - IDC_HOTKEY);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

CString HotkeySlotName(const CString& label) {
    CString name = label;
    // The East Asian form: the mnemonic in brackets after the text.
    if (size_t at = name.find(L"(&");
        at != CString::npos && at + 3 < name.size() && name[at + 3] == L')') {
        name.erase(at, 4);
        while (!name.empty() && name.back() == L' ')
            name.pop_back();
        return name;
    }
    CString plain;
    for (size_t i = 0; i < name.size(); ++i) {
        // "&&" is an ampersand; a single one marks the mnemonic.
        if (name[i] == L'&' && ++i == name.size())
            break;
        plain += name[i];
    }
    return plain;
}

bool CShortcutsPage::RegisterHotkeyControl() {
    // By its bare name: the process's activation context (the manifest's Common-Controls 6.0)
    // redirects the name to the side-by-side copy before any search, and without one the
    // search covers the system folder alone. The program imports nothing from it, because
    // it is not one of the libraries Windows keeps as known.
    static const bool registered = [] {
        auto init = SystemFunction<InitCommonControlsExFn>(L"comctl32.dll", "InitCommonControlsEx");
        if (init == nullptr)
            return false;
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_HOTKEY_CLASS | ICC_TAB_CLASSES};
        return init(&controls) != FALSE;
    }();
    return registered;
}

CString CShortcutsPage::Title() const {
    return LoadResourceString(IDS_HOTKEYS_CAPTION);
}

BOOL CShortcutsPage::OnInitDialog() {
    CSettingsPage::OnInitDialog();
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        // The digits are the mnemonics of the modes' fields in every language, as on the
        // panel's keys.
        CString label = slot == kHotkeyPanelSlot
                            ? LoadResourceString(IDS_HOTKEYS_PANEL)
                            : L"&" + std::to_wstring(slot) + L"  " +
                                  LoadResourceString(IDS_MODE_NORMAL + slot - 1);
        SetItemText(m_hWnd, IDC_HOTKEY_LABEL + slot, label);
        HWND field = ::GetDlgItem(m_hWnd, IDC_HOTKEY + slot);
        // A key alone, or with Shift alone, would take the key from every program: such a
        // combination gets Ctrl+Shift instead. Not Ctrl+Alt, which many layouts type as
        // AltGr: Ctrl+Alt+Q is the @ of a German keyboard, which the shortcut would eat.
        ::SendMessageW(field, HKM_SETRULES, HKCOMB_NONE | HKCOMB_S,
                       MAKELPARAM(HOTKEYF_CONTROL | HOTKEYF_SHIFT, 0));
        const CHotkeyService::Status& status = m_hotkeys.StatusOf(slot);
        ShowSlot(slot, status.word, status.byPolicy);
    }
    ShowStatus();
    t_page = m_hWnd;
    m_keyFilter.reset(::SetWindowsHookExW(WH_MSGFILTER, KeepAltCharactersInFields, nullptr,
                                          ::GetCurrentThreadId()));
    return FALSE; // the window puts the focus
}

LRESULT CShortcutsPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A field the user changed: a repeat is named at once, not only when OK is pressed.
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) >= IDC_HOTKEY &&
        LOWORD(wParam) < IDC_HOTKEY + kHotkeySlotCount) {
        NoteKeyInField(LOWORD(wParam) - IDC_HOTKEY);
        int repeats[kHotkeySlotCount];
        FindRepeats(repeats);
        ShowStatus(repeats);
        return 0;
    }
    if (message == WM_DESTROY) {
        m_keyFilter.reset();
        if (t_page == m_hWnd)
            t_page = nullptr;
    }
    return CSettingsPage::WindowProc(message, wParam, lParam);
}

void CShortcutsPage::NoteKeyInField(int slot) noexcept {
    if (slot >= 0 && slot < kHotkeySlotCount)
        m_typed[slot] = true;
}

void CShortcutsPage::ShowSlot(int slot, DWORD word, bool byPolicy) {
    HWND field = ::GetDlgItem(m_hWnd, IDC_HOTKEY + slot);
    m_shown[slot] = word;
    m_byPolicy[slot] = byPolicy;
    ::SendMessageW(field, HKM_SETHOTKEY, word & 0xFFF, 0);
    m_typed[slot] = false; // after the set, should the control report it as a change
    ::EnableWindow(field, byPolicy ? FALSE : TRUE);
}

DWORD CShortcutsPage::FieldWord(int slot) const {
    DWORD word =
        static_cast<DWORD>(::SendDlgItemMessageW(m_hWnd, IDC_HOTKEY + slot, HKM_GETHOTKEY, 0, 0)) &
        0xFFF;
    // The control cannot show the Windows key: a field still showing its combination
    // otherwise unchanged, and not typed since, keeps it. Typed again, the same keys are the
    // combination without it.
    if (!m_typed[slot] && (m_shown[slot] & 0xFFF) == word)
        word = m_shown[slot];
    return DecodeHotkeyWord(word) ? word : 0;
}

void CShortcutsPage::ShowPolicy() {
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        const CHotkeyService::Status& status = m_hotkeys.StatusOf(slot);
        if (status.byPolicy)
            ShowSlot(slot, status.word, true);
        else if (m_byPolicy[slot])
            ShowSlot(slot, status.word, false); // the user's value, no longer overruled
    }
    ShowStatus();
}

CString CShortcutsPage::SlotName(int slot) const {
    return HotkeySlotName(slot == kHotkeyPanelSlot
                              ? LoadResourceString(IDS_HOTKEYS_PANEL)
                              : LoadResourceString(IDS_MODE_NORMAL + slot - 1));
}

bool CShortcutsPage::ShowStatus(const int* repeats) {
    bool conflicts = false;
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        const CHotkeyService::Status& status = m_hotkeys.StatusOf(slot);
        const int repeated = repeats != nullptr ? repeats[slot] : status.repeats;
        CString text;
        if (m_byPolicy[slot]) {
            text = LoadResourceString(IDS_HOTKEYS_BY_POLICY);
        } else if (repeated >= 0) {
            text = LoadResourceString(m_byPolicy[repeated] ? IDS_HOTKEYS_SAME_AS_POLICY
                                                           : IDS_HOTKEYS_SAME_AS);
            if (size_t at = text.find(L"%1"); at != CString::npos)
                text.replace(at, 2, SlotName(repeated));
        } else if (status.error != 0 && (repeats == nullptr || FieldWord(slot) == status.word)) {
            text = LoadResourceString(IDS_HOTKEYS_IN_USE);
            conflicts = true;
        }
        // The field cannot show the Windows key: the whole combination is written out beside
        // it, for the eye and for a screen reader.
        // Not under a repeat's text, which with a long name takes both lines.
        if ((m_shown[slot] & kHotkeyWin) != 0 && FieldWord(slot) == m_shown[slot] && repeated < 0) {
            if (!text.empty())
                text += L"\n";
            text += HotkeyText(m_shown[slot]);
        }
        SetItemText(m_hWnd, IDC_HOTKEY_STATUS + slot, text);
    }
    return conflicts;
}

int CShortcutsPage::FindRepeats(int (&repeats)[kHotkeySlotCount]) const {
    DWORD words[kHotkeySlotCount] = {};
    for (int slot = 0; slot < kHotkeySlotCount; ++slot)
        words[slot] = m_byPolicy[slot] ? m_shown[slot] : FieldWord(slot);
    int first = -1;
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        repeats[slot] = m_byPolicy[slot] ? -1 : RepeatedHotkeySlot(words, m_byPolicy, slot);
        if (repeats[slot] >= 0 && first < 0)
            first = slot;
    }
    return first;
}

bool CShortcutsPage::Validate() {
    // The policy as it is now: a field it took or let go since the page showed it is shown
    // anew, and nothing is written until OK is pressed on what the page shows.
    m_hotkeys.Apply(false);
    bool policyMoved = false;
    for (int slot = 0; slot < kHotkeySlotCount; ++slot)
        policyMoved = policyMoved || m_hotkeys.StatusOf(slot).byPolicy != m_byPolicy[slot] ||
                      (m_byPolicy[slot] && m_hotkeys.StatusOf(slot).word != m_shown[slot]);
    if (policyMoved) {
        ShowPolicy();
        return false;
    }

    // A field that repeats the administrator's combination, or another field's, is refused:
    // only one of them could ever work.
    int repeats[kHotkeySlotCount];
    const int firstRefused = FindRepeats(repeats);
    if (firstRefused >= 0) {
        ShowStatus(repeats);
        FocusControlWhenShown(::GetDlgItem(m_hWnd, IDC_HOTKEY + firstRefused));
        return false;
    }
    return true;
}

bool CShortcutsPage::Apply() {
    // A field left as it was whose combination another program held already had that said
    // beside it: it is no reason to keep the window open again, or every OK would be refused
    // for as long as that program runs.
    bool knownFailure[kHotkeySlotCount] = {};
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        const CHotkeyService::Status& status = m_hotkeys.StatusOf(slot);
        knownFailure[slot] = status.error != 0 && status.word == FieldWord(slot);
    }
    for (int slot = 0; slot < kHotkeySlotCount; ++slot)
        if (!m_byPolicy[slot])
            WriteUserHotkey(slot, FieldWord(slot));
    m_hotkeys.Apply(false);
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        m_shown[slot] = m_hotkeys.StatusOf(slot).word;
        m_typed[slot] = false;
    }
    if (!ShowStatus())
        return true;
    // Stays open on the first field whose new combination another program holds.
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        const CHotkeyService::Status& status = m_hotkeys.StatusOf(slot);
        if (!status.byPolicy && status.error != 0 && !knownFailure[slot]) {
            FocusControlWhenShown(::GetDlgItem(m_hWnd, IDC_HOTKEY + slot));
            return false;
        }
    }
    return true;
}
