#!/usr/bin/env python3
"""Draws the program's icon: a small table with a blue header row and one highlighted row.

Writes tableview-16/32/48/256.png, tableview.ico (the same four images, for a Windows build)
and tableview.svg beside this script. Needs only the Python standard library; run it again
after changing a shape or a colour below.

Two drawings share the design. The small one, on a 16-unit grid, is for 16 and 32 pixels,
where every line has to fall on whole pixels to stay sharp. The detailed one, on a 48-unit grid,
adds the row indicator and the column lines in the header, for 48 pixels and up.
"""

import os
import struct
import zlib

SLATE = (0x34, 0x49, 0x5E, 255)
WHITE = (0xFF, 0xFF, 0xFF, 255)
HEADER = (0x2E, 0x6F, 0xBD, 255)
HEADER_LINE = (0x7F, 0xA8, 0xDE, 255)
GRID_LINE = (0xB8, 0xC4, 0xD0, 255)
HIGHLIGHT = (0xA9, 0xCD, 0xF3, 255)
INDICATOR = (0xDF, 0xE5, 0xEC, 255)
MARK = (0x23, 0x30, 0x3E, 255)

# Shapes in drawing order: ("rect", colour, x0, y0, x1, y1) or ("poly", colour, [(x, y), ...]).
SMALL = (16, [
    ("rect", SLATE, 0, 1, 16, 15),
    ("rect", WHITE, 1, 2, 15, 14),
    ("rect", HEADER, 1, 2, 15, 5),
    ("rect", HEADER_LINE, 5, 3, 6, 5),
    ("rect", HEADER_LINE, 10, 3, 11, 5),
    ("rect", HIGHLIGHT, 1, 8, 15, 10),
    ("rect", GRID_LINE, 1, 7, 15, 8),
    ("rect", GRID_LINE, 1, 10, 15, 11),
    ("rect", GRID_LINE, 5, 5, 6, 14),
    ("rect", GRID_LINE, 10, 5, 11, 14),
])

DETAILED = (48, [
    ("rect", SLATE, 2, 4, 46, 44),
    ("rect", WHITE, 4, 6, 44, 42),
    ("rect", HEADER, 4, 6, 44, 14),
    ("rect", INDICATOR, 4, 14, 9, 42),
    ("rect", HIGHLIGHT, 10, 21, 44, 27),
    ("rect", GRID_LINE, 4, 20, 44, 21),
    ("rect", GRID_LINE, 4, 27, 44, 28),
    ("rect", GRID_LINE, 4, 34, 44, 35),
    ("rect", GRID_LINE, 9, 14, 10, 42),
    ("rect", GRID_LINE, 21, 14, 22, 42),
    ("rect", GRID_LINE, 32, 14, 33, 42),
    ("rect", HEADER_LINE, 9, 8, 10, 13),
    ("rect", HEADER_LINE, 21, 8, 22, 13),
    ("rect", HEADER_LINE, 32, 8, 33, 13),
    ("poly", MARK, [(5.5, 21.5), (8.0, 24.0), (5.5, 26.5)]),
])

SIZES = (16, 32, 48, 256)
SUPERSAMPLE = 4


def inside(shape, x, y):
    if shape[0] == "rect":
        _, _, x0, y0, x1, y1 = shape
        return x0 <= x < x1 and y0 <= y < y1
    points = shape[2]
    result = False
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            result = not result
    return result


def render(design, size):
    """The design at size x size pixels, as rows of RGBA tuples, SUPERSAMPLE^2 samples each."""
    units, shapes = design
    scale = units / size
    step = 1 / SUPERSAMPLE
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    x = (px + (sx + 0.5) * step) * scale
                    y = (py + (sy + 0.5) * step) * scale
                    colour = (0, 0, 0, 0)
                    for shape in shapes:
                        if inside(shape, x, y):
                            colour = shape[1]
                    alpha = colour[3]
                    for i in range(3):
                        total[i] += colour[i] * alpha
                    total[3] += alpha
            n = SUPERSAMPLE * SUPERSAMPLE
            if total[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(total[i] / total[3]) for i in range(3))
                           + (round(total[3] / n),))
        rows.append(row)
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """An icon file holding PNG images, which Windows reads from Vista on."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def svg(design):
    units, shapes = design
    lines = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
             'viewBox="0 0 %d %d">' % (units, units, units, units)]
    for shape in shapes:
        colour = "#%02x%02x%02x" % shape[1][:3]
        if shape[0] == "rect":
            _, _, x0, y0, x1, y1 = shape
            lines.append('  <rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                         % (x0, y0, x1 - x0, y1 - y0, colour))
        else:
            points = " ".join("%g,%g" % p for p in shape[2])
            lines.append('  <polygon points="%s" fill="%s"/>' % (points, colour))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    images = []
    for size in SIZES:
        data = png(render(SMALL if size < 48 else DETAILED, size))
        images.append((size, data))
        with open(os.path.join(folder, "tableview-%d.png" % size), "wb") as out:
            out.write(data)
    with open(os.path.join(folder, "tableview.ico"), "wb") as out:
        out.write(ico(images))
    with open(os.path.join(folder, "tableview.svg"), "w") as out:
        out.write(svg(DETAILED))


if __name__ == "__main__":
    main()
