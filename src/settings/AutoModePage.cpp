#include "settings/AutoModePage.h"

#include "automode/Foreground.h"
#include "framework/Com.h"
#include "framework/Handles.h"
#include "safety/LibraryLoad.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>

namespace {

// Rules in the order a reader looks for them: by name, ignoring case.
template <typename Row> void SortByName(std::vector<Row>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return ::CompareStringOrdinal(a.name.c_str(), -1, b.name.c_str(), -1, TRUE) ==
               CSTR_LESS_THAN;
    });
}

using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
using GetOpenFileNameFn = BOOL(WINAPI*)(OPENFILENAMEW*);

enum Column { kColumnProgram, kColumnMode, kColumnFullScreen, kColumnSetBy, kColumnCount };

// The longest full path Windows gives a file; a rule's name can be no longer than the
// registry's limit on a value's name, which WriteUserRule checks.
constexpr DWORD kMaxBrowsePath = 32768;

void SetItemText(HWND dialog, int id, UINT textId) {
    ::SetDlgItemTextW(dialog, id, LoadResourceString(textId).c_str());
}

bool EndsWithExe(const std::wstring& path) {
    return path.size() > 4 &&
           automode::SamePath(std::wstring_view(path).substr(path.size() - 4), L".exe");
}

using ImageListCreateFn = HIMAGELIST(WINAPI*)(int, int, UINT, int, int);
using ImageListReplaceIconFn = int(WINAPI*)(HIMAGELIST, int, HICON);

// A list's own small icons: the generic program icon at 0 (the system's stock one, no file
// read), then the icons of program files, read out of the files themselves. ExtractIconExW
// reads a file's icon resources as data: no code of the file runs, and no shell icon handler
// (which a user's class registration could name) is asked, as the shell's own icon lookup
// would. The list destroys the image list with itself.
void UseOwnIcons(HWND list) {
    static const auto create =
        SystemFunction<ImageListCreateFn>(L"comctl32.dll", "ImageList_Create");
    static const auto replace =
        SystemFunction<ImageListReplaceIconFn>(L"comctl32.dll", "ImageList_ReplaceIcon");
    if (create == nullptr || replace == nullptr)
        return;
    HIMAGELIST icons = create(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                              ILC_COLOR32 | ILC_MASK, 8, 8);
    if (icons == nullptr)
        return;
    replace(icons, -1, ::LoadIconW(nullptr, IDI_APPLICATION));
    ::SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons));
}

// The index of `file`'s icon in `list`'s own icons, added on the way. A program file's own
// icon is read only from a program file ("X:\...\name.exe") on a drive of this machine: a
// network path would reach out to a server. Anything else, or a file without an icon, has
// the generic one.
int IconIndex(HWND list, const std::wstring& file) {
    static const auto replace =
        SystemFunction<ImageListReplaceIconFn>(L"comctl32.dll", "ImageList_ReplaceIcon");
    bool local = file.size() > 3 && file[1] == L':' && file[2] == L'\\' && EndsWithExe(file);
    if (local) {
        const wchar_t root[] = {file[0], L':', L'\\', L'\0'};
        const UINT type = ::GetDriveTypeW(root);
        local = type == DRIVE_FIXED || type == DRIVE_REMOVABLE;
    }
    const auto icons =
        reinterpret_cast<HIMAGELIST>(::SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    if (!local || icons == nullptr || replace == nullptr)
        return 0;
    HICON small = nullptr;
    if (::ExtractIconExW(file.c_str(), 0, nullptr, &small, 1) == 0 || small == nullptr)
        return 0;
    const int index = replace(icons, -1, small);
    ::DestroyIcon(small);
    return index > 0 ? index : 0;
}

int TextWidth(HWND list, const CString& text) {
    return static_cast<int>(
        ::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

void AddColumn(HWND list, int column, const CString& text, int width) {
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    lvc.pszText = const_cast<wchar_t*>(text.c_str());
    lvc.cx = width;
    lvc.iSubItem = column;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&lvc));
}

void SetCell(HWND list, int item, int column, const CString& text) {
    LVITEMW lvi{};
    lvi.iSubItem = column;
    lvi.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(list, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&lvi));
}

