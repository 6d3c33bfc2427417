// Figures of the program's drawing, measured in this process on the program's own code and
// resources: one paint of the mode panel, the panel's region from its mask, one skinned menu
// item; each beside the least work that draws or makes the same thing.
#include "Bench.h"

#include "display/BitmapRegion.h"
#include "display/MainDisplay.h"
#include "framework/Gdi.h"
#include "menuskin/DrawScopes.h"
#include "menuskin/MenuSkin.h"
#include "res/resource.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

namespace bench {
namespace {

// Both are looked up in the running executable: the background under the custom type PNG, the mask
// as an ordinary bitmap resource.
constexpr UINT kBackgroundPicture = 204;
constexpr UINT kMaskBitmap = 205;

// Dispatches this thread's messages for at least `ms` milliseconds. The test comes last, so
// Pump(0) still empties the queue once and sleeps once.
void Pump(DWORD ms) {
    const double end = NowMs() + ms;
    MSG msg;
    do {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(1);
    } while (NowMs() < end);
}

// A 32-bit DIB section: rows bottom-up for a positive height, top-down for a negative one.
HBITMAP CreateSection32(LONG width, LONG height, void** pixels) {
    // The zeroed header means uncompressed pixels. At 32 bits a row is exactly width * 4 bytes
    // with no padding, and the callers' index arithmetic counts on that. The caller owns the
    // bitmap, and `pixels` points into it until it is deleted.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, pixels, nullptr, 0);
}

// ---- figure 6: one paint of the mode panel ----------------------------------------------------

// The mandated work of a paint: the five pictures decoded from their PNG resources and drawn
// scaled into a 900 x 200 memory bitmap, with the GDI+ calls the panel uses and nothing else.
void DecodeAndDraw(Gdiplus::Graphics& graphics, UINT id, const RECT& rect) {
    // A null module means this executable. The resource's memory belongs to the module, so nothing
    // here frees it.
    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), L"PNG");
    const DWORD size = ::SizeofResource(nullptr, resource);
    const void* bytes = ::LockResource(::LoadResource(nullptr, resource));
    // A stream over global memory needs a movable block of its own, so the resource is copied
    // first.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(::GlobalLock(block), bytes, size);
    // FALSE keeps the stream from freeing the block, which is therefore freed by hand at the end.
    IStream* stream = nullptr;
    ::CreateStreamOnHGlobal(block, FALSE, &stream);
    auto* bitmap = new Gdiplus::Bitmap(stream);
    // Gives up only this function's reference; the bitmap holds its own, because GDI+ may read the
    // stream as late as the drawing.
    stream->Release();
    // With an explicit width and height the picture fills the rectangle, whatever resolution the
    // PNG states.
    graphics.DrawImage(bitmap, static_cast<INT>(rect.left), static_cast<INT>(rect.top),
                       static_cast<INT>(rect.right - rect.left),
                       static_cast<INT>(rect.bottom - rect.top));
    // The bitmap goes before the block, since it can read from that memory for as long as it
    // lives.
    delete bitmap;
    ::GlobalUnlock(block);
    ::GlobalFree(block);
}

