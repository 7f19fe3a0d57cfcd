#!/usr/bin/env python3
"""Draws taotu's icon (a framed picture with a hill and a sun, over a down arrow) and writes
it as a 48 x 48 24-bit .ico for the tray, a .png for the desktop entry at 48, 64, 128 and 256
pixels, and the same drawing as an SVG for any other size. Run it in this folder."""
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


def rows(size=SIZE):
    # Each pixel takes the colour at its centre in the 48-unit drawing: the 48 px image stays
    # as it always was, the larger ones are the same shapes drawn finer.
    if size == SIZE:
        return [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    scale = SIZE / size
    return [[pixel((x + 0.5) * scale - 0.5, (y + 0.5) * scale - 0.5) for x in range(size)] for y in range(size)]


def write_svg(path):
    # The shapes of pixel(), in its order of precedence (later shapes cover earlier ones).
    hill = " ".join(f"{x:g},{30 + abs(x - 14) * 0.6:g}" for x in (2.5, 14, 45.5))
    svg = f"""<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="-0.5 -0.5 48 48">
  <rect x="-0.5" y="-0.5" width="48" height="48" fill="rgb(41,98,155)"/>
  <rect x="2.5" y="2.5" width="42" height="42" fill="rgb(214,232,248)"/>
  <polygon points="{hill} 45.5,44.5 2.5,44.5" fill="rgb(74,160,84)"/>
  <rect x="19.5" y="19.5" width="8" height="11" fill="rgb(230,90,30)"/>
  <polygon points="14,30.5 33,30.5 23.5,40.5" fill="rgb(230,90,30)"/>
  <circle cx="33" cy="13" r="5" fill="rgb(245,190,40)"/>
</svg>
"""
    with open(path, "w") as f:
        f.write(svg)


def write_ico(path, image):
    xor = b"".join(bytes(c for r, g, b in [p] for c in (b, g, r)) for row in reversed(image) for p in row)
    and_mask = bytes(8 * SIZE)  # every pixel opaque; rows of 48 bits padded to 64
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 24, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    body = header + xor + and_mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(body), 22)
    with open(path, "wb") as f:
        f.write(directory + body)


def write_png(path, image):
    size = len(image)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in image)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    image = rows()
    write_ico("taotu.ico", image)
    write_png("taotu.png", image)
    for size in (64, 128, 256):
        write_png(f"taotu-{size}.png", rows(size))
    write_svg("taotu.svg")
