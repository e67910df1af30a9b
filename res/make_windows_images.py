#!/usr/bin/env python3
"""Converts the window's PNG pictures into the files the Windows resource
script names: icon 128 as one .ico of thirteen images and bitmap 130 as a
24-bit .bmp. Run by the build; only the standard library is used.

    make_windows_images.py --source res --icon out/VelmoraUpdater.ico --bitmap out/logo.bmp

The icon holds 48, 32, 24 and 16 pixels at 4 and at 8 bits per pixel, with a
palette made for each picture and a 1-bit mask, and 256 (kept as PNG), 48,
32, 24 and 16 pixels at 32 bits per pixel with their alpha.
"""

import argparse
import os
import struct
import sys
import zlib

PALETTED_SIZES = (48, 32, 24, 16)
TRUE_COLOUR_SIZES = (256, 48, 32, 24, 16)
# Stored as PNG inside the icon, as Windows Vista and later read it.
PNG_SIZES = (256,)
LOGO_SIZE = 64
# Palette and mask images have no partial transparency: a pixel at least
# half covered is drawn, the rest shows the background.
OPAQUE_FROM = 128
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Picture:
    """Straight (not premultiplied) RGBA pixels, rows top to bottom."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels  # list of (r, g, b, a), row after row


# --- PNG reading: the 8-bit RGB and RGBA files make_images.py writes ---

def png_chunks(data, path):
    if data[:8] != PNG_SIGNATURE:
        raise ValueError("%s: not a PNG file" % path)
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("%s: damaged %s chunk" % (path, kind.decode("ascii", "replace")))
        yield kind, body
        at += 12 + length


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = (abs(estimate - left), abs(estimate - up), abs(estimate - up_left))
    return (left, up, up_left)[distances.index(min(distances))]


def unfilter(raw, width, height, channels):
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        row = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                row[i] = (row[i] + paeth(left, up, up_left)) & 0xFF
            elif kind != 0:
                raise ValueError("unknown PNG row filter %d" % kind)
        rows.append(row)
        previous = row
    return rows


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    header = None
    compressed = b""
    for kind, body in png_chunks(data, path):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("%s: no IHDR chunk" % path)
    width, height, depth, colour_type, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour_type)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError("%s: only 8-bit RGB or RGBA without interlacing is read" % path)
    rows = unfilter(zlib.decompress(compressed), width, height, channels)
    pixels = []
    for row in rows:
        for x in range(width):
            p = row[x * channels:(x + 1) * channels]
            pixels.append((p[0], p[1], p[2], p[3] if channels == 4 else 255))
    return Picture(width, height, pixels), data


# --- Palette reduction: median cut over the drawn pixels ---

def channel_widths(box):
    return [max(c[i] for c in box) - min(c[i] for c in box) for i in range(3)]


def median_cut(colours, count):
    """At most count colours that stand for the (r, g, b) list given."""
    boxes = [colours] if colours else []
    while 0 < len(boxes) < count:
        # Split the box whose pixels spread most (its widest channel times
        # its pixel count) at the median of that channel.
        box = max(boxes, key=lambda b: max(channel_widths(b)) * len(b))
        widths = channel_widths(box)
        if max(widths) == 0:
            break
        channel = widths.index(max(widths))
        ordered = sorted(box, key=lambda c: c[channel])
        half = len(ordered) // 2
        boxes.remove(box)
        boxes += [ordered[:half], ordered[half:]]
    return [tuple(round(sum(c[i] for c in box) / len(box)) for i in range(3)) for box in boxes]


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)))


def reduce_colours(picture, bits):
    """Palette of 2**bits entries and one index per pixel. Entry 0 is black:
    hidden pixels use it, so that the mask lets the background through."""
    drawn = [p[:3] for p in picture.pixels if p[3] >= OPAQUE_FROM]
    palette = [(0, 0, 0)] + median_cut(drawn, 2 ** bits - 1)
    cache = {}
    indices = []
    for p in picture.pixels:
        if p[3] < OPAQUE_FROM:
            indices.append(0)
            continue
        if p[:3] not in cache:
            cache[p[:3]] = nearest(palette, p[:3])
        indices.append(cache[p[:3]])
    palette += [(0, 0, 0)] * (2 ** bits - len(palette))
    return palette, indices


# --- Device-independent bitmaps, rows bottom to top, each padded to 4 bytes ---

def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def pack_rows(picture, bits, value_of):
    """value_of(x, y) is the pixel's value: an index of up to 8 bits, or
    the bytes of one pixel for 24 and 32 bits."""
    out = bytearray()
    for y in reversed(range(picture.height)):
        row = bytearray()
        if bits > 8:
            for x in range(picture.width):
                row += value_of(x, y)
        else:
            per_byte = 8 // bits
            for x0 in range(0, picture.width, per_byte):
                byte = 0
                for x in range(x0, x0 + per_byte):
                    value = value_of(x, y) if x < picture.width else 0
                    byte = (byte << bits) | value
                row.append(byte)
        row += bytes(row_bytes(picture.width, bits) - len(row))
        out += row
    return bytes(out)


def info_header(width, height, bits, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 0, 0, 0, 0)


def mask_rows(picture):
    """The AND mask: 1 where the background shows."""
    pixel = picture.pixels
    w = picture.width
    return pack_rows(picture, 1, lambda x, y: 1 if pixel[y * w + x][3] < OPAQUE_FROM else 0)


def bgra(pixel):
    r, g, b, a = pixel
    return bytes((b, g, r, a))


def icon_image(picture, bits):
    """One image of an .ico: header (height counts both masks), palette,
    colour bits, mask."""
    w = picture.width
    if bits == 32:
        palette_bytes = b""
        colour = pack_rows(picture, 32, lambda x, y: bgra(picture.pixels[y * w + x]))
    else:
        palette, indices = reduce_colours(picture, bits)
        palette_bytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
        colour = pack_rows(picture, bits, lambda x, y: indices[y * w + x])
    mask = mask_rows(picture)
    return (info_header(w, picture.height * 2, bits, len(colour) + len(mask))
            + palette_bytes + colour + mask)


def icon_file(images):
    """images: (width, height, bits, data) in directory order."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for width, height, bits, data in images:
        colours = 2 ** bits if bits < 8 else 0
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, colours, 0, 1, bits,
                               len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(image[3] for image in images)


