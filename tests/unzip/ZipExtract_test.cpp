#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <csignal>

#include "FileSystem.h"
#include "Hooks.h"
#include "Inflater.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "ZipReader.h"

namespace quarlen {
namespace {

using test::BuildZip;
using test::Entry;
using test::ZipSpec;

// An archive on disk, a destination folder and a reader set up for it.
struct Extraction {
    test::TempDir dir;
    TZipReader reader;
    std::vector<std::string> skipped;  // "reason:name"
    std::vector<std::string> ended;
    std::vector<int> badCrc;
    int completeCount = -1;

    explicit Extraction(const std::string& bytes) {
        test::WriteFile(dir.File("a.zip"), bytes);
        reader.SetZipName(dir.File("a.zip"));
        reader.SetDestDir(Dest());
        reader.RecreateDirs = true;
        reader.OnSkippingFile = [this](TObject*, TSkipReason reason, const std::string& name, int,
                                       bool&) {
            skipped.push_back(std::to_string(reason) + ":" + name);
        };
        reader.OnEndUnZip = [this](TObject*, int, const std::string& name) {
            ended.push_back(name);
        };
        reader.OnBadCRC = [this](TObject*, int32_t, int32_t, int index) {
            badCrc.push_back(index);
        };
        reader.OnUnZipComplete = [this](TObject*, int count) { completeCount = count; };
    }
    std::string Dest() const { return dir.File("out"); }
    std::string Out(const std::string& name) const { return Dest() + "/" + name; }
    int ExtractAll() {
        reader.DoAll = true;
        return reader.ExtractSelected();
    }
};

TEST(ZipExtract, StarDotStarSelectsPathsWithADot) {
    ZipSpec spec;
    spec.entries = {Entry("README", "r"), Entry("v1.0/README", "v"), Entry("images/", ""),
                    Entry("images/a.png", "png")};
    Extraction x(BuildZip(spec));
    int numFiles = -1;
    x.reader.OnStartUnZipInfo = [&](TObject*, int n, int64_t, bool&) { numFiles = n; };
    x.reader.FilesList().Add("*.*");
    EXPECT_EQ(x.reader.ExtractSelected(), 2);
    EXPECT_EQ(numFiles, 2);
    EXPECT_FALSE(FileExists(x.Out("README")));
    EXPECT_EQ(test::ReadFile(x.Out("v1.0/README")), "v");
    EXPECT_EQ(test::ReadFile(x.Out("images/a.png")), "png");
    EXPECT_EQ(x.reader.FilesList().Count(), 0);  // emptied by the run
    EXPECT_EQ(x.completeCount, 2);
    // Nothing selected now: 0, and the completion still reported.
    EXPECT_EQ(x.reader.ExtractSelected(), 0);
    EXPECT_EQ(x.completeCount, 0);
}

TEST(ZipExtract, WritesDataDatesAndDirectoryEntries) {
    ZipSpec spec;
    spec.entries = {Entry("dir/", ""), Entry("dir/f.txt", std::string(70000, 'q')),
                    Entry("empty", "")};
    spec.entries[1].dosDateTime = 0x5A8F6000;  // 2025-04-15 12:00:00
    Extraction x(BuildZip(spec));
    std::vector<int> percents;
    x.reader.OnFilePercentDone = [&](TObject*, int p) { percents.push_back(p); };
    EXPECT_EQ(x.ExtractAll(), 3);
    EXPECT_EQ(percents, (std::vector<int>{47, 94, 100}));
    EXPECT_EQ(test::ReadFile(x.Out("dir/f.txt")), std::string(70000, 'q'));
    EXPECT_EQ(FileAge(x.Out("dir/f.txt")), 0x5A8F6000);
    EXPECT_TRUE(FileExists(x.Out("empty")));
    EXPECT_EQ(x.ended.size(), 2u);  // no event for the directory entry
}

TEST(ZipExtract, OverwriteModes) {
    const struct {
        TUZOverwriteMode mode;
        uint32_t existingTime;  // MS-DOS time of the file already there
        int promptAnswer;       // for Prompt without a handler
        bool replaced;
    } cases[] = {
        {Always, 0x5A8F6000, 0, true},
        {Never, 0x5A8F6000, 0, false},
        {Prompt, 0x5A8F6000, IDYES, true},
        {Prompt, 0x5A8F6000, IDNO, false},
        {ifNewer, 0x5A8F6000, 0, false},  // equal times keep the file
        {ifOlder, 0x5A8F6000, 0, false},
        {ifNewer, 0x4A8F6000, 0, true},  // the file is older than the entry
        {ifOlder, 0x4A8F6000, 0, false},
        {ifOlder, 0x6A8F6000, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.existingTime));
        ZipSpec spec;
        spec.entries = {Entry("f.txt", "new")};
        Extraction x(BuildZip(spec));
        ASSERT_TRUE(ForceDirectories(x.Dest()));
        test::WriteFile(x.Out("f.txt"), "old");
        ASSERT_TRUE(FileSetDate(x.Out("f.txt"), c.existingTime));
        std::string prompt;
        x.reader.OnHandleMessage = [&](TObject*, int id, const std::string& text,
                                       const std::string& caption, uint32_t flags, int& result) {
            EXPECT_EQ(id, 196);
            EXPECT_EQ(caption, "File Exists Alert");
            EXPECT_EQ(flags, MB_YESNO);
            prompt = text;
            result = c.promptAnswer;
        };
        x.reader.OverwriteMode = c.mode;
        EXPECT_EQ(x.ExtractAll(), c.replaced ? 1 : 0);
        EXPECT_EQ(test::ReadFile(x.Out("f.txt")), c.replaced ? "new" : "old");
        if (c.mode == Prompt) {
            EXPECT_EQ(prompt, "Replace existing file f.txt?");
        }
        if (!c.replaced) {
            ASSERT_EQ(x.skipped.size(), 1u);
            EXPECT_EQ(x.skipped[0], "1:" + x.Out("f.txt"));
        }
    }
}

TEST(ZipExtract, ReadOnlyFilesAreReplacedOnlyWhenAsked) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
    for (const bool replace : {false, true}) {
        ZipSpec spec;
        spec.entries = {Entry("f.txt", "new")};
        Extraction x(BuildZip(spec));
        ASSERT_TRUE(ForceDirectories(x.Dest()));
        test::WriteFile(x.Out("f.txt"), "old");
        ASSERT_TRUE(FileSetAttr(x.Out("f.txt"), faReadOnly));
        x.reader.OverwriteMode = Always;
        x.reader.ReplaceReadOnly = replace;
        EXPECT_EQ(x.ExtractAll(), replace ? 1 : 0);
        EXPECT_EQ(test::ReadFile(x.Out("f.txt")), replace ? "new" : "old");
        if (!replace) {
            EXPECT_EQ(x.skipped, (std::vector<std::string>{"3:" + x.Out("f.txt")}));
        }
    }
}