int InsertItem(HWND list, int item, const std::wstring& text, int icon, LPARAM param) {
    LVITEMW lvi{};
    lvi.mask = LVIF_TEXT | LVIF_PARAM | (icon >= 0 ? LVIF_IMAGE : 0);
    lvi.iItem = item;
    lvi.pszText = const_cast<wchar_t*>(text.c_str());
    lvi.iImage = icon;
    lvi.lParam = param;
    return static_cast<int>(
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lvi)));
}

void SelectItem(HWND list, int item) {
    LVITEMW lvi{};
    lvi.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    lvi.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&lvi));
    ::SendMessageW(list, LVM_ENSUREVISIBLE, item, FALSE);
}

int SelectedItem(HWND list) {
    return static_cast<int>(
        ::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

LPARAM ItemParam(HWND list, int item) {
    LVITEMW lvi{};
    lvi.mask = LVIF_PARAM;
    lvi.iItem = item;
    if (::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvi)) == FALSE)
        return -1;
    return lvi.lParam;
}

std::optional<std::wstring> BrowseForProgram(HWND owner) {
    static const auto getOpenFileName =
        SystemFunction<GetOpenFileNameFn>(L"comdlg32.dll", "GetOpenFileNameW");
    if (getOpenFileName == nullptr)
        return std::nullopt;
    // "Programs (*.exe)", then the pattern, each ended by a null, the list by another.
    std::wstring filter = LoadResourceString(IDS_AUTO_BROWSE_FILTER);
    filter += L'\0';
    filter += L"*.exe";
    filter += L'\0';
    std::vector<wchar_t> file(kMaxBrowsePath, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrDefExt = L"exe";
    // The file must exist; the current folder is put back after the dialog; a shortcut is
    // taken as the file itself, never followed to its target.
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                OFN_NODEREFERENCELINKS | OFN_EXPLORER | OFN_DONTADDTORECENT;
    // The file dialog and the shell's folders in it need COM on this thread, for as long as it
    // is open (and no longer: nothing else of the page asks the shell for anything).
    const ComApartment com;
    if (!getOpenFileName(&ofn))
        return std::nullopt;
    return std::wstring(file.data());
}

} // namespace

bool CAutoModePage::RegisterListControl() {
    // By its bare name: the manifest's activation context redirects it to the side-by-side
    // copy, and without one the search covers the system folder alone.
    static const bool registered = [] {
        auto init = SystemFunction<InitCommonControlsExFn>(L"comctl32.dll", "InitCommonControlsEx");
        if (init == nullptr)
            return false;
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
        return init(&controls) != FALSE;
    }();
    return registered;
}

CString CAutoModePage::Title() const {
    return LoadResourceString(IDS_AUTO_TITLE);
}

