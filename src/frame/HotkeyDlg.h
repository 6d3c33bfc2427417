// "Keyboard shortcuts": five labelled standard hot-key controls, OK and Cancel. OK saves the
// user's values and has the frame apply them at once; a combination that could not be
// registered is then named beside its field, and the dialog stays open for it. A value the
// administrator set shows, greyed, with a note that it is theirs.
#pragma once

#include "framework/Wnd.h"
#include "res/resource.h"

class CMainFrame;

class CHotkeyDlg : public CDialogEx {
public:
    explicit CHotkeyDlg(CMainFrame& frame) noexcept : CDialogEx(IDD_HOTKEYS), m_frame(frame) {}

    // The hot-key control's window class, from the common controls the program's manifest
    // names; loaded on first use. False when it is not there: no dialog can show.
    static bool RegisterHotkeyControl();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    // The status beside each field, from the frame's record of each slot; true when some
    // field the user can change holds a combination that could not be registered.
    bool ShowStatus();

    CMainFrame& m_frame;
};