TEST(ZipExtract, CrcMismatchAndOversizeDeleteTheFile) {
    ZipSpec spec;
    spec.entries = {Entry("good.txt", "good"), Entry("crc.txt", "data"),
                    Entry("big.txt", "0123456789")};
    spec.entries[1].crcOverride = 0x12345678;
    spec.entries[2].uncompressedSizeOverride = 4;  // more data than declared
    Extraction x(BuildZip(spec));
    EXPECT_EQ(x.ExtractAll(), 1);
    EXPECT_TRUE(FileExists(x.Out("good.txt")));
    EXPECT_FALSE(FileExists(x.Out("crc.txt")));
    EXPECT_FALSE(FileExists(x.Out("big.txt")));
    EXPECT_EQ(x.badCrc, (std::vector<int>{1, 2}));
}

// The file of a failed entry goes also when the handler told of the failure
// raises, and a read-only mode taken from the archive does not keep it.
TEST(ZipExtract, AFailedEntryLeavesNoFileWhenItsEventRaises) {
    struct Failure {};
    ZipSpec spec;
    spec.entries = {Entry("crc.txt", "data")};
    spec.entries[0].crcOverride = 0x12345678;
    spec.entries[0].externalAttributes = 0x81240000;  // Unix r--r--r--
    Extraction x(BuildZip(spec));
    x.reader.OnBadCRC = [](TObject*, int32_t, int32_t, int) { throw Failure(); };
    EXPECT_THROW(x.ExtractAll(), Failure);
    EXPECT_TRUE(DirectoryExists(x.Dest()));
    EXPECT_FALSE(FileExists(x.Out("crc.txt")));
    EXPECT_EQ(x.completeCount, 0);
}

