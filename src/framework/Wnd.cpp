#include "framework/Wnd.h"

#include "framework/WinApp.h"

#include <utility>

namespace {

// The first window of the binding class that the next CreateWindowEx/CreateDialog on this
// thread creates is bound to this object. Only that one is taken, so the controls of a dialog
// stay unbound.
thread_local CWnd* t_bindingTarget = nullptr;
thread_local const wchar_t* t_bindingClass = nullptr;
thread_local HHOOK t_bindingHook = nullptr;

// A class given as an atom, or as "#number": its number; 0 for a class name.
int ClassAtomOf(const wchar_t* name) noexcept {
    if (IS_INTRESOURCE(name))
        return LOWORD(reinterpret_cast<ULONG_PTR>(name));
    return name[0] == L'#' ? _wtoi(name + 1) : 0;
}

// True when the class a window is created with is `wanted`.
bool IsBindingClass(const wchar_t* created) noexcept {
    if (created == nullptr || t_bindingClass == nullptr)
        return false;
    const int createdAtom = ClassAtomOf(created), wantedAtom = ClassAtomOf(t_bindingClass);
    if (createdAtom != 0 || wantedAtom != 0)
        return createdAtom == wantedAtom;
    return _wcsicmp(created, t_bindingClass) == 0;
}

// How many handlers of bound windows are running on this thread, one inside another.
thread_local int t_handlerDepth = 0;
// A main frame whose session end waits until none is.
thread_local HWND t_pendingEnd = nullptr;

// Ends the application as the exit command does: the main window is destroyed (which
// deletes its object), then the exit routine runs.
void EndApplication(HWND mainWindow) noexcept {
    if (::IsWindow(mainWindow))
        ::DestroyWindow(mainWindow);
    if (CWinApp* app = AfxGetApp(); app != nullptr)
        app->Exit();
}

INT_PTR CALLBACK FrameworkDialogProc(HWND, UINT, WPARAM, LPARAM) {
    // Bound dialogs do all their work in their subclassed window procedure; the dialog
    // manager's default processing takes the rest.
    return FALSE;
}

} // namespace

LRESULT CALLBACK FrameworkCbtHook(int code, WPARAM wParam, LPARAM lParam) {
    // The platform may create windows of its own on the thread meanwhile (an input method's,
    // say): only a window of the class being created is taken.
    if (code == HCBT_CREATEWND && t_bindingTarget != nullptr &&
        IsBindingClass(reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs->lpszClass)) {
        CWnd* target = std::exchange(t_bindingTarget, nullptr);
        target->Attach(reinterpret_cast<HWND>(wParam));
        // One window per binding: a modal dialog's loop runs without the hook.
        ::UnhookWindowsHookEx(std::exchange(t_bindingHook, nullptr));
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

CWnd::~CWnd() {
    if (m_pfnSuper != nullptr && m_hWnd != nullptr) {
        HWND hwnd = m_hWnd;
        Detach();
        ::DestroyWindow(hwnd);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) noexcept {
    if (hwnd == nullptr)
        return nullptr;
    // Only windows whose procedure is ours carry an object pointer in their user data.
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) != &CWnd::StdWndProc)
        return nullptr;
    return reinterpret_cast<CWnd*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

BOOL CWnd::DestroyWindow() noexcept {
    if (m_hWnd == nullptr)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CWnd::BeginBinding(const wchar_t* windowClass) noexcept {
    t_bindingTarget = this;
    t_bindingClass = windowClass;
    t_bindingHook = ::SetWindowsHookExW(WH_CBT, FrameworkCbtHook, nullptr, ::GetCurrentThreadId());
}

void CWnd::EndBinding() noexcept {
    t_bindingTarget = nullptr;
    t_bindingClass = nullptr;
    if (t_bindingHook != nullptr) {
        ::UnhookWindowsHookEx(t_bindingHook);
        t_bindingHook = nullptr;
    }
}

void CWnd::Attach(HWND hwnd) noexcept {
    m_hWnd = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StdWndProc)));
}

void CWnd::Detach() noexcept {
    if (m_hWnd != nullptr && m_pfnSuper != nullptr) {
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    }
    m_pfnSuper = nullptr;
    m_hWnd = nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return Default(message, wParam, lParam);
}

