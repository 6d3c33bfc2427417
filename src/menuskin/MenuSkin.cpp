// OBM_CHECK, the system check-mark bitmap, comes with the OEM resource ids.
#define OEMRESOURCE
#include "menuskin/MenuSkin.h"

#include "framework/Handles.h"
#include "framework/WinApp.h"
#include "menuskin/BufferDC.h"
#include "menuskin/Colors.h"
#include "menuskin/DrawScopes.h"
#include "menuskin/MenuPalette.h"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <vector>

namespace {

constexpr wchar_t kSectionTav[] = L"TAV";
constexpr int kLabelIndent = 30;       // the label starts this far into the item
constexpr int kPlainStripeWidth = 22;  // the icon column without gradients
constexpr int kAcceleratorMargin = 12; // right of the accelerator text
constexpr int kExtraItemWidth = 42;
constexpr int kTextLimit = 255; // buffer of 256, so at most 254 characters survive

// Folds as the C run-time does in its default locale: only a-z become A-Z.
wchar_t FoldUpper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
}

struct SettingsCache {
    MenuSkinSettings values;
    bool read = false;
    bool widthRead = false;
};
SettingsCache& Cache() {
    static SettingsCache cache;
    return cache;
}

int ReadTav(const wchar_t* name, int fallback) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return fallback;
    return static_cast<int>(app->GetProfileInt(kSectionTav, name, fallback));
}

bool QueryHighContrast() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof(contrast);
    return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

struct HighContrastState {
    CMenuSkin::HighContrastQueryFn query = QueryHighContrast;
    std::optional<bool> on; // unread until first needed
};
HighContrastState& Contrast() {
    static HighContrastState state;
    return state;
}

bool QueryDarkMode() {
    return SystemUsesDarkMode();
}

struct DarkModeState {
    CMenuSkin::DarkModeQueryFn query = QueryDarkMode;
    std::optional<bool> on; // unread until first needed
};
DarkModeState& Dark() {
    static DarkModeState state;
    return state;
}

// Whether mnemonic underlines are hidden for this item: the system's keyboard-cues setting
// off and the menu opened without the keyboard.
UINT HidePrefixFlag(bool noAccelerators) {
    BOOL keyboardCues = TRUE;
    ::SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &keyboardCues, 0);
    return noAccelerators && !keyboardCues ? DT_HIDEPREFIX : 0;
}

// The label at 30 pixels in and the accelerator text right-aligned, in the font and colour
// selected (the accelerator in `acceleratorColour` where one is given).
void DrawItemTexts(HDC dc, const CMenuSkinItem& item, const CString& label, const CRect& rect,
                   UINT hidePrefix, COLORREF acceleratorColour = CLR_INVALID) {
    CRect labelRect(rect.left + kLabelIndent, rect.top, rect.right, rect.bottom);
    ::DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &labelRect,
                DT_VCENTER | DT_SINGLELINE | hidePrefix);
    CString accelerator;
    if (item.GetAccelerator(accelerator) > 0) {
        CRect acceleratorRect(rect.left + kLabelIndent, rect.top, rect.right - kAcceleratorMargin,
                              rect.bottom);
        if (acceleratorColour != CLR_INVALID)
            ::SetTextColor(dc, acceleratorColour);
        ::DrawTextW(dc, accelerator.c_str(), static_cast<int>(accelerator.size()), &acceleratorRect,
                    DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
}

// The system's check mark, a monochrome bitmap: the background colour fills around the mark
// and the text colour draws it.
void DrawCheckGlyph(HDC dc, const CRect& rect, COLORREF background) {
    ::SetBkColor(dc, background);
    if (HBITMAP check = ::LoadBitmapW(nullptr, MAKEINTRESOURCEW(OBM_CHECK))) {
        ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(check), 0, rect.left + 5,
                     rect.top + 3, 15, rect.bottom - rect.top, DST_BITMAP | DSS_NORMAL);
        ::DeleteObject(check);
    }
}

// The separator: a line across the item at half its height, from where the text starts.
void DrawSeparator(HDC dc, const CRect& rect, COLORREF colour) {
    PenScope pen(dc, 1, colour);
    const int y = (rect.top + rect.bottom) / 2;
    ::MoveToEx(dc, rect.left + kLabelIndent, y, nullptr);
    ::LineTo(dc, rect.right - 1, y);
}

