// quarlen-pack: the layout of the players it writes (image unchanged, a
// stand-alone archive that Debian's unzip lists and tests, the trailer),
// re-packing, the refusals and --unpack.
#include <gtest/gtest.h>
#include <unistd.h>

#include "PlayerTrailer.h"
#include "TestSupport.h"

namespace quarlen {
namespace {

std::string Q(const std::string& s) {
    return test::ShellQuote(s);
}
std::string Tool() {
    return Q(test::ToolPath("quarlen-pack"));
}

class QuarlenPack : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::HaveCommand("zip") || !test::HaveCommand("unzip")) GTEST_SKIP();
        // A real program as the image, so a packed player must still run.
        ASSERT_EQ(Run("cp /bin/true player && mkdir -p pub/pictures/empty"
                      " && printf 'FWS-movie' > pub/main.swf"
                      " && printf '<title>T</title> \"main?page=2\"' > pub/index.html"
                      " && head -c 200000 /dev/urandom > pub/pictures/photo.jpg"
                      " && seq 1 30000 > pub/pictures/list.txt"
                      " && mkdir -p other && printf 'CWS other movie' > other/main.swf"),
                  0);
        player = test::ReadFile(dir.File("player"));
    }
    int Run(const std::string& command, std::string* output = nullptr) {
        return test::RunCommand("cd " + Q(dir.Path()) + " && " + command, output);
    }
    int Pack(const std::string& playerFile, const std::string& publication, const std::string& out,
             std::string* messages = nullptr) {
        return Run(Tool() + " --player " + Q(playerFile) + " -o " + Q(out) + " " + Q(publication) +
                       " 2>&1",
                   messages);
    }
    // The trailer: the image's length in ten zero-padded digits.
    void ExpectTrailer(const std::string& packed) const {
        char trailer[16];
        std::snprintf(trailer, sizeof trailer, "%010zu", player.size());
        EXPECT_EQ(packed.substr(packed.size() - 10), trailer);
    }
    // The archive between the image and the trailer, written to name.
    std::string CutArchive(const std::string& packed, size_t imageBytes, const std::string& name) {
        const std::string archive = packed.substr(imageBytes, packed.size() - imageBytes - 10);
        test::WriteFile(dir.File(name), archive);
        return archive;
    }
    test::TempDir dir;
    std::string player;
};

TEST_F(QuarlenPack, FolderBecomesArchiveBetweenImageAndTrailer) {
    std::string messages;
    ASSERT_EQ(Pack("player", "pub", "out", &messages), 0) << messages;
    const std::string packed = test::ReadFile(dir.File("out"));
    ASSERT_GT(packed.size(), player.size() + 10);
    EXPECT_EQ(packed.substr(0, player.size()), player);
    ExpectTrailer(packed);
    CutArchive(packed, player.size(), "cut.zip");

    std::string listing;
    ASSERT_EQ(Run("unzip -Z1 cut.zip", &listing), 0);
    EXPECT_EQ(listing,
              "index.html\nmain.swf\npictures/\npictures/empty/\npictures/list.txt\n"
              "pictures/photo.jpg\n");
    EXPECT_EQ(Run("unzip -tq cut.zip"), 0);
    EXPECT_EQ(Run("unzip -qd unzipped cut.zip && diff -r pub unzipped"), 0);
    EXPECT_EQ(Run("./out"), 0) << "the image must still run";
}

TEST_F(QuarlenPack, ZipFileIsAppendedByteForByte) {
    ASSERT_EQ(Run("cd pub && zip -qr ../pub.zip ."), 0);
    std::string messages;
    ASSERT_EQ(Pack("player", "pub.zip", "out", &messages), 0) << messages;
    const std::string packed = test::ReadFile(dir.File("out"));
    EXPECT_EQ(CutArchive(packed, player.size(), "cut.zip"), test::ReadFile(dir.File("pub.zip")));
}

TEST_F(QuarlenPack, RepackingReplacesThePublication) {
    ASSERT_EQ(Pack("player", "pub", "first"), 0);
    ASSERT_EQ(Pack("first", "other", "second"), 0);
    const std::string packed = test::ReadFile(dir.File("second"));
    EXPECT_EQ(packed.substr(0, player.size()), player);
    ExpectTrailer(packed);
    CutArchive(packed, player.size(), "cut.zip");
    std::string listing;
    ASSERT_EQ(Run("unzip -Z1 cut.zip", &listing), 0);
    EXPECT_EQ(listing, "main.swf\n");

    // In place: the player is also the output.
    ASSERT_EQ(Pack("second", "pub", "second"), 0);
    EXPECT_EQ(test::ReadFile(dir.File("second")).size(), test::ReadFile(dir.File("first")).size());
}

