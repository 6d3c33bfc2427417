// Windows of the framework layer. A CWnd is bound to its HWND once, when the window is
// created (a thread-local CBT hook subclasses it before WM_NCCREATE), and every window class
// overrides one message handler, WindowProc, that falls back to Default().
#pragma once

#include <windows.h>

#include "framework/Handles.h"
#include "framework/String.h"

struct CRect : RECT {
    CRect() noexcept : RECT{0, 0, 0, 0} {}
    CRect(LONG l, LONG t, LONG r, LONG b) noexcept : RECT{l, t, r, b} {}
    CRect(const RECT& rc) noexcept : RECT(rc) {}
    LONG Width() const noexcept { return right - left; }
    LONG Height() const noexcept { return bottom - top; }
    bool IsRectEmpty() const noexcept { return ::IsRectEmpty(this) != FALSE; }
};

class CWnd {
public:
    CWnd() noexcept = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // A window still bound when its object goes away is destroyed with it.
    virtual ~CWnd();

    HWND GetSafeHwnd() const noexcept { return m_hWnd; }
    // The object bound to `hwnd` by this framework, or null.
    static CWnd* FromHandlePermanent(HWND hwnd) noexcept;

    BOOL DestroyWindow() noexcept;
    BOOL ShowWindow(int command) noexcept { return ::ShowWindow(m_hWnd, command); }
    BOOL IsWindowVisible() const noexcept { return ::IsWindowVisible(m_hWnd); }
    BOOL InvalidateRect(const RECT* rect, BOOL erase = TRUE) noexcept {
        return ::InvalidateRect(m_hWnd, rect, erase);
    }
    void Invalidate(BOOL erase = TRUE) noexcept { ::InvalidateRect(m_hWnd, nullptr, erase); }

    // Borrowed handle of a window this object does not own (a dialog control, say).
    void SetBorrowedHwnd(HWND hwnd) noexcept { m_hWnd = hwnd; }

    HWND m_hWnd = nullptr;

protected:
    // The one message handler of a window class: a switch over the messages it handles,
    // falling back to Default() for the rest. Must not throw.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    // Runs after the window is gone and unbound (frame windows delete themselves here).
    virtual void PostNcDestroy() {}

    // Runs `create`, binding the first window of class `windowClass` (a name, or an atom
    // such as a dialog's) that it creates on this thread to this object.
    template <typename Create> HWND CreateBound(const wchar_t* windowClass, Create create) {
        BeginBinding(windowClass);
        HWND hwnd = create();
        EndBinding();
        return hwnd;
    }

private:
    friend LRESULT CALLBACK FrameworkCbtHook(int, WPARAM, LPARAM);
    void BeginBinding(const wchar_t* windowClass) noexcept;
    static void EndBinding() noexcept;
    void Attach(HWND hwnd) noexcept;
    void Detach() noexcept;
    static LRESULT CALLBACK StdWndProc(HWND, UINT, WPARAM, LPARAM) noexcept;

    WNDPROC m_pfnSuper = nullptr; // set while the window is bound to this object
};

class CFrameWnd : public CWnd {
public:
    // Loads title string and menu `resourceId`, then creates the window through
    // PreCreateWindow. The menu belongs to the window from then on.
    BOOL LoadFrame(UINT resourceId, DWORD defaultStyle = WS_OVERLAPPEDWINDOW,
                   CWnd* parent = nullptr, void* context = nullptr);

protected:
    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Command handlers of the frame; unhandled commands go on to the application object.
    virtual bool OnCommand(UINT id);
    // The session ends (log-off, shutdown, or an installer's restart manager closing the
    // program): the main frame ends the application before answering, unless the message
    // came while another handler of this thread's windows was running (it is sent, so it
    // arrives inside any call that waits on another thread). Then the open menu and modal
    // loops are told to end, and the application ends as soon as the outermost handler has
    // returned, so nothing is deleted under a running handler.
    void OnEndSession() noexcept;
    // The framework deletes a frame object once its window is destroyed.
    void PostNcDestroy() override { delete this; }
};

struct CDataExchange {
    class CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
};
// Binds dialog control `id` to `control` (borrowed: the dialog owns the control window).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) noexcept
        : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

    // Modeless: creates the dialog window from the template; it starts hidden unless the
    // template says WS_VISIBLE.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL CreateWithParent(UINT templateId, HWND parent);
    // Modal: runs the dialog's own message loop until EndDialog.
    INT_PTR DoModal();
    BOOL EndDialog(int result) noexcept { return ::EndDialog(m_hWnd, result); }
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange*) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
};

// The extended dialog of the framework; this program needs nothing beyond CDialog from it.
class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;
};

class CStatic : public CWnd {};
