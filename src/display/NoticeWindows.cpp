#include "display/NoticeWindows.h"

#include "res/resource.h"

OSDDisplay::OSDDisplay() : CDialog(IDD_OSD) { Create(IDD_OSD, nullptr); }

PopupDisplay::PopupDisplay() : CDialog(IDD_POPUP) { Create(IDD_POPUP, nullptr); }