// Times a real panel window painting itself against the same pictures drawn into a memory bitmap,
// in alternate turns so that both see the same machine load. An early return leaves `measured`
// false and the reason in the note.
void MeasurePanelPaint(const Options& options, Row& row) {
    MainDisplay panel;
    if (!panel.CreateWithParent(IDD_MAIN_DISPLAY, ::GetDesktopWindow())) {
        row.note = "the mode panel could not be created";
        return;
    }
    ::ShowWindow(panel.m_hWnd, SW_SHOWNOACTIVATE);
    ::UpdateWindow(panel.m_hWnd);
    // Lets the messages that come with showing the window be handled before any timing.
    Pump(200);

    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    // Made from the screen's DC: a new memory DC holds a one-pixel monochrome bitmap, and a bitmap
    // compatible with that would be monochrome too.
    HBITMAP surface =
        ::CreateCompatibleBitmap(screen, MainDisplay::kSurfaceWidth, MainDisplay::kHeight);
    ::ReleaseDC(nullptr, screen);
    // Kept so that it can be selected back, because a bitmap still selected into a DC cannot be
    // deleted.
    HGDIOBJ previous = ::SelectObject(memory, surface);

    // A full run makes 105 rounds and keeps 100; a quick one makes 8 and keeps 3.
    const int samples = Count(options, 100, 3), warmUp = 5;
    std::vector<double> ours, baseline;
    for (int i = 0; i < warmUp + samples; ++i) {
        ::InvalidateRect(panel.m_hWnd, nullptr, FALSE);
        // The clock starts after the invalidation. UpdateWindow then sends WM_PAINT straight to
        // the window and returns when it is handled, so the interval holds one whole paint.
        // Without an invalid area it would send nothing.
        double t0 = NowMs();
        ::UpdateWindow(panel.m_hWnd);
        double t1 = NowMs();
        {
            // Its own scope ends the Graphics object before t2 is read, so setting it up and
            // tearing it down count in the baseline.
            Gdiplus::Graphics graphics(memory);
            DecodeAndDraw(graphics, kBackgroundPicture,
                          RECT{0, 0, MainDisplay::kSurfaceWidth, MainDisplay::kHeight});
            for (int tile = 0; tile < 4; ++tile)
                DecodeAndDraw(graphics, TilePicture(tile, TILE_NORMAL), TileRect(tile));
        }
        double t2 = NowMs();
        if (i >= warmUp) {
            ours.push_back(t1 - t0);
            baseline.push_back(t2 - t1);
        }
        // Handles queued messages between rounds, outside both timed intervals.
        Pump(0);
    }
    ::SelectObject(memory, previous);
    ::DeleteObject(surface);
    ::DeleteDC(memory);
    panel.DestroyWindow();

    row.measured = true;
    row.ours = Median(ours);
    row.baseline = Median(baseline);
    row.note = Format("%d paints each, after %d to warm up", samples, warmUp);
}

// ---- figure 7 and the growth: regions from masks ------------------------------------------------

// A 32-bit bottom-up copy of `bitmap` made the plain way, held while the object lives.
struct Copy32 {
    // Constructor and destructor form a pair: the section stays selected into this DC for the
    // object's whole life.
    HDC dc = nullptr;
    HBITMAP section = nullptr;
    HGDIOBJ previous = nullptr;
    // First byte of the bottom row. It points into `section` and is valid only while this object
    // exists.
    const BYTE* bits = nullptr;
    LONG width = 0, height = 0;

    // The blit converts the source to 32 bits whatever its own depth, so readers need to handle
    // one pixel layout only.
    explicit Copy32(HBITMAP bitmap) {
        BITMAP source{};
        ::GetObjectW(bitmap, sizeof(source), &source);
        width = source.bmWidth;
        height = source.bmHeight;
        dc = ::CreateCompatibleDC(nullptr);
        void* pixels = nullptr;
        section = CreateSection32(width, height, &pixels);
        bits = static_cast<const BYTE*>(pixels);
        previous = ::SelectObject(dc, section);
        // A bitmap can be selected into only one DC at a time, so the source is selected out again
        // before the constructor returns and the caller can go on using it.
        HDC sourceDc = ::CreateCompatibleDC(dc);
        HGDIOBJ sourcePrevious = ::SelectObject(sourceDc, bitmap);
        ::BitBlt(dc, 0, 0, width, height, sourceDc, 0, 0, SRCCOPY);
        ::SelectObject(sourceDc, sourcePrevious);
        ::DeleteDC(sourceDc);
    }
    ~Copy32() {
        ::SelectObject(dc, previous);
        ::DeleteObject(section);
        ::DeleteDC(dc);
    }
    // A copy would release the same three handles a second time.
    Copy32(const Copy32&) = delete;
    Copy32& operator=(const Copy32&) = delete;
};

