// The part of the volume calls that is the same on every system.
#include "Volumes.h"

namespace quarlen {

namespace {

// -1 marks a character that is no hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string UnescapeDeviceLabel(const std::string& escaped) {
    std::string label;
    for (size_t i = 0; i < escaped.size(); ++i) {
        // An escape needs four characters, "\x" and two hex digits, so i + 3 must lie inside:
        // "My\x20Disk" gives "My Disk".
        if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x') {
            const int high = HexValue(escaped[i + 2]);
            const int low = HexValue(escaped[i + 3]);
            // A backslash not followed by valid hex, as in "\xZZ", is copied as it stands.
            if (high >= 0 && low >= 0) {
                label += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        label += escaped[i];
    }
    return label;
}

}  // namespace quarlen
