// The small text routines of the player: trimming, the string-to-integer
// conversion that trailers and start pages go through, and replacing.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

// Removes characters with codes up to 32 (space and control characters, the
// zero byte included) from both ends.
std::string Trim(const std::string& text);

// An optional sign, then decimal digits, or hexadecimal digits (either case)
// after "$", "x" or "0x" (either case); the whole text must take part and
// the value must fit in a signed 32-bit integer.
bool TryStrToInt(const std::string& text, int32_t& value);

// Every occurrence of from, left to right and not overlapping, replaced by to.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);

}  // namespace quarlen
