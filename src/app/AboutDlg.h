#pragma once

#include "framework/Wnd.h"
#include "res/resource.h"

// The About box (dialog 100), run modally from the frame's Help menu command.
class CAboutDlg : public CDialogEx {
public:
    CAboutDlg() noexcept : CDialogEx(IDD_ABOUTBOX) {}
};
