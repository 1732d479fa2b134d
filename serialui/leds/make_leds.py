#!/usr/bin/env python3
"""Draws the twelve 15 x 15 lamp pictures of the signal LED as 16-colour BMP files.

Run in this folder; the files are kept in the repository, so the build does not need Python.
The corners are teal, which no lamp uses: the LED draws the pictures with the bottom-left
pixel's colour left out.
"""
import struct

PALETTE = [  # the 16 colours, as (red, green, blue)
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GRAY, RED, LIME, YELLOW, BLUE, \
    FUCHSIA, AQUA, WHITE = range(16)
SIZE = 15


def write_bmp(path, pixels):
    row_bytes = ((SIZE * 4 + 31) // 32) * 4
    rows = b""
    for y in reversed(range(SIZE)):  # bottom-up
        line = bytearray(row_bytes)
        for x in range(SIZE):
            v = pixels[y][x]
            if x % 2 == 0:
                line[x // 2] |= v << 4
            else:
                line[x // 2] |= v
        rows += bytes(line)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    with open(path, "wb") as f:
        f.write(header + info + colours + rows)


def lamp(lit, dark, highlight, on):
    """A round lamp: dark rim, body in the lit or dark colour, a glint at the upper left."""
    body = lit if on else dark
    px = [[TEAL] * SIZE for _ in range(SIZE)]
    c = (SIZE - 1) / 2
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d <= 6.6:
                px[y][x] = GRAY if d > 5.6 else body
    glint = WHITE if on else SILVER
    for (x, y) in [(4, 4), (5, 4), (4, 5)]:
        px[y][x] = glint
    if on and highlight is not None:
        for (x, y) in [(6, 4), (4, 6), (5, 5)]:
            px[y][x] = highlight
    return px


def bulb(on):
    """A light bulb: round glass above a ribbed grey base."""
    px = [[TEAL] * SIZE for _ in range(SIZE)]
    glass = YELLOW if on else SILVER
    outline = OLIVE if on else GRAY
    c = 7
    for y in range(0, 10):
        for x in range(SIZE):
            d = ((x - c) ** 2 + (y - 4.5) ** 2) ** 0.5
            if d <= 5.0:
                px[y][x] = outline if d > 4.1 else glass
    for y in range(9, 11):  # neck
        for x in range(5, 10):
            px[y][x] = outline if x in (5, 9) else glass
    for y in range(11, 14):  # base
        for x in range(5, 10):
            px[y][x] = GRAY if (y % 2) else SILVER
    px[14][6] = px[14][7] = px[14][8] = BLACK
    for (x, y) in [(5, 3), (5, 2), (6, 2)]:
        px[y][x] = WHITE if on else SILVER
    if on:  # the filament glows
        px[5][6] = px[5][8] = RED
        px[4][7] = RED
    return px


KINDS = {
    "RED": (RED, MAROON, YELLOW),
    "GREEN": (LIME, GREEN, YELLOW),
    "BLUE": (BLUE, NAVY, AQUA),
    "YELLOW": (YELLOW, OLIVE, WHITE),
    "PURPLE": (FUCHSIA, PURPLE, WHITE),
}

for name, (lit, dark, highlight) in KINDS.items():
    write_bmp(f"LED{name}ON.bmp", lamp(lit, dark, highlight, True))
    write_bmp(f"LED{name}OFF.bmp", lamp(lit, dark, highlight, False))
write_bmp("LEDBULBON.bmp", bulb(True))
write_bmp("LEDBULBOFF.bmp", bulb(False))
