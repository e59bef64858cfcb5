#!/usr/bin/env python3
"""Draws the Brenox mark (a blue "B" on a white rounded square) and writes the packaging icons:
icons/32x32.png, icons/128x128.png, icons/128x128@2x.png (256 x 256), icons/icon.ico and
icons/icon.icns. Standard library only; run it again after changing the drawing.
"""
import math
import struct
import zlib
from pathlib import Path

ICONS = Path(__file__).resolve().parent / "icons"
SAMPLES = 4  # per pixel and axis, for anti-aliased edges

WHITE = (255, 255, 255)
BORDER = (207, 216, 224)
INK = (31, 95, 139)


def rounded_square(x, y, inset, radius):
    """Whether (x, y) in the unit square lies inside a square with rounded corners."""
    lo, hi = inset + radius, 1 - inset - radius
    dx = max(lo - x, 0, x - hi)
    dy = max(lo - y, 0, y - hi)
    return dx * dx + dy * dy <= radius * radius and inset <= x <= 1 - inset and inset <= y <= 1 - inset


def d_shape(x, y, left, top, bottom, straight):
    """A "D": a rectangle from left to left + straight, closed on the right by a half disc."""
    mid, r = (top + bottom) / 2, (bottom - top) / 2
    if not top <= y <= bottom or x < left:
        return False
    right = left + straight
    return x <= right or (x - right) ** 2 + (y - mid) ** 2 <= r * r


def letter_b(x, y):
    stroke = 0.1
    left, top, waist, bottom = 0.29, 0.2, 0.49, 0.8
    stem = left <= x <= left + stroke and top <= y <= bottom
    upper = d_shape(x, y, left, top, waist + stroke / 2, 0.2) and not d_shape(
        x, y, left + stroke, top + stroke, waist - stroke / 2, 0.2 - stroke / 4)
    lower = d_shape(x, y, left, waist - stroke / 2, bottom, 0.23) and not d_shape(
        x, y, left + stroke, waist + stroke / 2, bottom - stroke, 0.23 - stroke / 4)
    return stem or upper or lower


def colour_at(x, y):
    """Straight RGBA of one sample point."""
    if not rounded_square(x, y, 0.03, 0.2):
        return (0, 0, 0, 0)
    if not rounded_square(x, y, 0.05, 0.18):
        return BORDER + (255,)
    return (INK if letter_b(x, y) else WHITE) + (255,)


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3]
            if alpha == 0:
                row += bytes(4)
            else:  # average premultiplied, store straight
                row += bytes(round(c / alpha) for c in acc[:3]) + bytes([round(alpha / SAMPLES ** 2)])
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """Windows icon with PNG-compressed images; a size of 256 is written as 0."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return header + entries + data


def icns(images):
    body = b"".join(kind + struct.pack(">I", 8 + len(image)) + image for kind, image in images)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    ICONS.mkdir(exist_ok=True)
    pngs = {size: png(render(size)) for size in (32, 128, 256)}
    (ICONS / "32x32.png").write_bytes(pngs[32])
    (ICONS / "128x128.png").write_bytes(pngs[128])
    (ICONS / "128x128@2x.png").write_bytes(pngs[256])
    (ICONS / "icon.ico").write_bytes(ico([(32, pngs[32]), (128, pngs[128]), (256, pngs[256])]))
    # ic11: 16 x 16 @2x (32 px), ic07: 128 x 128, ic08: 256 x 256, ic13: 128 x 128 @2x.
    (ICONS / "icon.icns").write_bytes(icns([(b"ic11", pngs[32]), (b"ic07", pngs[128]),
                                            (b"ic08", pngs[256]), (b"ic13", pngs[256])]))


if __name__ == "__main__":
    main()