BOOL CAutoModePage::OnInitDialog() {
    CSettingsPage::OnInitDialog();
    SetItemText(m_hWnd, IDC_AUTO_SWITCH, IDS_AUTO_SWITCH);
    SetItemText(m_hWnd, IDC_AUTO_LIST_LABEL, IDS_AUTO_LIST_LABEL);
    SetItemText(m_hWnd, IDC_AUTO_MODE_LABEL, IDS_AUTO_MODE_LABEL);
    SetItemText(m_hWnd, IDC_AUTO_FULL_SCREEN, IDS_AUTO_FULL_SCREEN);
    SetItemText(m_hWnd, IDC_AUTO_ADD, IDS_AUTO_ADD);
    SetItemText(m_hWnd, IDC_AUTO_BROWSE, IDS_AUTO_BROWSE);
    SetItemText(m_hWnd, IDC_AUTO_REMOVE, IDS_AUTO_REMOVE);
    HWND mode = ::GetDlgItem(m_hWnd, IDC_AUTO_MODE);
    for (int m = 0; m <= automode::kHighestMode; ++m)
        ::SendMessageW(mode, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(LoadResourceString(IDS_MODE_NORMAL + m).c_str()));

    // The three short columns as wide as their widest text, the program's name the rest.
    HWND list = ::GetDlgItem(m_hWnd, IDC_AUTO_LIST);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    UseOwnIcons(list);
    const int margin = 16; // the header's and the cells' padding, with room to spare
    int modeWidth = TextWidth(list, LoadResourceString(IDS_AUTO_COLUMN_MODE));
    for (int m = 0; m <= automode::kHighestMode; ++m)
        modeWidth = std::max(modeWidth, TextWidth(list, LoadResourceString(IDS_MODE_NORMAL + m)));
    const int fullScreenWidth =
        std::max({TextWidth(list, LoadResourceString(IDS_AUTO_COLUMN_FULL_SCREEN)),
                  TextWidth(list, LoadResourceString(IDS_AUTO_YES)),
                  TextWidth(list, LoadResourceString(IDS_AUTO_NO))});
    const int setByWidth = std::max(TextWidth(list, LoadResourceString(IDS_AUTO_COLUMN_SET_BY)),
                                    TextWidth(list, LoadResourceString(IDS_AUTO_ADMINISTRATOR)));
    RECT client{};
    ::GetClientRect(list, &client);
    const int widths[kColumnCount - 1] = {modeWidth + margin, fullScreenWidth + margin,
                                          setByWidth + margin};
    const int rest =
        client.right - ::GetSystemMetrics(SM_CXVSCROLL) - widths[0] - widths[1] - widths[2];
    AddColumn(list, kColumnProgram, LoadResourceString(IDS_AUTO_COLUMN_PROGRAM),
              std::max(rest, static_cast<int>(client.right / 4)));
    AddColumn(list, kColumnMode, LoadResourceString(IDS_AUTO_COLUMN_MODE), widths[0]);
    AddColumn(list, kColumnFullScreen, LoadResourceString(IDS_AUTO_COLUMN_FULL_SCREEN), widths[1]);
    AddColumn(list, kColumnSetBy, LoadResourceString(IDS_AUTO_COLUMN_SET_BY), widths[2]);

    // The running programs' files give the icons of rules by file name.
    m_seen = automode::ProgramsWithWindows(::GetCurrentProcessId());
    const automode::RuleSet user = automode::ReadUserRules();
    for (const automode::RuleEntry& entry : user.Entries())
        m_stored.push_back(Row{entry.name, entry.rule, {}});
    SortByName(m_stored);
    m_storedUserSwitch = automode::ReadUserAutoSwitchWord();
    m_userSwitch = automode::DecideAutoSwitch(std::nullopt, m_storedUserSwitch).on;
    m_rows = m_stored;
    ShowPolicy(); // the administrator's rows and switch, before the user's rows
    return TRUE;
}

void CAutoModePage::ShowPolicy() {
    // The user's rows as the page holds them, after the administrator's as they are now.
    std::vector<Row> rows;
    const automode::RuleSet policy = automode::ReadPolicyRules();
    for (const automode::RuleEntry& entry : policy.Entries())
        rows.push_back(Row{entry.name, entry.rule, {}});
    SortByName(rows);
    for (const Row& row : m_rows)
        if (!row.rule.byPolicy)
            rows.push_back(row);
    for (Row& row : rows) {
        if (automode::ClassifyRuleName(row.name) == automode::RuleNameKind::FullPath)
            row.iconFile = row.name;
        else
            for (const std::wstring& seen : m_seen)
                if (automode::SamePath(automode::FileNamePart(seen), row.name))
                    row.iconFile = seen;
    }
    const int selected = SelectedRow();
    const std::wstring selectedName = selected >= 0 ? m_rows[selected].name : std::wstring();
    const bool selectedByPolicy = selected >= 0 && m_rows[selected].rule.byPolicy;
    m_rows = std::move(rows);
    int select = -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!selectedName.empty() && m_rows[i].rule.byPolicy == selectedByPolicy &&
            automode::SamePath(m_rows[i].name, selectedName))
            select = static_cast<int>(i);
    ShowRows(select);

    m_switch =
        automode::DecideAutoSwitch(automode::ReadPolicyAutoSwitchWord(),
                                   m_userSwitch ? std::optional<DWORD>() : std::optional<DWORD>(0));
    ShowSwitch();
}

