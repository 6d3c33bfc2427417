// The menu skin: a window's pop-up menus become owner-drawn, are measured once per opening,
// are painted with colours derived from the system's, and answer mnemonic keys from the
// texts saved at conversion. All state is process-wide and lives until exit.
#pragma once

#include <windows.h>

#include <unordered_map>

#include "framework/Dpi.h"
#include "framework/Gdi.h"
#include "framework/String.h"
#include "framework/Wnd.h"

// The window property that marks a window's menus as skinned.
inline constexpr wchar_t kMenuSkinProperty[] = L"XPWndProp_MenuXP";

struct CImgDesc {
    HICON* m_pIcons = nullptr; // icon table, owned by whoever registered the image
    int m_nIndex = 0;          // -1: no image

    bool HasImage() const noexcept { return m_pIcons != nullptr && m_nIndex != -1; }
};

// A snapshot of one menu item: its information, its saved text and its image.
class CMenuSkinItem {
public:
    CMenuSkinItem(HMENU menu, UINT item, bool byPosition);

    bool IsSeparator() const noexcept { return (m_info.fType & MFT_SEPARATOR) != 0; }
    // Both bits of MFS_GRAYED; an item with only one of them counts as enabled.
    bool IsDisabled() const noexcept { return (m_info.fState & MFS_GRAYED) == MFS_GRAYED; }
    bool IsChecked() const noexcept { return (m_info.fState & MFS_CHECKED) != 0; }
    bool IsDefault() const noexcept { return (m_info.fState & MFS_DEFAULT) != 0; }
    bool IsRadio() const noexcept { return (m_info.fType & MFT_RADIOCHECK) != 0; }

    // The text before the first TAB.
    CString GetLabel() const;
    // The text after the first TAB, and its length (0 and empty when there is none).
    int GetAccelerator(CString& accelerator) const;
    int GetLabelWidth(HDC dc) const;
    int GetAcceleratorWidth(HDC dc) const;

    MENUITEMINFOW m_info{};
    CString m_text;
    CImgDesc m_image;
};

struct MenuSkinSettings {
    int showGradient = 1;
    int showGradientSel = 1;
    COLORREF gradientStart = 0xFFFFFF; // 0xFFFFFFFF: derived from the button face
    COLORREF gradientEnd = 0xFFFFFF;
    int gradientWidth = 30;
};

// The menu's lengths at one DPI: each is its length at 96 multiplied by dpi / 96 and rounded
// once, so at 96 they are the lengths of the look at 100 %. The icon is the small-icon size
// for the DPI, in a square box.
struct MenuMetrics {
    UINT dpi = kBaseDpi;
    int iconSize = 16;
    int labelIndent = 30;       // the label starts this far into the item
    int plainStripeWidth = 22;  // the icon column without gradients
    int acceleratorMargin = 12; // right of the accelerator text
    int extraItemWidth = 42;    // an item's width beyond its widest label and accelerator
    int textGap = 2;            // an item is the text's height and these two, or the
    int itemPadding = 4;        // box's below its inset, whichever is taller
    int separatorPadding = 2;   // a separator is half the text's height and this
    int boxInset = 1;           // the box's left and top inside the item
    int boxSize = 19;           // the box's side: the icon and a margin and frame round it
    int iconLift = 1;           // an icon outside the box under the pointer: up and left
    int outline = 1;            // the outline round an icon outside the box (dark field)
    int checkLeft = 5, checkTop = 3, checkWidth = 15; // the check glyph's place
    int dotCentre = 12;                               // the radio dot's centre from the left
    int dotLeft = 4, dotTop = 3, dotRight = 3, dotBottom = 4; // its ellipse round the centre
    int dotPixelX = 1, dotPixelY = 2, dotPixel = 1;           // its one point in the box's fill

    static MenuMetrics ForDpi(UINT dpi);
};

// The size in points of the menu's font, the stock GUI font's face: that font's documented
// size, 8 points (MS Shell Dlg 8), and 9 for the faces of the East Asian character sets, which
// Windows gives the stock GUI font at 9 points (MS UI Gothic, Gulim, SimSun, PMingLiU). Taken
// from the character set, which does not change with the scale the stock font was made at.
int MenuFontPoints(BYTE charSet) noexcept;

class CMenuSkin {
public:
    CMenuSkin() = delete;

    static std::unordered_map<UINT, CString>& TextByCommand();
    static std::unordered_map<HMENU, CString>& TextBySubmenu();
    static std::unordered_map<UINT, CImgDesc>& ImageByCommand();
    static std::unordered_map<HMENU, CImgDesc>& ImageBySubmenu();

    static void InitPopup(HMENU popup, bool skinned);
    static void MeasureItem(MEASUREITEMSTRUCT* measure);
    static LRESULT MenuChar(HMENU popup, UINT character, UINT flags);
    // False (nothing drawn) when the item is not a menu item.
    static bool DrawItem(const DRAWITEMSTRUCT* draw, HWND owner);
    static void PaintItem(const CMenuSkinItem& item, CDC& dc, const CRect& rect, bool selected,
                          bool hot, bool inactive, bool noAccelerators);

    // The measure word kept in each item's data: height in bits 0-7, the widest accelerator
    // in bits 8-15, the widest label in bits 16-31. A value too large for its field is
    // clamped to the field's largest, so it never spills into its neighbour.
    static DWORD MeasureWord(int labelWidth, int acceleratorWidth, int height);
    // The word for an item of a pop-up whose widest texts are these: an accelerator wider
    // than its field (at the largest scales) hands what is over to the label's field, so the
    // item's width, their sum, stays whole.
    static DWORD ItemMeasureWord(int widestLabel, int widestAccelerator, int height);

    // The metrics of the pop-up prepared last, made for the DPI of the monitor where it
    // opens (at the pointer); its items are measured and painted with them. Before any
    // preparation: the system's DPI.
    static const MenuMetrics& Metrics();
    // The item height the last preparation measured.
    static int MeasuredItemHeight();

    // The "TAV" settings, read once per process on first use.
    static const MenuSkinSettings& Settings(bool withGradientWidth);
    // Forgets the settings and the last preparation's metrics.
    static void ResetSettingsForTesting();

    // The user's high-contrast setting as last read. While it is on, items are painted in the
    // system's colours alone, without gradients or tints, and the "TAV" settings are not
    // used. It is read again each time a pop-up is prepared, so a change made while the
    // program runs applies from the next opening.
    static bool HighContrast();
    static void RefreshHighContrast();
    // Where the setting is asked for. Tests put their own answer here.
    using HighContrastQueryFn = bool (*)();
    static HighContrastQueryFn SetHighContrastQueryForTesting(HighContrastQueryFn fn);

    // The Windows mode as last read: dark paints the skin's look on a dark field (high
    // contrast still comes first). It is read on first use and again as each pop-up is
    // prepared: a switch applies from the next opening of a menu, and items drawn again
    // meanwhile keep the look of the opening they belong to.
    static bool DarkMode();
    static void RefreshDarkMode();
    // Where the mode is asked for. Tests put their own answer here.
    using DarkModeQueryFn = bool (*)();
    static DarkModeQueryFn SetDarkModeQueryForTesting(DarkModeQueryFn fn);

private:
    static void PaintItemHighContrast(const CMenuSkinItem& item, CDC& dc, const CRect& rect,
                                      bool selected, bool hot, bool inactive, bool noAccelerators);
};
