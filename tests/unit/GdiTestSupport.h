// A 32-bit top-down memory surface whose pixels a test reads back directly.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

// A 32-bit top-down DIB section and its pixels (blue, green, red, unused byte).
inline HBITMAP CreateTopDownDib(int width, int height, DWORD** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(bits),
                              nullptr, 0);
}

class Surface {
public:
    Surface(int width, int height, COLORREF fill = RGB(255, 255, 255))
        : m_width(width), m_height(height) {
        m_dc = ::CreateCompatibleDC(nullptr);
        m_bitmap = CreateTopDownDib(width, height, &m_bits);
        m_previous = ::SelectObject(m_dc, m_bitmap);
        Fill(fill);
    }
    ~Surface() {
        ::SelectObject(m_dc, m_previous);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC dc() const { return m_dc; }
    void Fill(COLORREF colour) {
        RECT all{0, 0, m_width, m_height};
        ::SetBkColor(m_dc, colour);
        ::ExtTextOutW(m_dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The pixel at (x, y). A point outside the surface (or a surface that could not be made)
    // fails the test and reads nothing: CLR_INVALID, which equals no colour RGB() makes.
    COLORREF At(int x, int y) const {
        if (m_bits == nullptr || x < 0 || y < 0 || x >= m_width || y >= m_height) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") outside the " << m_width << " x "
                          << m_height << " surface";
            return CLR_INVALID;
        }
        ::GdiFlush();
        DWORD bgra =
            m_bits[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
        return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    DWORD* m_bits = nullptr;
};

// True when each of red, green and blue lies within `tolerance` of the given value.
inline bool NearColour(COLORREF c, int r, int g, int b, int tolerance) {
    return std::abs(GetRValue(c) - r) <= tolerance && std::abs(GetGValue(c) - g) <= tolerance &&
           std::abs(GetBValue(c) - b) <= tolerance;
}

inline std::string Hex(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%06lX", static_cast<unsigned long>(c));
    return text;
}