struct MarkColours {
    COLORREF boxFrame{};
    COLORREF boxFill{}; // BrushScope::kHollow: the field shows through
    COLORREF dot{};
    COLORREF dotPixel{};
    COLORREF glyphBackground{};
    COLORREF iconOutline = CLR_INVALID; // around an icon outside the box; CLR_INVALID: none
};

// A memory surface for one painting step, compatible with `dc`; deselected and deleted at
// its end.
class ScratchSurface {
public:
    ScratchSurface(HDC dc, int width, int height)
        : m_dc(::CreateCompatibleDC(dc)), m_bitmap(::CreateCompatibleBitmap(dc, width, height)) {
        if (m_dc && m_bitmap)
            m_previous = ::SelectObject(m_dc.get(), m_bitmap.get());
    }
    ~ScratchSurface() {
        if (m_previous != nullptr)
            ::SelectObject(m_dc.get(), m_previous);
    }
    ScratchSurface(const ScratchSurface&) = delete;
    ScratchSurface& operator=(const ScratchSurface&) = delete;

    HDC dc() const noexcept { return m_previous != nullptr ? m_dc.get() : nullptr; }

private:
    UniqueMemoryDc m_dc;
    UniqueBitmap m_bitmap;
    HGDIOBJ m_previous = nullptr;
};

// A one-pixel outline in `colour` around the shape of a 16 x 16 icon at (x, y): the mode icons
// are drawn for a light field, and their dark edges (the monitor's body, the note) would
// vanish on a dark one. The icon is drawn over it afterwards.
void DrawIconOutline(HDC dc, HICON icon, int x, int y, COLORREF colour) {
    constexpr int kSize = 18; // the icon and a pixel around it
    ScratchSurface shape(dc, kSize, kSize), outline(dc, kSize, kSize);
    if (shape.dc() == nullptr || outline.dc() == nullptr)
        return;
    // The icon's mask: black where it is opaque, on white.
    ::PatBlt(shape.dc(), 0, 0, kSize, kSize, WHITENESS);
    ::DrawIconEx(shape.dc(), 1, 1, icon, 16, 16, 0, nullptr, DI_MASK);
    // The shape moved one pixel each way, all in black.
    ::PatBlt(outline.dc(), 0, 0, kSize, kSize, WHITENESS);
    for (const POINT d : {POINT{-1, 0}, POINT{1, 0}, POINT{0, -1}, POINT{0, 1}})
        ::BitBlt(outline.dc(), d.x, d.y, kSize, kSize, shape.dc(), 0, 0, SRCAND);
    // The colour where that is black, the item unchanged where it is white (the raster
    // operation "PSDPxax": the pattern where the source is 0, the destination where it is 1).
    constexpr DWORD kPatternWhereSourceIsBlack = 0x00B8074A;
    BrushScope brush(dc, colour);
    ::BitBlt(dc, x - 1, y - 1, kSize, kSize, outline.dc(), 0, 0, kPatternWhereSourceIsBlack);
}

// The box behind a check-marked item's mark, then the mark: the item's icon (none for a
// disabled item), the radio dot, or the system's check glyph.
void DrawBoxAndMark(HDC dc, const CMenuSkinItem& item, const CRect& rect, bool selected,
                    const MarkColours& colours) {
    const LONG L = rect.left, T = rect.top, B = rect.bottom;
    const bool checked = item.IsChecked();
    if (checked) {
        PenScope pen(dc, 1, colours.boxFrame);
        BrushScope brush(dc, colours.boxFill);
        ::Rectangle(dc, L + 1, T + 1, L + 20, B);
    }
    if (item.m_image.HasImage()) {
        if (!item.IsDisabled()) {
            const int d = selected && !checked ? 1 : 2;
            if (!checked && colours.iconOutline != CLR_INVALID)
                DrawIconOutline(dc, item.m_image.m_pIcons[item.m_image.m_nIndex], L + d, T + d,
                                colours.iconOutline);
            ::DrawIconEx(dc, L + d, T + d, item.m_image.m_pIcons[item.m_image.m_nIndex], 16, 16, 0,
                         nullptr, DI_NORMAL);
        }
    } else if (checked && item.IsRadio()) {
        PenScope pen(dc, 1, colours.dot);
        BrushScope brush(dc, colours.dot);
        const int cx = (2 * L + 25) / 2, cy = (T + B) / 2;
        ::Ellipse(dc, cx - 4, cy - 3, cx + 3, cy + 4);
        ::SetPixel(dc, cx + 1, cy + 2, colours.dotPixel);
    } else if (checked) {
        DrawCheckGlyph(dc, rect, colours.glyphBackground);
    }
}

