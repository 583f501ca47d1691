"""Screenshots read back: PNG pixels, and the sizes of the skin images."""
import os
import struct
import zlib

from .base import SKIN, Failure


def read_png(path):
    """(width, height, channels, rows) of an 8-bit RGB or RGBA PNG; `pixel`
    reads it."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("%s is not a PNG" % path)
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                raise Failure("%s: unsupported PNG layout" % path)
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        filt, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if filt == 1:
                line[x] = (line[x] + a) & 255
            elif filt == 2:
                line[x] = (line[x] + b) & 255
            elif filt == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def pixel(image, x, y):
    """The pixel at x, y of a read_png image: RGB or RGBA as the file has it."""
    width, height, channels, rows = image
    return tuple(rows[y][x * channels:x * channels + channels])


def close(a, b, tolerance=4):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def skin_size(name):
    """Width and height of a skin image (case-insensitive name), from its PNG header."""
    for entry in os.listdir(SKIN):
        if entry.lower() == name.lower() + ".png":
            with open(os.path.join(SKIN, entry), "rb") as f:
                return struct.unpack(">II", f.read(24)[16:24])
    raise Failure("no skin image " + name)

