// A window region from a mask picture: every pixel that is not near-black belongs to it.
#pragma once

#include <windows.h>

// Near-black: blue, green and red each at most 16.
constexpr bool IsNearBlack(BYTE blue, BYTE green, BYTE red) {
    return blue <= 16 && green <= 16 && red <= 16;
}

// One rectangle per run of kept pixels per row, handed to the region maker in batches of at
// most 2000 and joined with OR. Null for a null bitmap or when a device context, the 32-bit
// copy or the rectangle record cannot be made (everything made is released first). The
// caller owns the region.
HRGN CreateRegionFromBitmap(HBITMAP bitmap);
