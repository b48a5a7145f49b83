// The PC's text console and keyboard, as the viewer knew them.
#pragma once

#include <cstdarg>

// Keyboard, read directly. Extended keys (cursor, function keys) arrive as
// two characters: 0, then the scan code.
int kbhit();   // 1 when a key is waiting; never waits
int getch();   // the next key, without echo
int getche();  // the next key, echoed to the console

// Formatted output at the cursor, like printf. The text is code page 437.
int con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Formatted input from the line-buffered console, like scanf's "%i" and
// "%lf": white space (line ends included) in front of the number is skipped,
// reading new lines as needed; what follows the number stays for the next
// read. Returns 1 when a number was read, 0 when the next characters are not
// a number (they stay in the buffer), -1 at the end of input.
int con_scan_int(long* value);
int con_scan_double(double* value);

// Drops what is left of the current input line.
void con_discard_line();