LRESULT CWnd::Default(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (m_pfnSuper == nullptr)
        return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
    return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::StdWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = reinterpret_cast<CWnd*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    ++t_handlerDepth;
    LRESULT result = self->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        self->Detach();
        // The application ends when its main window is gone.
        if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == self) {
            app->m_pMainWnd = nullptr;
            ::PostQuitMessage(0);
        }
        self->PostNcDestroy();
    }
    // `self` may be gone from here on.
    if (--t_handlerDepth == 0 && t_pendingEnd != nullptr)
        EndApplication(std::exchange(t_pendingEnd, nullptr));
    return result;
}

// ---------------------------------------------------------------------------------------

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD defaultStyle, CWnd* parent, void*) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    CString title = LoadResourceString(resourceId);
    HMENU menu = ::LoadMenuW(instance, MAKEINTRESOURCEW(resourceId));

    CREATESTRUCTW cs{};
    cs.dwExStyle = 0;
    cs.lpszName = title.c_str();
    cs.style = static_cast<LONG>(defaultStyle); // the structure's style is a LONG: same bits
    cs.x = cs.y = cs.cx = cs.cy = CW_USEDEFAULT;
    cs.hwndParent = parent != nullptr ? parent->m_hWnd : nullptr;
    cs.hMenu = menu;
    cs.hInstance = instance;
    if (!PreCreateWindow(cs)) {
        if (menu != nullptr)
            ::DestroyMenu(menu);
        return FALSE;
    }
    HWND hwnd = CreateBound(cs.lpszClass, [&] {
        return ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y,
                                 cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, nullptr);
    });
    if (hwnd == nullptr) {
        // A window whose creation failed never took the menu.
        if (menu != nullptr)
            ::DestroyMenu(menu);
        return FALSE;
    }
    return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTW& cs) {
    static const wchar_t kDefaultClass[] = L"TavFrameworkFrame";
    if (cs.lpszClass == nullptr) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = cs.hInstance;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kDefaultClass;
        if (!AfxRegisterClass(&wc))
            return FALSE;
        cs.lpszClass = kDefaultClass;
    }
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // Menu and accelerator commands (lParam 0) go to the frame, then to the application.
        if (lParam == 0) {
            UINT id = LOWORD(wParam);
            if (OnCommand(id))
                return 0;
            if (CWinApp* app = AfxGetApp(); app != nullptr && app->OnCommand(id))
                return 0;
        }
        break;
    case WM_CLOSE:
        ::DestroyWindow(m_hWnd);
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wParam != FALSE)
            OnEndSession();
        return 0;
    }
    return Default(message, wParam, lParam);
}

void CFrameWnd::OnEndSession() noexcept {
    CWinApp* app = AfxGetApp();
    if (app == nullptr || app->m_pMainWnd != this)
        return;
    if (t_handlerDepth > 1) {
        // Another handler runs below this one and would go on with what the end deletes.
        // Its menu closes, and its modal loop ends on the quit message (which every modal
        // loop passes on); the end follows when it has returned.
        t_pendingEnd = m_hWnd;
        ::EndMenu();
        ::PostQuitMessage(0);
        return;
    }
    // The system may end the process as soon as this message returns: the application ends
    // here, as after the exit command.
    EndApplication(m_hWnd);
}

bool CFrameWnd::OnCommand(UINT) {
    return false;
}

// ---------------------------------------------------------------------------------------

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (control.m_hWnd == nullptr)
        control.SetBorrowedHwnd(::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id));
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    return CreateWithParent(templateId, parent != nullptr ? parent->m_hWnd : nullptr);
}

BOOL CDialog::CreateWithParent(UINT templateId, HWND parent) {
    m_nIDTemplate = templateId;
    HWND hwnd = CreateBound(WC_DIALOG, [&] {
        return ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId),
                                    parent, FrameworkDialogProc, 0);
    });
    return hwnd != nullptr;
}

INT_PTR CDialog::DoModal() {
    HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    if (parent == nullptr)
        if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd != nullptr)
            parent = app->m_pMainWnd->m_hWnd;
    INT_PTR result = -1;
    CreateBound(WC_DIALOG, [&] {
        result = ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_nIDTemplate),
                                   parent, FrameworkDialogProc, 0);
        return HWND{};
    });
    return result;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx{this, saveAndValidate != FALSE};
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED || lParam == 0) {
            if (LOWORD(wParam) == IDOK) {
                OnOK();
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
                return 0;
            }
        }
        break;
    }
    return Default(message, wParam, lParam);
}
