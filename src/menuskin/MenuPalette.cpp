#include "menuskin/MenuPalette.h"

#include "framework/Handles.h"
#include "menuskin/Colors.h"
#include "menuskin/MenuSkin.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr COLORREF kDefaultGradient = 0xFFFFFF; // "GradientStart" and "GradientEnd" unset
constexpr COLORREF kDerived = 0xFFFFFFFF;       // -1: derived from the system's colours

// The dark field: darker than the Windows dark menus' 0x2B2B2B, so white labels read better
// than there and the coloured mode icons a little better. The stripe, the disabled fill and
// the separator are steps lighter, as the light look's are steps darker than its white.
constexpr COLORREF kDarkField = RGB(32, 32, 32);
constexpr COLORREF kDarkStripe = RGB(42, 42, 42);
constexpr COLORREF kDarkDisabledFill = RGB(46, 46, 46);
constexpr COLORREF kDarkText = RGB(255, 255, 255);
constexpr COLORREF kDarkDisabledText = RGB(140, 140, 140);
constexpr COLORREF kDarkSeparator = RGB(80, 80, 80);
constexpr COLORREF kDarkIconOutline = RGB(120, 120, 120);

// White on the Windows dark menus' hover colour 0x414141; the dark tint of the highlight
// keeps at least that.
constexpr double kHighlightedLabelContrast = 10.3;
// White labels on a gradient colour of the user's own: below this the dark look gives way
// to the light look (the guidelines' least for large text and for controls).
constexpr double kLeastDarkLookLabelContrast = 3.0;
// Non-text parts (the highlight's frame) against what surrounds them, as the accessibility
// guidelines ask of user-interface components.
constexpr double kFrameContrast = 3.0;
// The check glyph and the radio dot on the box, as text.
constexpr double kMarkContrast = 4.5;

DWORD PackHls(int h, int l, int s) {
    return static_cast<DWORD>((h & 0xFF) | ((l & 0xFF) << 8) | ((s & 0xFF) << 16));
}

// The highlight's hue on a dark field: lightness 72 of 255 with 60 % of its saturation,
// darkened further until `text` on it keeps `contrast` (a light or yellow highlight needs
// that; a blue one hardly does).
COLORREF DarkTint(COLORREF highlight, COLORREF text, double contrast) {
    const DWORD hls = RgbToHls(highlight);
    const int hue = static_cast<int>(hls & 0xFF);
    const int saturation = static_cast<int>((hls >> 16) & 0xFF) * 60 / 100;
    for (int lightness = 72;; lightness -= 4) {
        const COLORREF tint = HlsToRgb(PackHls(hue, lightness, saturation));
        if (lightness < 4 || ContrastRatio(text, tint) >= contrast)
            return tint;
    }
}

// `colour` lightened in steps until it stands out by `contrast` from each of `others` (a
// navy highlight would vanish on the dark field; a mark must read on its box).
COLORREF LightenedUntil(COLORREF colour, std::initializer_list<COLORREF> others, double contrast) {
    auto standsOut = [&] {
        for (COLORREF other : others)
            if (ContrastRatio(colour, other) < contrast)
                return false;
        return true;
    };
    for (int step = 0; step < 12 && !standsOut(); ++step)
        colour = LightenColor(colour, 20);
    return colour;
}

} // namespace

MenuPalette LightMenuPalette(const MenuSkinSettings& settings) {
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF text = ::GetSysColor(COLOR_MENUTEXT);
    MenuPalette p{};
    p.stripe = LightenColor(face, 20);
    p.plain = LightenColor(face, 75);
    p.start = settings.gradientStart == kDerived ? p.stripe : settings.gradientStart;
    p.end = settings.gradientEnd == kDerived ? p.plain : settings.gradientEnd;
    p.frame = highlight;
    p.highlightFill = TintColor(highlight, 70, 43);
    p.boxFill = p.highlightFill;
    p.selectedBoxFill = TintColor(highlight, 50, 50);
    p.disabledFill = LightenColor(face, 73);
    p.text = text;
    p.disabledText = DarkenColor(face, 82);
    p.inactiveText = ::GetSysColor(COLOR_BTNSHADOW);
    p.mark = text;
    p.disabledMark = DarkenColor(face, 73);
    p.separator = DarkenColor(face, 82);
    p.iconOutline = CLR_INVALID;
    p.lightText = p.text;
    p.lightDisabledText = p.disabledText;
    p.lightInactiveText = p.inactiveText;
    return p;
}

