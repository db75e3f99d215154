#include "SchemeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "SysUtils.h"

namespace quarlen {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decodes one segment; false on a broken escape.
bool DecodeSegment(const std::string& encoded, std::string& decoded) {
    decoded.clear();
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded += encoded[i];
            continue;
        }
        // An escape needs two characters after '%': in "ab%4", i is 2 and i+2 is 4, not below the
        // size 4, so decoding fails rather than read past the end.
        if (i + 2 >= encoded.size()) return false;
        const int high = HexValue(encoded[i + 1]);
        const int low = HexValue(encoded[i + 2]);
        if (high < 0 || low < 0) return false;
        // "%2F" decodes to '/', which AcceptableSegment then refuses, so an encoded slash cannot
        // join two segments.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// A segment that names one entry of a folder and nothing else.
bool AcceptableSegment(const std::string& segment) {
    if (segment.empty() || segment == "." || segment == "..") return false;
    // The three-character string holds the NUL as well; the literal alone would stop at it.
    return segment.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string PercentEncodeSegment(const std::string& segment) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : segment) {
        const auto byte = static_cast<unsigned char>(c);
        // Only unreserved characters stay as they are; every other byte, UTF-8 bytes included,
        // becomes %XX in upper-case hex, so a space becomes "%20".
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    if (text.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        // Only the text's characters pass through LowCase; the suffix is compared as written.
        if (LowCase(text[text.size() - tail.size() + i]) != tail[i]) return false;
    }
    return true;
}

}  // namespace

bool ParseServedPath(const std::string& encodedPath, TServedPath& served) {
    served.Segments.clear();
    // "/movie/a%20b/c.swf" yields parts "movie", "a b" and "c.swf", so Area is saMovie and
    // Segments is {"a b", "c.swf"}. A trailing slash leaves an empty last segment, which is
    // refused.
    if (encodedPath.empty() || encodedPath[0] != '/') return false;
    std::vector<std::string> parts;
    size_t start = 1;
    for (;;) {
        const size_t end = encodedPath.find('/', start);
        std::string decoded;
        if (!DecodeSegment(encodedPath.substr(start, end - start), decoded)) return false;
        if (!AcceptableSegment(decoded)) return false;
        parts.push_back(decoded);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // An area with no file after it, such as "/movie", is refused, so Segments is never empty on
    // success; ServeRequest takes its back() on that basis.
    if (parts.size() < 2) return false;
    if (parts[0] == "player") {
        // The player's files are flat.
        if (parts.size() != 2) return false;
        served.Area = TServedArea::saPlayer;
    } else if (parts[0] == "movie") {
        served.Area = TServedArea::saMovie;
    } else {
        return false;
    }
    served.Segments.assign(parts.begin() + 1, parts.end());
    return true;
}

int OpenBelowFolder(const std::string& folder, const std::vector<std::string>& segments) {
    if (folder.empty() || segments.empty()) return -1;
    // The folder itself may be reached through links (a temporary folder
    // often is); below it, none is followed.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    // Each folder segment is opened from the one before with O_DIRECTORY and O_NOFOLLOW, and the
    // previous handle is closed, so a link at any level makes the whole open fail.
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        if (!AcceptableSegment(segments[i])) {
            ::close(dir);
            return -1;
        }
        const int next =
            ::openat(dir, segments[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        if (next < 0) return -1;
        dir = next;
    }
    const std::string& name = segments.back();
    // O_NONBLOCK: a FIFO planted in the folder must not hang the open.
    const int fd = AcceptableSegment(name)
                       ? ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)
                       : -1;
    ::close(dir);
    if (fd < 0) return -1;
    struct stat info {};
    // Only a regular file is served; a directory, FIFO or device is closed and refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

const char* ContentTypeFor(const std::string& name) {
    // The player depends on the first three: WebAssembly's streaming compile
    // accepts only application/wasm, and scripts need a script type.
    static const struct {
        const char* Extension;
        const char* Type;
    } kTypes[] = {
        {".wasm", "application/wasm"},
        {".js", "text/javascript"},
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".swf", "application/x-shockwave-flash"},
        {".xml", "text/xml"},
        {".txt", "text/plain"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".mp3", "audio/mpeg"},
        {".flv", "video/x-flv"},
    };
    // The first matching extension wins, in table order; a name such as "a.tar.gz" gets the
    // fallback type.
    for (const auto& entry : kTypes)
        if (EndsWith(name, entry.Extension)) return entry.Type;
    return "application/octet-stream";
}

bool SplitMovieAddress(const std::string& address, TMovieAddress& movie) {
    // "/tmp/x/game.swf?level=2" gives Folder "/tmp/x/", Parameters "level=2" and Url kMovieBaseUrl
    // + "game.swf?level=2". A name directly under the root, such as "/a.swf", is refused.
    const size_t queryAt = address.find('?');
    const std::string path = address.substr(0, queryAt);
    const size_t slash = path.rfind('/');
    // The movie's folder is served whole: never the root or a relative one.
    if (slash == std::string::npos || slash == 0 || path[0] != '/') return false;
    const std::string name = path.substr(slash + 1);
    if (!AcceptableSegment(name)) return false;
    movie.Folder = path.substr(0, slash + 1);
    movie.Parameters = queryAt == std::string::npos ? "" : address.substr(queryAt + 1);
    movie.Url = kMovieBaseUrl + PercentEncodeSegment(name);
    if (queryAt != std::string::npos) movie.Url += "?" + movie.Parameters;
    return true;
}

std::string JsStringLiteral(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (text[i] == '"' || text[i] == '\\') {
            out += '\\';
            out += text[i];
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else if (byte == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
            // U+2028 and U+2029 end a line in older script parsers.
            out += (text[i + 2] & 1) != 0 ? "\\u2029" : "\\u2028";
            // Skips the two following bytes of the character, already written as one escape.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out + "\"";
}

}  // namespace quarlen
