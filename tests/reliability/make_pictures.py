#!/usr/bin/env python3
"""Writes the damaged and unusual pictures in tests/reliability/pictures/ and
the table of what loading each one must give (pictures/expected.txt).

Run it from anywhere; it rewrites the files it makes and leaves the others
alone: inputs that the fuzzer (fuzz/) ever found a fault with are kept in
the same folder by hand, each with its line in found-by-fuzzing.txt.

Each line of expected.txt is
    NAME -1                         the kit must refuse it, handle -1
    NAME WxH [X,Y=AARRGGBB ...]     it loads as a W x H picture with these pixels
A pixel given with alpha 00 only has to be fully transparent: the colour of
a pixel that is never drawn does not matter.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "pictures")

SIGNATURE = b"\x89PNG\r\n\x1a\n"
GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6


def chunk(kind, data, crc_flip=0):
    crc = zlib.crc32(kind + data) ^ crc_flip
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc & 0xFFFFFFFF)


def ihdr(width, height, depth, colour, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


def idat_of(scanlines, level=9):
    """Scanlines are given without filter bytes; each gets filter 0."""
    return chunk(b"IDAT", zlib.compress(b"".join(b"\0" + row for row in scanlines), level))


def png(width, height, depth, colour, scanlines, plte=None, trns=None, interlace=0):
    out = SIGNATURE + ihdr(width, height, depth, colour, interlace)
    if plte is not None:
        out += chunk(b"PLTE", plte)
    if trns is not None:
        out += chunk(b"tRNS", trns)
    return out + idat_of(scanlines) + chunk(b"IEND", b"")


def rgba_rows(width, pixels):
    """Pixels are 0xAARRGGBB, row by row."""
    rows = []
    for y in range(len(pixels) // width):
        row = b""
        for p in pixels[y * width:(y + 1) * width]:
            row += bytes([(p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24])
        rows.append(row)
    return rows


def rgb_rows(width, pixels):
    """Pixels are 0xRRGGBB, row by row."""
    return [b"".join(bytes([(p >> 16) & 255, (p >> 8) & 255, p & 255]) for p in pixels[y * width:(y + 1) * width])
            for y in range(len(pixels) // width)]


def adam7_scanlines(width, height, pixels):
    """The seven passes of an interlaced 8-bit RGBA picture, as scanlines."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    lines = []
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            sub = [pixels[y * width + x] for x in range(x0, width, dx)]
            if sub:
                lines += rgba_rows(len(sub), sub)
    return lines


# A small good picture: 3 x 2 RGBA with an opaque, a translucent and a clear
# pixel, the source of the cut and damaged files.
GOOD_PIXELS = [0xFFFF0000, 0x8000FF00, 0x00000000, 0xFF0000FF, 0xFFFFFFFF, 0x40102030]
GOOD = png(3, 2, 8, RGBA, rgba_rows(3, GOOD_PIXELS))
# Where its chunks lie: IHDR data 16..28, its CRC 29..32, IDAT from 33.
IDAT_START = 33
IDAT_LENGTH = struct.unpack(">I", GOOD[IDAT_START:IDAT_START + 4])[0]
IDAT_CRC = IDAT_START + 8 + IDAT_LENGTH


def flipped(data, at):
    return data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]


