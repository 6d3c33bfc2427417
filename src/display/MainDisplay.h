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
int PanelHoverTile(unsigned x, unsigned y);  // the tile whose hover zone holds the point, or -1
bool PanelLeaveBand(unsigned x, unsigned y); // in a band between or around the tiles
int PanelClickTile(unsigned x, unsigned y);  // the tile a click selects, or -1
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

    // Shown from the keyboard, as Alt+Tab works: the panel takes the focus with `tile`
    // selected while the shortcut's `modifiers` (MOD_*) stay down; each further press of its
    // `vk`, the arrows, a digit 1-4, Enter and Esc drive it, and releasing the modifiers sets
    // the selected mode as a click does. Modifiers already up when it appears count as
    // released at once. A click elsewhere closes it without a change.
    //
    // A release is also found without its key-up (the keys let go in another window, on the
    // secure desktop): while held, and only then, the modifiers are read every
    // kModifierPollMilliseconds. The hold ends without a change after kKeyIdleMilliseconds
    // without a key, and when the keys have gone to another desktop.
    void ShowFromKeyboard(int tile, UINT modifiers, UINT vk);
    // Ends the hold without a change and hides the panel (switched off, the session locked).
    void CancelKeyboard();
    bool InKeyboardMode() const noexcept { return m_keyboard.active; }
    int KeyboardTile() const noexcept { return m_keyboard.tile; }
    // The shortcut pressed again while the panel is driven from the keyboard.
    void MoveKeyboardTile(int step);
    // Sets `tile`'s mode as a click does and leaves keyboard mode.
    void CommitKeyboardTile(int tile);
    // The tile's child window, which carries its mode's name for screen readers.
    HWND TileWindow(int tile) const noexcept { return m_tiles[tile]; }

    // Where the panel reads whether a key is down (GetAsyncKeyState's sign bit). Tests put a
    // table here.
    using KeyDownFn = bool (*)(int vk);
    static KeyDownFn SetKeyDownForTesting(KeyDownFn fn) noexcept;
    // Where the panel gives the foreground back after a hold; tests record the window.
    using SetForegroundFn = BOOL(WINAPI*)(HWND);
    static SetForegroundFn SetForegroundForTesting(SetForegroundFn fn) noexcept;
    // Whether the keyboard's input goes to this thread's desktop (not the secure desktop of
    // a sign-in or a consent prompt); tests put an answer here.
    using InputDesktopFn = bool (*)();
    static InputDesktopFn SetInputDesktopForTesting(InputDesktopFn fn) noexcept;

    // The panel's timers, which run only while it is held.
    static constexpr UINT_PTR kModifierPollTimer = 1;
    static constexpr UINT kModifierPollMilliseconds = 100;
    static constexpr UINT_PTR kKeyIdleTimer = 2;
    static constexpr UINT kKeyIdleMilliseconds = 10000;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPaint();
    void OnMouseMove(unsigned x, unsigned y);
    void OnLButtonDown(unsigned x, unsigned y);
    void InvalidateTile(int tile);
    void CreateTileWindows();
    // A key message that reached a tile or the panel; true when keyboard mode took it.
    bool OnKeyboardKey(UINT message, UINT vk, LPARAM lParam);
    bool ShortcutModifiersDown() const;
    void SelectKeyboardTile(int tile);
    // A key of the hold was pressed: the idle limit counts from now.
    void RestartKeyIdle();
    // Leaves keyboard mode and stops its timers.
    void EndHold();
    void OnTimer(UINT_PTR id);
    static LRESULT CALLBACK TileProc(HWND, UINT, WPARAM, LPARAM) noexcept;

    // Drawing objects that exist only during a paint.
    UniqueBitmap m_offscreenBitmap;
    HGDIOBJ m_previousBitmap = nullptr;
    UniqueMemoryDc m_offscreenDC;
    int m_tileState[4] = {TILE_NORMAL, TILE_NORMAL, TILE_NORMAL, TILE_NORMAL};
    HWND m_tiles[4] = {}; // children of the panel, destroyed with it
    struct KeyboardMode {
        bool active = false;
        int tile = 0;
        UINT modifiers = 0; // MOD_* of the shortcut that showed the panel
        UINT vk = 0;
    } m_keyboard;
    HWND m_hwndBeforeKeyboard = nullptr; // the foreground window the keys came from
    void ReturnForeground();
};