template <typename Map> void PurgeDestroyedSubmenus(Map& map) {
    for (auto it = map.begin(); it != map.end();)
        it = ::IsMenu(it->first) ? std::next(it) : map.erase(it);
}

} // namespace

// ---- maps -------------------------------------------------------------------------------

std::unordered_map<UINT, CString>& CMenuSkin::TextByCommand() {
    static std::unordered_map<UINT, CString> map;
    return map;
}
std::unordered_map<HMENU, CString>& CMenuSkin::TextBySubmenu() {
    static std::unordered_map<HMENU, CString> map;
    return map;
}
std::unordered_map<UINT, CImgDesc>& CMenuSkin::ImageByCommand() {
    static std::unordered_map<UINT, CImgDesc> map;
    return map;
}
std::unordered_map<HMENU, CImgDesc>& CMenuSkin::ImageBySubmenu() {
    static std::unordered_map<HMENU, CImgDesc> map;
    return map;
}

// ---- the item snapshot --------------------------------------------------------------------

CMenuSkinItem::CMenuSkinItem(HMENU menu, UINT item, bool byPosition) {
    m_info.cbSize = sizeof(m_info);
    m_info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
    ::GetMenuItemInfoW(menu, item, byPosition ? TRUE : FALSE, &m_info);
    if (IsSeparator())
        return;
    if (m_info.hSubMenu != nullptr) {
        if (auto it = CMenuSkin::TextBySubmenu().find(m_info.hSubMenu);
            it != CMenuSkin::TextBySubmenu().end())
            m_text = it->second;
        if (auto it = CMenuSkin::ImageBySubmenu().find(m_info.hSubMenu);
            it != CMenuSkin::ImageBySubmenu().end())
            m_image = it->second;
    } else {
        if (auto it = CMenuSkin::TextByCommand().find(m_info.wID);
            it != CMenuSkin::TextByCommand().end())
            m_text = it->second;
        if (auto it = CMenuSkin::ImageByCommand().find(m_info.wID);
            it != CMenuSkin::ImageByCommand().end())
            m_image = it->second;
    }
}

CString CMenuSkinItem::GetLabel() const {
    return m_text.substr(0, m_text.find(L'\t'));
}

int CMenuSkinItem::GetAccelerator(CString& accelerator) const {
    size_t tab = m_text.find(L'\t');
    accelerator = tab == CString::npos ? CString{} : m_text.substr(tab + 1);
    return static_cast<int>(accelerator.size());
}

int CMenuSkinItem::GetLabelWidth(HDC dc) const {
    if (IsSeparator())
        return 0;
    CString label = GetLabel();
    if (label.empty())
        return 0;
    // Only the first ampersand goes: an escaped "&&" keeps one.
    if (size_t amp = label.find(L'&'); amp != CString::npos)
        label.erase(amp, 1);
    FontWeightScope weight(dc, IsDefault());
    SIZE size{};
    ::GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
    return size.cx;
}

int CMenuSkinItem::GetAcceleratorWidth(HDC dc) const {
    if (IsSeparator())
        return 0;
    CString accelerator;
    if (GetAccelerator(accelerator) == 0)
        return 0;
    FontWeightScope weight(dc, IsDefault());
    SIZE size{};
    ::GetTextExtentPoint32W(dc, accelerator.c_str(), static_cast<int>(accelerator.size()), &size);
    return size.cx;
}

// ---- preparation, measuring, mnemonics ----------------------------------------------------

DWORD CMenuSkin::MeasureWord(int labelWidth, int acceleratorWidth, int height) {
    auto clamp = [](int value, int largest) {
        return static_cast<DWORD>(std::clamp(value, 0, largest));
    };
    return (clamp(labelWidth, 0xFFFF) << 16) | (clamp(acceleratorWidth, 0xFF) << 8) |
           clamp(height, 0xFF);
}

