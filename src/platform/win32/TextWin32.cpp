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

bool CharsetToUtf8(const TCharset& charset, const std::string& text, std::string& utf8) {
    if (!IsValidCodePage(charset.CodePage)) return false;
    utf8.clear();
    if (text.empty()) return true;
    const int size = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(charset.CodePage, 0, text.data(), size, nullptr, 0);
    if (needed <= 0) return false;
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(charset.CodePage, 0, text.data(), size, wide.data(), needed);
    utf8 = Narrow(wide);
    return true;
}

}  // namespace quarlen
