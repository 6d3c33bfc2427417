#include "frame/HotkeyDlg.h"

#include "frame/MainFrame.h"
#include "protocol/Protocol.h"
#include "safety/LibraryLoad.h"

#include <commctrl.h>

#include <string>

namespace {

using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

void SetItemText(HWND dialog, int id, const CString& text) {
    ::SetDlgItemTextW(dialog, id, text.c_str());
}

// The open dialog of this thread, for its message filter.
thread_local HWND t_dialog = nullptr;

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

// The dialog's modal loop hands each message to the thread's message filter before the
// dialog manager sees it. Alt with a digit or a letter is a combination a field records, and
// the character it also makes must not be taken as a label's mnemonic, which would move the
// focus to another field and have the next combination overwrite that one. A key pressed in a
// field is noted too: the same keys typed again may raise no change.
LRESULT CALLBACK KeepAltCharactersInFields(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code == MSGF_DIALOGBOX && t_dialog != nullptr) {
        const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
        const bool field = IsHotkeyField(t_dialog, msg.hwnd);
        if (field && (msg.message == WM_SYSCHAR || msg.message == WM_SYSDEADCHAR))
            return TRUE; // taken: neither translated nor dispatched
        if (field && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
            IsRecordedKey(msg.wParam))
            if (auto* dialog = static_cast<CHotkeyDlg*>(CWnd::FromHandlePermanent(t_dialog)))
                dialog->NoteKeyInField(::GetDlgCtrlID(msg.hwnd) - IDC_HOTKEY);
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

bool CHotkeyDlg::RegisterHotkeyControl() {
    // By its bare name: the process's activation context (the manifest's Common-Controls 6.0)
    // redirects the name to the side-by-side copy before any search, and without one the
    // search covers the system folder alone. The program imports nothing from it, because
    // it is not one of the libraries Windows keeps as known.
    static const bool registered = [] {
        auto init = SystemFunction<InitCommonControlsExFn>(L"comctl32.dll", "InitCommonControlsEx");
        if (init == nullptr)
            return false;
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_HOTKEY_CLASS};
        return init(&controls) != FALSE;
    }();
    return registered;
}

BOOL CHotkeyDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    ::SetWindowTextW(m_hWnd, LoadResourceString(IDS_HOTKEYS_CAPTION).c_str());
    SetItemText(m_hWnd, IDOK, LoadResourceString(IDS_HOTKEYS_OK));
    SetItemText(m_hWnd, IDCANCEL, LoadResourceString(IDS_HOTKEYS_CANCEL));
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
        const CMainFrame::HotkeyStatus& status = m_frame.HotkeyStatusOf(slot);
        ShowSlot(slot, status.word, status.byPolicy);
    }
    ShowStatus();
    t_dialog = m_hWnd;
    m_keyFilter.reset(::SetWindowsHookExW(WH_MSGFILTER, KeepAltCharactersInFields, nullptr,
                                          ::GetCurrentThreadId()));
    ::SetForegroundWindow(m_hWnd);
    return TRUE; // the focus goes to the first field
}

LRESULT CHotkeyDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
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
        if (t_dialog == m_hWnd)
            t_dialog = nullptr;
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

void CHotkeyDlg::NoteKeyInField(int slot) noexcept {
    if (slot >= 0 && slot < kHotkeySlotCount)
        m_typed[slot] = true;
}

void CHotkeyDlg::ShowSlot(int slot, DWORD word, bool byPolicy) {
    HWND field = ::GetDlgItem(m_hWnd, IDC_HOTKEY + slot);
    m_shown[slot] = word;
    m_byPolicy[slot] = byPolicy;
    ::SendMessageW(field, HKM_SETHOTKEY, word & 0xFFF, 0);
    m_typed[slot] = false; // after the set, should the control report it as a change
    ::EnableWindow(field, byPolicy ? FALSE : TRUE);
}

DWORD CHotkeyDlg::FieldWord(int slot) const {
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

void CHotkeyDlg::ShowPolicy() {
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        const CMainFrame::HotkeyStatus& status = m_frame.HotkeyStatusOf(slot);
        if (status.byPolicy)
            ShowSlot(slot, status.word, true);
        else if (m_byPolicy[slot])
            ShowSlot(slot, status.word, false); // the user's value, no longer overruled
    }
    ShowStatus();
}

CString CHotkeyDlg::SlotName(int slot) const {
    return HotkeySlotName(slot == kHotkeyPanelSlot
                              ? LoadResourceString(IDS_HOTKEYS_PANEL)
                              : LoadResourceString(IDS_MODE_NORMAL + slot - 1));
}

bool CHotkeyDlg::ShowStatus(const int* repeats) {
    bool conflicts = false;
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        const CMainFrame::HotkeyStatus& status = m_frame.HotkeyStatusOf(slot);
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

int CHotkeyDlg::FindRepeats(int (&repeats)[kHotkeySlotCount]) const {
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

void CHotkeyDlg::OnOK() {
    // The policy as it is now: a field it took or let go since the dialog showed it is shown
    // anew, and nothing is written until OK is pressed on what the dialog shows.
    m_frame.ApplyHotkeys(false);
    bool policyMoved = false;
    for (int slot = 0; slot < kHotkeySlotCount; ++slot)
        policyMoved = policyMoved || m_frame.HotkeyStatusOf(slot).byPolicy != m_byPolicy[slot] ||
                      (m_byPolicy[slot] && m_frame.HotkeyStatusOf(slot).word != m_shown[slot]);
    if (policyMoved) {
        ShowPolicy();
        return;
    }

    // A field that repeats the administrator's combination, or another field's, is refused:
    // only one of them could ever work.
    int repeats[kHotkeySlotCount];
    const int firstRefused = FindRepeats(repeats);
    if (firstRefused >= 0) {
        ShowStatus(repeats);
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL,
                       reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_HOTKEY + firstRefused)),
                       TRUE);
        return;
    }

    for (int slot = 0; slot < kHotkeySlotCount; ++slot)
        if (!m_byPolicy[slot])
            WriteUserHotkey(slot, FieldWord(slot));
    m_frame.ApplyHotkeys(false);
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        m_shown[slot] = m_frame.HotkeyStatusOf(slot).word;
        m_typed[slot] = false;
    }
    if (!ShowStatus()) {
        EndDialog(IDOK);
        return;
    }
    // Stays open on the first field whose combination another program holds.
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        const CMainFrame::HotkeyStatus& status = m_frame.HotkeyStatusOf(slot);
        if (!status.byPolicy && status.error != 0) {
            ::SendMessageW(m_hWnd, WM_NEXTDLGCTL,
                           reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_HOTKEY + slot)), TRUE);
            break;
        }
    }
}
