// Outside text (a file name, a setting's value, a piece of a key script)
// quoted in a message: whatever its bytes, the message stays one line of
// bounded length that a terminal shows as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quote {

// At most this many characters of a value are shown; the rest is an ellipsis.
inline constexpr std::size_t kMaxShownChars = 120;

// The text with control characters (C0, DEL, C1) and bytes that are not
// valid UTF-8 escaped: \n \r \t by name, the others as \xHH (each byte of a
// C1 character's UTF-8 form). Valid UTF-8 stays as it is, and everything
// past max_chars characters becomes "...".
std::string shown(std::string_view text, std::size_t max_chars = kMaxShownChars);

}  // namespace quote
