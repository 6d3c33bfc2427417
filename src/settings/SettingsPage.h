// One page of the settings window: a child dialog (its template DS_CONTROL | WS_CHILD, with
// WS_EX_CONTROLPARENT so Tab walks into it) that the window creates inside its tab control
// and shows while its tab is selected. The window asks every page before it closes on OK,
// then has each keep what it holds.
#pragma once

#include "framework/String.h"
#include "framework/Wnd.h"

class CSettingsPage : public CDialogEx {
public:
    using CDialogEx::CDialogEx;

    // The page's template (DS_CONTROL | WS_CHILD): the window creates the page from it, and
    // takes its size for its own before any page exists.
    UINT TemplateId() const noexcept { return m_nIDTemplate; }

    // The page's tab text, in the user's language (a mnemonic is allowed).
    virtual CString Title() const = 0;
    // OK was pressed: whether what the page holds can be kept. False keeps the window open;
    // the window then selects this page, and the page has put the focus on the field at
    // fault and said why.
    virtual bool Validate() { return true; }
    // Keeps what the page holds (writes the user's settings, has them applied). False keeps
    // the window open on this page (something could not be applied, and the page says so).
    virtual bool Apply() = 0;
    // The administrator's policy may have changed (a Group Policy refresh): what the policy
    // decides is shown anew.
    virtual void ShowPolicy() {}

protected:
    // OK and Cancel are the window's: a page that hears them (a control's Enter or Esc
    // handed to the page) passes them on instead of ending itself.
    void OnOK() override { PassToWindow(IDOK); }
    void OnCancel() override { PassToWindow(IDCANCEL); }
    void PassToWindow(int command) const noexcept {
        if (HWND window = ::GetAncestor(m_hWnd, GA_ROOT); window != m_hWnd)
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    }
    // Puts the focus on one of the page's controls once the window shows the page: posted to
    // the window, so a page that is not shown yet (Validate runs on every page) can name it.
    void FocusControlWhenShown(HWND control) const noexcept {
        ::PostMessageW(::GetAncestor(m_hWnd, GA_ROOT), WM_NEXTDLGCTL,
                       reinterpret_cast<WPARAM>(control), TRUE);
    }
};