// The region's rectangles in one record: the runs of pixels that are not near-black.
std::vector<BYTE> RegionRecord(HBITMAP bitmap) {
    // Scans from the top row down and from left to right, giving one rectangle of height 1 per
    // run; runs in neighbouring rows are not merged.
    Copy32 copy(bitmap);
    std::vector<RECT> rects;
    for (LONG y = 0; y < copy.height; ++y) {
        // Rows are stored bottom-up while y counts from the top: with a height of 200, y = 0 reads
        // stored row 199.
        const BYTE* row = copy.bits + static_cast<size_t>(copy.height - 1 - y) * copy.width * 4;
        // Each pass takes a whole run or skips one near-black pixel, so x always moves on. For
        // kept, kept, black, kept, the passes give 0 to 2, skip pixel 2, then give 3 to 4; right
        // edges are exclusive.
        for (LONG x = 0; x < copy.width;) {
            const LONG x0 = x;
            // The bytes are passed in memory order: blue, green, red. The width is tested first,
            // so the scan never reads past the row.
            while (x < copy.width && !IsNearBlack(row[x * 4], row[x * 4 + 1], row[x * 4 + 2]))
                ++x;
            if (x > x0)
                rects.push_back(RECT{x0, y, x, y + 1});
            else
                ++x;
        }
    }
    // Sized from the header alone, as RGNDATA also counts a placeholder for its buffer. Two runs
    // need 32 + 2 * 16 = 64 bytes.
    std::vector<BYTE> record(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(record.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    // The bound is the whole bitmap, not the tightest box around the runs.
    data->rdh.rcBound = RECT{0, 0, copy.width, copy.height};
    // An all-black mask gives no rectangles, and then there is nothing to copy.
    if (!rects.empty())
        std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return record;
}

// The mandated work of a region: the mask copied into a 32-bit section, and one region made
// from the same rectangles.
HRGN MandatedRegion(HBITMAP mask, const std::vector<BYTE>& record) {
    // The copy's pixels are not read; making and releasing it is the cost wanted here. The
    // rectangles come ready in `record`, so finding them is not part of the baseline. The caller
    // owns the region.
    Copy32 copy(mask);
    return ::ExtCreateRegion(nullptr, static_cast<DWORD>(record.size()),
                             reinterpret_cast<const RGNDATA*>(record.data()));
}

void MeasureMaskRegion(const Options& options, Row& row) {
    // Zero width and height without LR_DEFAULTSIZE keep the picture's own size.
    HBITMAP mask = static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                     MAKEINTRESOURCEW(kMaskBitmap), IMAGE_BITMAP, 0,
                                                     0, LR_CREATEDIBSECTION));
    if (mask == nullptr) {
        row.note = "the mask picture is missing";
        return;
    }
    // Built once, before the timed rounds, so the scan does not weigh on either side.
    const std::vector<BYTE> record = RegionRecord(mask);
    const DWORD rects = reinterpret_cast<const RGNDATA*>(record.data())->rdh.nCount;

    // Checks once, before timing, that both ways make the same area. A difference shows only in
    // the note and does not stop the measurement.
    HRGN ourRegion = CreateRegionFromBitmap(mask);
    HRGN plainRegion = MandatedRegion(mask, record);
    const bool same = ourRegion != nullptr && ::EqualRgn(ourRegion, plainRegion);
    ::DeleteObject(ourRegion);
    ::DeleteObject(plainRegion);

    const int samples = Count(options, 200, 3), warmUp = 5;
    std::vector<double> ours, baseline;
    for (int i = 0; i < warmUp + samples; ++i) {
        // Each interval includes deleting the region, the same way on both sides.
        double t0 = NowMs();
        ::DeleteObject(CreateRegionFromBitmap(mask));
        double t1 = NowMs();
        ::DeleteObject(MandatedRegion(mask, record));
        double t2 = NowMs();
        if (i >= warmUp) {
            // Milliseconds to microseconds, the unit of this row: 0.25 ms is stored as 250.
            ours.push_back((t1 - t0) * 1000);
            baseline.push_back((t2 - t1) * 1000);
        }
    }
    ::DeleteObject(mask);
    row.measured = true;
    row.ours = Median(ours);
    row.baseline = Median(baseline);
    row.note = Format("%d regions each; %lu rectangles; same region as the mandated one: %s",
                      samples, static_cast<unsigned long>(rects), same ? "yes" : "NO");
}

// A mask of `runs` runs: rows of 1000 pixels, every other pixel kept.
HBITMAP GeneratedMask(int runs) {
    constexpr LONG kWidth = 1000;
    // Each row holds 500 runs, so 10000 runs make 20 rows. `runs` should be a multiple of 500, as
    // a remainder is dropped.
    const LONG height = runs / (kWidth / 2);
    void* pixels = nullptr;
    HBITMAP bitmap = CreateSection32(kWidth, height, &pixels);
    if (bitmap == nullptr)
        return nullptr;
    auto* bits = static_cast<DWORD*>(pixels);
    // White on even columns and black on odd ones makes every kept pixel a run of its own. All
    // rows are alike, so their bottom-up order does not matter.
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < kWidth; ++x)
            bits[y * kWidth + x] = x % 2 == 0 ? 0xFFFFFF : 0x000000;
    return bitmap;
}

