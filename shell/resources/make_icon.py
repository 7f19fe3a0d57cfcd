#!/usr/bin/env python3
"""Draws taotu's icon (a framed picture with a hill and a sun, over a down arrow) and writes
it as a 48 x 48 24-bit .ico for the tray and a .png for the desktop entry."""
import struct
import zlib

SIZE = 48


def pixel(x, y):
    frame = (41, 98, 155)
    sky = (214, 232, 248)
    hill = (74, 160, 84)
    sun = (245, 190, 40)
    arrow = (230, 90, 30)
    if x < 3 or x > 44 or y < 3 or y > 44:
        return frame
    if (x - 33) ** 2 + (y - 13) ** 2 <= 25:
        return sun
    # a down arrow in the lower middle: the download
    if 20 <= x <= 27 and 20 <= y <= 30:
        return arrow
    if 31 <= y <= 40 and abs(x - 23.5) <= 40 - y:
        return arrow
    if y >= 30 + abs(x - 14) * 0.6:
        return hill
    return sky


def rows():
    return [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]


def write_ico(path, image):
    xor = b"".join(bytes(c for r, g, b in [p] for c in (b, g, r)) for row in reversed(image) for p in row)
    and_mask = bytes(8 * SIZE)  # every pixel opaque; rows of 48 bits padded to 64
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 24, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    body = header + xor + and_mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(body), 22)
    with open(path, "wb") as f:
        f.write(directory + body)


def write_png(path, image):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in image)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    image = rows()
    write_ico("taotu.ico", image)
    write_png("taotu.png", image)
