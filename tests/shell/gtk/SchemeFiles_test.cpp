// The web view's scheme may serve the movie's folder and the player's files,
// nothing else: requests are parsed into checked segments and files opened
// without following links.
#include "SchemeFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quarlen {
namespace {

namespace fs = std::filesystem;

TEST(SchemeFilesTest, ParseServedPathTakesAreaAndDecodedSegments) {
    const struct {
        const char* Path;
        bool Accepted;
        TServedArea Area;
        std::vector<std::string> Segments;
    } kCases[] = {
        {"/player/ruffle.js", true, TServedArea::saPlayer, {"ruffle.js"}},
        {"/movie/main.swf", true, TServedArea::saMovie, {"main.swf"}},
        {"/movie/pics/a%20b.jpg", true, TServedArea::saMovie, {"pics", "a b.jpg"}},
        {"/movie/%C3%A9t%C3%A9.xml", true, TServedArea::saMovie, {"\xC3\xA9t\xC3\xA9.xml"}},
        // Ways out of the folder, and names that are not one entry.
        {"/movie/../etc/passwd", false, {}, {}},
        {"/movie/%2e%2e/secret", false, {}, {}},
        {"/movie/pics/%2E%2E", false, {}, {}},
        {"/movie/./main.swf", false, {}, {}},
        {"/movie//etc/passwd", false, {}, {}},
        {"/movie/a%2Fb", false, {}, {}},
        {"/movie/..%5Csecret", false, {}, {}},
        {"/movie/a%00b", false, {}, {}},
        {"/movie/", false, {}, {}},
        {"/movie", false, {}, {}},
        {"/movie/bad%2", false, {}, {}},
        {"/movie/bad%zz", false, {}, {}},
        // The player's files are flat; other areas do not exist.
        {"/player/sub/ruffle.js", false, {}, {}},
        {"/etc/passwd", false, {}, {}},
        {"movie/main.swf", false, {}, {}},
        {"", false, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Path);
        TServedPath served;
        ASSERT_EQ(ParseServedPath(c.Path, served), c.Accepted);
        if (!c.Accepted) continue;
        EXPECT_EQ(served.Area, c.Area);
        EXPECT_EQ(served.Segments, c.Segments);
    }
}

class OpenBelowFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quarlen-scheme-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FRoot = pattern;
        FServed = FRoot / "served";
        fs::create_directories(FServed / "pics");
        Write(FServed / "main.swf", "movie");
        Write(FServed / "pics" / "a.jpg", "picture");
        Write(FRoot / "secret.txt", "secret");
        fs::create_symlink(FRoot / "secret.txt", FServed / "link.txt");
        fs::create_directory_symlink(FRoot, FServed / "up");
        ASSERT_EQ(mkfifo((FServed / "pipe").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(FRoot); }

    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The content of what OpenBelowFolder opens, or "-" when it refuses.
    std::string Served(const std::vector<std::string>& segments) const {
        const int fd = OpenBelowFolder(FServed.string() + "/", segments);
        if (fd < 0) return "-";
        std::string text(64, '\0');
        const ssize_t got = ::read(fd, text.data(), text.size());
        ::close(fd);
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return text;
    }

    fs::path FRoot;
    fs::path FServed;
};

TEST_F(OpenBelowFolderTest, ServesRegularFilesInsideOnly) {
    const struct {
        std::vector<std::string> Segments;
        const char* Content;
    } kCases[] = {
        {{"main.swf"}, "movie"},
        {{"pics", "a.jpg"}, "picture"},
        {{"missing.swf"}, "-"},
        {{"pics"}, "-"},              // a folder is not a file
        {{"link.txt"}, "-"},          // a link to a file outside
        {{"up", "secret.txt"}, "-"},  // a link to a folder outside
        {{"..", "secret.txt"}, "-"},  // checked again here, not only when parsing
        {{"pics", "..", "main.swf"}, "-"},
        {{"pipe"}, "-"},  // neither hangs nor is served
        {{}, "-"},
    };
    for (const auto& c : kCases) {
        std::string joined;
        for (const auto& s : c.Segments) joined += "/" + s;
        SCOPED_TRACE(joined);
        EXPECT_EQ(Served(c.Segments), c.Content);
    }
}

TEST(SchemeFilesTest, ContentTypesThePlayerNeeds) {
    EXPECT_STREQ(ContentTypeFor("826bb0938097485a2c9d.wasm"), "application/wasm");
    EXPECT_STREQ(ContentTypeFor("ruffle.js"), "text/javascript");
    EXPECT_STREQ(ContentTypeFor("host.html"), "text/html; charset=utf-8");
    EXPECT_STREQ(ContentTypeFor("MAIN.SWF"), "application/x-shockwave-flash");
    EXPECT_STREQ(ContentTypeFor("data.bin"), "application/octet-stream");
}

TEST(SchemeFilesTest, SplitMovieAddressServesTheMoviesFolder) {
    const struct {
        const char* Address;
        bool Accepted;
        const char* Folder;
        const char* Url;
        const char* Parameters;
    } kCases[] = {
        {"/run/user/1000/offline3/main.swf?page=3", true, "/run/user/1000/offline3/",
         "quarlen://local/movie/main.swf?page=3", "page=3"},
        // The launch hands over a path of the system: a backslash is part of a name.
        {"/tmp/odd\\name/offline3/main.swf?page=12", true, "/tmp/odd\\name/offline3/",
         "quarlen://local/movie/main.swf?page=12", "page=12"},
        {"/tmp/w/my movie.swf", true, "/tmp/w/", "quarlen://local/movie/my%20movie.swf", ""},
        // Never the whole file system, nor a relative folder.
        {"/main.swf?page=1", false, "", "", ""},
        {"main.swf?page=1", false, "", "", ""},
        {"/tmp/w/?page=1", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Address);
        TMovieAddress movie;
        ASSERT_EQ(SplitMovieAddress(c.Address, movie), c.Accepted);
        if (!c.Accepted) continue;
        EXPECT_EQ(movie.Folder, c.Folder);
        EXPECT_EQ(movie.Url, c.Url);
        EXPECT_EQ(movie.Parameters, c.Parameters);
    }
}

TEST(SchemeFilesTest, JsStringLiteralEscapesWhatEndsAString) {
    EXPECT_EQ(JsStringLiteral("page=3"), "\"page=3\"");
    EXPECT_EQ(JsStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(JsStringLiteral("a\nb</script>"), "\"a\\x0Ab</script>\"");
    EXPECT_EQ(JsStringLiteral("x\xE2\x80\xA8y"), "\"x\\u2028y\"");
}

}  // namespace
}  // namespace quarlen