void CMenuSkin::InitPopup(HMENU popup, bool skinned) {
    if (!skinned)
        return;
    // Both read afresh at each opening, so a switch applies from the next one whether or not
    // its announcement reached us (an elevated instance may not hear a lower process's).
    RefreshHighContrast();
    RefreshDarkMode();
    PurgeDestroyedSubmenus(TextBySubmenu());
    PurgeDestroyedSubmenus(ImageBySubmenu());

    CWinApp* app = AfxGetApp();
    HWND mainWindow =
        app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
    HDC dc = ::GetDC(mainWindow);
    {
        DefaultFontScope font(dc);
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        const int h = metrics.tmHeight;
        const int itemHeight = std::max(16, h + 2) + 4;
        const int separatorHeight = h / 2 + 2;

        const int count = std::max(0, ::GetMenuItemCount(popup));
        int widestLabel = 0, widestAccelerator = 0;
        for (int i = 0; i < count; ++i) {
            wchar_t text[kTextLimit + 1] = {};
            MENUITEMINFOW info{};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
            info.dwTypeData = text;
            info.cch = kTextLimit;
            ::GetMenuItemInfoW(popup, i, TRUE, &info);
            // Converted once: the saved text is the one the item had then. Only the type is
            // written back, so the item keeps its text in the menu too, where screen readers
            // read its name through the platform's menu accessibility.
            if (!(info.fType & MFT_OWNERDRAW)) {
                info.fType |= MFT_OWNERDRAW;
                MENUITEMINFOW type{};
                type.cbSize = sizeof(type);
                type.fMask = MIIM_FTYPE;
                type.fType = info.fType;
                ::SetMenuItemInfoW(popup, i, TRUE, &type);
                if (!(info.fType & MFT_SEPARATOR)) {
                    if (info.hSubMenu != nullptr)
                        TextBySubmenu()[info.hSubMenu] = text;
                    else
                        TextByCommand()[info.wID] = text;
                }
            }
            CMenuSkinItem item(popup, static_cast<UINT>(i), true);
            widestLabel = std::max(widestLabel, item.GetLabelWidth(dc));
            widestAccelerator = std::max(widestAccelerator, item.GetAcceleratorWidth(dc));
        }
        // Every item carries the widths of the widest, so the system sizes the menu from any.
        for (int i = 0; i < count; ++i) {
            MENUITEMINFOW info{};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_TYPE;
            ::GetMenuItemInfoW(popup, i, TRUE, &info);
            MENUITEMINFOW data{};
            data.cbSize = sizeof(data);
            data.fMask = MIIM_DATA;
            data.dwItemData = (info.fType & MFT_SEPARATOR)
                                  ? MeasureWord(0, 0, separatorHeight)
                                  : MeasureWord(widestLabel, widestAccelerator, itemHeight);
            ::SetMenuItemInfoW(popup, i, TRUE, &data);
        }
    }
    ::ReleaseDC(mainWindow, dc);
}

void CMenuSkin::MeasureItem(MEASUREITEMSTRUCT* measure) {
    if (measure == nullptr || measure->CtlType != ODT_MENU)
        return;
    const ULONG_PTR word = measure->itemData;
    measure->itemHeight = static_cast<UINT>(word & 0xFF);
    measure->itemWidth =
        static_cast<UINT>(((word >> 16) & 0xFFFF) + ((word >> 8) & 0xFF) + kExtraItemWidth);
}

LRESULT CMenuSkin::MenuChar(HMENU popup, UINT character, UINT flags) {
    const bool popupMenu = (flags & MF_POPUP) && !(flags & MF_SYSMENU);
    if (!popupMenu && flags != 0)
        return 0;
    const wchar_t key = FoldUpper(static_cast<wchar_t>(character));
    const int count = std::max(0, ::GetMenuItemCount(popup));
    for (int i = 0; i < count; ++i) {
        CString label = CMenuSkinItem(popup, static_cast<UINT>(i), true).GetLabel();
        std::transform(label.begin(), label.end(), label.begin(), FoldUpper);
        for (int j = static_cast<int>(label.size()) - 2; j >= 0; --j) {
            if (label[j] == L'&' && label[j + 1] == key && (j == 0 || label[j - 1] != L'&'))
                return MAKELRESULT(i, MNC_EXECUTE);
        }
    }
    return MNC_IGNORE;
}

// ---- painting -----------------------------------------------------------------------------

