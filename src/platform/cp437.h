// Code page 437, the PC's character set, as Unicode: standard output gets
// the console's bytes as UTF-8, and the window's typed text comes back as
// code page 437 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cp437 {

// The Unicode character that the byte shows; bytes below 0x80 are ASCII.
std::uint32_t code_point(std::uint8_t byte);

// The character the screen shows for the byte: as code_point, except that
// the control bytes show the font's pictures (0x01 a face, 0x7F a house) and
// 0x00 a blank, as the text screen drew them.
std::uint32_t glyph(std::uint8_t byte);

// The byte that shows the character, or -1 when the code page has none.
int from_code_point(std::uint32_t cp);

// Appends the UTF-8 form of one character of the Basic Multilingual Plane.
void append_code_point(std::string& out, std::uint32_t cp);

// Appends the UTF-8 form of the bytes: ASCII as it is, 0x80 and above as the
// code page's characters.
void append_utf8(std::string& out, const char* bytes, std::size_t n);

}  // namespace cp437
