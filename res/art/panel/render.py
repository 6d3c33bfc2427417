#!/usr/bin/env python3
"""Renders the mode panel's pictures from the SVG sources in this folder into ../../pictures:
the background (PNG 204), the three states of each mode tile (PNG 200-203, 207-214) and the
shape mask (BITMAP 205). Needs Debian's librsvg2-bin (rsvg-convert) and python3."""
import math
import os
import re
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "pictures")

# resource id of each tile state: (normal, hover, selected)
TILES = {
    "normal": (203, 212, 211),
    "movie": (201, 208, 207),
    "picture": (200, 214, 213),
    "music": (202, 210, 209),
}

SQUARE = (14, 8, 272, 264, 30)  # x, y, width, height, corner radius of the tile's square
PINK = "#ffaec9"  # red 255, green 174, blue 201


def inner(svg_text):
    body = re.search(r"<svg[^>]*>(.*)</svg>", svg_text, re.S).group(1)
    return body


def rounded_outline(wobble, seed, inset=0.0):
    """A closed path around the tile's square that wanders a little, like a pen line."""
    x, y, w, h, r = SQUARE
    x, y, w, h = x + inset, y + inset, w - 2 * inset, h - 2 * inset
    points = []
    steps = 160
    perimeter = 2 * (w + h - 4 * r) + 2 * math.pi * r
    for i in range(steps):
        d = perimeter * i / steps
        px, py = point_on_rounded_rect(x, y, w, h, r, d)
        off = wobble * (math.sin(i * 0.37 + seed) + 0.6 * math.sin(i * 0.11 + 2 * seed))
        cx, cy = x + w / 2, y + h / 2
        length = math.hypot(px - cx, py - cy) or 1
        points.append((px + off * (px - cx) / length, py + off * (py - cy) / length))
    path = "M %.1f %.1f " % points[0] + " ".join("L %.1f %.1f" % p for p in points[1:])
    return path + " Z"


def point_on_rounded_rect(x, y, w, h, r, d):
    segments = [
        ("line", (x + r, y), (x + w - r, y)),
        ("arc", (x + w - r, y + r), -90),
        ("line", (x + w, y + r), (x + w, y + h - r)),
        ("arc", (x + w - r, y + h - r), 0),
        ("line", (x + w - r, y + h), (x + r, y + h)),
        ("arc", (x + r, y + h - r), 90),
        ("line", (x, y + h - r), (x, y + r)),
        ("arc", (x + r, y + r), 180),
    ]
    for kind, a, b in segments:
        if kind == "line":
            length = math.hypot(b[0] - a[0], b[1] - a[1])
            if d <= length:
                t = d / length
                return a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t
        else:
            length = math.pi * r / 2
            if d <= length:
                angle = math.radians(b + 90 * d / length)
                return a[0] + r * math.cos(angle), a[1] + r * math.sin(angle)
        d -= length
    return x + r, y


def tile(content, state):
    x, y, w, h, r = SQUARE
    parts = []
    if state == "normal":
        # the picture on a faint dark rounded square (black at alpha 26), transparent elsewhere
        parts.append('<rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="#000000" '
                     'fill-opacity="%.4f"/>' % (x, y, w, h, r, 26 / 255))
        parts.append(content)
    else:
        parts.append('<rect width="300" height="280" fill="#ffffff"/>')
        parts.append('<rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="#e8e8eb"/>'
                     % (x, y, w, h, r))
        parts.append(content)
        if state == "hover":
            # a pink hand-drawn outline, gone over twice as a pen would
            for seed, inset, width in ((0.4, 1.5, 6), (2.1, 3.5, 3)):
                parts.append('<path d="%s" fill="none" stroke="%s" stroke-width="%d" '
                             'stroke-linejoin="round"/>'
                             % (rounded_outline(2.2, seed, inset), PINK, width))
        else:
            # two black hand-drawn strokes crossing the tile beneath the picture
            parts.append('<path d="M 30 259 C 90 249 170 247 270 236" fill="none" '
                         'stroke="#000000" stroke-width="5" stroke-linecap="round"/>')
            parts.append('<path d="M 36 238 C 110 244 190 254 266 264" fill="none" '
                         'stroke="#000000" stroke-width="4" stroke-linecap="round"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="300" height="280" '
            'viewBox="0 0 300 280">%s</svg>' % "".join(parts))


def render(svg_text, width, height, png_path):
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(svg_text)
        name = f.name
    try:
        subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png",
                        "-o", png_path, name], check=True)
    finally:
        os.unlink(name)


def write_mask(path):
    """BITMAP 205: 1086 x 200, 24-bit, white from x 13 to 1062 and y 3 to 190 inclusive on
    pure black, nothing else."""
    width, height = 1086, 200
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray(stride)
        if 3 <= y <= 190:
            row[13 * 3:1063 * 3] = b"\xff" * (1050 * 3)
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 54))
        f.write(header)
        f.write(pixels)


def main():
    os.makedirs(OUT, exist_ok=True)
    render(open(os.path.join(HERE, "background.svg")).read(), 1086, 200,
           os.path.join(OUT, "204.png"))
    for mode, ids in TILES.items():
        content = inner(open(os.path.join(HERE, "content-%s.svg" % mode)).read())
        for state, rid in zip(("normal", "hover", "selected"), ids):
            render(tile(content, state), 300, 280, os.path.join(OUT, "%d.png" % rid))
    write_mask(os.path.join(OUT, "205.bmp"))
    print("rendered into", os.path.normpath(OUT), file=sys.stderr)


if __name__ == "__main__":
    main()