void CAutoModePage::ShowSwitch() {
    HWND check = ::GetDlgItem(m_hWnd, IDC_AUTO_SWITCH);
    ::SendMessageW(check, BM_SETCHECK, m_switch.on ? BST_CHECKED : BST_UNCHECKED, 0);
    ::EnableWindow(check, !m_switch.byPolicy);
}

void CAutoModePage::ShowRows(int select) {
    HWND list = ::GetDlgItem(m_hWnd, IDC_AUTO_LIST);
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        const int item = InsertItem(list, static_cast<int>(i), row.name,
                                    IconIndex(list, row.iconFile), static_cast<LPARAM>(i));
        SetCell(list, item, kColumnMode, LoadResourceString(IDS_MODE_NORMAL + row.rule.mode));
        SetCell(list, item, kColumnFullScreen,
                LoadResourceString(row.rule.fullScreenOnly ? IDS_AUTO_YES : IDS_AUTO_NO));
        SetCell(list, item, kColumnSetBy,
                row.rule.byPolicy ? LoadResourceString(IDS_AUTO_ADMINISTRATOR) : CString());
    }
    // Always a row selected while there is one: the controls under the list then say what
    // they act on, and the keyboard's arrows start from it.
    if (!m_rows.empty())
        SelectItem(list, select >= 0 && select < static_cast<int>(m_rows.size()) ? select : 0);
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
    ShowSelection();
}

int CAutoModePage::SelectedRow() const {
    if (m_hWnd == nullptr)
        return -1;
    HWND list = ::GetDlgItem(m_hWnd, IDC_AUTO_LIST);
    const int item = SelectedItem(list);
    if (item < 0)
        return -1;
    const LPARAM row = ItemParam(list, item);
    return row >= 0 && row < static_cast<LPARAM>(m_rows.size()) ? static_cast<int>(row) : -1;
}

void CAutoModePage::ShowSelection() {
    const int selected = SelectedRow();
    const bool changeable = selected >= 0 && !m_rows[selected].rule.byPolicy;
    HWND mode = ::GetDlgItem(m_hWnd, IDC_AUTO_MODE);
    HWND fullScreen = ::GetDlgItem(m_hWnd, IDC_AUTO_FULL_SCREEN);
    HWND remove = ::GetDlgItem(m_hWnd, IDC_AUTO_REMOVE);
    // A control about to be disabled gives the focus to the list first, so the keyboard keeps
    // a place on the page.
    HWND focus = ::GetFocus();
    if (!changeable && (focus == mode || focus == fullScreen || focus == remove))
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL,
                       reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_AUTO_LIST)), TRUE);
    ::SendMessageW(mode, CB_SETCURSEL, selected >= 0 ? m_rows[selected].rule.mode : -1, 0);
    ::SendMessageW(
        fullScreen, BM_SETCHECK,
        selected >= 0 && m_rows[selected].rule.fullScreenOnly ? BST_CHECKED : BST_UNCHECKED, 0);
    for (int id : {IDC_AUTO_MODE_LABEL, IDC_AUTO_MODE, IDC_AUTO_FULL_SCREEN, IDC_AUTO_REMOVE})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), changeable);
    const bool locked = selected >= 0 && m_rows[selected].rule.byPolicy;
    ::SetDlgItemTextW(m_hWnd, IDC_AUTO_LOCKED,
                      locked ? LoadResourceString(IDS_AUTO_LOCKED).c_str() : L"");
}

void CAutoModePage::AddRule(const std::wstring& name, const std::wstring& iconFile) {
    // A name the registry cannot hold as a value's name could never be kept.
    if (automode::ClassifyRuleName(name) == automode::RuleNameKind::None ||
        name.size() > automode::kMaxRuleNameLength) {
        ::MessageBeep(MB_ICONWARNING);
        return;
    }
    // A program the list names already (by the user or the administrator): that row.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (automode::SamePath(m_rows[i].name, name)) {
            ShowRows(static_cast<int>(i));
            return;
        }
    m_rows.push_back(Row{name, automode::Rule{}, iconFile});
    ShowRows(static_cast<int>(m_rows.size()) - 1);
    // The mode is what a new rule is for: the keyboard goes there next.
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL,
                   reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_AUTO_MODE)), TRUE);
}

