// The settings window's "Automatic modes" page: the switch that pauses the automatic mode, and
// the rules, one row a program (its icon and name, its mode, whether only while it fills its
// screen, who set it). The administrator's rules and switch show greyed and locked. Add offers
// the programs that have a window now (a file-name rule), Browse a program file (a full-path
// rule); the combo box and the check box under the list change the selected rule, Remove and
// the Delete key remove it. Nothing is written before Apply, and Apply writes only what
// changed (docs/automatic-mode.md, "The settings page").
#pragma once

#include "automode/Rules.h"
#include "framework/String.h"
#include "res/resource.h"
#include "settings/SettingsPage.h"

#include <optional>
#include <string>
#include <vector>

class CAutoModePage : public CSettingsPage {
public:
    CAutoModePage() noexcept : CSettingsPage(IDD_SETTINGS_AUTO) {}

    // The list view's window class, from the common controls the program's manifest names;
    // loaded on first use. False when it is not there: the page cannot show.
    static bool RegisterListControl();

    CString Title() const override;
    bool Apply() override;
    void ShowPolicy() override;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Row {
        std::wstring name; // as stored: a file name or a full path
        automode::Rule rule;
        std::wstring iconFile; // where the icon is read from; empty: the generic one
    };

    // Puts the rows in the list (the administrator's first), selecting row `select`.
    void ShowRows(int select);
    // The combo box, the check box, Remove and the note as the selected row allows.
    void ShowSelection();
    void ShowSwitch();
    int SelectedRow() const;
    // Adds a user's rule for `name` (or selects the row that already names that program).
    void AddRule(const std::wstring& name, const std::wstring& iconFile);
    void OnAdd();
    void OnBrowse();
    void OnRemove();
    void OnModeChosen();
    void OnFullScreenClicked();

    std::vector<Row> m_rows;                 // the administrator's rows, then the user's
    std::vector<Row> m_stored;               // the user's rules as last read or written
    std::vector<std::wstring> m_seen;        // programs with a window when the page opened (icons)
    std::optional<DWORD> m_storedUserSwitch; // as read: nothing when absent or not a DWORD
    bool m_userSwitch = true;                // what the user chose on the page
    automode::AutoSwitchSetting m_switch;    // what decides now
};

// "Add a program": the programs with a window now, one to choose.
class CAddProgramDlg : public CDialogEx {
public:
    explicit CAddProgramDlg(CWnd* parent) noexcept : CDialogEx(IDD_ADD_PROGRAM, parent) {}
    // After IDOK: the chosen program's full path.
    const std::wstring& Chosen() const noexcept { return m_chosen; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::vector<std::wstring> m_programs;
    std::wstring m_chosen;
};
