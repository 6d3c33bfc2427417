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

// The pop-up prepared last: its metrics and the item height measured with them.
struct OpeningState {
    std::optional<MenuMetrics> metrics; // unmade until first needed
    int itemHeight = 0;
};
OpeningState& Opening() {
    static OpeningState state;
    return state;
}

// The menu's text is the stock GUI font's face at that font's documented size (MenuFontPoints:
// MS Shell Dlg 8, whose 11 pixels at 96 are what GetObject reports for the stock font at
// 100 %). The size is not read from the stock font's height: Windows makes the stock objects
// once, at the DPI of the session's start, so after a change of scale without signing out its
// height belongs to neither the system's DPI nor the monitor's, and no call says which DPI it
// was.
//
// The menu's font at `dpi`: the stock GUI font's face at its points at that DPI (8 points:
// -11 pixels at 96, -16 at 144, -21 at 192), whatever DPI the stock font was made for.
// Selected for the scope and deleted at its end; the stock font itself where the font cannot
// be made.
class MenuFontScope {
public:
    MenuFontScope(HDC dc, UINT dpi) noexcept : m_dc(dc) {
        HGDIOBJ stock = ::GetStockObject(DEFAULT_GUI_FONT);
        LOGFONTW font{};
        if (::GetObjectW(stock, sizeof(font), &font) == sizeof(font)) {
            font.lfHeight = -::MulDiv(MenuFontPoints(font.lfCharSet), static_cast<int>(dpi), 72);
            font.lfWidth = 0; // the face's own proportions at that height
            m_made.reset(::CreateFontIndirectW(&font));
        }
        m_previous = ::SelectObject(dc, m_made ? static_cast<HGDIOBJ>(m_made.get()) : stock);
    }
    ~MenuFontScope() {
        if (m_previous != nullptr)
            ::SelectObject(m_dc, m_previous);
    }
    MenuFontScope(const MenuFontScope&) = delete;
    MenuFontScope& operator=(const MenuFontScope&) = delete;

private:
    HDC m_dc;
    UniqueFont m_made;
    HGDIOBJ m_previous = nullptr;
};

} // namespace

int MenuFontPoints(BYTE charSet) noexcept {
    switch (charSet) {
    case SHIFTJIS_CHARSET:
    case HANGUL_CHARSET:
    case JOHAB_CHARSET:
    case GB2312_CHARSET:
    case CHINESEBIG5_CHARSET:
        return 9;
    default:
        return 8;
    }
}

