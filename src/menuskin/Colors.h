// Colour operations in the HLS model (hue, lightness, saturation, 0..255 each; hue 255 is
// 360 degrees), computed in single precision with truncation, so every derived colour of the
// skin is reproducible to the bit.
#pragma once

#include <windows.h>

#include <vector>

class CDC;

// Packed HLS: hue in bits 0-7, lightness 8-15, saturation 16-23.
DWORD RgbToHls(COLORREF colour);
COLORREF HlsToRgb(DWORD hls);
BYTE HueToComponent(float m1, float m2, float hue);

COLORREF LightenColor(COLORREF colour, int percent); // lightness p% of the way to 255
COLORREF DarkenColor(COLORREF colour, int percent);  // lightness scaled to p%
COLORREF TintColor(COLORREF colour, int lightenPercent, int saturationPercent);

// How readable one colour is on another, as the web's accessibility guidelines measure it:
// the ratio of the two relative luminances (sRGB), each plus 0.05, the lighter over the
// darker. 1 for equal luminance, 21 for black and white; the guidelines ask 4.5 of body text.
double RelativeLuminance(COLORREF colour);
double ContrastRatio(COLORREF a, COLORREF b);

// A horizontal gradient from `start` at rect's left edge to `end` at its right, drawn through
// an off-screen buffer over the context's whole clip box: whatever of the clip box lies
// outside `rect` is replaced too, so a caller paints the rest of its area afterwards.
void FillGradient(CDC& dc, COLORREF start, COLORREF end, const RECT& rect);

// The bands such a gradient is painted in, left to right: columns [left, right) in one colour
// each, together covering rect's width (one band where start is end).
struct GradientBand {
    LONG left, right;
    COLORREF colour;
};
std::vector<GradientBand> GradientBands(COLORREF start, COLORREF end, const RECT& rect);
