// The PC's text console and keyboard, as the viewer knew them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// Keyboard, read directly. Extended keys (cursor, function keys) arrive as
// two characters: 0, then the scan code.
int kbhit();   // 1 when a key is waiting; never waits
int getch();   // the next key, without echo
int getche();  // the next key, echoed to the console

// Formatted output at the cursor, like printf. The text is code page 437.
int con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// One output call that names a place in a file: "NAME:LINE: " and then the
// rest formatted like con_printf. The name is outside text, not code page
// 437: it is shown escaped (control bytes, invalid UTF-8) and, while console
// text goes to standard output, written there as the bytes it is.
int con_file_message(const char* filename, std::int64_t line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// One output call that refuses a file for a reason that may quote outside
// text (another library's words): "NAME: REASON" and a line end, both shown
// escaped and bounded, and written like con_file_message's.
int con_file_refusal(const char* filename, const char* reason);

// Outside text (a file name) as every message shows it, for a line written
// beside the console (a report on standard error): control bytes and bytes
// that are not UTF-8 escaped, a long one cut.
std::string con_shown(const char* text);

// Formatted input from the line-buffered console, as the C library's scanf
// "%i" and "%lf" read it: white space (line ends and Tabs included) in front
// of the number is skipped, reading new lines as needed; what follows the
// number stays for the next read. Returns 1 when a number was read, 0 when
// the next characters are not a number (what scanf consumes of them on the
// way, such as a lone sign, is gone; the rest stays), -1 at the end of input.
int con_scan_int(long* value);
int con_scan_double(double* value);

// Drops what is left of the current input line.
void con_discard_line();
