// The mode panel: an 800 x 200 shaped pop-up in the middle of the screen, four tiles side by
// side (Normal, Movie, Picture, Music). Pointing at a tile shows its hover picture; a click
// selects it and asks the frame to set that mode. The panel itself keeps no mode.
#pragma once

#include "framework/Handles.h"
#include "framework/Wnd.h"

enum TileState { TILE_NORMAL = 0, TILE_HOVER = 1, TILE_SELECTED = 2 };

struct PanelPlacement {
    int x, y, width, height;
};
// Centred on a screen of the given size, truncating toward zero.
PanelPlacement ComputePanelPlacement(int screenWidth, int screenHeight);
// Centred on the monitor of this rectangle (in the virtual screen's coordinates).
PanelPlacement ComputePanelPlacementOn(const RECT& monitor);

// DDC_DISABLE_ALL of SetDialogDpiChangeBehavior: no automatic resizing on a change of scale.
inline constexpr int kDialogDpiChangeDisableAll = 1;

// Pointer geometry in panel client pixels. Coordinates are taken as unsigned, so a negative
// one matches nothing.
int PanelHoverTile(unsigned x, unsigned y); // the tile whose hover zone holds the point, or -1
bool PanelLeaveBand(unsigned x, unsigned y); // in a band between or around the tiles
int PanelClickTile(unsigned x, unsigned y); // the tile a click selects, or -1
// The PNG resource of a tile in a state; the picture rectangle of a tile.
UINT TilePicture(int tile, int state);
RECT TileRect(int tile);

class MainDisplay : public CDialogEx {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 200;
    static constexpr int kSurfaceWidth = 900; // the paint composes a surface wider than the window

    MainDisplay() noexcept;

    int TileStateOf(int tile) const noexcept { return m_tileState[tile]; }

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPaint();
    void OnMouseMove(unsigned x, unsigned y);
    void OnLButtonDown(unsigned x, unsigned y);
    void InvalidateTile(int tile);

    // Drawing objects that exist only during a paint.
    UniqueBitmap m_offscreenBitmap;
    HGDIOBJ m_previousBitmap = nullptr;
    UniqueMemoryDc m_offscreenDC;
    int m_tileState[4] = {TILE_NORMAL, TILE_NORMAL, TILE_NORMAL, TILE_NORMAL};
};