// Found by fuzzing: the sum of huge declared sizes overflowed 64 bits.
TEST(ZipExtract, HugeDeclaredSizesDoNotOverflowTheTotals) {
    ZipSpec spec;
    spec.entries = {Entry("a.bin", "a"), Entry("b.bin", "b"), Entry("c.bin", "c")};
    spec.entries[0].zip64UncompressedSize = INT64_MAX;
    spec.entries[1].zip64UncompressedSize = INT64_MAX;
    Extraction x(BuildZip(spec));
    int64_t announced = 0;
    x.reader.OnStartUnZipInfo = [&](TObject*, int, int64_t total, bool&) { announced = total; };
    x.reader.TestOnly = true;
    // The data is short of the sizes, not beyond them: damaged, not extracted.
    EXPECT_THROW(x.ExtractAll(), EUnexpectedEndOfData);
    EXPECT_EQ(announced, INT64_MAX);
}

TEST(ZipExtract, UnknownMethod) {
    ZipSpec spec;
    spec.entries = {Entry("empty.bin", ""), Entry("data.bin", "xyz")};
    spec.entries[0].method = spec.entries[1].method = 99;
    Extraction x(BuildZip(spec));
    std::vector<int> messages;
    x.reader.OnHandleMessage = [&](TObject*, int id, const std::string& text,
                                   const std::string& caption, uint32_t, int&) {
        messages.push_back(id);
        EXPECT_EQ(text, "Unknown Compression Method");
        EXPECT_EQ(caption, "Zip Error");
    };
    // CRC 0 (empty data) counts as extracted and leaves an empty file.
    EXPECT_EQ(x.ExtractAll(), 1);
    EXPECT_EQ(messages, (std::vector<int>{197, 197}));
    EXPECT_TRUE(FileExists(x.Out("empty.bin")));
    EXPECT_FALSE(FileExists(x.Out("data.bin")));
}

// No password opens strong encryption: the entry is not attempted and no
// password is asked for.
TEST(ZipExtract, StrongEncryptionIsNotAttempted) {
    ZipSpec spec;
    spec.entries = {Entry("strong.bin", std::string(40, 's')), Entry("plain.txt", "plain")};
    spec.entries[0].flags = 0x0041;
    Extraction x(BuildZip(spec));
    x.reader.Password = "pw";
    int asked = 0;
    x.reader.OnBadPassword = [&](TObject*, int, std::string&) { ++asked; };
    std::vector<std::string> messages;
    x.reader.OnHandleMessage = [&](TObject*, int id, const std::string& text, const std::string&,
                                   uint32_t,
                                   int&) { messages.push_back(std::to_string(id) + ":" + text); };
    EXPECT_EQ(x.ExtractAll(), 1);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"197:Unsupported Encryption Method"}));
    EXPECT_TRUE(x.skipped.empty());
    EXPECT_FALSE(FileExists(x.Out("strong.bin")));
    EXPECT_EQ(test::ReadFile(x.Out("plain.txt")), "plain");
}

TEST(ZipExtract, CutShortEntriesRaiseAndLeaveNoPartialFile) {
    // The second entry claims more data than the archive holds. Found by the
    // walk: a central directory behind it would overlap the claimed data.
    ZipSpec spec;
    spec.entries = {Entry("first.txt", "first"), Entry("second.bin", std::string(100000, 's'))};
    spec.entries[1].compressedSizeOverride = 1000000;
    spec.entries[1].uncompressedSizeOverride = 1000000;
    spec.withCentral = false;
    spec.withEndRecord = false;
    Extraction x(BuildZip(spec));
    x.reader.IncompleteZipMode = izAssumeBad;
    try {
        x.ExtractAll();
        FAIL() << "no exception";
    } catch (const EFatalUnzipError& e) {
        EXPECT_STREQ(e.what(), "Premature end of file reached");
    }
    EXPECT_TRUE(FileExists(x.Out("first.txt")));
    EXPECT_FALSE(FileExists(x.Out("second.bin")));
    EXPECT_EQ(x.completeCount, 1);
}

