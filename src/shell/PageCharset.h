// The character set of an index page, for the one text the player takes
// out of it to show (the title): the page's declared charset is honoured,
// and a page that declares none is read as UTF-8 when it is valid UTF-8 and
// as Windows-1252 (what such pages were saved in) otherwise.
#pragma once

#include <string>

namespace quarlen {

// The charset the page declares, in lower case: "utf-8" for a UTF-8 byte
// order mark, otherwise the charset of the first meta element that names
// one (<meta charset=...> or a Content-Type with "charset=") in the page's
// first 1024 bytes, as browsers look for it. Empty when there is none.
std::string DeclaredCharset(const std::string& page);

// text, bytes of a page in charset (empty: undeclared), in the system's
// code page (UTF-8). UTF-8 stays as it is; Windows-1252 and the labels
// browsers read as it (ISO-8859-1, US-ASCII ...) are converted, as are the
// web's other single- and multi-byte charsets (Shift_JIS, GBK, Big5,
// EUC-KR, KOI8-R, ISO-8859-x, Windows-125x ...) where the system converts
// them; a charset it does not know is taken as undeclared.
std::string PageTextToSystem(const std::string& text, const std::string& charset);

}  // namespace quarlen