MenuPalette DarkMenuPalette(const MenuSkinSettings& settings, COLORREF highlight) {
    auto own = [](COLORREF set) { return set != kDefaultGradient && set != kDerived; };
    const MenuPalette light = LightMenuPalette(settings);
    if (settings.showGradient) {
        // Light: white labels fall below the least contrast of the dark look, where the light
        // look's read better. A mid colour such as pure red keeps the dark look (white on it
        // reads at 4 : 1, and each label then takes what reads best over its columns).
        auto isLight = [&](COLORREF c) {
            const double white = ContrastRatio(kDarkText, c);
            return white < kLeastDarkLookLabelContrast && white < ContrastRatio(light.text, c);
        };
        const bool ownStart = own(settings.gradientStart), ownEnd = own(settings.gradientEnd);
        if ((ownStart || ownEnd) && (!ownStart || isLight(settings.gradientStart)) &&
            (!ownEnd || isLight(settings.gradientEnd)))
            return light;
    }
    MenuPalette p{};
    p.stripe = kDarkStripe;
    p.plain = kDarkField;
    // The default start is the field (one even colour, as white to white is in the light
    // look); a derived one is the stripe, fading into the field.
    p.start = own(settings.gradientStart)          ? settings.gradientStart
              : settings.gradientStart == kDerived ? kDarkStripe
                                                   : kDarkField;
    p.end = own(settings.gradientEnd) ? settings.gradientEnd : kDarkField;
    p.highlightFill = DarkTint(highlight, kDarkText, kHighlightedLabelContrast);
    p.frame = LightenedUntil(highlight, {kDarkField, p.highlightFill}, kFrameContrast);
    // The boxes keep the light look's tints of the highlight, lightened where a mark in the
    // field's colour would not read on them (and they would not show on the field).
    p.mark = kDarkField;
    p.boxFill = LightenedUntil(TintColor(highlight, 70, 43), {p.mark}, kMarkContrast);
    p.selectedBoxFill =
        LightenedUntil(TintColor(highlight, 50, 50), {p.highlightFill, p.mark}, kMarkContrast);
    p.disabledFill = kDarkDisabledFill;
    p.text = kDarkText;
    p.disabledText = kDarkDisabledText;
    p.inactiveText = kDarkDisabledText;
    p.disabledMark = kDarkDisabledText;
    p.separator = kDarkSeparator;
    p.iconOutline = kDarkIconOutline;
    // A gradient of a light and a dark colour of the user's own: each label takes the light
    // look's colour where that reads better on the columns it covers.
    p.lightText = light.text;
    p.lightDisabledText = light.disabledText;
    p.lightInactiveText = light.inactiveText;
    return p;
}

bool LightLabelsReadBetter(const MenuPalette& p, const std::vector<GradientBand>& behind,
                           Columns covered) {
    if (p.lightText == p.text)
        return false;
    double worstOwn = 21, worstLight = 21;
    for (const GradientBand& band : behind) {
        if (band.right <= covered.from || band.left >= covered.to)
            continue;
        worstOwn = std::min(worstOwn, ContrastRatio(p.text, band.colour));
        worstLight = std::min(worstLight, ContrastRatio(p.lightText, band.colour));
    }
    return worstLight > worstOwn;
}

bool SystemUsesDarkMode(const wchar_t* keyPath) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    // Read into four bytes whatever is stored: longer data fails (ERROR_MORE_DATA) without
    // writing past them, and only a REG_DWORD of exactly four bytes is looked at.
    DWORD type = REG_NONE;
    DWORD value = 1;
    DWORD size = sizeof(value);
    if (::RegQueryValueExW(key.get(), kSystemUsesLightTheme, nullptr, &type,
                           reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return false;
    return type == REG_DWORD && size == sizeof(value) && value == 0;
}
