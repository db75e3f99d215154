// The start page and the title, scanned out of index.html as plain text: no
// entities, case-sensitive markers. The title alone, which is shown, is
// decoded from the page's character set.
#include <cerrno>
#include <cstring>

#include "Classes.h"
#include "FileSystem.h"
#include "MainFrm.h"
#include "PageCharset.h"
#include "ShellText.h"

namespace quarlen {

namespace {

// The file's lines, each ended by a carriage return and a line feed; a line
// ends at CR, LF or the pair.
std::string LoadLinesText(const std::string& path) {
    const THandle handle = FileOpen(path, fmOpenRead | fmShareDenyWrite);
    if (handle == INVALID_HANDLE_VALUE)
        throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    std::string bytes;
    char block[8192];
    int32_t got;
    while ((got = FileRead(handle, block, sizeof block)) > 0) bytes.append(block, got);
    const int error = errno;
    FileClose(handle);
    if (got < 0) throw EReadError("Cannot read file \"" + path + "\". " + std::strerror(error));

    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16);
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            text.append(bytes, at, std::string::npos).append("\r\n");
            break;
        }
        text.append(bytes, at, end - at).append("\r\n");
        at = end + 1;
        if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
    }
    return text;
}

}  // namespace

std::string TMainForm::TextBetween(const std::string& text, std::string startMarker,
                                   std::string endMarker) {
    // Positions count from 1, as the markers' rules are written.
    startMarker = ReplaceAll(ReplaceAll(startMarker, "#13", "\r"), "#10", "\n");
    size_t startPos = 1;
    if (!startMarker.empty()) {
        const size_t found = text.find(startMarker);
        if (found == std::string::npos) return {};
        startPos = found + 1;
    }
    endMarker = ReplaceAll(ReplaceAll(endMarker, "#13", "\r"), "#10", "\n");
    const size_t from = startPos + startMarker.size();
    if (from > text.size()) return {};
    const size_t found = text.find(endMarker, from - 1);
    if (found == std::string::npos) return {};
    return Trim(text.substr(from - 1, found - (from - 1)));
}

int32_t TMainForm::ReadStartPage(const std::string& path) {
    int32_t startPage = 1;
    if (!FileExists(path)) return startPage;
    const std::string text = LoadLinesText(path);
    const std::string pageText = TextBetween(text, "\"main?page=", "\"");
    int32_t converted = 0;
    if (!pageText.empty() && TryStrToInt(pageText, converted)) startPage = converted;
    const std::string title =
        PageTextToSystem(TextBetween(text, "<title>", "</title>"), DeclaredCharset(text));
    FWindow.SetCaption(FWindow.Caption() + " - " + title);
    return startPage;
}

}  // namespace quarlen