TEST(ZipExtract, DeflatedEntries) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    ZipSpec spec;
    spec.entries = {Entry("cut.txt", text), Entry("text.txt", text)};
    spec.entries[0].deflate = spec.entries[1].deflate = true;
    spec.entries[0].keepCompressed = 5000;
    // Data that does not inflate fails its entry alone, reported as a CRC
    // failure that DataDamaged tells apart; the run goes on.
    for (const InflateBackend backend : AvailableInflateBackends()) {
        SCOPED_TRACE(InflateBackendName(backend));
        Extraction x(BuildZip(spec));
        x.reader.Inflate = backend;
        std::vector<bool> damaged;
        x.reader.OnBadCRC = [&](TObject*, int32_t, int32_t, int index) {
            x.badCrc.push_back(index);
            damaged.push_back(x.reader.DataDamaged);
        };
        EXPECT_EQ(x.ExtractAll(), 1);
        EXPECT_EQ(x.badCrc, (std::vector<int>{0}));
        EXPECT_EQ(damaged, (std::vector<bool>{true}));
        EXPECT_FALSE(x.reader.DataDamaged);
        EXPECT_FALSE(FileExists(x.Out("cut.txt")));
        EXPECT_EQ(test::ReadFile(x.Out("text.txt")), text);
        EXPECT_EQ(x.completeCount, 1);
    }
    // More output than declared: a CRC failure (not damage), the file removed.
    spec.entries.erase(spec.entries.begin());
    spec.entries[0].uncompressedSizeOverride = 1000;
    Extraction x(BuildZip(spec));
    bool damaged = true;
    x.reader.OnBadCRC = [&](TObject*, int32_t, int32_t, int index) {
        x.badCrc.push_back(index);
        damaged = x.reader.DataDamaged;
    };
    EXPECT_EQ(x.ExtractAll(), 0);
    EXPECT_EQ(x.badCrc, (std::vector<int>{0}));
    EXPECT_FALSE(damaged);
    EXPECT_FALSE(FileExists(x.Out("text.txt")));
}

TEST(ZipExtract, NothingLandsOutsideTheDestination) {
    ZipSpec spec;
    spec.entries = {
        Entry("../evil1.txt", "e"), Entry("/abs/evil2.txt", "e"), Entry("a/../../evil3.txt", "e"),
        Entry("c:/evil4.txt", "e"), Entry("..\\evil5.txt", "e"),  Entry("link/evil6.txt", "e"),
        Entry("ok.txt", "ok")};
    Extraction x(BuildZip(spec));
    ASSERT_TRUE(ForceDirectories(x.Dest()));
    ASSERT_TRUE(ForceDirectories(x.dir.File("elsewhere")));
    ASSERT_EQ(symlink(x.dir.File("elsewhere").c_str(), x.Out("link").c_str()), 0);
    x.ExtractAll();
    EXPECT_EQ(test::ReadFile(x.Out("ok.txt")), "ok");
    std::string outside;
    test::RunCommand("cd " + test::ShellQuote(x.dir.Path()) +
                         " && find . -path ./out -prune -o -type f -print | sort",
                     &outside);
    EXPECT_EQ(outside, "./a.zip\n");
    EXPECT_EQ(x.skipped, (std::vector<std::string>{"3:" + x.Out("link/evil6.txt")}));
}