const MenuSkinSettings& CMenuSkin::Settings(bool withGradientWidth) {
    SettingsCache& cache = Cache();
    if (!cache.read) {
        cache.read = true;
        cache.values.showGradient = ReadTav(L"ShowGradient", 1);
        cache.values.showGradientSel = ReadTav(L"ShowGradientSel", 1);
        cache.values.gradientStart = static_cast<COLORREF>(ReadTav(L"GradientStart", 0xFFFFFF));
        cache.values.gradientEnd = static_cast<COLORREF>(ReadTav(L"GradientEnd", 0xFFFFFF));
    }
    if (withGradientWidth && !cache.widthRead) {
        cache.widthRead = true;
        cache.values.gradientWidth = ReadTav(L"GradientWidth", 30);
    }
    return cache.values;
}

void CMenuSkin::ResetSettingsForTesting() {
    Cache() = SettingsCache{};
}

bool CMenuSkin::HighContrast() {
    if (!Contrast().on)
        RefreshHighContrast();
    return *Contrast().on;
}

void CMenuSkin::RefreshHighContrast() {
    Contrast().on = Contrast().query();
}

CMenuSkin::HighContrastQueryFn CMenuSkin::SetHighContrastQueryForTesting(HighContrastQueryFn fn) {
    HighContrastQueryFn previous = Contrast().query;
    Contrast().query = fn != nullptr ? fn : QueryHighContrast;
    Contrast().on.reset();
    return previous;
}

bool CMenuSkin::DarkMode() {
    if (!Dark().on)
        RefreshDarkMode();
    return *Dark().on;
}

void CMenuSkin::RefreshDarkMode() {
    Dark().on = Dark().query();
}

CMenuSkin::DarkModeQueryFn CMenuSkin::SetDarkModeQueryForTesting(DarkModeQueryFn fn) {
    DarkModeQueryFn previous = Dark().query;
    Dark().query = fn != nullptr ? fn : QueryDarkMode;
    Dark().on.reset();
    return previous;
}

bool CMenuSkin::DrawItem(const DRAWITEMSTRUCT* draw, HWND) {
    if (draw == nullptr || draw->CtlType != ODT_MENU)
        return false;
    CRect rect = draw->rcItem;
    CBufferDC buffer(draw->hDC, rect);
    CMenuSkinItem item(reinterpret_cast<HMENU>(draw->hwndItem), draw->itemID, false);
    DefaultFontScope font(buffer);
    PaintItem(item, buffer, rect, (draw->itemState & ODS_SELECTED) != 0,
              (draw->itemState & ODS_HOTLIGHT) != 0, (draw->itemState & ODS_INACTIVE) != 0,
              (draw->itemState & ODS_NOACCEL) != 0);
    return true;
}

