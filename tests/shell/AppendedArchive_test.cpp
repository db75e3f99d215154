// Reading the trailer and copying the appended archive out of a player file.
#include <gtest/gtest.h>

#include <cerrno>

#include "MainFrm.h"
#include "ShellFakes.h"

namespace quarlen::test {
namespace {

// The last ten bytes of the player file give the offset at which the archive starts. Blanks
// (including zero bytes) are trimmed at both ends. A sign and a $, 0x or x hex prefix are
// accepted. Anything outside a signed 32-bit value, or with a blank or other character left
// inside, reads as 0.
TEST(ShellTrailer, FormsOfTheTenCharacters) {
    const struct {
        std::string trailer;
        int32_t offset;
    } cases[] = {
        {"0000694784", 694784},
        {"    694784", 694784},                     // padded with spaces
        {"694784    ", 694784},                     // trimmed at both ends
        {std::string(4, '\0') + "694784", 694784},  // zero bytes count as blanks
        {"\t\r\n 00012 ", 12},
        {"+000000012", 12},
        {"$000ABCDEF", 0xABCDEF},
        {"0x00abcdef", 0xABCDEF},
        {"0X0000001F", 31},
        {"x00000001f", 31},
        {"-000000100", -100},
        {"-$00000010", -16},
        {"2147483647", 2147483647},
        {" $7FFFFFFF", 2147483647},
        {"2147483648", 0},  // beyond 32 bits
        {"9999999999", 0},
        {"$80000000 ", 0},
        {"          ", 0},
        {"abcdefghij", 0},
        {"00 0694784", 0},  // a blank inside
        {"00006947.4", 0},
        {"0x        ", 0},
        {"---------1", 0},
    };
    // A single Shell serves every case; each case rewrites the same file, so only its trailer
    // changes.
    TempDir dir;
    Shell shell;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trailer);
        const std::string exe = dir.File("player.exe");
        WriteFile(exe, "image bytes" + c.trailer);
        EXPECT_EQ(shell.Form.ReadTrailerOffset(exe), c.offset);
    }
}

// A nine-byte file cannot hold the ten-byte trailer, so the read fails with code 100. A missing
// file gives code 2.
TEST(ShellTrailer, UnreadableTrailerRaisesInputOutputErrors) {
    TempDir dir;
    Shell shell;
    WriteFile(dir.File("short.exe"), "123456789");
    try {
        shell.Form.ReadTrailerOffset(dir.File("short.exe"));
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode, 100);
        EXPECT_STREQ(error.what(), "Read beyond end of file");
    }
    try {
        shell.Form.ReadTrailerOffset(dir.File("missing.exe"));
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode, 2);
        EXPECT_STREQ(error.what(), "File not found");
    }
}

// Known errno values map to short codes and texts; both ENOENT and ELOOP count as access problems
// where shown. An unmapped errno keeps its own number as the code, with the text "I/O error N".
TEST(ShellTrailer, SystemErrorsGetTheirShortTexts) {
    const struct {
        int error;
        int code;
        std::string text;
    } cases[] = {
        {ENOENT, 2, "File not found"},           {ENAMETOOLONG, 3, "Invalid filename"},
        {EMFILE, 4, "Too many open files"},      {EACCES, 5, "File access denied"},
        {ELOOP, 5, "File access denied"},        {ENOSPC, 101, "Disk full"},
        {EIO, EIO, Format("I/O error %d", EIO)},
    };
    for (const auto& c : cases) {
        const EInOutError error = InOutErrorFromSystem(c.error);
        EXPECT_EQ(error.ErrorCode, c.code) << c.text;
        EXPECT_EQ(error.Message(), c.text);
    }
}

