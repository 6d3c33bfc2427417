#include "display/BitmapRegion.h"

namespace {

constexpr DWORD kCapacityStep = 100; // rectangles
constexpr DWORD kBatchLimit = 2000;  // rectangles per ExtCreateRegion call

DWORD RecordBytes(DWORD capacity) { return sizeof(RGNDATAHEADER) + capacity * sizeof(RECT); }

void ResetHeader(RGNDATAHEADER& header) {
    header.dwSize = sizeof(RGNDATAHEADER);
    header.iType = RDH_RECTANGLES;
    header.nCount = 0;
    header.nRgnSize = 0;
    ::SetRect(&header.rcBound, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0);
}

// Turns the batch into a region and ORs it into `result` (or makes it the result).
void FlushBatch(const RGNDATA* record, DWORD capacity, HRGN& result) {
    HRGN batch = ::ExtCreateRegion(nullptr, RecordBytes(capacity), record);
    if (result == nullptr) {
        result = batch;
    } else if (batch != nullptr) {
        ::CombineRgn(result, result, batch, RGN_OR);
        ::DeleteObject(batch);
    }
}

} // namespace

HRGN CreateRegionFromBitmap(HBITMAP bitmap) {
    if (bitmap == nullptr)
        return nullptr;
    HDC memory = ::CreateCompatibleDC(nullptr);
    if (memory == nullptr)
        return nullptr;

    BITMAP source{};
    ::GetObjectW(bitmap, sizeof(source), &source);
    const LONG width = source.bmWidth, height = source.bmHeight;

    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height; // positive: rows lie bottom-up in memory
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = ::CreateDIBSection(memory, reinterpret_cast<BITMAPINFO*>(&info),
                                         DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr) {
        ::DeleteDC(memory);
        return nullptr;
    }
    HGDIOBJ previousSection = ::SelectObject(memory, section);
    HDC sourceDc = ::CreateCompatibleDC(memory);
    if (sourceDc == nullptr) {
        ::SelectObject(memory, previousSection);
        ::DeleteObject(section);
        ::DeleteDC(memory);
        return nullptr;
    }

    BITMAP sectionInfo{};
    ::GetObjectW(section, sizeof(sectionInfo), &sectionInfo);
    LONG rowBytes = sectionInfo.bmWidthBytes;
    if (rowBytes % 4 != 0)
        rowBytes += 4 - rowBytes % 4;

    // From here on only the section's pixels are read: any source format is scanned as
    // 4-byte pixels.
    HGDIOBJ previousSource = ::SelectObject(sourceDc, bitmap);
    ::BitBlt(memory, 0, 0, width, height, sourceDc, 0, 0, SRCCOPY);

    auto release = [&] {
        ::SelectObject(sourceDc, previousSource);
        ::DeleteDC(sourceDc);
        ::SelectObject(memory, previousSection);
        ::DeleteObject(section);
        ::DeleteDC(memory);
    };

    DWORD capacity = kCapacityStep;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, RecordBytes(capacity));
    auto* record = block != nullptr ? static_cast<RGNDATA*>(::GlobalLock(block)) : nullptr;
    if (record == nullptr) {
        if (block != nullptr)
            ::GlobalFree(block);
        release();
        return nullptr;
    }
    ResetHeader(record->rdh);

    HRGN result = nullptr;
    bool failed = false;
    // The last row in memory is the picture's top row.
    const BYTE* row = static_cast<const BYTE*>(bits) + static_cast<size_t>(height - 1) * rowBytes;
    for (LONG y = 0; y < height && !failed; ++y) {
        for (LONG x = 0; x < width; ++x) {
            const LONG x0 = x;
            while (x < width) {
                const BYTE* pixel = row + static_cast<size_t>(x) * 4;
                if (IsNearBlack(pixel[0], pixel[1], pixel[2]))
                    break;
                ++x;
            }
            if (x == x0)
                continue;
            if (record->rdh.nCount >= capacity) {
                ::GlobalUnlock(block);
                HGLOBAL grown =
                    ::GlobalReAlloc(block, RecordBytes(capacity + kCapacityStep), GMEM_MOVEABLE);
                record = grown != nullptr ? static_cast<RGNDATA*>(::GlobalLock(grown)) : nullptr;
                if (record == nullptr) {
                    // No room to go on: give back everything made and report failure.
                    if (grown == nullptr)
                        ::GlobalFree(block);
                    else
                        ::GlobalFree(grown);
                    block = nullptr;
                    failed = true;
                    break;
                }
                block = grown;
                capacity += kCapacityStep;
            }
            RECT* rects = reinterpret_cast<RECT*>(record->Buffer);
            RECT& bound = record->rdh.rcBound;
            ::SetRect(&rects[record->rdh.nCount], x0, y, x, y + 1);
            if (x0 < bound.left)
                bound.left = x0;
            if (y < bound.top)
                bound.top = y;
            if (x > bound.right)
                bound.right = x;
            if (y + 1 > bound.bottom)
                bound.bottom = y + 1;
            if (++record->rdh.nCount == kBatchLimit) {
                FlushBatch(record, capacity, result);
                ResetHeader(record->rdh);
            }
        }
        row -= rowBytes;
    }

    if (failed) {
        if (result != nullptr)
            ::DeleteObject(result);
        release();
        return nullptr;
    }
    FlushBatch(record, capacity, result);
    ::GlobalUnlock(block);
    ::GlobalFree(block);
    release();
    return result;
}
