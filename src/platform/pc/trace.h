// The trace of platform calls (KAL_TRACE). Each line is written where the
// operation is carried out; nothing is written when no trace was asked for.
#pragma once

#include <cstddef>
#include <cstdint>

// One line, formatted like printf; the line end is added.
void trace_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "HEAD TEXT": bytes 0x20..0x7E other than '\' stand for themselves, '\' is
// written "\\", every other byte "\xHH".
void trace_text(const char* head, const char* bytes, std::size_t n);
// "TAG HASH": HASH is the 64-bit FNV-1a of the 768 palette bytes.
void trace_palette(const char* tag, const std::uint8_t* palette768);
