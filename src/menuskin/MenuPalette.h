// The colours of the menu skin's own look, in the Windows light mode (derived from the
// system's colours) and in its dark mode, and where the Windows mode is read.
#pragma once

#include <windows.h>

#include "menuskin/Colors.h"

#include <vector>

struct MenuSkinSettings;

// Every colour one item is painted with, outside high contrast.
struct MenuPalette {
    COLORREF start;           // a gradient's left end
    COLORREF end;             // a gradient's right end, and the field right of the stripe
    COLORREF stripe;          // the icon column without gradients
    COLORREF plain;           // the field without gradients
    COLORREF frame;           // the highlighted item's frame and the check box's
    COLORREF highlightFill;   // the highlighted item without a gradient
    COLORREF boxFill;         // the check box of an item not selected
    COLORREF selectedBoxFill; // the check box of a selected item
    COLORREF disabledFill;    // a highlighted disabled item, and a disabled item's box
    COLORREF text;            // labels and accelerator texts
    COLORREF disabledText;
    COLORREF inactiveText; // the whole menu while it is not the active one
    COLORREF mark;         // the check glyph and the radio dot on an enabled item's box
    COLORREF disabledMark; // the radio dot of a disabled item
    COLORREF separator;
    COLORREF iconOutline; // around an icon outside the check box; CLR_INVALID: none
    // The light look's label colours, which a label takes where they read better than the
    // three above on what lies behind it (the light part of a gradient of the user's own
    // from a light colour to a dark one). In the light look they are those three.
    COLORREF lightText;
    COLORREF lightDisabledText;
    COLORREF lightInactiveText;
};

// Columns [from, to) of an item (empty where from >= to).
struct Columns {
    LONG from, to;
};

// Whether the light look's label colour reads better than the palette's own over the
// `covered` columns of `behind` (the bands the item's background was painted in): its least
// contrast there is the greater. Where it does, a label takes the light look's colours
// (disabled and inactive ones too). False in the light look.
bool LightLabelsReadBetter(const MenuPalette& p, const std::vector<GradientBand>& behind,
                           Columns covered);

// The look the skin has always had: colours derived from the button face and the highlight,
// and the "TAV" gradient colours as set.
MenuPalette LightMenuPalette(const MenuSkinSettings& settings);

// The same structure on a dark field, around the system's highlight colour. The "TAV"
// gradient colours a user set hold; where they are at their default (white) or derived (-1)
// the dark field and stripe take their place. Where every gradient colour of the user's own
// is a light one (white labels on it below 3 : 1, and worse than the light look's), the menu
// is the light look whole, as the light mode paints it: a gradient from a light colour into
// the dark field would have columns on which no label colour reads. The highlight keeps its
// colour for the frame (lightened where it would not show on the field) over a dark tint of
// it, dark enough for white labels whatever the highlight; the current mode's box keeps the
// light tint of the light look, so the mode icons, drawn for a light field, stand out on it.
MenuPalette DarkMenuPalette(const MenuSkinSettings& settings, COLORREF highlight);

// Where Windows keeps the mode that the taskbar and the notification area follow.
inline constexpr wchar_t kPersonalizeKeyPath[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr wchar_t kSystemUsesLightTheme[] = L"SystemUsesLightTheme";

// True when the value "SystemUsesLightTheme" under HKEY_CURRENT_USER\keyPath is a REG_DWORD
// of 0. Any other number, another type or size, and a missing value or key read as light
// (Windows before the dark mode has neither).
bool SystemUsesDarkMode(const wchar_t* keyPath = kPersonalizeKeyPath);