TEST_F(QuarlenPack, UnpackGivesThePublicationBack) {
    ASSERT_EQ(Pack("player", "pub", "out"), 0);
    std::string messages;
    ASSERT_EQ(Run(Tool() + " --unpack out unpacked 2>&1", &messages), 0) << messages;
    EXPECT_EQ(Run("diff -r pub unpacked"), 0);
    // Modification times survive to the 2-second grain of the format.
    std::string times;
    Run("for f in main.swf pictures/list.txt; do echo $(( $(stat -c %Y pub/$f) / 2 - "
        "$(stat -c %Y unpacked/$f) / 2 )); done",
        &times);
    EXPECT_EQ(times, "0\n0\n");
}

TEST_F(QuarlenPack, Refusals) {
    ASSERT_EQ(Run("mkdir -p nomovie && printf x > nomovie/index.html"
                  " && mkdir -p deep/sub && printf x > deep/sub/main.swf"
                  " && (cd deep && zip -qr ../deep.zip .)"
                  " && head -c 5000 /dev/urandom > noise.zip"
                  " && seq 1 20000 > pub/big.txt && (cd pub && zip -qr ../good.zip .)"),
              0);
    // A flipped byte in the middle of the deflated big.txt: its CRC fails.
    std::string damaged = test::ReadFile(dir.File("good.zip"));
    const size_t data = damaged.find("big.txt") + 7 + 500;
    damaged[data] = static_cast<char>(damaged[data] ^ 0x55);
    test::WriteFile(dir.File("damaged.zip"), damaged);

    struct Case {
        std::string command;
        std::string message;
    };
    const Case cases[] = {
        {"--player player -o out nomovie", "nomovie: no main.swf at the root of the publication"},
        {"--player player -o out deep.zip", "deep.zip: no main.swf at the root of the publication"},
        {"--player player -o out noise.zip", "noise.zip: not a ZIP archive the player can read"},
        {"--player player -o out damaged.zip", "damaged.zip: the archive does not test cleanly"},
        {"--player missing -o out pub", "missing: no player program there"},
        {"--unpack player unpacked", "player: carries no publication"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string messages;
        EXPECT_EQ(Run(Tool() + " " + c.command + " 2>&1", &messages), 1);
        EXPECT_EQ(messages.find("quarlen-pack: " + c.message), 0u) << messages;
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
        EXPECT_NE(Run("test -e out"), 0) << "no output after a refusal";
    }
}

// A main.swf the player cannot play is refused unless --force; files whose
// path has no dot, which the player never unpacks, are warned of.
TEST_F(QuarlenPack, PublicationsThePlayerWouldNotPlayInFull) {
    ASSERT_EQ(
        Run("mkdir -p html && printf '<html>' > html/main.swf"
            " && (cd html && zip -q0 ../stored.zip main.swf && zip -q9 ../deflated.zip main.swf)"
            " && mkdir -p nodot/sub && printf 'ZWS movie' > nodot/main.swf"
            " && printf x > nodot/README && printf y > nodot/sub/LICENSE"
            " && printf z > nodot/sub/ok.txt"),
        0);
    for (const char* publication : {"html", "stored.zip", "deflated.zip"}) {
        SCOPED_TRACE(publication);
        std::string messages;
        EXPECT_EQ(Pack("player", publication, "out", &messages), 1);
        EXPECT_EQ(messages, std::string("quarlen-pack: ") + publication +
                                ": main.swf is not a Flash movie (it does not start with FWS, "
                                "CWS or ZWS); --force packs it anyway\n");
        EXPECT_NE(Run("test -e out"), 0);
    }
    std::string messages;
    EXPECT_EQ(Run(Tool() + " --force --player player -o out html 2>&1", &messages), 0) << messages;
    ASSERT_EQ(Run("rm out"), 0);

    EXPECT_EQ(Pack("player", "nodot", "out", &messages), 0);
    EXPECT_EQ(messages,
              "quarlen-pack: warning: nodot: the player does not unpack README (no '.' in its "
              "path)\n"
              "quarlen-pack: warning: nodot: the player does not unpack sub/LICENSE (no '.' in "
              "its path)\n");
}

// A folder or file that cannot be read is refused, not packed empty. Run as
// an unprivileged user when the test runs as root, whom modes do not stop.
TEST_F(QuarlenPack, UnreadableFilesAndFoldersAreRefused) {
    std::string asUser;
    if (test::RunningAsRoot()) {
        if (!test::HaveCommand("setpriv")) GTEST_SKIP() << "root without setpriv";
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        ASSERT_EQ(Run("chmod -R a+rwX . && chmod a+rx " + Q(dir.Path())), 0);
    }
    const struct {
        const char* make;
        const char* refused;
    } cases[] = {
        {"mkdir -p pub/locked && printf x > pub/locked/a.txt && chmod 644 pub/locked",
         "pub/locked/a.txt: "},
        {"chmod 000 pub/locked", "pub/locked: "},
        {"chmod 755 pub/locked && chmod 000 pub/index.html", "cannot read pub/index.html: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.make);
        ASSERT_EQ(Run(c.make), 0);
        std::string messages;
        EXPECT_EQ(Run(asUser + Tool() + " --player player -o out pub 2>&1", &messages), 1)
            << messages;
        EXPECT_EQ(messages.find(std::string("quarlen-pack: ") + c.refused), 0u) << messages;
        EXPECT_NE(Run("test -e out"), 0);
    }
}

// A failed --unpack leaves no copy of the archive in the temporary folder.
TEST_F(QuarlenPack, FailedUnpackLeavesNoTemporaryCopy) {
    ASSERT_EQ(Pack("player", "pub", "out"), 0);
    ASSERT_EQ(Run("mkdir tmp && printf x > blocked"), 0);
    std::string messages;
    // The destination cannot be created: a file is in its way.
    EXPECT_EQ(Run("TMPDIR=tmp " + Tool() + " --unpack out blocked/dest 2>&1", &messages), 1)
        << messages;
    std::string left;
    Run("ls -A tmp", &left);
    EXPECT_EQ(left, "");
}

// A signal during --unpack removes the copy of the archive, and the tool
// ends by that signal.
TEST_F(QuarlenPack, SignalDuringUnpackLeavesNoTemporaryCopy) {
    ASSERT_EQ(Run("mkdir big tmp && cp pub/main.swf pub/index.html big/"
                  " && head -c 40000000 /dev/zero > big/pages.bin"
                  " && (cd big && zip -q0r ../big.zip .)"),
              0);
    ASSERT_EQ(Pack("player", "big.zip", "out"), 0);
    std::string status;
    // The tool runs in short steps until its copy exists, and is stopped
    // when the signal is sent.
    Run("{ TMPDIR=tmp " + Tool() +
            " --unpack out dest 2>messages & }; pid=$!; kill -STOP $pid;"
            " while [ -z \"$(ls -A tmp)\" ] && kill -CONT $pid; do kill -STOP $pid; done;"
            " kill -STOP $pid; kill -TERM $pid; kill -CONT $pid; wait $pid; echo $?",
        &status);
    EXPECT_EQ(status, "143\n") << "ended by SIGTERM";
    EXPECT_EQ(test::ReadFile(dir.File("messages")), "quarlen-pack: interrupted\n");
    std::string left;
    Run("ls -A tmp", &left);
    EXPECT_EQ(left, "");
}

TEST_F(QuarlenPack, RefusesAPlayerOverTheSizeLimit) {
    // A sparse image just under the limit: the check comes before any copy.
    ASSERT_EQ(Run("truncate -s " + std::to_string(kMaxPlayerBytes - 100) + " huge"), 0);
    std::string messages;
    EXPECT_EQ(Pack("huge", "pub", "out", &messages), 1);
    EXPECT_NE(messages.find("larger than 2147483647 bytes"), std::string::npos) << messages;
    EXPECT_NE(Run("test -e out"), 0);
}

TEST(QuarlenPackLayout, SizeLimitCountsImageArchiveAndTrailer) {
    EXPECT_TRUE(FitsPlayerSizeLimit(1, kMaxPlayerBytes - 11));
    EXPECT_FALSE(FitsPlayerSizeLimit(1, kMaxPlayerBytes - 10));
    EXPECT_TRUE(FitsPlayerSizeLimit(694784, 1000));
    EXPECT_FALSE(FitsPlayerSizeLimit(kMaxPlayerBytes, 0));
    EXPECT_FALSE(FitsPlayerSizeLimit(UINT64_MAX, 1)) << "no wrap-around";
}

TEST(QuarlenPackLayout, Trailer) {
    EXPECT_EQ(TrailerText(694784), "0000694784");
    EXPECT_EQ(TrailerText(kMaxPlayerBytes), "2147483647");
    EXPECT_EQ(ParseTrailer("0000694784"), 694784u);
    EXPECT_EQ(ParseTrailer("    694784"), std::nullopt);
    EXPECT_EQ(ParseTrailer("000069478x"), std::nullopt);
    EXPECT_EQ(ParseTrailer("694784"), std::nullopt);
}

}  // namespace
}  // namespace quarlen