// Writes only to the report's notes, so it has no row, no ratio and no budget.
void MeasureRegionGrowth(const Options& options, Report& report) {
    const std::vector<int> sizes =
        options.quick ? std::vector<int>{1000, 10000} : std::vector<int>{10000, 100000, 1000000};
    report.notes.push_back("Region from a generated mask, by number of runs (no budget):");
    report.notes.push_back(Format("  %9s %12s %14s %10s %16s", "runs", "ours ms", "ours us/run",
                                  "growth", "one region ms"));
    // Zero means no size has been measured yet. If the smallest mask cannot be made, the next one
    // that can becomes the reference.
    double firstPerRun = 0;
    for (int runs : sizes) {
        HBITMAP mask = GeneratedMask(runs);
        if (mask == nullptr) {
            report.notes.push_back(Format("  %9d  (no memory for the mask)", runs));
            continue;
        }
        const std::vector<BYTE> record = RegionRecord(mask);
        // Larger masks are repeated less to keep the run short: 5 times for 10000 runs, 3 for
        // 100000, once for 1000000.
        const int repeats = runs >= 1000000 ? 1 : runs >= 100000 ? 3 : 5;
        std::vector<double> ours, plain;
        for (int i = 0; i < repeats; ++i) {
            double t0 = NowMs();
            ::DeleteObject(CreateRegionFromBitmap(mask));
            double t1 = NowMs();
            ::DeleteObject(MandatedRegion(mask, record));
            double t2 = NowMs();
            ours.push_back(t1 - t0);
            plain.push_back(t2 - t1);
        }
        ::DeleteObject(mask);
        // For example, 5 ms for 10000 runs is 0.5 us per run; 80 ms for 100000 is 0.8, printed as
        // a growth of 1.60x.
        const double ms = Median(ours), perRun = ms * 1000 / runs;
        if (firstPerRun == 0)
            firstPerRun = perRun;
        report.notes.push_back(Format("  %9d %12.2f %14.4f %9.2fx %16.2f", runs, ms, perRun,
                                      perRun / firstPerRun, Median(plain)));
    }
    report.notes.push_back("  (growth: cost per run against the smallest mask; 1.00x is linear)");
}

// ---- figure 8: one skinned menu item -------------------------------------------------------

std::vector<DWORD> Capture(HDC dc, const RECT& rect) {
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    void* pixels = nullptr;
    // The negative height makes the rows top-down, so the first element is the rectangle's top
    // left pixel.
    HBITMAP section = CreateSection32(width, -height, &pixels);
    HDC copy = ::CreateCompatibleDC(dc);
    HGDIOBJ previous = ::SelectObject(copy, section);
    ::BitBlt(copy, 0, 0, width, height, dc, rect.left, rect.top, SRCCOPY);
    // Copied out before the section is deleted, because `pixels` points into it.
    std::vector<DWORD> result(static_cast<const DWORD*>(pixels),
                              static_cast<const DWORD*>(pixels) + width * height);
    ::SelectObject(copy, previous);
    ::DeleteDC(copy);
    ::DeleteObject(section);
    return result;
}

