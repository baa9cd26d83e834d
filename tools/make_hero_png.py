#!/usr/bin/env python3
"""Draws the editor's artwork, a lime ribbon with two humps on black, as a PNG.

    make_hero_png.py OUTPUT.png

865 x 465, 8-bit RGB. The ribbon is a bundle of thin fibres that twists along
its length; the low hump sits near (0.21, 0.66) and the high one near
(0.55, 0.31) of the picture, where the animation's emitters expect them.
Deterministic: the same script always writes the same bytes.
"""
import math
import struct
import sys
import zlib

W, H = 865, 465
FIBRES = 44

# Centre line: (u, y) in picture fractions with the slope dy/du at each point.
# Zero slopes make the humps and the valley between them.
KNOTS = [
    (0.00, 0.90, -0.9),
    (0.21, 0.66, 0.0),
    (0.36, 0.77, 0.0),
    (0.55, 0.31, 0.0),
    (0.76, 0.47, 1.7),
    (1.00, 0.83, 0.6),
]

LIME = (198, 255, 61)
SHEEN = (238, 255, 196)
DEEP = (64, 120, 10)


def centre(u):
    """Cubic Hermite through KNOTS: (y, dy/du) in picture fractions."""
    for (u0, y0, m0), (u1, y1, m1) in zip(KNOTS, KNOTS[1:]):
        if u <= u1 or u1 == KNOTS[-1][0]:
            h = u1 - u0
            t = min(1.0, max(0.0, (u - u0) / h))
            t2, t3 = t * t, t * t * t
            y = ((2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * m0
                 + (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * h * m1)
            dy = ((6 * t2 - 6 * t) * y0 + (3 * t2 - 4 * t + 1) * h * m0
                  + (-6 * t2 + 6 * t) * y1 + (3 * t2 - 2 * t) * h * m1) / h
            return y, dy
    raise ValueError(u)


def render():
    light = [[0.0] * W for _ in range(H)]   # fibre light
    glow = [[0.0] * W for _ in range(H)]    # soft halo
    sheen = [[0.0] * W for _ in range(H)]   # white highlight
    for x in range(W):
        u = (x + 0.5) / W
        yc, dy = centre(u)
        yc *= H
        slope = dy * H / W
        stretch = math.sqrt(1 + slope * slope)  # keeps the width across a steep slope
        # The ribbon is wider on the humps and twists twice along its length.
        width = (16 + 14 * math.exp(-((u - 0.55) / 0.16) ** 2)
                 + 8 * math.exp(-((u - 0.21) / 0.1) ** 2)) * stretch
        twist = 2 * math.pi * (1.15 * u + 0.12)
        fade = min(1.0, u / 0.05, (1 - u) / 0.05)
        for k in range(FIBRES):
            s = 2 * k / (FIBRES - 1) - 1
            off = width * (s * math.cos(twist) + 0.18 * math.sin(3 * s + 5 * u))
            face = 0.55 + 0.45 * abs(math.sin(twist + 1.2 * s))
            amp = fade * face * (0.55 + 0.45 * math.cos(7 * s + 11 * u) ** 2)
            yf = yc + off
            # Distances across the fibre, not down the column, so steep parts do not alias.
            reach_f = int(3 * stretch) + 1
            for y in range(int(yf) - reach_f, int(yf) + reach_f + 1):
                if 0 <= y < H:
                    d = (y + 0.5 - yf) / stretch
                    light[y][x] += amp * math.exp(-d * d / 1.1)
            if k % 7 == 3:  # a few bright threads catch the light
                for y in range(int(yf) - reach_f, int(yf) + reach_f + 1):
                    if 0 <= y < H:
                        d = (y + 0.5 - yf) / stretch
                        sheen[y][x] += 0.5 * amp * face * math.exp(-d * d / 0.6)
        reach = int(width + 70)
        for y in range(max(0, int(yc) - reach), min(H, int(yc) + reach)):
            d = (y + 0.5 - yc) / (width + 18)
            glow[y][x] = fade * 0.22 * math.exp(-d * d * 1.6)
    return light, glow, sheen


def pixels(light, glow, sheen):
    rows = []
    for y in range(H):
        row = bytearray([0])  # filter type: none
        for x in range(W):
            f = 1 - math.exp(-1.6 * light[y][x])
            g = glow[y][x]
            s = min(1.0, sheen[y][x])
            rgb = []
            for c in range(3):
                body = DEEP[c] + (LIME[c] - DEEP[c]) * f
                v = body * f + LIME[c] * g * (1 - f)
                v += (SHEEN[c] - v) * s * 0.8
                rgb.append(max(0, min(255, int(round(v)))))
            row += bytes(rgb)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(raw):
    header = struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_hero_png.py OUTPUT.png")
    data = png(pixels(*render()))
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
