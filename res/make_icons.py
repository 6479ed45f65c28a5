#!/usr/bin/env python3
"""Builds the quiz's icons from the pixel art beside this script.

  make_icons.py ico OUT.ico        the Windows icon group: 32x32 in 2 colours,
                                   32x32 in 16 colours, 16x16 in 16 colours
  make_icons.py png SIZE OUT.png   a PNG of SIZE x SIZE pixels (16, 32, 48, 64
                                   or 128) for desktops, scaled nearest-neighbour
  make_icons.py rgba SIZE OUT      the same pixels unencoded, 4 bytes (R, G, B,
                                   A) a pixel, row by row, for a program to show
                                   without an image decoder

The art is text: icon-32.txt and icon-16.txt, one character a pixel, with
the colours in icon-legend.txt. Standard library only; the output depends on
nothing but the art, so every build writes the same bytes.
"""

import struct
import sys
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
PNG_SIZES = (16, 32, 48, 64, 128)
TRANSPARENT = None


class ArtError(Exception):
    pass


def read_legend(path):
    """Character -> palette index (0..15) or TRANSPARENT, and the palette."""
    legend = {}
    palette = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = line.split()
        if len(fields) != 2 or len(fields[0]) != 1:
            raise ArtError(f"{path}:{number}: expected 'CHARACTER RRGGBB' or 'CHARACTER none'")
        char, colour = fields
        if char in legend:
            raise ArtError(f"{path}:{number}: {char!r} defined twice")
        if colour == "none":
            legend[char] = TRANSPARENT
        else:
            legend[char] = len(palette)
            palette.append(tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4)))
    if len(palette) != 16:
        raise ArtError(f"{path}: the legend must give exactly 16 colours, not {len(palette)}")
    return legend, palette


def read_art(path, size, legend):
    """Rows of palette indices (or TRANSPARENT), top row first."""
    rows = [line for line in path.read_text(encoding="utf-8").splitlines()
            if line and not line.startswith("#")]
    if len(rows) != size or any(len(row) != size for row in rows):
        raise ArtError(f"{path}: the art must be {size} rows of {size} characters")
    for y, row in enumerate(rows, 1):
        for x, char in enumerate(row, 1):
            if char not in legend:
                raise ArtError(f"{path}: row {y}, column {x}: {char!r} is not in the legend")
    return [[legend[char] for char in row] for row in rows]


def load():
    legend, palette = read_legend(HERE / "icon-legend.txt")
    return palette, {size: read_art(HERE / f"icon-{size}.txt", size, legend) for size in (16, 32)}


def row_bytes(bits, width):
    """Bytes of one DIB row, padded to a multiple of four."""
    length = (bits * width + 31) // 32 * 4
    return length


def pack_row(values, bits):
    out = bytearray(row_bytes(bits, len(values)))
    per_byte = 8 // bits
    for x, value in enumerate(values):
        shift = 8 - bits * (x % per_byte + 1)
        out[x // per_byte] |= value << shift
    return bytes(out)


def dib(art, palette, bits):
    """One icon image: BITMAPINFOHEADER, palette, colour bitmap, AND mask."""
    size = len(art)
    colours = [(r, g, b) for r, g, b in palette]
    xor_rows = []
    and_rows = []
    for row in reversed(art):  # DIBs are stored bottom-up
        xor_rows.append(pack_row([0 if v is TRANSPARENT else v for v in row], bits))
        and_rows.append(pack_row([1 if v is TRANSPARENT else 0 for v in row], 1))
    image = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, len(image), 0, 0,
                         len(colours), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    return header + table + image


def two_colour(art, palette):
    """The art in black and white: light colours white, dark ones black."""
    def index(value):
        if value is TRANSPARENT:
            return TRANSPARENT
        r, g, b = palette[value]
        return 1 if 299 * r + 587 * g + 114 * b >= 128000 else 0
    return [[index(v) for v in row] for row in art]


def ico(palette, arts):
    black_white = [(0, 0, 0), (255, 255, 255)]
    images = [
        (32, 2, 1, dib(two_colour(arts[32], palette), black_white, 1)),
        (32, 16, 4, dib(arts[32], palette, 4)),
        (16, 16, 4, dib(arts[16], palette, 4)),
    ]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, colours, bits, data in images:
        out += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    for *_, data in images:
        out += data
    return bytes(out)


def rgba_rows(palette, arts, size):
    art = arts[16] if size == 16 else arts[32]
    scale = len(art)
    for y in range(size):
        row = bytearray()
        for x in range(size):
            value = art[y * scale // size][x * scale // size]
            row += bytes((0, 0, 0, 0)) if value is TRANSPARENT else bytes((*palette[value], 255))
        yield bytes(row)


def png(palette, arts, size):
    raw = bytearray()
    for row in rgba_rows(palette, arts, size):
        raw.append(0)  # filter: none
        raw += row

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main(argv):
    usage = __doc__.split("\n\n")[1]
    try:
        if len(argv) == 3 and argv[1] == "ico":
            palette, arts = load()
            data, out = ico(palette, arts), argv[2]
        elif len(argv) == 4 and argv[1] in ("png", "rgba"):
            if not argv[2].isdigit() or int(argv[2]) not in PNG_SIZES:
                raise ArtError(f"size must be one of {', '.join(map(str, PNG_SIZES))}")
            palette, arts = load()
            size = int(argv[2])
            data = (png(palette, arts, size) if argv[1] == "png" else
                    b"".join(rgba_rows(palette, arts, size)))
            out = argv[3]
        else:
            sys.stderr.write("usage:\n" + usage + "\n")
            return 2
        Path(out).write_bytes(data)
    except (ArtError, OSError) as error:
        sys.stderr.write(f"make_icons.py: {error}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