void CAutoModePage::OnAdd() {
    CWnd owner;
    owner.SetBorrowedHwnd(::GetAncestor(m_hWnd, GA_ROOT));
    CAddProgramDlg dialog(&owner);
    // A file-name rule: it holds wherever the program lives, through the updates that move a
    // program (a Store program's folder names its version), as the user sees it in the list.
    if (dialog.DoModal() == IDOK && !dialog.Chosen().empty())
        AddRule(std::wstring(automode::FileNamePart(dialog.Chosen())), dialog.Chosen());
}

void CAutoModePage::OnBrowse() {
    // A full-path rule: the user pointed at one file, so the rule is that program's alone and
    // not any other of the same file name.
    if (std::optional<std::wstring> path = BrowseForProgram(::GetAncestor(m_hWnd, GA_ROOT)))
        AddRule(*path, *path);
}

void CAutoModePage::OnRemove() {
    const int selected = SelectedRow();
    if (selected < 0 || m_rows[selected].rule.byPolicy) {
        ::MessageBeep(MB_ICONWARNING);
        return;
    }
    m_rows.erase(m_rows.begin() + selected);
    int next = std::min(selected, static_cast<int>(m_rows.size()) - 1);
    HWND list = ::GetDlgItem(m_hWnd, IDC_AUTO_LIST);
    if (::GetFocus() == ::GetDlgItem(m_hWnd, IDC_AUTO_REMOVE) && next < 0)
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
    ShowRows(next);
}

void CAutoModePage::OnModeChosen() {
    const int selected = SelectedRow();
    const int mode =
        static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_AUTO_MODE, CB_GETCURSEL, 0, 0));
    if (selected < 0 || m_rows[selected].rule.byPolicy || mode < 0 || mode > automode::kHighestMode)
        return;
    m_rows[selected].rule.mode = mode;
    SetCell(::GetDlgItem(m_hWnd, IDC_AUTO_LIST), SelectedItem(::GetDlgItem(m_hWnd, IDC_AUTO_LIST)),
            kColumnMode, LoadResourceString(IDS_MODE_NORMAL + mode));
}

void CAutoModePage::OnFullScreenClicked() {
    const int selected = SelectedRow();
    if (selected < 0 || m_rows[selected].rule.byPolicy)
        return;
    const bool on = ::IsDlgButtonChecked(m_hWnd, IDC_AUTO_FULL_SCREEN) == BST_CHECKED;
    m_rows[selected].rule.fullScreenOnly = on;
    SetCell(::GetDlgItem(m_hWnd, IDC_AUTO_LIST), SelectedItem(::GetDlgItem(m_hWnd, IDC_AUTO_LIST)),
            kColumnFullScreen, LoadResourceString(on ? IDS_AUTO_YES : IDS_AUTO_NO));
}

bool CAutoModePage::Apply() {
    bool written = true;
    // The user's rules: only what changed since they were read (automode::DiffUserRules).
    std::vector<automode::RuleEntry> stored, wanted;
    for (const Row& row : m_stored)
        stored.push_back({row.name, automode::ClassifyRuleName(row.name), row.rule});
    for (const Row& row : m_rows)
        if (!row.rule.byPolicy)
            wanted.push_back({row.name, automode::ClassifyRuleName(row.name), row.rule});
    const automode::UserRuleChanges changes = automode::DiffUserRules(stored, wanted);
    for (const std::wstring& name : changes.deletes)
        written = automode::DeleteUserRule(name) && written;
    for (const automode::RuleEntry& entry : changes.writes)
        written = automode::WriteUserRule(entry.name, entry.rule) && written;
    // What the key holds now, whatever failed: the next Apply starts from there.
    if (!changes.deletes.empty() || !changes.writes.empty()) {
        m_stored.clear();
        const automode::RuleSet user = automode::ReadUserRules();
        for (const automode::RuleEntry& entry : user.Entries())
            m_stored.push_back(Row{entry.name, entry.rule, {}});
    }

    // The switch: written only when the user changed it, never while the policy decides.
    const bool storedOn = automode::DecideAutoSwitch(std::nullopt, m_storedUserSwitch).on;
    if (!m_switch.byPolicy && m_userSwitch != storedOn) {
        if (automode::WriteUserAutoSwitch(m_userSwitch))
            m_storedUserSwitch = m_userSwitch ? 1 : 0;
        else
            written = false;
    }
    if (!written) {
        // Said under the list, where the administrator's note goes, with the keyboard there.
        HWND list = ::GetDlgItem(m_hWnd, IDC_AUTO_LIST);
        FocusControlWhenShown(list);
        ::SetDlgItemTextW(m_hWnd, IDC_AUTO_LOCKED, LoadResourceString(IDS_AUTO_NOT_SAVED).c_str());
    } else {
        ShowSelection(); // what is said under the list is the selected rule's again
    }
    return written;
}