namespace {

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

// The label at the indent and the accelerator text right-aligned, in the font and colour
// selected (the accelerator in `acceleratorColour` where one is given).
void DrawItemTexts(HDC dc, const MenuMetrics& m, const CMenuSkinItem& item, const CString& label,
                   const CRect& rect, UINT hidePrefix, COLORREF acceleratorColour = CLR_INVALID) {
    CRect labelRect(rect.left + m.labelIndent, rect.top, rect.right, rect.bottom);
    ::DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &labelRect,
                DT_VCENTER | DT_SINGLELINE | hidePrefix);
    CString accelerator;
    if (item.GetAccelerator(accelerator) > 0) {
        CRect acceleratorRect(rect.left + m.labelIndent, rect.top, rect.right - m.acceleratorMargin,
                              rect.bottom);
        if (acceleratorColour != CLR_INVALID)
            ::SetTextColor(dc, acceleratorColour);
        // Drawn as it was measured, character for character: a key's name may be "&" (the
        // 1 key of a French layout), which is no mnemonic here.
        ::DrawTextW(dc, accelerator.c_str(), static_cast<int>(accelerator.size()), &acceleratorRect,
                    DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

// The check mark, a monochrome bitmap: the background colour fills around the mark and the
// text colour draws it. At 96 the system's bitmap, made for 96; at any other DPI the system's
// menu check drawn afresh at the glyph's scaled size, so it is as sharp as the text.
void DrawCheckGlyph(HDC dc, const MenuMetrics& m, const CRect& rect, int boxTop,
                    COLORREF background) {
    ::SetBkColor(dc, background);
    if (m.dpi == kBaseDpi) {
        if (HBITMAP check = ::LoadBitmapW(nullptr, MAKEINTRESOURCEW(OBM_CHECK))) {
            ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(check), 0,
                         rect.left + m.checkLeft, rect.top + m.checkTop, m.checkWidth,
                         rect.bottom - rect.top, DST_BITMAP | DSS_NORMAL);
            ::DeleteObject(check);
        }
        return;
    }
    // A square inside the box's frame, with a margin as wide as the frame at 96.
    const int side = m.boxSize - 2 * ScaleForDpi(2, m.dpi);
    UniqueMemoryDc glyphDc(::CreateCompatibleDC(dc));
    UniqueBitmap glyph(::CreateBitmap(side, side, 1, 1, nullptr));
    if (!glyphDc || !glyph)
        return;
    HGDIOBJ previous = ::SelectObject(glyphDc.get(), glyph.get());
    RECT square{0, 0, side, side};
    ::DrawFrameControl(glyphDc.get(), &square, DFC_MENU, DFCS_MENUCHECK);
    ::SelectObject(glyphDc.get(), previous);
    const int at = (m.boxSize - side) / 2;
    ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(glyph.get()), 0,
                 rect.left + m.boxInset + at, boxTop + at, side, side, DST_BITMAP | DSS_NORMAL);
}

// The separator: a line across the item at half its height, from where the text starts.
void DrawSeparator(HDC dc, const MenuMetrics& m, const CRect& rect, COLORREF colour) {
    PenScope pen(dc, 1, colour);
    const int y = (rect.top + rect.bottom) / 2;
    ::MoveToEx(dc, rect.left + m.labelIndent, y, nullptr);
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

// An outline `width` pixels wide in `colour` around the shape of a `size` x `size` icon at
// (x, y): the mode icons are drawn for a light field, and their dark edges (the monitor's
// body, the note) would vanish on a dark one. The icon is drawn over it afterwards.
void DrawIconOutline(HDC dc, HICON icon, int x, int y, int size, int width, COLORREF colour) {
    const int kSize = size + 2 * width; // the icon and the outline around it
    ScratchSurface shape(dc, kSize, kSize), outline(dc, kSize, kSize);
    if (shape.dc() == nullptr || outline.dc() == nullptr)
        return;
    // The icon's mask: black where it is opaque, on white.
    ::PatBlt(shape.dc(), 0, 0, kSize, kSize, WHITENESS);
    ::DrawIconEx(shape.dc(), width, width, icon, size, size, 0, nullptr, DI_MASK);
    // The shape moved up to `width` pixels each way, all in black.
    ::PatBlt(outline.dc(), 0, 0, kSize, kSize, WHITENESS);
    for (int k = 1; k <= width; ++k)
        for (const POINT d : {POINT{-k, 0}, POINT{k, 0}, POINT{0, -k}, POINT{0, k}})
            ::BitBlt(outline.dc(), d.x, d.y, kSize, kSize, shape.dc(), 0, 0, SRCAND);
    // The colour where that is black, the item unchanged where it is white (the raster
    // operation "PSDPxax": the pattern where the source is 0, the destination where it is 1).
    constexpr DWORD kPatternWhereSourceIsBlack = 0x00B8074A;
    BrushScope brush(dc, colour);
    ::BitBlt(dc, x - width, y - width, kSize, kSize, outline.dc(), 0, 0,
             kPatternWhereSourceIsBlack);
}

// The box behind a check-marked item's mark, then the mark: the item's icon (none for a
// disabled item), the radio dot, or the system's check glyph.
// The box is a square at the item's left, as far down as centres it in an item of the
// measured height (its top inset where the icon sets that height).
void DrawBoxAndMark(HDC dc, const MenuMetrics& m, const CMenuSkinItem& item, const CRect& rect,
                    bool selected, const MarkColours& colours) {
    const LONG L = rect.left, T = rect.top, B = rect.bottom;
    const int boxLeft = L + m.boxInset;
    const int boxTop = T + m.boxInset +
                       std::max(0, (CMenuSkin::MeasuredItemHeight() - m.boxInset - m.boxSize) / 2);
    const bool checked = item.IsChecked();
    if (checked) {
        PenScope pen(dc, 1, colours.boxFrame);
        BrushScope brush(dc, colours.boxFill);
        ::Rectangle(dc, boxLeft, boxTop, boxLeft + m.boxSize, std::min<int>(B, boxTop + m.boxSize));
    }
    if (item.m_image.HasImage()) {
        if (!item.IsDisabled()) {
            const int inBox =
                (m.boxSize - m.iconSize) / 2 - (selected && !checked ? m.iconLift : 0);
            const int x = boxLeft + inBox, y = boxTop + inBox;
            HICON icon = item.m_image.m_pIcons[item.m_image.m_nIndex];
            if (!checked && colours.iconOutline != CLR_INVALID)
                DrawIconOutline(dc, icon, x, y, m.iconSize, m.outline, colours.iconOutline);
            ::DrawIconEx(dc, x, y, icon, m.iconSize, m.iconSize, 0, nullptr, DI_NORMAL);
        }
    } else if (checked && item.IsRadio()) {
        PenScope pen(dc, 1, colours.dot);
        BrushScope brush(dc, colours.dot);
        const int cx = L + m.dotCentre, cy = (T + B) / 2;
        ::Ellipse(dc, cx - m.dotLeft, cy - m.dotTop, cx + m.dotRight, cy + m.dotBottom);
        const int px = cx + m.dotPixelX, py = cy + m.dotPixelY;
        if (m.dotPixel == 1) {
            ::SetPixel(dc, px, py, colours.dotPixel);
        } else {
            const RECT point{px, py, px + m.dotPixel, py + m.dotPixel};
            UniqueBrush fill(::CreateSolidBrush(colours.dotPixel));
            if (fill)
                ::FillRect(dc, &point, fill.get());
        }
    } else if (checked) {
        DrawCheckGlyph(dc, m, rect, boxTop, colours.glyphBackground);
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

DWORD CMenuSkin::ItemMeasureWord(int widestLabel, int widestAccelerator, int height) {
    const int over = std::max(0, widestAccelerator - 0xFF);
    return MeasureWord(widestLabel + over, widestAccelerator - over, height);
}

MenuMetrics MenuMetrics::ForDpi(UINT dpi) {
    if (dpi == 0)
        dpi = kBaseDpi;
    auto s = [dpi](int at96) { return ScaleForDpi(at96, dpi); };
    MenuMetrics m;
    m.dpi = dpi;
    m.iconSize = dpi == kBaseDpi ? 16 : SmallIconSizeForDpi(dpi);
    m.labelIndent = s(30);
    m.plainStripeWidth = s(22);
    m.acceleratorMargin = s(12);
    m.extraItemWidth = s(42);
    m.textGap = s(2);
    m.itemPadding = s(4);
    m.separatorPadding = s(2);
    m.boxInset = s(1);
    m.boxSize = m.iconSize + s(3);
    m.iconLift = s(1);
    m.outline = s(1);
    m.checkLeft = s(5);
    m.checkTop = s(3);
    m.checkWidth = s(15);
    m.dotCentre = s(25) / 2;
    m.dotLeft = s(4);
    m.dotTop = s(3);
    m.dotRight = s(3);
    m.dotBottom = s(4);
    m.dotPixelX = s(1);
    m.dotPixelY = s(2);
    m.dotPixel = s(1);
    return m;
}

const MenuMetrics& CMenuSkin::Metrics() {
    // Made once per DPI: a preparation at the DPI of the last one keeps its metrics.
    OpeningState& opening = Opening();
    if (!opening.metrics)
        opening.metrics = MenuMetrics::ForDpi(SystemDpi());
    return *opening.metrics;
}

int CMenuSkin::MeasuredItemHeight() {
    return Opening().itemHeight;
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

    // The menu opens at the pointer, on that monitor and at its DPI.
    POINT pointer{};
    ::GetCursorPos(&pointer);
    const UINT dpi = DpiAtPoint(pointer);
    OpeningState& opening = Opening();
    if (!opening.metrics || opening.metrics->dpi != dpi)
        opening.metrics = MenuMetrics::ForDpi(dpi);
    const MenuMetrics& m = *opening.metrics;

    CWinApp* app = AfxGetApp();
    HWND mainWindow =
        app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
    HDC dc = ::GetDC(mainWindow);
    {
        MenuFontScope font(dc, m.dpi);
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        const int h = metrics.tmHeight;
        // The taller of the box below its inset and the text with its gap and padding: at 96
        // the icon's 16 or the text's height and 2, and 4.
        const int itemHeight = std::max(m.boxInset + m.boxSize, h + m.textGap + m.itemPadding);
        const int separatorHeight = h / 2 + m.separatorPadding;
        opening.itemHeight = itemHeight;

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
                                  : ItemMeasureWord(widestLabel, widestAccelerator, itemHeight);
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
    measure->itemWidth = static_cast<UINT>(((word >> 16) & 0xFFFF) + ((word >> 8) & 0xFF) +
                                           Metrics().extraItemWidth);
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
    Opening() = OpeningState{};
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
    MenuFontScope font(buffer, Metrics().dpi);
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
    const MenuMetrics& m = Metrics();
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
        const int width = ScaleForDpi(Settings(true).gradientWidth, m.dpi);
        const CRect gradient(L, T, L + width, B);
        FillGradient(dc, p.start, p.end, gradient);
        if (L + width < R)
            dc.FillSolidRect(CRect(L + width, T, R, B), p.end);
        behind = GradientBands(p.start, p.end, gradient);
        behind.push_back(GradientBand{L + width, R, p.end});
    } else {
        dc.FillSolidRect(CRect(L, T, L + m.plainStripeWidth, B), p.stripe);
        dc.FillSolidRect(CRect(L + m.plainStripeWidth, T, R, B), p.plain);
        behind = {GradientBand{L, L + m.plainStripeWidth, p.stripe},
                  GradientBand{L + m.plainStripeWidth, R, p.plain}};
    }

    if (item.IsSeparator()) {
        DrawSeparator(dc, m, rect, p.separator);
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
        const LONG labelLeft = L + m.labelIndent, acceleratorRight = R - m.acceleratorMargin;
        labelColour = colourOver({labelLeft, labelLeft + item.GetLabelWidth(dc)});
        acceleratorColour =
            colourOver({std::max<LONG>(labelLeft, acceleratorRight - item.GetAcceleratorWidth(dc)),
                        acceleratorRight});
    }
    ::SetTextColor(dc, labelColour);
    ::SetBkMode(dc, TRANSPARENT);
    DrawItemTexts(dc, m, item, label, rect, HidePrefixFlag(noAccelerators), acceleratorColour);

    // The check glyph is drawn in the text colour: an enabled item's in the palette's mark,
    // which differs from the label's where the box is lighter than the field; a disabled or
    // inactive one's in the palette's label colour, as the box is the palette's own.
    ::SetTextColor(dc, disabled || inactive ? usual : p.mark);
    const COLORREF boxFill = disabled ? p.disabledFill : selected ? p.selectedBoxFill : p.boxFill;
    const COLORREF dot = disabled ? p.disabledMark : p.mark;
    DrawBoxAndMark(dc, m, item, rect, selected,
                   {p.frame, boxFill, dot, boxFill, boxFill, p.iconOutline});
}

void CMenuSkin::PaintItemHighContrast(const CMenuSkinItem& item, CDC& dc, const CRect& rect,
                                      bool selected, bool hot, bool inactive, bool noAccelerators) {
    // The user's own colours, as the system draws its menus with them: no stripe, gradient
    // or tint, one field colour, the highlight pair for the item under the pointer.
    const MenuMetrics& m = Metrics();
    const bool highlighted = selected || (hot && !inactive);
    const bool disabled = item.IsDisabled();
    const COLORREF field = ::GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_MENU);
    const COLORREF text = disabled || inactive ? ::GetSysColor(COLOR_GRAYTEXT)
                          : highlighted        ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                               : ::GetSysColor(COLOR_MENUTEXT);
    dc.FillSolidRect(rect, field);

    if (item.IsSeparator()) {
        DrawSeparator(dc, m, rect, ::GetSysColor(COLOR_GRAYTEXT));
        return;
    }
    const CString label = item.GetLabel();
    if (label.empty())
        return;

    ::SetTextColor(dc, text);
    ::SetBkMode(dc, TRANSPARENT);
    FontWeightScope weight(dc, item.IsDefault());
    DrawItemTexts(dc, m, item, label, rect, HidePrefixFlag(noAccelerators));

    // A plain frame in the text's colour with the field showing through; the dot and the
    // glyph in the text's colour too.
    DrawBoxAndMark(dc, m, item, rect, selected, {text, BrushScope::kHollow, text, text, field});
}
