#!/usr/bin/env python3
"""Renders the large mode icons (groups 140-143 and 150-153 at 82 x 82, 160-163 and 170-173
at 72 x 72) from the mode panel's picture sources, so they share the panel's style: the
first of each pair of groups shows the picture alone, the second on the panel's light
rounded square. Needs rsvg-convert and python3; writes into ../icons."""
import os
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MODES = ["normal", "movie", "picture", "music"]  # index = mode
GROUPS = [(140, 82, False), (150, 82, True), (160, 72, False), (170, 72, True)]


def icon_svg(mode, framed):
    body = re.search(r"<svg[^>]*>(.*)</svg>",
                     open(os.path.join(HERE, "panel", "content-%s.svg" % mode)).read(), re.S).group(1)
    square = ('<rect x="8" y="0" width="284" height="280" rx="40" fill="#e8e8eb"/>'
              if framed else "")
    # The 300 x 280 picture, centred in a square.
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="300" height="300" '
            'viewBox="0 -10 300 300">%s%s</svg>' % (square, body))


def main():
    out = os.path.join(HERE, "..", "icons")
    for first, size, framed in GROUPS:
        for index, mode in enumerate(MODES):
            with tempfile.TemporaryDirectory() as tmp:
                svg, png = os.path.join(tmp, "icon.svg"), os.path.join(tmp, "icon.png")
                open(svg, "w").write(icon_svg(mode, framed))
                subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png",
                                "-o", png, svg], check=True)
                subprocess.run(["python3", os.path.join(HERE, "png2ico.py"),
                                os.path.join(out, "mode-%d.ico" % (first + index)), png], check=True)


if __name__ == "__main__":
    main()
