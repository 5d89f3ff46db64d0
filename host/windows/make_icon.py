#!/usr/bin/env python3
"""Makes the program's Windows icon from a PNG: six 32-bit images of 256, 128, 64, 48, 32 and 16 pixels.

    make_icon.py logo.png korvane.ico

Standard library only. The 256-pixel image is stored as PNG, the others as 32-bit bitmaps with their
transparency mask, as Windows expects of an icon file. Reads 8-bit RGB or RGBA PNGs without interlacing.
"""

import struct
import sys
import zlib

SIZES = (256, 128, 64, 48, 32, 16)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def read_png(path):
    """Answers (width, height, rows) with rows of straight RGBA bytes."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(PNG_SIGNATURE):
        sys.exit(f"{path}: not a PNG file")
    pos = len(PNG_SIGNATURE)
    header = None
    compressed = bytearray()
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if header is None:
        sys.exit(f"{path}: no image header")
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        sys.exit(f"{path}: only 8-bit RGB or RGBA PNGs without interlacing are read")

    raw = zlib.decompress(bytes(compressed))
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1 : start + 1 + stride])
        unfilter(kind, line, previous, channels)
        rows.append(line)
        previous = line
    if channels == 3:
        rows = [bytearray(b for i in range(0, stride, 3) for b in (*row[i : i + 3], 255)) for row in rows]
    return width, height, rows


def unfilter(kind, line, previous, bpp):
    if kind == 0:
        return
    for i in range(len(line)):
        left = line[i - bpp] if i >= bpp else 0
        up = previous[i]
        if kind == 1:
            predictor = left
        elif kind == 2:
            predictor = up
        elif kind == 3:
            predictor = (left + up) // 2
        elif kind == 4:
            upper_left = previous[i - bpp] if i >= bpp else 0
            p = left + up - upper_left
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
            predictor = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
        else:
            sys.exit(f"unknown PNG filter {kind}")
        line[i] = (line[i] + predictor) & 0xFF


def premultiplied(rows):
    """Rows of RGBA floats with colour multiplied by alpha, so transparent pixels do not bleed colour."""
    out = []
    for row in rows:
        line = []
        for i in range(0, len(row), 4):
            a = row[i + 3] / 255.0
            line.extend((row[i] * a, row[i + 1] * a, row[i + 2] * a, float(row[i + 3])))
        out.append(line)
    return out


def weights(source, target):
    """For each target position, the source positions it covers and by how much (area averaging)."""
    scale = source / target
    table = []
    for t in range(target):
        begin, end = t * scale, (t + 1) * scale
        taps = []
        s = int(begin)
        while s < end and s < source:
            cover = min(end, s + 1) - max(begin, s)
            if cover > 0:
                taps.append((s, cover / scale))
            s += 1
        table.append(taps)
    return table


def resize(image, width, height, size):
    """Area-averages premultiplied RGBA rows down to size × size."""
    columns = weights(width, size)
    narrowed = []
    for row in image:
        line = []
        for taps in columns:
            r = g = b = a = 0.0
            for s, w in taps:
                r += row[4 * s] * w
                g += row[4 * s + 1] * w
                b += row[4 * s + 2] * w
                a += row[4 * s + 3] * w
            line.extend((r, g, b, a))
        narrowed.append(line)
    out = []
    for taps in weights(height, size):
        line = [0.0] * (4 * size)
        for s, w in taps:
            source = narrowed[s]
            for i in range(4 * size):
                line[i] += source[i] * w
        out.append(line)
    return out


def straight_rgba(image):
    """Premultiplied float rows back to straight RGBA bytes."""
    rows = []
    for line in image:
        row = bytearray()
        for i in range(0, len(line), 4):
            a = line[i + 3]
            if a <= 0.0:
                row += b"\0\0\0\0"
                continue
            row += bytes(min(255, max(0, round(line[i + c] * 255.0 / a))) for c in range(3))
            row.append(min(255, max(0, round(a))))
        rows.append(row)
    return rows


def png_bytes(rows, size):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\0" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return PNG_SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bitmap_bytes(rows, size):
    """A 32-bit bottom-up BGRA bitmap followed by its 1-bit transparency mask, as icons hold them."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = row[4 * x : 4 * x + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_icon.py INPUT.png OUTPUT.ico")
    width, height, rows = read_png(sys.argv[1])
    source = premultiplied(rows)
    images = []
    for size in SIZES:
        pixels = straight_rgba(resize(source, width, height, size))
        images.append((size, png_bytes(pixels, size) if size >= 256 else bitmap_bytes(pixels, size)))

    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    with open(sys.argv[2], "wb") as f:
        f.write(directory + body)


if __name__ == "__main__":
    main()
