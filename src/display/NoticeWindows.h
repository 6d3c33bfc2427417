// The two notice windows the frame keeps ready, hidden, for a caller: the on-screen display
// (dialog 102) and the text pop-up (dialog 145). Each creates its window when constructed
// and hides itself, killing the timer, on its first timer tick.
#pragma once

#include "framework/Handles.h"
#include "framework/Wnd.h"

class OSDDisplay : public CDialog {
public:
    OSDDisplay();

    CStatic m_icon;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Enter and Escape neither close nor hide the window.
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class PopupDisplay : public CDialog {
public:
    static constexpr COLORREF kBackground = RGB(60, 60, 60);
    static constexpr COLORREF kText = RGB(255, 255, 102);
    static constexpr BYTE kAlpha = 220;

    PopupDisplay();

    CStatic m_text;
    CString m_notices[2]; // strings 136 and 137, for a caller that shows the pop-up

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UniqueBrush m_backgroundBrush;
};