// A folder entry is not made through a link inside the destination, and a
// name the system would cut at a NUL byte is refused.
TEST(ZipExtract, FolderEntriesThroughLinksAndNamesWithNul) {
    ZipSpec spec;
    spec.entries = {Entry("link/made/", ""), Entry(std::string("cut\0.txt", 8), "c"),
                    Entry("ok.txt", "ok")};
    Extraction x(BuildZip(spec));
    ASSERT_TRUE(ForceDirectories(x.Dest()));
    ASSERT_TRUE(ForceDirectories(x.dir.File("elsewhere")));
    ASSERT_EQ(symlink(x.dir.File("elsewhere").c_str(), x.Out("link").c_str()), 0);
    x.ExtractAll();
    EXPECT_EQ(test::ReadFile(x.Out("ok.txt")), "ok");
    EXPECT_FALSE(DirectoryExists(x.dir.File("elsewhere/made")));
    EXPECT_FALSE(FileExists(x.Out("cut")));
    // The folder entry is reported like a file through a link: cannot create.
    EXPECT_EQ(x.skipped, (std::vector<std::string>{"3:" + x.Out("link/made/"),
                                                   "3:" + x.Out(std::string("cut\0.txt", 8))}));
}

// A skipped entry's bytes leave the run's total, so that the run still ends
// at 100 percent.
TEST(ZipExtract, SkippedEntriesLeaveTheTotal) {
    ZipSpec spec;
    spec.entries = {Entry("kept.txt", std::string(3000, 'k')),
                    Entry("new.txt", std::string(1000, 'n'))};
    Extraction x(BuildZip(spec));
    ASSERT_TRUE(ForceDirectories(x.Dest()));
    test::WriteFile(x.Out("kept.txt"), "old");
    x.reader.OverwriteMode = Never;
    int lastPercent = -1;
    x.reader.OnTotalPercentDone = [&](TObject*, int percent) { lastPercent = percent; };
    EXPECT_EQ(x.ExtractAll(), 1);
    EXPECT_EQ(x.reader.TotalBytes, 1000);
    EXPECT_EQ(lastPercent, 100);
}

