#!/usr/bin/env python3
"""Draws the extension's icon, icon.png (128 x 128, RGBA), with nothing but
the standard library: a rounded square in the project's blue, a white T, and
beside its stem three short lines of a script, the first a comment line's
';' in amber.  Each pixel is the mean of 4 x 4 samples, for smooth edges.

    python3 make_icon.py [OUTPUT]     (icon.png beside this file by default)
    python3 make_icon.py --check      icon.png holds the pixels drawn here

The icon is kept in git; run this again only to change it.  The check
(CTest editors_icon) compares pixels, not bytes, so that another zlib's
compression does not count as a change.
"""
import os
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 4
BLUE = (31, 86, 140)
WHITE = (255, 255, 255)
AMBER = (255, 183, 77)
PALE = (170, 205, 235)


def in_rounded_square(x, y, inset, radius):
    lo, hi = inset, SIZE - inset
    if not (lo <= x < hi and lo <= y < hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_box(x, y, left, top, right, bottom):
    return left <= x < right and top <= y < bottom


# Shapes drawn in order, the later over the earlier: (test, colour).
SHAPES = [
    (lambda x, y: in_rounded_square(x, y, 4, 22), BLUE),
    # The T: its bar and its stem.
    (lambda x, y: in_box(x, y, 20, 22, 76, 36), WHITE),
    (lambda x, y: in_box(x, y, 41, 22, 55, 106), WHITE),
    # Three lines of a script beside the stem; the first is a comment.
    (lambda x, y: in_box(x, y, 66, 56, 72, 62) or in_box(x, y, 66, 65, 72, 71), AMBER),
    (lambda x, y: in_box(x, y, 78, 58, 108, 68), PALE),
    (lambda x, y: in_box(x, y, 66, 78, 108, 88), PALE),
    (lambda x, y: in_box(x, y, 66, 96, 96, 106), PALE),
]


def pixel(px, py):
    total = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            colour = None
            for test, c in SHAPES:
                if test(x, y):
                    colour = c
            if colour is not None:
                for i in range(3):
                    total[i] += colour[i]
                total[3] += 255
    n = SAMPLES * SAMPLES
    alpha = total[3] / n
    if alpha == 0:
        return (0, 0, 0, 0)
    # Colour weighted by coverage, so that edges do not darken.
    covered = total[3] / 255
    return tuple(round(total[i] / covered) for i in range(3)) + (round(alpha),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def pixels_of(data):
    """The header and the filtered rows of a PNG written by png()."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, header, idat = 8, None, b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    return header, zlib.decompress(idat)


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icon.png")
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    drawn = png(SIZE, SIZE, rows)
    if sys.argv[1:] == ["--check"]:
        with open(here, "rb") as f:
            kept = f.read()
        if pixels_of(kept) != pixels_of(drawn):
            sys.exit("icon.png is not what make_icon.py draws: run python3 make_icon.py")
        print("icon.png is what make_icon.py draws")
        return
    out = sys.argv[1] if len(sys.argv) > 1 else here
    with open(out, "wb") as f:
        f.write(drawn)
    print("wrote", out)


if __name__ == "__main__":
    main()
