// Extraction on every system: what is written where, overwriting, damaged
// and encrypted entries, events, and names as the system sees them.
#include <gtest/gtest.h>

#include <climits>

#include "ExtractionSetup.h"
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
using test::Extraction;
using test::ZipSpec;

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
    if (test::RunningAsRoot()) GTEST_SKIP() << "root may write read-only files";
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
    spec.entries = {Entry("../evil1.txt", "e"),      Entry("/abs/evil2.txt", "e"),
                    Entry("a/../../evil3.txt", "e"), Entry("c:/evil4.txt", "e"),
                    Entry("..\\evil5.txt", "e"),     Entry("ok.txt", "ok")};
    // The same names from an MS-DOS host, where '\\' separates folders too.
    for (const uint16_t madeBy : {0x031E, 0x0014}) {
        SCOPED_TRACE(madeBy);
        for (auto& entry : spec.entries) entry.madeBy = madeBy;
        Extraction x(BuildZip(spec));
        EXPECT_EQ(x.ExtractAll(), 6);
        EXPECT_EQ(test::ReadFile(x.Out("ok.txt")), "ok");
        for (const std::string& file : test::FilesBelow(x.dir.Path()))
            EXPECT_TRUE(file == "a.zip" || file.rfind("out/", 0) == 0) << file;
    }
}

// Names from the archive reach the system whole: UTF-8 names (flag bit 11)
// and MS-DOS names in code page 437, in folders of such names too.
TEST(ZipExtract, NamesOutsideTheAnsiCodePage) {
    const struct {
        std::string stored;
        uint16_t flags;
        uint16_t madeBy;
        std::string written;
    } cases[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC/\xCE\xB1\xCE\xB2.txt", 0x0800, 0x031E,
         "\xE6\x97\xA5\xE6\x9C\xAC/\xCE\xB1\xCE\xB2.txt"},                  // 日本/αβ.txt
        {"\x81\x84/\xE1.txt", 0, 0x0014, "\xC3\xBC\xC3\xA4/\xC3\x9F.txt"},  // üä/ß.txt
    };
    ZipSpec spec;
    for (const auto& c : cases) {
        spec.entries.push_back(Entry(c.stored, c.written));
        spec.entries.back().flags = c.flags;
        spec.entries.back().madeBy = c.madeBy;
    }
    Extraction x(BuildZip(spec));
    EXPECT_EQ(x.ExtractAll(), 2);
    for (const auto& c : cases) {
        EXPECT_EQ(test::ReadFile(x.Out(c.written)), c.written);
        EXPECT_EQ(x.ended.at(&c - cases), x.Out(c.written));
    }
    EXPECT_EQ(test::FolderNames(x.Dest()),
              (std::vector<std::string>{"\xC3\xBC\xC3\xA4", "\xE6\x97\xA5\xE6\x9C\xAC"}));
}

// The system would cut a name at a NUL byte: such a name is refused.
TEST(ZipExtract, NamesWithNulAreRefused) {
    ZipSpec spec;
    spec.entries = {Entry(std::string("cut\0.txt", 8), "c"), Entry("ok.txt", "ok")};
    Extraction x(BuildZip(spec));
    EXPECT_EQ(x.ExtractAll(), 1);
    EXPECT_EQ(test::ReadFile(x.Out("ok.txt")), "ok");
    EXPECT_FALSE(FileExists(x.Out("cut")));
    EXPECT_EQ(x.skipped, (std::vector<std::string>{"3:" + x.Out(std::string("cut\0.txt", 8))}));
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
        EXPECT_EQ(test::FolderNames(x.Dest()), std::vector<std::string>{"f.txt"});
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
            EXPECT_EQ(test::FolderNames(x.Out("dir")), std::vector<std::string>{});
        }
    }
}

// Folders nest as deep as the system's path limit allows; a deeper name is
// one that cannot be created, with no harm to the run.
TEST(ZipExtract, DeepFolderNames) {
#ifdef _WIN32
    constexpr int kDepth = 50;  // MAX_PATH (260) with the temporary folder in front
#else
    constexpr int kDepth = 100;
#endif
    std::string deep;
    for (int i = 0; i < kDepth; ++i) deep += "d/";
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
}  // namespace
}  // namespace quarlen