void CMenuSkin::PaintItem(const CMenuSkinItem& item, CDC& dc, const CRect& rect, bool selected,
                          bool hot, bool inactive, bool noAccelerators) {
    if (HighContrast()) {
        PaintItemHighContrast(item, dc, rect, selected, hot, inactive, noAccelerators);
        return;
    }
    const MenuSkinSettings& settings = Settings(false);
    const MenuPalette p = DarkMode() ? DarkMenuPalette(settings, ::GetSysColor(COLOR_HIGHLIGHT))
                                     : LightMenuPalette(settings);

    const bool highlighted = selected || (hot && !inactive);
    const bool disabled = item.IsDisabled();
    const bool deepColour = ::GetDeviceCaps(dc, BITSPIXEL) > 8;
    const LONG L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;

    // Background: the left part first, then the right, so the whole item is covered. `behind`
    // keeps the colours painted, column by column, for the labels' colour below.
    std::vector<GradientBand> behind;
    if (highlighted) {
        PenScope pen(dc, 1, p.frame);
        const COLORREF fill = disabled ? p.disabledFill : p.highlightFill;
        BrushScope brush(dc, fill);
        if (settings.showGradient && settings.showGradientSel && deepColour) {
            const COLORREF start = disabled ? p.disabledFill : p.start;
            FillGradient(dc, start, p.end, rect);
            behind = GradientBands(start, p.end, rect);
            BrushScope hollow(dc, BrushScope::kHollow);
            ::Rectangle(dc, L, T, R, B);
        } else {
            ::Rectangle(dc, L, T, R, B);
            behind = {GradientBand{L, R, fill}};
        }
    } else if (settings.showGradient && deepColour) {
        const int width = Settings(true).gradientWidth;
        const CRect gradient(L, T, L + width, B);
        FillGradient(dc, p.start, p.end, gradient);
        if (L + width < R)
            dc.FillSolidRect(CRect(L + width, T, R, B), p.end);
        behind = GradientBands(p.start, p.end, gradient);
        behind.push_back(GradientBand{L + width, R, p.end});
    } else {
        dc.FillSolidRect(CRect(L, T, L + kPlainStripeWidth, B), p.stripe);
        dc.FillSolidRect(CRect(L + kPlainStripeWidth, T, R, B), p.plain);
        behind = {GradientBand{L, L + kPlainStripeWidth, p.stripe},
                  GradientBand{L + kPlainStripeWidth, R, p.plain}};
    }

    if (item.IsSeparator()) {
        DrawSeparator(dc, rect, p.separator);
        return;
    }
    const CString label = item.GetLabel();
    if (label.empty())
        return;

    FontWeightScope weight(dc, item.IsDefault());
    // The texts' colours, or the light look's where those read better on the columns a text
    // covers (a gradient of a light and a dark colour of the user's own behind it).
    const COLORREF usual = inactive ? p.inactiveText : disabled ? p.disabledText : p.text;
    auto colourOver = [&](Columns covered) {
        if (!LightLabelsReadBetter(p, behind, covered))
            return usual;
        return inactive ? p.lightInactiveText : disabled ? p.lightDisabledText : p.lightText;
    };
    COLORREF labelColour = usual, acceleratorColour = usual;
    if (p.lightText != p.text) { // the light look has no other colours: nothing to measure
        const LONG labelLeft = L + kLabelIndent, acceleratorRight = R - kAcceleratorMargin;
        labelColour = colourOver({labelLeft, labelLeft + item.GetLabelWidth(dc)});
        acceleratorColour =
            colourOver({std::max<LONG>(labelLeft, acceleratorRight - item.GetAcceleratorWidth(dc)),
                        acceleratorRight});
    }
    ::SetTextColor(dc, labelColour);
    ::SetBkMode(dc, TRANSPARENT);
    DrawItemTexts(dc, item, label, rect, HidePrefixFlag(noAccelerators), acceleratorColour);

    // The check glyph is drawn in the text colour: an enabled item's in the palette's mark,
    // which differs from the label's where the box is lighter than the field; a disabled or
    // inactive one's in the palette's label colour, as the box is the palette's own.
    ::SetTextColor(dc, disabled || inactive ? usual : p.mark);
    const COLORREF boxFill = disabled ? p.disabledFill : selected ? p.selectedBoxFill : p.boxFill;
    const COLORREF dot = disabled ? p.disabledMark : p.mark;
    DrawBoxAndMark(dc, item, rect, selected,
                   {p.frame, boxFill, dot, boxFill, boxFill, p.iconOutline});
}

void CMenuSkin::PaintItemHighContrast(const CMenuSkinItem& item, CDC& dc, const CRect& rect,
                                      bool selected, bool hot, bool inactive, bool noAccelerators) {
    // The user's own colours, as the system draws its menus with them: no stripe, gradient
    // or tint, one field colour, the highlight pair for the item under the pointer.
    const bool highlighted = selected || (hot && !inactive);
    const bool disabled = item.IsDisabled();
    const COLORREF field = ::GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_MENU);
    const COLORREF text = disabled || inactive ? ::GetSysColor(COLOR_GRAYTEXT)
                          : highlighted        ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                               : ::GetSysColor(COLOR_MENUTEXT);
    dc.FillSolidRect(rect, field);

    if (item.IsSeparator()) {
        DrawSeparator(dc, rect, ::GetSysColor(COLOR_GRAYTEXT));
        return;
    }
    const CString label = item.GetLabel();
    if (label.empty())
        return;

    ::SetTextColor(dc, text);
    ::SetBkMode(dc, TRANSPARENT);
    FontWeightScope weight(dc, item.IsDefault());
    DrawItemTexts(dc, item, label, rect, HidePrefixFlag(noAccelerators));

    // A plain frame in the text's colour with the field showing through; the dot and the
    // glyph in the text's colour too.
    DrawBoxAndMark(dc, item, rect, selected, {text, BrushScope::kHollow, text, text, field});
}
