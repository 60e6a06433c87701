#!/usr/bin/env python3
"""Draws the desktop icon, resources/vemo.png, from the window icon.

Run from anywhere: python3 tools/draw_icon_png.py [output]
Reads resources/IconXpm.xpm (the image the window shows as its icon) and
writes it as a 32x32 RGBA PNG, transparent where the XPM says "None".
Only the standard library is used, and the output is the same bytes on every
run (no time stamp, fixed compression level).
"""
import os
import re
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
XPM = os.path.join(ROOT, "resources", "IconXpm.xpm")
PNG = os.path.join(ROOT, "resources", "vemo.png")


def read_xpm(path):
    """The XPM's pixels as rows of (r, g, b, a) tuples."""
    with open(path, encoding="ascii") as f:
        strings = re.findall(r'"((?:[^"\\]|\\.)*)"', f.read())
    width, height, colours, per_pixel = (int(v) for v in strings[0].split()[:4])
    palette = {}
    for line in strings[1:1 + colours]:
        key, fields = line[:per_pixel], line[per_pixel:].split()
        value = fields[fields.index("c") + 1]
        if value.lower() == "none":
            palette[key] = (0, 0, 0, 0)
        else:
            rgb = value.lstrip("#")
            palette[key] = (int(rgb[0:2], 16), int(rgb[2:4], 16), int(rgb[4:6], 16), 255)
    rows = []
    for line in strings[1 + colours:1 + colours + height]:
        rows.append([palette[line[i:i + per_pixel]] for i in range(0, width * per_pixel, per_pixel)])
    return width, height, rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(width, height, rows):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else PNG
    with open(out, "wb") as f:
        f.write(png_bytes(*read_xpm(XPM)))


if __name__ == "__main__":
    main()