def header_only(width, height, depth, colour, rows=0, row_bytes=0):
    """A picture that declares its size but carries only a few rows of data."""
    data = zlib.compress(b"".join(b"\0" + bytes(row_bytes) for _ in range(rows)))
    return SIGNATURE + ihdr(width, height, depth, colour) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def expected_pixels(width, pixels, has_alpha):
    """The kit's ARGB for given pixels: without an alpha channel, pure black
    is transparent and everything else opaque."""
    out = []
    for i, p in enumerate(pixels):
        if not has_alpha:
            p = 0 if p & 0xFFFFFF == 0 else p | 0xFF000000
        out.append((i % width, i // width, p))
    return out


def make():
    cases = []   # (name, bytes, expected)

    def refused(name, data):
        cases.append((name, data, "-1"))

    def picture(name, data, width, height, pixels):
        checks = " ".join("%d,%d=%08X" % (x, y, p) for x, y, p in pixels)
        cases.append((name, data, ("%dx%d %s" % (width, height, checks)).strip()))

    # Not a picture at all.
    refused("empty.png", b"")
    refused("not-a-png.png", b"GIF89a\x01\x00\x01\x00 this is not a PNG file\n")
    refused("signature-only.png", SIGNATURE)
    refused("signature-damaged.png", flipped(GOOD, 1))

    # Cut short: in the signature, in the header, right after it, and at
    # several places inside the pixel data.
    for cut in (1, 5):
        refused("cut-%02d-in-signature.png" % cut, GOOD[:cut])
    for cut in (12, 20, 29):
        refused("cut-%02d-in-header.png" % cut, GOOD[:cut])
    refused("cut-%02d-after-header.png" % IDAT_START, GOOD[:IDAT_START])
    for cut in (IDAT_START + 6, IDAT_START + 8 + IDAT_LENGTH // 2, IDAT_CRC):
        refused("cut-%02d-in-data.png" % cut, GOOD[:cut])

    # Cut right after a whole ancillary chunk, or with only the end chunk
    # missing: the decoder must not read on past the end of the file (once
    # it read the same stale chunk again and again, for ever).
    text = chunk(b"tEXt", b"Title\0cut")
    refused("cut-after-text-chunk.png", SIGNATURE + ihdr(3, 2, 8, RGBA) + text)
    refused("cut-after-trns-chunk.png", SIGNATURE + ihdr(2, 1, 8, RGB) + chunk(b"tRNS", b"\0\1\0\2\0\3"))
    refused("cut-after-data-before-text.png", GOOD[:IDAT_CRC + 4] + text)
    refused("end-chunk-missing.png", GOOD[:IDAT_CRC + 4])

    # Damaged chunks.
    refused("bad-crc-header.png", flipped(GOOD, 29))
    refused("bad-crc-data.png", flipped(GOOD, IDAT_CRC))
    refused("header-too-long.png", SIGNATURE + chunk(b"IHDR", GOOD[16:29] + b"\0\0\0\0") + GOOD[33:])
    refused("header-not-first.png", SIGNATURE + chunk(b"tEXt", b"Title\0x") + GOOD[8:])
    refused("bad-colour-type.png", png(1, 1, 8, 7, [b"\0\0\0\0"]))
    refused("bad-bit-depth.png", png(1, 1, 3, GREY, [b"\0"]))
    refused("palette-missing.png", png(2, 1, 8, PALETTE, [b"\0\1"]))
    refused("bad-filter.png", SIGNATURE + ihdr(1, 1, 8, GREY) + chunk(b"IDAT", zlib.compress(b"\x09\x80"))
            + chunk(b"IEND", b""))
    refused("bad-deflate.png", SIGNATURE + ihdr(2, 2, 8, GREY) + chunk(b"IDAT", b"\x78\x9c\xff\xff\xff\xff")
            + chunk(b"IEND", b""))
    refused("data-too-short.png", header_only(4, 4, 8, GREY, rows=2, row_bytes=4))
    # Data after the end of the pixel data's zlib stream, in the IDAT chunk
    # that ends it or in a whole IDAT chunk of its own after that one (also
    # after an empty one). An empty IDAT chunk there holds no data: it loads.
    stream = zlib.compress(b"\0" + rgba_rows(1, [0xC0123456])[0], 9)
    after = b"\0more"

    def one_pixel(*idats):
        return SIGNATURE + ihdr(1, 1, 8, RGBA) + b"".join(chunk(b"IDAT", d) for d in idats) + chunk(b"IEND", b"")

    refused("data-after-stream-same-chunk.png", one_pixel(stream + after))
    refused("data-after-stream-own-chunk.png", one_pixel(stream, after))
    refused("data-after-stream-after-empty-chunk.png", one_pixel(stream, b"", after))
    picture("empty-chunk-after-stream.png", one_pixel(stream, b""), 1, 1, [(0, 0, 0xC0123456)])

    # Sizes: none, absurd, and just past the kit's limits (sides of 16384,
    # 2^26 pixels). The wide one carries all of its pixel data, so only the
    # size check can refuse it; its 16384-wide twin loads.
    refused("zero-width.png", header_only(0, 1, 8, GREY))
    refused("zero-height.png", header_only(1, 0, 8, GREY))
    refused("huge-100000x100000.png", header_only(100000, 100000, 8, RGBA, rows=4, row_bytes=400000))
    refused("huge-20000x20000.png", header_only(20000, 20000, 1, GREY, rows=4, row_bytes=2500))
    refused("huge-16384x4097.png", header_only(16384, 4097, 1, GREY, rows=4, row_bytes=2048))
    refused("huge-4294967295x1.png", header_only(0xFFFFFFFF, 1, 8, GREY))
    wide_row = bytes([0x80]) + bytes(2047)   # 1-bit grey: the first pixel white
    refused("wide-16385x1.png", png(16385, 1, 1, GREY, [wide_row + b"\0"]))
    picture("wide-16384x1.png", png(16384, 1, 1, GREY, [wide_row]), 16384, 1,
            [(0, 0, 0xFFFFFFFF), (1, 0, 0), (16383, 0, 0)])

    # Unusual but good formats, each with a pixel or two to check.
    picture("one-by-one.png", png(1, 1, 8, RGBA, rgba_rows(1, [0xC0123456])), 1, 1, [(0, 0, 0xC0123456)])
    # 16-bit samples: each sample h*257 stands for exactly h in 8 bits.
    rgba16 = [0xFF102030, 0x80FFFFFF, 0x00000000, 0xFF000000]
    rows16 = []
    for y in range(2):
        row = b""
        for p in rgba16[y * 2:y * 2 + 2]:
            for v in ((p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24):
                row += struct.pack(">H", v * 257)
        rows16.append(row)
    picture("rgba-16-bit.png", png(2, 2, 16, RGBA, rows16), 2, 2, expected_pixels(2, rgba16, True))
    laced = [0xFF000000 | (x * 0x1C << 16) | (y * 0x1C << 8) | ((x + y) & 1) * 0xFF for y in range(9)
             for x in range(9)]
    picture("interlaced.png", png(9, 9, 8, RGBA, adam7_scanlines(9, 9, laced), interlace=1), 9, 9,
            [(x, y, laced[y * 9 + x]) for x, y in ((0, 0), (1, 0), (4, 4), (8, 3), (3, 8), (8, 8))])
    grey = [0x00, 0x80, 0xFF, 0x01]
    picture("grey.png", png(2, 2, 8, GREY, [bytes(grey[0:2]), bytes(grey[2:4])]), 2, 2,
            expected_pixels(2, [v * 0x010101 for v in grey], False))
    grey_alpha = [(0x80, 0xFF), (0x00, 0xFF), (0xFF, 0x40), (0x20, 0x00)]   # (value, alpha)
    picture("grey-alpha.png", png(4, 1, 8, GREY_ALPHA, [bytes(b for va in grey_alpha for b in va)]), 4, 1,
            expected_pixels(4, [a << 24 | v * 0x010101 for v, a in grey_alpha], True))
    plte = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 1, 2, 3])
    plte_argb = [0x000000, 0xFF0000, 0x00FF00, 0x010203]
    picture("palette.png", png(4, 1, 8, PALETTE, [bytes([0, 1, 2, 3])], plte=plte), 4, 1,
            expected_pixels(4, plte_argb, False))
    picture("palette-4-bit.png", png(3, 1, 4, PALETTE, [bytes([0x12, 0x30])], plte=plte), 3, 1,
            expected_pixels(3, [plte_argb[1], plte_argb[2], plte_argb[3]], False))
    trns = bytes([255, 0, 0x80])   # entry 3 has none: opaque
    picture("palette-trns.png", png(4, 1, 8, PALETTE, [bytes([0, 1, 2, 3])], plte=plte, trns=trns), 4, 1,
            expected_pixels(4, [a << 24 | c for a, c in zip([255, 0, 0x80, 255], plte_argb)], True))
    picture("palette-one-clear-entry.png",
            png(3, 1, 8, PALETTE, [bytes([0, 1, 3])], plte=plte, trns=bytes([255, 0])), 3, 1,
            expected_pixels(3, [0xFF000000, 0, 0xFF010203], True))
    # Indexes past the palette's end: nothing defines their colour, but the
    # picture must still load without reading outside the palette.
    picture("palette-index-past-end.png", png(3, 1, 8, PALETTE, [bytes([1, 200, 255])], plte=plte[:6]), 3, 1,
            [(0, 0, 0xFFFF0000)])
    # A colour key makes an RGB picture keep black opaque.
    key = [0x000000, 0x0A0B0C, 0x445566]
    picture("rgb-colour-key.png", png(3, 1, 8, RGB, rgb_rows(3, key), trns=struct.pack(">HHH", 10, 11, 12)),
            3, 1, [(0, 0, 0xFF000000), (1, 0, 0), (2, 0, 0xFF445566)])
    picture("rgb-no-alpha.png", png(2, 1, 8, RGB, rgb_rows(2, key[:2])), 2, 1,
            expected_pixels(2, key[:2], False))
    return cases


def main():
    os.makedirs(OUT, exist_ok=True)
    cases = make()
    lines = []
    for name, data, expected in cases:
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        lines.append("%s %s\n" % (name, expected))
    with open(os.path.join(OUT, "expected.txt"), "w") as f:
        f.write("# Written by ../make_pictures.py: what loading each file must give.\n")
        f.writelines(lines)
    print("wrote %d pictures to %s" % (len(cases), OUT))


if __name__ == "__main__":
    main()