def bitmap_file(picture):
    w = picture.width
    bits = pack_rows(picture, 24, lambda x, y: bytes(reversed(picture.pixels[y * w + x][:3])))
    header = info_header(w, picture.height, 24, len(bits))
    offset = 14 + len(header)
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + header + bits


# --- Files ---

def load(source, name, size):
    path = os.path.join(source, name)
    picture, data = read_png(path)
    if (picture.width, picture.height) != (size, size):
        raise ValueError("%s: %dx%d, expected %dx%d" % (path, picture.width, picture.height,
                                                        size, size))
    return picture, data


def write_replacing(path, data):
    # Through a temporary file, so an interrupted build leaves no half file
    # that make would take for up to date.
    temporary = path + ".tmp"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, path)


def build_icon(source):
    loaded = {size: load(source, "icon_%d.png" % size, size)
              for size in set(PALETTED_SIZES + TRUE_COLOUR_SIZES)}
    images = []
    for bits in (4, 8):
        for size in PALETTED_SIZES:
            images.append((size, size, bits, icon_image(loaded[size][0], bits)))
    for size in TRUE_COLOUR_SIZES:
        picture, png = loaded[size]
        data = png if size in PNG_SIZES else icon_image(picture, 32)
        images.append((size, size, 32, data))
    return icon_file(images)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", required=True, help="folder of icon_*.png and logo.png")
    parser.add_argument("--icon", required=True, help=".ico to write")
    parser.add_argument("--bitmap", required=True, help=".bmp to write")
    args = parser.parse_args(argv)
    try:
        icon = build_icon(args.source)
        logo, _ = load(args.source, "logo.png", LOGO_SIZE)
    except (OSError, ValueError, zlib.error) as error:
        print("make_windows_images: %s" % error, file=sys.stderr)
        return 1
    write_replacing(args.icon, icon)
    write_replacing(args.bitmap, bitmap_file(logo))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
