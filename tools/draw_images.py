#!/usr/bin/env python3
"""Draws the player's sixteen 32x32 button and icon images as XPM files.

Run from anywhere: python3 tools/draw_images.py [folder]
Writes <Name>.xpm into the folder (default: the repository's resources/).
Output is deterministic, so running it again gives identical files.

Every face is drawn the same way: an opaque glossy face with an opaque white
symbol on it, and nothing but the transparent entry outside the rounded
outline. The button then reads the same on a light and on a dark theme, as
the panel behind it shows only where the face is not.

The geometry is given in units of the 32 pixel design; draw() renders it at
any size, which is how tools/draw_icon_png.py makes the desktop icons.
"""
import os
import sys

SIZE = 32  # the design's own grid, and the size of every XPM
SUB = 4  # supersamples per pixel edge, for anti-aliased edges
WHITE = (255, 255, 255)

# Face colours: label (medium), hover (lighter), selected (darker).
BLUES = {
    "Label": (38, 110, 214),
    "Hover": (92, 162, 245),
    "Selected": (18, 58, 150),
}

# Symbols, in pixel coordinates (0..32); each is a list of shapes.
def tri(*pts):
    return ("tri", pts)

def box(x0, y0, x1, y1):
    return ("box", (x0, y0, x1, y1))

SYMBOLS = {
    "Play": [tri((12, 8.5), (12, 23.5), (24, 16))],
    "Previous": [box(8.5, 9, 12, 23), tri((23.5, 9), (23.5, 23), (12.5, 16))],
    "Next": [tri((8.5, 9), (8.5, 23), (19.5, 16)), box(20, 9, 23.5, 23)],
    "Stop": [box(10, 10, 22, 22)],
    "Pause": [box(9.5, 8.5, 14, 23.5), box(18, 8.5, 22.5, 23.5)],
    "Icon": [tri((12.5, 8.5), (12.5, 23.5), (24, 16))],
}


def in_shape(shape, x, y):
    kind, d = shape
    if kind == "box":
        x0, y0, x1, y1 = d
        return x0 <= x < x1 and y0 <= y < y1
    (ax, ay), (bx, by), (cx, cy) = d
    s1 = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
    s2 = (cx - bx) * (y - by) - (cy - by) * (x - bx)
    s3 = (ax - cx) * (y - cy) - (ay - cy) * (x - cx)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def rounded_square_depth(x, y, lo=0.0, hi=32.0, r=7.0):
    """Distance inside the rounded square (negative outside)."""
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return r - ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5


def circle_depth(x, y, r=15.0):
    return r - ((x - 16) ** 2 + (y - 16) ** 2) ** 0.5


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def face_colour(base, x, y, depth):
    """Glossy blue: vertical gradient, a soft upper highlight, a darker rim.

    The rim also keeps the outline distinct on a background of the face's
    own brightness."""
    t = y / SIZE
    c = mix(mix(base, WHITE, 0.30), mix(base, (0, 0, 0), 0.35), t)
    # Highlight: an ellipse over the upper part, fading downwards.
    hx, hy = (x - 16) / 12.5, (y - 9.5) / 7.5
    if hx * hx + hy * hy < 1 and y < 16:
        c = mix(c, WHITE, 0.45 * (1 - (y - 2) / 14) ** 1.2)
    if depth < 1.3:
        c = mix(c, (0, 0, 0), 0.30 * (1.3 - depth) / 1.3)
    return c


def symbol_colour(y):
    # Slightly shaded white so the symbol shares the gloss.
    return mix(WHITE, (222, 232, 248), max(0.0, (y - 8) / 16))


def draw(base, symbol, outline, size=SIZE):
    """Renders the design at size x size pixels.

    Returns rows of (r, g, b, coverage): the colour averaged over the samples
    inside the outline, and the share of samples inside it (0 to 1)."""
    scale = SIZE / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    x = (px + (sx + 0.5) / SUB) * scale
                    y = (py + (sy + 0.5) / SUB) * scale
                    depth = outline(x, y)
                    if depth < 0:
                        continue
                    if any(in_shape(s, x, y) for s in symbol):
                        c = symbol_colour(y)
                    else:
                        c = face_colour(base, x, y, depth)
                    acc = [acc[i] + c[i] for i in range(3)]
                    covered += 1
            if covered == 0:
                row.append((0, 0, 0, 0.0))
                continue
            # Edge pixels keep the face's own colour rather than a blend with
            # some guessed background, which would show as a light or dark
            # fringe on the other kind of theme.
            row.append(tuple(int(round(v / covered)) for v in acc) + (covered / (SUB * SUB),))
        rows.append(row)
    return rows


def opaque_or_none(rows):
    """XPM has one transparent entry and no partial alpha: a pixel is the
    face's when at least half of it lies inside the outline."""
    return [[p[:3] if p[3] >= 0.5 else None for p in row] for row in rows]


# Two-character keys; '"', '\\' and '?' are left out so the C strings stay plain.
KEY_CHARS = [chr(c) for c in range(32, 127) if chr(c) not in '"\\?']


def key(n):
    return KEY_CHARS[n // len(KEY_CHARS)] + KEY_CHARS[n % len(KEY_CHARS)]


def to_xpm(name, pixels):
    colours = [None]  # the transparent entry always exists, first
    index = {None: 0}
    for row in pixels:
        for p in row:
            if p not in index:
                index[p] = len(colours)
                colours.append(p)
    lines = ['"%d %d %d 2"' % (SIZE, SIZE, len(colours))]
    for i, c in enumerate(colours):
        colour = "None" if c is None else "#%02x%02x%02x" % c
        lines.append('"%s c %s"' % (key(i), colour))
    for row in pixels:
        lines.append('"%s"' % "".join(key(index[p]) for p in row))
    return "/* XPM */\nconst char *const %s[] = {\n%s\n};\n" % (name, ",\n".join(lines))


def draw_icon(size=SIZE):
    """The window icon's design, also the desktop icon's."""
    return draw(BLUES["Label"], SYMBOLS["Icon"], circle_depth, size)


def images():
    yield "IconXpm", opaque_or_none(draw_icon())
    for motif in ("Previous", "Play", "Stop", "Next", "Pause"):
        for face, base in BLUES.items():
            yield motif + face + "Xpm", opaque_or_none(draw(base, SYMBOLS[motif], rounded_square_depth))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources")
    for name, pixels in images():
        with open(os.path.join(out, name + ".xpm"), "w", newline="\n") as f:
            f.write(to_xpm(name, pixels))


if __name__ == "__main__":
    main()
