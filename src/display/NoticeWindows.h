// The two notice windows the frame keeps ready, hidden, for a caller: the on-screen display
// (dialog 102) and the text pop-up (dialog 145). Each creates its window when constructed.
#pragma once

#include "framework/Wnd.h"

class OSDDisplay : public CDialog {
public:
    OSDDisplay();
};

class PopupDisplay : public CDialog {
public:
    PopupDisplay();
};