// This is a linear congruential generator seeded with 12345. Each byte is the top 8 bits of the
// state, so the same count always gives the same bytes, with no short repeats.
std::string SomeBytes(size_t count) {
    std::string bytes(count, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// With the ten-byte trailer, kStep - 10 bytes of archive make exactly one step including the
// trailer, while 2 * kStep is two whole steps of archive alone.
TEST(ShellCopyOut, CopyEqualsTheAppendedArchiveByteForByte) {
    // Around the 1 MiB step of the copy: one byte, short of a step, whole
    // steps with and without the trailer, and several steps with a short tail.
    constexpr size_t kStep = 1 << 20;
    for (const size_t size :
         {size_t{1}, kStep - 11, kStep - 10, 2 * kStep - 10, 2 * kStep, 2 * kStep + 20000}) {
        SCOPED_TRACE(size);
        TempDir dir;
        Shell shell;
        const std::string archive = SomeBytes(size);
        WriteFile(dir.File("player.exe"), PlayerFile(SomeBytes(777), archive));
        // A longer file from an earlier run is replaced, not appended to.
        WriteFile(dir.File("copy.zip"), std::string(50000, 'o'));
        EXPECT_TRUE(shell.Form.CopyOutArchive(dir.File("player.exe"), dir.File("copy.zip")));
        EXPECT_EQ(ReadFile(dir.File("copy.zip")), archive);
        EXPECT_EQ(shell.Form.FileSizeOf(dir.File("copy.zip")), static_cast<int64_t>(size));
        // A successful copy shows no message box.
        EXPECT_TRUE(shell.Log.empty());
    }
}

// The player and the copy may lie in folders of any name: on Windows the
// wide calls carry them, whatever the ANSI code page.
TEST(ShellCopyOut, NamesOutsideTheAnsiCodePage) {
    TempDir dir;
    Shell shell;
    const std::string folder = dir.File("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");  // 日本語
    ASSERT_TRUE(ForceDirectories(folder));
    const std::string player = folder + kPathDelim + "\xCE\xB2\xCE\xB9\xCE\xB2.exe";  // βιβ.exe
    const std::string copy = folder + kPathDelim + "\xCE\xB1.zip";                    // α.zip
    WriteFile(player, PlayerFile(SomeBytes(100), "archive bytes"));
    // The offset equals the length of the image (100 bytes), so the archive begins right after it.
    EXPECT_EQ(shell.Form.ReadTrailerOffset(player), 100);
    EXPECT_TRUE(shell.Form.CopyOutArchive(player, copy));
    EXPECT_EQ(ReadFile(copy), "archive bytes");
    // "archive bytes" is 13 bytes long.
    EXPECT_EQ(shell.Form.FileSizeOf(copy), 13);
}

TEST(ShellCopyOut, NoPlayerOrNoNumberReturnsFalseSilently) {
    TempDir dir;
    Shell shell;
    EXPECT_FALSE(shell.Form.CopyOutArchive(dir.File("missing.exe"), dir.File("copy.zip")));
    // Blank and letter trailers read as 0. Zero and negative offsets are refused as well, and none
    // of these leave a copy behind or show a box.
    for (const std::string trailer : {"          ", "letters!!!", "0000000000", "-000000001"}) {
        WriteFile(dir.File("player.exe"), "image" + trailer);
        EXPECT_FALSE(shell.Form.CopyOutArchive(dir.File("player.exe"), dir.File("copy.zip")))
            << trailer;
    }
    EXPECT_FALSE(Exists(dir.File("copy.zip")));
    EXPECT_TRUE(shell.Log.empty());
}

// With an empty archive, the offset (5) falls exactly where the trailer begins, which gives a
// valid, empty copy.
TEST(ShellCopyOut, OffsetAtTheTrailerGivesAnEmptyCopy) {
    TempDir dir;
    Shell shell;
    WriteFile(dir.File("player.exe"), PlayerFile("image", ""));
    EXPECT_TRUE(shell.Form.CopyOutArchive(dir.File("player.exe"), dir.File("copy.zip")));
    EXPECT_EQ(ReadFile(dir.File("copy.zip")), "");
    EXPECT_EQ(shell.Form.FileSizeOf(dir.File("copy.zip")), 0);
}

// The 15-byte files with only a trailer have an offset of 8 (inside the trailer) or 99999 (past
// the end); both fail with EINVAL's text. The other cases fail on the destination and show the
// system's text.
TEST(ShellCopyOut, FailuresShowTheGenerateBoxWithTheSystemText) {
    const std::string image = "image";  // 5 bytes
    const struct {
        const char* cause;
        std::string player;
        std::string dest;  // below the test folder
        std::string message;
    } cases[] = {
        {"offset inside the trailer", image + "0000000008", "copy.zip",
         Format("I/O error %d", EINVAL)},
        {"offset beyond the end", image + "0000099999", "copy.zip", Format("I/O error %d", EINVAL)},
        {"destination is a folder", PlayerFile(image, "zip"), "folder", "File access denied"},
        {"destination folder missing", PlayerFile(image, "zip"), "nowhere/copy.zip",
         "File not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        TempDir dir;
        ForceDirectories(dir.File("folder"));
        CallLog log;
        FakeWindow window(log);
        FakeFlashHost host(log);
        // Each case builds its own form over a fresh log, so that the log holds only this case's
        // box, titled with the window caption.
        TMainForm form(window, host);
        window.CaptionText = "Quarlen - Title";
        WriteFile(dir.File("player.exe"), c.player);
        EXPECT_FALSE(form.CopyOutArchive(dir.File("player.exe"), dir.File(c.dest)));
        // The message follows the quoted player path directly, with no separator between them.
        const CallLog expected = {FakeWindow::BoxEntry(
            "Fail to generate file \"" + dir.File("player.exe") + "\"" + c.message,
            "Quarlen - Title")};
        EXPECT_EQ(log, expected);
    }
}

// A missing file reports size 0 rather than failing.
TEST(ShellCopyOut, FileSizeOfMissingFileIsZero) {
    TempDir dir;
    Shell shell;
    EXPECT_EQ(shell.Form.FileSizeOf(dir.File("missing")), 0);
}

}  // namespace
}  // namespace quarlen::test
