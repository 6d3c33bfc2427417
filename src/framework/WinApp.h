// The application object: start-up and exit routines, the message loop, and the profile
// store (integers in HKEY_CURRENT_USER\Software\<registry key>\<application name>\<section>).
#pragma once

#include <windows.h>

#include <string>

class CWnd;

// Framework command ids.
inline constexpr UINT ID_APP_ABOUT = 57664; // 0xE140
inline constexpr UINT ID_APP_EXIT = 57665;  // 0xE141

class CWinApp {
public:
    explicit CWinApp(const wchar_t* appName) noexcept;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    virtual BOOL InitInstance() { return TRUE; }
    // The application's clean-up. The framework runs it once, through Exit.
    virtual int ExitInstance() { return m_nExitCode; }
    // Runs ExitInstance the first time and gives its result ever after: a failed start-up,
    // the end of the message loop and the session's end each call this, whichever first.
    int Exit() noexcept;
    // The message loop; returns the exit routine's result when the main window is gone.
    virtual int Run();
    // Commands that the main frame did not handle. The base handles ID_APP_EXIT.
    virtual bool OnCommand(UINT id);

    void SetRegistryKey(const wchar_t* companyKey);
    // Profile integers. A read creates the section key; a value that is missing, longer
    // than 4 bytes or unreadable gives the default. The value's registry type is ignored.
    UINT GetProfileInt(const wchar_t* section, const wchar_t* entry, int defaultValue) const;
    BOOL WriteProfileInt(const wchar_t* section, const wchar_t* entry, int value) const;
    // "Software\<registry key>\<application name>\<section>" under HKEY_CURRENT_USER.
    std::wstring SectionKeyPath(const wchar_t* section) const;

    const wchar_t* m_pszAppName;
    std::wstring m_strRegistryKey;
    HINSTANCE m_hInstance = nullptr;
    const wchar_t* m_lpCmdLine = L"";
    CWnd* m_pMainWnd = nullptr;

protected:
    int m_nExitCode = 0;

private:
    bool m_bExited = false;
    int m_nExitResult = 0;
};

CWinApp* AfxGetApp() noexcept;
// Registers a window class; a class that is already registered counts as success.
BOOL AfxRegisterClass(WNDCLASSW* wndClass) noexcept;
// The standard message box: the application name as caption, the main window as owner.
int AfxMessageBox(const wchar_t* text, UINT type = MB_OK);
// The text after the program name, with the blanks before it removed, as Windows hands a
// program its command line.
const wchar_t* AfxCommandLineTail(const wchar_t* commandLine) noexcept;
// The message loop's filter: true when a framework dialog took the message as keyboard input.
bool AfxPreTranslateMessage(MSG& msg);
// The framework's entry: runs the application object's start-up, loop and exit.
int AfxWinMain(HINSTANCE instance);
