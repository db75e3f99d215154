// Archive names in the system's OEM code page become UTF-8, the form every
// string of the reader and the player keeps; the file layer widens them.
#include "SystemApi.h"

#include "../Text.h"
#include "WideText.h"

namespace quarlen {

std::string OemToAnsi(const std::string& oem) {
    if (oem.empty()) return {};
    const int size = static_cast<int>(oem.size());
    const int needed = MultiByteToWideChar(CP_OEMCP, 0, oem.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, oem.data(), size, wide.data(), needed);
    return Narrow(wide);
}

std::string Utf8ToAnsi(const std::string& utf8) {
    return utf8;
}

}  // namespace quarlen