LRESULT CAutoModePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_AUTO_SWITCH:
            if (HIWORD(wParam) == BN_CLICKED && !m_switch.byPolicy) {
                m_userSwitch = ::IsDlgButtonChecked(m_hWnd, IDC_AUTO_SWITCH) == BST_CHECKED;
                m_switch.on = m_userSwitch;
            }
            return 0;
        case IDC_AUTO_ADD:
            if (HIWORD(wParam) == BN_CLICKED)
                OnAdd();
            return 0;
        case IDC_AUTO_BROWSE:
            if (HIWORD(wParam) == BN_CLICKED)
                OnBrowse();
            return 0;
        case IDC_AUTO_REMOVE:
            if (HIWORD(wParam) == BN_CLICKED)
                OnRemove();
            return 0;
        case IDC_AUTO_MODE:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                OnModeChosen();
            return 0;
        case IDC_AUTO_FULL_SCREEN:
            if (HIWORD(wParam) == BN_CLICKED)
                OnFullScreenClicked();
            return 0;
        }
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom != IDC_AUTO_LIST)
            break;
        if (header->code == LVN_ITEMCHANGED) {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            if ((change->uChanged & LVIF_STATE) &&
                ((change->uOldState ^ change->uNewState) & LVIS_SELECTED))
                ShowSelection();
            return 0;
        }
        if (header->code == LVN_KEYDOWN &&
            reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE) {
            OnRemove();
            return 0;
        }
        break;
    }
    }
    return CSettingsPage::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------

BOOL CAddProgramDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    ::SetWindowTextW(m_hWnd, LoadResourceString(IDS_ADD_CAPTION).c_str());
    SetItemText(m_hWnd, IDC_ADD_LIST_LABEL, IDS_ADD_LIST_LABEL);
    SetItemText(m_hWnd, IDOK, IDS_HOTKEYS_OK);
    SetItemText(m_hWnd, IDCANCEL, IDS_HOTKEYS_CANCEL);
    HWND list = ::GetDlgItem(m_hWnd, IDC_ADD_LIST);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    UseOwnIcons(list);
    RECT client{};
    ::GetClientRect(list, &client);
    AddColumn(list, 0, LoadResourceString(IDS_AUTO_COLUMN_PROGRAM),
              client.right - ::GetSystemMetrics(SM_CXVSCROLL));
    m_programs = automode::ProgramsWithWindows(::GetCurrentProcessId());
    for (size_t i = 0; i < m_programs.size(); ++i)
        InsertItem(list, static_cast<int>(i), std::wstring(automode::FileNamePart(m_programs[i])),
                   IconIndex(list, m_programs[i]), static_cast<LPARAM>(i));
    if (!m_programs.empty())
        SelectItem(list, 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), !m_programs.empty());
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
    return FALSE; // the focus is set: on the list
}

void CAddProgramDlg::OnOK() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_ADD_LIST);
    const int item = SelectedItem(list);
    const LPARAM index = item >= 0 ? ItemParam(list, item) : -1;
    if (index < 0 || index >= static_cast<LPARAM>(m_programs.size())) {
        ::MessageBeep(MB_ICONWARNING);
        return;
    }
    m_chosen = m_programs[static_cast<size_t>(index)];
    EndDialog(IDOK);
}

LRESULT CAddProgramDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_ADD_LIST && header->code == NM_DBLCLK) {
            OnOK();
            return 0;
        }
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}