// Opens no menu: it fills in the owner-draw structures by hand and times DrawItem against
// PaintItem called directly on the window's DC.
void MeasureMenuItem(const Options& options, Row& row) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    HMENU bar = ::LoadMenuW(instance, MAKEINTRESOURCEW(IDR_MENU_TRAY));
    // The popup belongs to the bar, so destroying the bar at the end frees both.
    HMENU popup = bar != nullptr ? ::GetSubMenu(bar, 0) : nullptr;
    if (popup == nullptr) {
        row.note = "the tray menu is missing";
        return;
    }
    // Prepared as the frame prepares its menu: icons registered, the current mode checked.
    HICON icons[4] = {};
    for (int i = 0; i < 4; ++i) {
        icons[i] = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_MODE_NORMAL + i),
                                                   IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
        // Relies on the four icon ids and the four command ids each being consecutive. The map is
        // shared and the icons are local to this call, so the entries are taken out again before
        // it returns.
        CMenuSkin::ImageByCommand()[ID_MODE_NORMAL + i] = CImgDesc{icons, i};
    }
    constexpr int kPosition = 1;
    ::CheckMenuItem(popup, kPosition, MF_BYPOSITION | MF_CHECKED);
    // Done before the item's data is read below, so that MeasureItem receives what the prepared
    // popup holds.
    CMenuSkin::InitPopup(popup, true);

    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    MENUITEMINFOW data{};
    data.cbSize = sizeof(data);
    data.fMask = MIIM_DATA;
    ::GetMenuItemInfoW(popup, kPosition, TRUE, &data);
    measure.itemData = data.dwItemData;
    CMenuSkin::MeasureItem(&measure);
    const int width = static_cast<int>(measure.itemWidth);
    const int height = static_cast<int>(measure.itemHeight);
    // Places the item as if those above it had the same height: at 38 pixels, position 1 spans 38
    // to 76.
    const RECT rect{0, height * kPosition, width, height * (kPosition + 1)};

    // The target: a menu-sized window on the screen, painted as the system's menu window is.
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"TaviloBenchMenuTarget";
    ::RegisterClassW(&wc);
    // Visible and topmost because the pixels are read back from its DC, and parts covered by other
    // windows would be clipped.
    HWND target = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, wc.lpszClassName, L"",
                                    WS_POPUP | WS_VISIBLE, 20, 20, width, height * 6, nullptr,
                                    nullptr, instance, nullptr);
    Pump(100);
    HDC dc = ::GetDC(target);

    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_MENU;
    draw.itemID = ::GetMenuItemID(popup, kPosition);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = ODS_SELECTED;
    // For a menu item, the owner-draw structure carries the menu's handle in this window field.
    draw.hwndItem = reinterpret_cast<HWND>(popup);
    draw.hDC = dc;
    draw.rcItem = rect;
    // Read once, outside the timed rounds, so the direct way pays only for painting.
    const CMenuSkinItem item(popup, draw.itemID, false);
    // The DC wrapper and the font scope are made anew on each call and so count in the baseline.
    auto direct = [&] {
        CDC on(dc);
        DefaultFontScope font(dc);
        CMenuSkin::PaintItem(item, on, CRect(rect), true, false, false, false);
    };

    // Both ways draw into the same rectangle, so the first result must be captured before the
    // second is drawn over it.
    CMenuSkin::DrawItem(&draw, target);
    const std::vector<DWORD> buffered = Capture(dc, rect);
    direct();
    const bool samePixels = Capture(dc, rect) == buffered;

    const int samples = Count(options, 1000, 5), warmUp = 20;
    std::vector<double> ours, baseline;
    for (int i = 0; i < warmUp + samples; ++i) {
        double t0 = NowMs();
        CMenuSkin::DrawItem(&draw, target);
        double t1 = NowMs();
        direct();
        double t2 = NowMs();
        if (i >= warmUp) {
            ours.push_back((t1 - t0) * 1000);
            baseline.push_back((t2 - t1) * 1000);
        }
    }
    ::ReleaseDC(target, dc);
    ::DestroyWindow(target);
    ::DestroyMenu(bar);
    // The map entry goes first, so the shared map never refers to a destroyed icon.
    for (int i = 0; i < 4; ++i) {
        CMenuSkin::ImageByCommand().erase(ID_MODE_NORMAL + i);
        ::DestroyIcon(icons[i]);
    }
    row.measured = true;
    row.ours = Median(ours);
    row.baseline = Median(baseline);
    row.note = Format("%d items each, %d x %d pixels; same pixels both ways: %s", samples, width,
                      height, samePixels ? "yes" : "NO");
}

} // namespace

void MeasureDrawingFigures(const Options& options, Report& report) {
    // The last value is the largest allowed ratio: at 1.15, 11 ms against 10 ms is within budget
    // and 12 ms is not.
    Row panel{"6 one paint of the mode panel", "ms", 1.15};
    Row region{"7 region from the shipped mask", "us", 1.5};
    Row menu{"8 one menu item highlighted checked with icon", "us", 2.5};
    // The order matters: figure numbers are counted up from 6 along this array.
    const std::pair<Row*, void (*)(const Options&, Row&)> figures[] = {
        {&panel, MeasurePanelPaint}, {&region, MeasureMaskRegion}, {&menu, MeasureMenuItem}};
    int number = 6;
    for (const auto& [row, measure] : figures) {
        // The number advances for skipped figures too. With only bit 7 set, 6 is skipped, 7 is
        // measured and 8 is skipped.
        if (options.Wants(number++))
            measure(options, *row);
        else
            row->note = "not asked for";
        // The report takes a copy, so a row must be complete by now. Skipped rows are added too,
        // which keeps the table's shape the same.
        report.rows.push_back(*row);
    }
    // Having no row, the growth is not seen by --require-all, which looks at rows only.
    if (options.Wants(9))
        MeasureRegionGrowth(options, report);
}

} // namespace bench
