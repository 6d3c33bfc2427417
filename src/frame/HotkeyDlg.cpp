#include "frame/HotkeyDlg.h"

#include "engine/Hotkeys.h"
#include "frame/MainFrame.h"
#include "framework/String.h"
#include "protocol/Protocol.h"
#include "safety/LibraryLoad.h"

#include <commctrl.h>

#include <string>

namespace {

using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

void SetItemText(HWND dialog, int id, const CString& text) {
    ::SetDlgItemTextW(dialog, id, text.c_str());
}

} // namespace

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
        ::SendMessageW(field, HKM_SETHOTKEY, status.word & 0xFFF, 0);
        ::EnableWindow(field, status.byPolicy ? FALSE : TRUE);
    }
    ShowStatus();
    ::SetForegroundWindow(m_hWnd);
    return TRUE; // the focus goes to the first field
}

bool CHotkeyDlg::ShowStatus() {
    bool conflicts = false;
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        const CMainFrame::HotkeyStatus& status = m_frame.HotkeyStatusOf(slot);
        CString text;
        if (status.byPolicy)
            text = LoadResourceString(IDS_HOTKEYS_BY_POLICY);
        else if (status.error != 0)
            text = LoadResourceString(IDS_HOTKEYS_IN_USE);
        conflicts = conflicts || (!status.byPolicy && status.error != 0);
        SetItemText(m_hWnd, IDC_HOTKEY_STATUS + slot, text);
    }
    return conflicts;
}

void CHotkeyDlg::OnOK() {
    for (int slot = 0; slot < kHotkeySlotCount; ++slot) {
        const CMainFrame::HotkeyStatus& status = m_frame.HotkeyStatusOf(slot);
        if (status.byPolicy)
            continue;
        DWORD word = static_cast<DWORD>(
                         ::SendDlgItemMessageW(m_hWnd, IDC_HOTKEY + slot, HKM_GETHOTKEY, 0, 0)) &
                     0xFFF;
        // The control cannot show the Windows key: a stored combination with it that the
        // field still shows otherwise unchanged keeps it.
        if ((status.word & 0xFFF) == word)
            word = status.word;
        WriteUserHotkey(slot, DecodeHotkeyWord(word) ? word : 0);
    }
    m_frame.ApplyHotkeys(false);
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
