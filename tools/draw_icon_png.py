#!/usr/bin/env python3
"""Draws the desktop icons, resources/vemo-<N>.png, from the window icon's design.

Run from anywhere: python3 tools/draw_icon_png.py [folder]
Writes one RGBA PNG per size a desktop's hicolor theme looks for into the
folder (default: the repository's resources/). Each is rendered at its own
size from the geometry tools/draw_images.py draws IconXpm with, so the large
ones are sharp rather than a blocky upscale, and the edges get real partial
alpha where the XPM can only be opaque or transparent.
Only the standard library is used, and the output is the same bytes on every
run (no time stamp, fixed compression level).
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_images  # noqa: E402  (the shared design lives beside this script)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = (16, 32, 48, 64, 128, 256)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(size, rows):
    raw = b"".join(b"\x00" + bytes(v for r, g, b, a in row for v in (r, g, b, int(round(a * 255))))
                   for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "resources")
    for size in SIZES:
        with open(os.path.join(out, "vemo-%d.png" % size), "wb") as f:
            f.write(png_bytes(size, draw_images.draw_icon(size)))


if __name__ == "__main__":
    main()
