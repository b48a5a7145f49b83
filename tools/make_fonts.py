#!/usr/bin/env python3
"""Build KAL's two built-in VGA-look fonts from console fonts in PSF form.

Reads 8x16 and 8x8 PSF fonts (PSF1 or PSF2, gzipped or plain) that carry a
Unicode table, picks for every code page 437 byte the glyph mapped to that
byte's Unicode character, and writes src/platform/font_data.cpp with the
tables declared in src/platform/fonts.h.

    tools/make_fonts.py [--text16 PSF...] [--small8 PSF...] [--out CPP]

Several fonts of one size are searched in the order given, so a font that
lacks a character can be filled in from another. Defaults are Debian's
console-setup-linux fonts and the file in this tree. A byte whose character
no font has gets a blank glyph and a warning.
"""

import argparse
import gzip
import os
import struct
import sys

CONSOLE_FONTS = "/usr/share/consolefonts"
# FullGreek comes first: it draws the double box lines, the triangles and the
# symbols of 0x01..0x1F as the VGA did, where Uni2 stands in single lines and
# arrows or has nothing; Uni2 adds the Latin letters FullGreek lacks.
DEFAULT_TEXT16 = [os.path.join(CONSOLE_FONTS, name) for name in
                  ("FullGreek-VGA16.psf.gz", "Uni2-VGA16.psf.gz")]
DEFAULT_SMALL8 = [os.path.join(CONSOLE_FONTS, name) for name in
                  ("FullGreek-VGA8.psf.gz", "Uni2-VGA8.psf.gz")]
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(REPO_ROOT, "src", "platform", "font_data.cpp")

# Code page 437 byte -> Unicode code point. 0x00 has no character: it is the
# blank cell the PC showed for it. 0x01..0x1F and 0x7F are the symbols the
# VGA's ROM font draws there.
CP437_LOW = [
    None, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]
CP437_HIGH = [
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
]
CP437 = CP437_LOW + list(range(0x20, 0x7F)) + [0x2302] + CP437_HIGH
assert len(CP437) == 256

# Tried when no font has a byte's own character: the console fonts file the
# VGA's two pointers under the triangles of the same shape.
CP437_ALTERNATES = {0x10: 0x25B6, 0x11: 0x25C0}

PSF1_MAGIC = b"\x36\x04"
PSF1_MODE_512 = 0x01
PSF1_MODE_HAS_TABLE = 0x06  # either flag says a Unicode table follows
PSF1_SEPARATOR = 0xFFFF
PSF1_SEQUENCE_START = 0xFFFE

PSF2_MAGIC = b"\x72\xb5\x4a\x86"
PSF2_HAS_TABLE = 0x01
PSF2_SEPARATOR = 0xFF
PSF2_SEQUENCE_START = 0xFE


class FontError(Exception):
    pass


class Font:
    def __init__(self, width, height, glyphs, unicode_map):
        self.width = width
        self.height = height
        self.glyphs = glyphs            # list of bytes, one per glyph
        self.unicode_map = unicode_map  # code point -> glyph index


