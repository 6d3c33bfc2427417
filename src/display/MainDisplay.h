// The mode panel: an 800 x 200 pop-up in the middle of the screen that the frame shows for
// four seconds when a mode is set by message.
#pragma once

#include "framework/Wnd.h"

struct PanelPlacement {
    int x, y, width, height;
};
// Centred on a screen of the given size, truncating toward zero.
PanelPlacement ComputePanelPlacement(int screenWidth, int screenHeight);

class MainDisplay : public CDialogEx {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 200;

    MainDisplay() noexcept;

protected:
    BOOL OnInitDialog() override;
};