// Encrypted entries: (password given, handler answers) -> outcome.
TEST(ZipExtract, PasswordsAndRetries) {
    const std::string archive = test::FixturePath("zipcrypto-stored-8files-pwtest.zip");
    const std::string bytes = test::ReadFile(archive);
    struct Case {
        const char* what;
        std::string password;
        std::vector<std::string> answers;  // successive OnBadPassword answers; none: no handler
        bool handler;
        int extracted;
    };
    const Case cases[] = {
        {"right password", "test", {}, false, 8},
        {"empty password, no handler", "", {}, false, 0},
        {"wrong password, no handler", "nope", {}, false, 0},
        {"handler supplies it", "", {"test"}, true, 8},
        {"handler gives up", "nope", {"nope"}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Extraction x(bytes);
        x.reader.Password = c.password;
        size_t asked = 0;
        if (c.handler) {
            x.reader.OnBadPassword = [&](TObject*, int, std::string& password) {
                if (asked < c.answers.size()) password = c.answers[asked++];
            };
        }
        EXPECT_EQ(x.ExtractAll(), c.extracted);
        if (c.extracted == 0) {
            ASSERT_EQ(x.skipped.size(), 8u);
            EXPECT_EQ(x.skipped.front().substr(0, 2), "0:");
        }
    }
}

// A wrong password passes the one-byte header check about once in 256
// tries; the data then fails (its CRC, or inflating), and a new password
// from the handler runs the entry again.
TEST(ZipExtract, WrongPasswordPassingTheHeaderCheckIsRetried) {
    const struct {
        const char* archive;
        const char* password;
        const char* pattern;
    } cases[] = {
        {"zipcrypto-stored-8files-pwtest.zip", "test", "*"},
        {"zipcrypto-deflate-pw12345678.zip", "12345678", "*file.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        Extraction x(test::ReadFile(test::FixturePath(c.archive)));
        x.reader.FilesList().Add(c.pattern);
        int calls = 0;
        x.reader.OnBadPassword = [&](TObject*, int, std::string& password) {
            ++calls;
            password = calls < 2000 ? "wrong" + std::to_string(calls) : c.password;
        };
        x.reader.Password = "wrong0";
        EXPECT_GT(x.reader.ExtractSelected(), 0);
        EXPECT_GT(calls, 0);
        EXPECT_EQ(x.skipped.size(), 0u);
    }
}

TEST(ZipExtract, TestOnlyWritesNothing) {
    ZipSpec spec;
    spec.entries = {Entry("d/", ""), Entry("d/f.txt", "data"), Entry("bad.txt", "x")};
    spec.entries[2].crcOverride = 1;
    Extraction x(BuildZip(spec));
    x.reader.TestOnly = true;
    EXPECT_EQ(x.ExtractAll(), 2);
    EXPECT_EQ(x.badCrc, (std::vector<int>{2}));
    EXPECT_FALSE(DirectoryExists(x.Dest()));
}

TEST(ZipExtract, CancelFromAnEventStopsTheRun) {
    ZipSpec spec;
    spec.entries = {Entry("a.txt", std::string(100000, 'a')), Entry("b.txt", "b")};
    Extraction x(BuildZip(spec));
    x.reader.OnFilePercentDone = [&](TObject*, int) { x.reader.RequestCancel(); };
    EXPECT_THROW(x.ExtractAll(), EUserCanceled);
    EXPECT_FALSE(FileExists(x.Out("a.txt")));
    EXPECT_FALSE(FileExists(x.Out("b.txt")));
    EXPECT_EQ(x.completeCount, 0);
    EXPECT_FALSE(x.reader.CancelRequested);
}

// The names in a folder, one a line, sorted (hidden ones included).
std::string Listing(const std::string& folder) {
    std::string names;
    test::RunCommand("ls -A " + test::ShellQuote(folder), &names);
    return names;
}

// A failed entry leaves the file of its name as it was, and no temporary.
TEST(ZipExtract, AFailedEntryLeavesTheExistingFileAlone) {
    struct Case {
        const char* what;
        test::ZipEntrySpec entry;
        bool raises;
    };
    std::vector<Case> cases = {{"CRC", Entry("f.txt", "new"), false},
                               {"oversize", Entry("f.txt", "0123456789"), false},
                               {"data ends early", Entry("f.txt", "hello"), true},
                               {"size beyond any file", Entry("f.txt", "new"), true}};
    cases[0].entry.crcOverride = 0x12345678;
    cases[1].entry.uncompressedSizeOverride = 4;
    cases[2].entry.uncompressedSizeOverride = 1000;
    cases[2].entry.compressedSizeOverride = 5;
    cases[3].entry.zip64UncompressedSize = int64_t{1} << 62;  // EFBIG, were it pre-sized
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipSpec spec;
        spec.entries = {c.entry};
        Extraction x(BuildZip(spec));
        ASSERT_TRUE(ForceDirectories(x.Dest()));
        test::WriteFile(x.Out("f.txt"), "old");
        x.reader.OverwriteMode = Always;
        if (c.raises) {
            EXPECT_THROW(x.ExtractAll(), EUnexpectedEndOfData);
        } else {
            EXPECT_EQ(x.ExtractAll(), 0);
        }
        EXPECT_EQ(test::ReadFile(x.Out("f.txt")), "old");
        EXPECT_EQ(Listing(x.Dest()), "f.txt\n");
    }
}

// "hello" declared as 1000 bytes: damaged, named in the message, no file,
// and a test run says so too.
TEST(ZipExtract, DataEndingBeforeItsSizeIsDamaged) {
    for (const bool deflate : {false, true}) {
        for (const bool testOnly : {false, true}) {
            ZipSpec spec;
            spec.entries = {Entry("ok.txt", "ok"), Entry("dir/short.txt", "hello")};
            spec.entries[1].uncompressedSizeOverride = 1000;
            spec.entries[1].deflate = deflate;
            if (!deflate) spec.entries[1].compressedSizeOverride = 5;
            Extraction x(BuildZip(spec));
            x.reader.TestOnly = testOnly;
            try {
                x.ExtractAll();
                ADD_FAILURE() << "no exception";
            } catch (const EUnexpectedEndOfData& e) {
                EXPECT_STREQ(e.what(), "Unexpected end of data in dir\\short.txt");
            }
            if (testOnly) continue;
            EXPECT_EQ(test::ReadFile(x.Out("ok.txt")), "ok");
            EXPECT_EQ(Listing(x.Out("dir")), "");
        }
    }
}

// A hard link planted in the destination: the entry replaces the name, the
// file it shared its contents and mode with stays as it was.
TEST(ZipExtract, AHardLinkInTheDestinationIsNotWrittenThrough) {
    ZipSpec spec;
    spec.entries = {Entry("f.txt", "from the archive")};
    spec.entries[0].externalAttributes = 0x81FF0000;  // Unix rwxrwxrwx
    Extraction x(BuildZip(spec));
    ASSERT_TRUE(ForceDirectories(x.Dest()));
    const std::string outside = x.dir.File("outside.txt");
    test::WriteFile(outside, "precious");
    ASSERT_EQ(chmod(outside.c_str(), 0600), 0);
    ASSERT_EQ(link(outside.c_str(), x.Out("f.txt").c_str()), 0);
    x.reader.OverwriteMode = Always;
    x.reader.RetainAttributes = true;
    EXPECT_EQ(x.ExtractAll(), 1);
    EXPECT_EQ(test::ReadFile(x.Out("f.txt")), "from the archive");
    EXPECT_EQ(test::ReadFile(outside), "precious");
    struct stat info {};
    ASSERT_EQ(stat(outside.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_nlink, 1u);
    ASSERT_EQ(stat(x.Out("f.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0777u);
}

// A file made without an attribute gets the rights a new file gets, not
// those of the temporary it was written to.
TEST(ZipExtract, ExtractedFilesGetTheUsualRights) {
    ZipSpec spec;
    spec.entries = {Entry("f.txt", "x")};
    Extraction x(BuildZip(spec));
    const mode_t mask = umask(022);
    EXPECT_EQ(x.ExtractAll(), 1);
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(x.Out("f.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Folder entries through a link planted in the destination: nothing made,
// no mode changed outside.
TEST(ZipExtract, FolderEntriesDoNotPassLinks) {
    ZipSpec spec;
    spec.entries = {Entry("sub/", ""), Entry("sub/x/", "")};
    for (auto& entry : spec.entries) entry.externalAttributes = 0x41FF0000;  // drwxrwxrwx
    Extraction x(BuildZip(spec));
    ASSERT_TRUE(ForceDirectories(x.Dest()));
    const std::string outside = x.dir.File("outside");
    ASSERT_TRUE(ForceDirectories(outside));
    ASSERT_EQ(chmod(outside.c_str(), 0700), 0);
    ASSERT_EQ(symlink(outside.c_str(), x.Out("sub").c_str()), 0);
    x.reader.RetainAttributes = true;
    EXPECT_EQ(x.ExtractAll(), 0);
    struct stat info {};
    ASSERT_EQ(stat(outside.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(Listing(outside), "");
    EXPECT_EQ(x.skipped, (std::vector<std::string>{"3:" + x.Out("sub/"), "3:" + x.Out("sub/x/")}));
}

// A folder's mode and time wait for the end of the run; by then a link may
// stand where the folder was: it is not followed, nothing outside changes.
TEST(ZipExtract, FolderModesAtTheEndDoNotFollowALinkPlantedMeanwhile) {
    ZipSpec spec;
    spec.entries = {Entry("sub/", ""), Entry("sub/f.txt", "x"), Entry("other.txt", "y")};
    spec.entries[0].externalAttributes = 0x416D0000;  // dr-xr-xr-x
    Extraction x(BuildZip(spec));
    const std::string outside = x.dir.File("outside");
    ASSERT_TRUE(ForceDirectories(outside));
    ASSERT_EQ(chmod(outside.c_str(), 0700), 0);
    struct stat before {};
    ASSERT_EQ(stat(outside.c_str(), &before), 0);
    x.reader.OnEndUnZip = [&](TObject*, int, const std::string& name) {
        if (name != x.Out("other.txt")) return;
        ASSERT_EQ(rename(x.Out("sub").c_str(), x.dir.File("moved").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), x.Out("sub").c_str()), 0);
    };
    EXPECT_EQ(x.ExtractAll(), 3);
    struct stat after {};
    ASSERT_EQ(stat(outside.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0700u);
    EXPECT_EQ(after.st_mtime, before.st_mtime);
}

// A link entry is made after every file: a file entry under the link's name
// lands in a real folder, and the link is then not made.
TEST(ZipExtract, LinksAreMadeAfterTheFiles) {
    ZipSpec spec;
    spec.entries = {Entry("target.txt", "t"), Entry("link", "target.txt"),
                    Entry("place", "elsewhere"), Entry("place/f.txt", "f")};
    spec.entries[1].externalAttributes = 0xA1FF0000;  // lrwxrwxrwx
    spec.entries[2].externalAttributes = 0xA1FF0000;
    Extraction x(BuildZip(spec));
    EXPECT_EQ(x.ExtractAll(), 3);
    std::string target;
    ASSERT_TRUE(ReadSymbolicLink(x.Out("link"), target));
    EXPECT_EQ(target, "target.txt");
    EXPECT_EQ(GetPathKind(x.Out("place")), TPathKind::Directory);
    EXPECT_EQ(test::ReadFile(x.Out("place/f.txt")), "f");
    EXPECT_EQ(x.ended.back(), x.Out("link"));
    EXPECT_EQ(x.skipped, (std::vector<std::string>{"3:" + x.Out("place")}));
}

// Only a leading drive is dropped from a stored name; any other ':' is an
// ordinary character.
TEST(ZipExtract, AColonIsPartOfTheName) {
    struct Case {
        const char* stored;
        const char* written;
    };
    const Case cases[] = {{"a:b.txt", "a:b.txt"},
                          {"note: x.txt", "note: x.txt"},
                          {"d:x/f.txt", "d:x/f.txt"},
                          {"C:/dir/f.txt", "dir/f.txt"},
                          {"b.txt", "b.txt"}};
    ZipSpec spec;
    for (const Case& c : cases) spec.entries.push_back(Entry(c.stored, c.stored));
    Extraction x(BuildZip(spec));
    EXPECT_EQ(x.ExtractAll(), 5);
    for (const Case& c : cases) EXPECT_EQ(test::ReadFile(x.Out(c.written)), c.stored);
}

// Folders nest as deep as the system's path limit allows; a deeper name is
// one that cannot be created, with no harm to the run.
TEST(ZipExtract, DeepFolderNames) {
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "d/";
    std::string tooDeep;
    for (int i = 0; i < 32000; ++i) tooDeep += "d/";
    ZipSpec spec;
    spec.entries = {Entry(deep + "f.txt", "f"), Entry(tooDeep + "g.txt", "g"), Entry(tooDeep, "")};
    Extraction x(BuildZip(spec));
    EXPECT_EQ(x.ExtractAll(), 1);
    EXPECT_EQ(test::ReadFile(x.Out(deep + "f.txt")), "f");
    ASSERT_EQ(x.skipped.size(), 2u);
    EXPECT_EQ(x.skipped[0].substr(0, 2), "3:");
    EXPECT_EQ(x.skipped[1].substr(0, 2), "3:");
    EXPECT_FALSE(ForceDirectories(x.Out(tooDeep)));
}

// Writes that fail, here beyond a file size limit (EFBIG, no root needed):
// the run stops with the write error, the file goes, earlier files stay.
// The last partial block fails only when the file is closed.
TEST(ZipExtract, WriteFailuresReachTheRun) {
    struct Case {
        size_t size;
        rlim_t limit;
    };
    for (const Case c : {Case{100000, 98304}, Case{300000, 98304}}) {
        ZipSpec spec;
        spec.entries = {Entry("first.txt", "first"), Entry("last.bin", std::string(c.size, 'z'))};
        Extraction x(BuildZip(spec));
        x.reader.StreamBufferSize = 8192;
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old;
        limited.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        EXPECT_THROW(x.ExtractAll(), ECantWriteUCF);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(test::ReadFile(x.Out("first.txt")), "first");
        EXPECT_EQ(Listing(x.Dest()), "first.txt\n");
    }
}

}  // namespace
}  // namespace quarlen