def read_file(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise FontError(f"{path}: cannot read: {e.strerror}")
    if data[:2] == b"\x1f\x8b":
        try:
            data = gzip.decompress(data)
        except (OSError, EOFError) as e:
            raise FontError(f"{path}: bad gzip data: {e}")
    return data


def add_mapping(unicode_map, code_point, glyph):
    # The first glyph listed for a character wins, as the console does it.
    unicode_map.setdefault(code_point, glyph)


def parse_psf1(path, data):
    if len(data) < 4:
        raise FontError(f"{path}: PSF1 header cut short")
    mode, charsize = data[2], data[3]
    count = 512 if mode & PSF1_MODE_512 else 256
    if charsize == 0:
        raise FontError(f"{path}: PSF1 glyph size is 0")
    glyph_end = 4 + count * charsize
    if len(data) < glyph_end:
        raise FontError(f"{path}: {count} glyphs of {charsize} bytes do not fit "
                        f"in {len(data)} bytes")
    glyphs = [data[4 + i * charsize:4 + (i + 1) * charsize] for i in range(count)]
    unicode_map = {}
    if mode & PSF1_MODE_HAS_TABLE:
        pos = glyph_end
        for glyph in range(count):
            in_sequence = False
            while True:
                if pos + 2 > len(data):
                    raise FontError(f"{path}: Unicode table ends inside the "
                                    f"entry of glyph {glyph}")
                (value,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if value == PSF1_SEPARATOR:
                    break
                if value == PSF1_SEQUENCE_START:
                    in_sequence = True
                elif not in_sequence:
                    add_mapping(unicode_map, value, glyph)
    return Font(8, charsize, glyphs, unicode_map)


def parse_psf2(path, data):
    if len(data) < 32:
        raise FontError(f"{path}: PSF2 header cut short")
    (_, _, header_size, flags, count, charsize,
     height, width) = struct.unpack_from("<4sIIIIIII", data, 0)
    if count == 0 or height == 0 or width == 0:
        raise FontError(f"{path}: PSF2 header gives an empty font")
    if charsize != height * ((width + 7) // 8):
        raise FontError(f"{path}: PSF2 glyph size {charsize} does not match "
                        f"{width}x{height}")
    glyph_end = header_size + count * charsize
    if header_size < 32 or len(data) < glyph_end:
        raise FontError(f"{path}: {count} glyphs of {charsize} bytes do not fit "
                        f"in {len(data)} bytes")
    glyphs = [data[header_size + i * charsize:header_size + (i + 1) * charsize]
              for i in range(count)]
    unicode_map = {}
    if flags & PSF2_HAS_TABLE:
        pos = glyph_end
        for glyph in range(count):
            end = data.find(bytes([PSF2_SEPARATOR]), pos)
            if end < 0:
                raise FontError(f"{path}: Unicode table ends inside the "
                                f"entry of glyph {glyph}")
            # Only the characters before the first sequence stand alone.
            singles = data[pos:end].split(bytes([PSF2_SEQUENCE_START]))[0]
            try:
                text = singles.decode("utf-8")
            except UnicodeDecodeError:
                raise FontError(f"{path}: bad UTF-8 in the Unicode entry of "
                                f"glyph {glyph}")
            for ch in text:
                add_mapping(unicode_map, ord(ch), glyph)
            pos = end + 1
    return Font(width, height, glyphs, unicode_map)


def load_font(path):
    data = read_file(path)
    if data[:2] == PSF1_MAGIC:
        font = parse_psf1(path, data)
    elif data[:4] == PSF2_MAGIC:
        font = parse_psf2(path, data)
    else:
        raise FontError(f"{path}: not a PSF font")
    if not font.unicode_map:
        raise FontError(f"{path}: the font has no Unicode table")
    return font


def load_fonts(paths, want_height):
    fonts = []
    for path in paths:
        font = load_font(path)
        if font.width != 8 or font.height != want_height:
            raise FontError(f"{path}: glyphs are {font.width}x{font.height}, "
                            f"need 8x{want_height}")
        fonts.append(font)
    return fonts


def find_glyph(fonts, code_point):
    for font in fonts:
        glyph = font.unicode_map.get(code_point)
        if glyph is not None:
            return font.glyphs[glyph]
    return None


def cp437_glyphs(paths, want_height):
    """256 glyphs of want_height rows, one byte per row, bit 7 leftmost."""
    fonts = load_fonts(paths, want_height)
    blank = bytes(want_height)
    table = []
    for byte, code_point in enumerate(CP437):
        if code_point is None:
            table.append(blank)
            continue
        glyph = find_glyph(fonts, code_point)
        if glyph is None and byte in CP437_ALTERNATES:
            glyph = find_glyph(fonts, CP437_ALTERNATES[byte])
        if glyph is None:
            names = ", ".join(os.path.basename(p) for p in paths)
            print(f"warning: {names}: no glyph for byte 0x{byte:02X} "
                  f"(U+{code_point:04X}); left blank", file=sys.stderr)
            glyph = blank
        table.append(glyph)
    return table


def c_table(name, rows_per_glyph, table):
    lines = [f"const std::uint8_t {name}[256][{rows_per_glyph}] = {{"]
    for byte, glyph in enumerate(table):
        cells = ", ".join(f"0x{row:02X}" for row in glyph)
        lines.append(f"    {{{cells}}},  // 0x{byte:02X}")
    lines.append("};")
    return "\n".join(lines)


def render(text16_paths, text16, small8_paths, small8):
    def names(paths):
        return ", ".join(os.path.basename(p) for p in paths)
    return "\n".join([
        "// Generated by tools/make_fonts.py; do not edit by hand, change the",
        "// script and run it again. Sources (Debian console-setup-linux, see",
        "// fonts/README.md), searched in this order:",
        f"//   kText8x16: {names(text16_paths)}",
        f"//   kSmall8x8: {names(small8_paths)}",
        "#include \"platform/fonts.h\"",
        "",
        "namespace fonts {",
        "",
        c_table("kText8x16", 16, text16),
        "",
        c_table("kSmall8x8", 8, small8),
        "",
        "}  // namespace fonts",
        "",
    ])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--text16", nargs="+", default=DEFAULT_TEXT16,
                        help="8x16 PSF fonts for the text screen")
    parser.add_argument("--small8", nargs="+", default=DEFAULT_SMALL8,
                        help="8x8 PSF fonts for graphics text")
    parser.add_argument("--out", default=DEFAULT_OUT, help="C++ file to write")
    args = parser.parse_args()
    try:
        text16 = cp437_glyphs(args.text16, 16)
        small8 = cp437_glyphs(args.small8, 8)
    except FontError as e:
        print(f"make_fonts: {e}", file=sys.stderr)
        return 1
    source = render(args.text16, text16, args.small8, small8)
    # Write beside the target and rename, so a failed run leaves no half file.
    tmp_path = args.out + ".tmp"
    try:
        with open(tmp_path, "w", encoding="ascii") as f:
            f.write(source)
        os.replace(tmp_path, args.out)
    except OSError as e:
        print(f"make_fonts: {args.out}: cannot write: {e.strerror}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
