#include "framework/WinApp.h"

#include "framework/Handles.h"
#include "framework/Wnd.h"

namespace {
CWinApp* g_app = nullptr;
}

CWinApp* AfxGetApp() noexcept {
    return g_app;
}

CWinApp::CWinApp(const wchar_t* appName) noexcept : m_pszAppName(appName) {
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this)
        g_app = nullptr;
}

void CWinApp::SetRegistryKey(const wchar_t* companyKey) {
    m_strRegistryKey = companyKey;
}

std::wstring CWinApp::SectionKeyPath(const wchar_t* section) const {
    return L"Software\\" + m_strRegistryKey + L"\\" + m_pszAppName + L"\\" + section;
}

UINT CWinApp::GetProfileInt(const wchar_t* section, const wchar_t* entry, int defaultValue) const {
    if (m_strRegistryKey.empty())
        return static_cast<UINT>(defaultValue);
    UniqueRegKey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, SectionKeyPath(section).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return static_cast<UINT>(defaultValue);
    // Zeroed first: data shorter than 4 bytes leaves the rest of the number 0 instead of
    // whatever the stack held. Longer data fails with ERROR_MORE_DATA and gives the default.
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (::RegQueryValueExW(key.get(), entry, nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                           &size) != ERROR_SUCCESS)
        return static_cast<UINT>(defaultValue);
    return value;
}

BOOL CWinApp::WriteProfileInt(const wchar_t* section, const wchar_t* entry, int value) const {
    if (m_strRegistryKey.empty())
        return FALSE;
    UniqueRegKey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, SectionKeyPath(section).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return FALSE;
    DWORD data = static_cast<DWORD>(value);
    return ::RegSetValueExW(key.get(), entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                            sizeof(data)) == ERROR_SUCCESS;
}

int CWinApp::Run() {
    MSG msg{};
    BOOL got = FALSE;
    while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1) {
        if (AfxPreTranslateMessage(msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    m_nExitCode = got == 0 ? static_cast<int>(msg.wParam) : -1;
    return Exit();
}

int CWinApp::Exit() noexcept {
    if (!m_bExited) {
        m_bExited = true;
        m_nExitResult = ExitInstance();
    }
    return m_nExitResult;
}

bool AfxPreTranslateMessage(MSG& msg) {
    // Modeless dialogs of the framework get their keyboard handling (Enter, Escape, Tab).
    HWND root = msg.hwnd != nullptr ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    return root != nullptr && dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(root)) != nullptr &&
           ::IsDialogMessageW(root, &msg);
}

bool CWinApp::OnCommand(UINT id) {
    if (id == ID_APP_EXIT) {
        if (m_pMainWnd != nullptr)
            ::SendMessageW(m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0);
        return true;
    }
    return false;
}

BOOL AfxRegisterClass(WNDCLASSW* wndClass) noexcept {
    WNDCLASSW existing{};
    if (::GetClassInfoW(wndClass->hInstance, wndClass->lpszClassName, &existing))
        return TRUE;
    if (::RegisterClassW(wndClass) != 0)
        return TRUE;
    return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

int AfxMessageBox(const wchar_t* text, UINT type) {
    CWinApp* app = AfxGetApp();
    HWND owner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
    return ::MessageBoxW(owner, text, app != nullptr ? app->m_pszAppName : L"", type);
}

const wchar_t* AfxCommandLineTail(const wchar_t* commandLine) noexcept {
    const wchar_t* p = commandLine;
    if (p == nullptr)
        return L"";
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"')
            ++p;
        if (*p == L'"')
            ++p;
    } else {
        while (*p != L'\0' && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

int AfxWinMain(HINSTANCE instance) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return -1;
    app->m_hInstance = instance;
    app->m_lpCmdLine = AfxCommandLineTail(::GetCommandLineW());
    if (!app->InitInstance())
        return app->Exit();
    return app->Run();
}
