// The object file: a text file of integers with '*' comment lines, read once
// at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// An open object file and how far the reader has come in it.
struct ObjectFile {
  std::FILE* file = nullptr;
  // The end of the file (or a Ctrl-Z) has been read.
  bool ended = false;
  // A read failed (errno value), as opposed to the file simply ending.
  int error = 0;
  // The line of the next character to be read, from 1; 64 bits, so that no
  // file is long enough to make it wrap.
  std::int64_t line = 1;
  // The line on which the number read last began.
  std::int64_t numberline = 1;
  // Bytes read from the file ahead of the reader, a block at a time: the
  // reader takes them one by one, and a large object is a megabyte. A block
  // of a page keeps the calls few and the reader's stack frame small (the
  // browser build's stack is small).
  static constexpr std::size_t kAheadBytes = 4096;
  unsigned char ahead[kAheadBytes] = {};
  std::size_t ahead_next = 0;
  std::size_t ahead_size = 0;
};

// Returned by nextchar when the read met the end of the file.
constexpr int kEndOfFile = -1;

// The next character that is neither white space nor part of a comment;
// kEndOfFile when the read meets the end, 0 when the end was met before.
int nextchar(ObjectFile& f);

// The next number by the file's rules: white space and comments do not end a
// number, the character that ends it is consumed, anything else where a
// number should begin reads as 0. Digits beyond the 16-bit range saturate
// (to a value outside it) instead of overflowing.
int getnumber(ObjectFile& f);

// Reads the object file into Object; 0 on success. Otherwise one line has
// been printed to the console and Object is left empty.
int LoadObject(const char* filename);
