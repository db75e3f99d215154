// What the web view's "quarlen://" scheme may serve and how it finds it, kept
// free of GTK so that it can be tested alone. Addresses are
// quarlen://local/player/NAME (the embedded player's files) and
// quarlen://local/movie/PATH (files of the folder that holds the movie). A
// request names a file by its decoded path segments; empty, "." and ".."
// segments and segments holding a separator are refused, and the file is
// opened one segment at a time without following symbolic links, so nothing
// outside the movie's folder can be reached.
#pragma once

#include <string>
#include <vector>

namespace quarlen {

constexpr const char* kSchemeName = "quarlen";
constexpr const char* kSchemeHost = "local";
// Where the player page lives and where the movie's folder appears.
constexpr const char* kPlayerBaseUrl = "quarlen://local/player/";
constexpr const char* kMovieBaseUrl = "quarlen://local/movie/";

enum class TServedArea { saPlayer, saMovie };

struct TServedPath {
    TServedArea Area = TServedArea::saPlayer;
    std::vector<std::string> Segments;  // decoded, each one checked
};

// Splits the percent-encoded path of a request ("/movie/pics/a%20b.jpg")
// into its area and decoded segments. False when the path is refused.
bool ParseServedPath(const std::string& encodedPath, TServedPath& served);

// Opens the regular file that the segments name below folder for reading,
// without following a symbolic link at any step. Returns the descriptor
// (close-on-exec) or -1.
int OpenBelowFolder(const std::string& folder, const std::vector<std::string>& segments);

// The Content-Type to send for a file name (by its extension).
const char* ContentTypeFor(const std::string& name);

// The movie address handed to the Flash host, taken apart for the web
// player: the local folder to serve, the movie's URL (its query kept, as
// Flash gives it to the movie) and the query alone (the movie's root
// variables).
struct TMovieAddress {
    std::string Folder;      // ends in '/'
    std::string Url;         // quarlen://local/movie/main.swf?page=3
    std::string Parameters;  // page=3
};

// Backslashes count as separators. False when the address names no file
// below a folder other than the root.
bool SplitMovieAddress(const std::string& address, TMovieAddress& movie);

// A text as a JavaScript string literal (double-quoted, escaped).
std::string JsStringLiteral(const std::string& text);

}  // namespace quarlen
