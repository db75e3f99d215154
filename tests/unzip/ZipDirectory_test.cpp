#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "FileSystem.h"
#include "Hooks.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "ZipReader.h"

namespace quarlen {
namespace {

using test::BuildZip;
using test::ZipEntrySpec;
using test::ZipSpec;

ZipSpec ThreeEntries() {
    ZipSpec spec;
    spec.entries = {test::Entry("b.txt", "bbbb"), test::Entry("dir/A.txt", "a"),
                    test::Entry("a.txt", std::string(100, 'x'))};
    return spec;
}

struct Loaded {
    test::TempDir dir;
    TZipReader reader;
    std::string path;

    explicit Loaded(const std::string& bytes, const std::string& name = "a.zip") {
        path = dir.File(name);
        test::WriteFile(path, bytes);
        reader.SetZipName(path);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < reader.Count(); ++i) {
            const TZipHeaderInfo* e = reader.SortedView()->Entry(i);
            names.push_back(e->Directory + e->FileName);
        }
        return names;
    }
};

TEST(ZipDirectory, LoadsTheCentralDirectoryInArchiveOrder) {
    ZipSpec spec = ThreeEntries();
    spec.comment = "archive comment";
    spec.entries[1].comment = "entry comment";
    Loaded z(BuildZip(spec));
    z.reader.ReadDirectory();
    ASSERT_EQ(z.reader.Count(), 3);
    EXPECT_EQ(z.Names(), (std::vector<std::string>{"b.txt", "dir\\A.txt", "a.txt"}));
    EXPECT_FALSE(z.reader.Rebuilt);
    EXPECT_EQ(z.reader.SortedView(), z.reader.DirectoryList());
    EXPECT_EQ(z.reader.ArchiveStream(), nullptr);  // closed again
    EXPECT_EQ(z.reader.SortedView()->Entry(0)->VersionMadeBy, 0x031E);
    EXPECT_EQ(z.reader.ZipComment(), "archive comment");
    EXPECT_EQ(z.reader.FileComment(1), "entry comment");
    EXPECT_EQ(z.reader.FileComment(0), "");
    EXPECT_EQ(z.reader.EntryFileName(1), "A.txt");
}

TEST(ZipDirectory, SortOrderIsTakenWhenTheDirectoryIsRead) {
    Loaded z(BuildZip(ThreeEntries()));
    z.reader.SortMode = ByName;
    z.reader.ReadDirectory();
    EXPECT_EQ(z.Names(), (std::vector<std::string>{"a.txt", "b.txt", "dir\\A.txt"}));
    EXPECT_EQ(z.reader.DirectoryList()->Entry(0)->FileName, "b.txt");
    z.reader.SortMode = ByUnCompressedSize;  // no effect until read again
    EXPECT_EQ(z.Names().front(), "a.txt");
    z.reader.Sort(ByUnCompressedSize);
    EXPECT_EQ(z.Names(), (std::vector<std::string>{"a.txt", "b.txt", "dir\\A.txt"}));
    z.reader.Sort(ByNone);
    EXPECT_EQ(z.reader.SortedView(), z.reader.DirectoryList());
}

TEST(ZipDirectory, ReadsAgainOnlyWhenTheFileChanged) {
    Loaded z(BuildZip(ThreeEntries()));
    z.reader.ReadDirectory();
    ASSERT_EQ(z.reader.Count(), 3);
    struct stat before {};
    ASSERT_EQ(stat(z.path.c_str(), &before), 0);
    ZipSpec two = ThreeEntries();
    two.entries.pop_back();
    // New contents under the same time: the loaded directory stands.
    test::WriteFile(z.path, BuildZip(two));
    struct utimbuf same = {before.st_atime, before.st_mtime};
    ASSERT_EQ(utime(z.path.c_str(), &same), 0);
    z.reader.ReadDirectory();
    EXPECT_EQ(z.reader.Count(), 3);
    // A later time: read again.
    struct utimbuf later = {before.st_atime, before.st_mtime + 10};
    ASSERT_EQ(utime(z.path.c_str(), &later), 0);
    z.reader.ReadDirectory();
    EXPECT_EQ(z.reader.Count(), 2);
}

// Data in front whose length the offsets do not count: the end record
// stands that many bytes behind where the central directory's offset and
// size say it ends, so the directory is read that much further on.
TEST(ZipDirectory, UnadjustedDataInFrontIsCountedFromTheEndRecord) {
    ZipSpec spec = ThreeEntries();
    spec.prefix = std::string(500, 'j');
    Loaded z(BuildZip(spec));
    z.reader.ReadDirectory();
    EXPECT_FALSE(z.reader.Rebuilt);
    EXPECT_EQ(z.reader.ExtraBytes, 500);
    ASSERT_EQ(z.reader.Count(), 3);
    EXPECT_EQ(z.Names(), (std::vector<std::string>{"b.txt", "dir\\A.txt", "a.txt"}));
    // The central records are kept, their offsets moved.
    const TZipHeaderInfo& first = *z.reader.SortedView()->Entry(0);
    EXPECT_EQ(first.VersionMadeBy, 0x031E);
    EXPECT_EQ(first.ExternalAttributes, 0x81A40000u);
    EXPECT_EQ(first.RelativeOffset(), 500u);
    EXPECT_EQ(z.reader.FileComment(0), "");

    // A JDK module: four bytes in front, sizes in data descriptors (which a
    // walk cannot step over); every entry reads and tests.
    ZipSpec module = ThreeEntries();
    module.prefix = std::string("JM\1\0", 4);
    for (ZipEntrySpec& entry : module.entries) entry.dataDescriptor = true;
    Loaded jmod(BuildZip(module), "java.base.jmod");
    jmod.reader.ReadDirectory();
    EXPECT_EQ(jmod.reader.ExtraBytes, 4);
    EXPECT_EQ(jmod.Names(), (std::vector<std::string>{"b.txt", "dir\\A.txt", "a.txt"}));
    jmod.reader.TestOnly = true;
    jmod.reader.DoAll = true;
    EXPECT_EQ(jmod.reader.ExtractSelected(), 3);

    // An archive whose offsets are right has none.
    Loaded plain(BuildZip(ThreeEntries()));
    plain.reader.ReadDirectory();
    EXPECT_EQ(plain.reader.ExtraBytes, 0);
}

TEST(ZipDirectory, WalkSkipsTheProgramImageOfAnExecutable) {
    // Named ".exe", the walk skips the first 14000 bytes.
    ZipSpec big = ThreeEntries();
    big.prefix = std::string(100, 'j');
    big.entries[0].data = std::string(20000, 'b');
    big.withEndRecord = false;
    Loaded exe(BuildZip(big), "player.EXE");
    exe.reader.IncompleteZipMode = izAssumeBad;
    exe.reader.ReadDirectory();
    EXPECT_TRUE(exe.reader.Rebuilt);
    EXPECT_EQ(exe.Names(), (std::vector<std::string>{"dir\\A.txt", "a.txt"}));
}

// The end record of bytes, at its place at the end.
size_t EndRecordAt(const std::string& bytes) {
    return bytes.rfind("PK\5\6");
}

std::string Le(uint64_t value, int size) {
    std::string out;
    for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// bytes with a ZIP64 end record (holding the true count, size and offset)
// and a locator that says it stands at locatorOffset; the end record holds
// the escape values.
std::string WithZip64End(const std::string& bytes, uint64_t locatorOffset, bool signature) {
    const size_t end = EndRecordAt(bytes);
    const uint64_t count = static_cast<uint8_t>(bytes[end + 10]);
    const uint64_t size = static_cast<uint8_t>(bytes[end + 12]) |
                          (static_cast<uint64_t>(static_cast<uint8_t>(bytes[end + 13])) << 8);
    uint64_t offset = 0;
    for (int i = 3; i >= 0; --i) offset = (offset << 8) | static_cast<uint8_t>(bytes[end + 16 + i]);
    const std::string zip64End = Le(signature ? 0x06064b50 : 0x01020304, 4) + Le(44, 8) +
                                 Le(45, 2) + Le(45, 2) + Le(0, 4) + Le(0, 4) + Le(count, 8) +
                                 Le(count, 8) + Le(size, 8) + Le(offset, 8);
    const std::string locator = Le(0x07064b50, 4) + Le(0, 4) + Le(locatorOffset, 8) + Le(1, 4);
    const std::string escaped = Le(0x06054b50, 4) + Le(0, 4) + Le(0xFFFF, 2) + Le(0xFFFF, 2) +
                                Le(0xFFFFFFFF, 4) + Le(0xFFFFFFFF, 4) + Le(0, 2);
    return bytes.substr(0, end) + zip64End + locator + escaped;
}

TEST(ZipDirectory, Zip64EndRecordIsTakenOnlyWithItsSignature) {
    const std::string bytes = BuildZip(ThreeEntries());
    const uint64_t right = EndRecordAt(bytes);
    for (const uint64_t locatorSays : {right, uint64_t{0}, uint64_t{1} << 40}) {
        SCOPED_TRACE(locatorSays);
        Loaded z(WithZip64End(bytes, locatorSays, true));
        z.reader.ReadDirectory();
        EXPECT_FALSE(z.reader.Rebuilt);
        EXPECT_EQ(z.reader.Count(), 3);
        EXPECT_EQ(z.reader.EndCentral.Zip64EndPosition, static_cast<int64_t>(right));
    }
    // No ZIP64 end record anywhere: the escape values are no directory, and
    // the entries are found by the walk rather than read as none.
    Loaded z(WithZip64End(bytes, right, false));
    z.reader.ReadDirectory();
    EXPECT_EQ(z.reader.EndCentral.Zip64EndPosition, -1);
    EXPECT_TRUE(z.reader.Rebuilt);
    EXPECT_EQ(z.reader.Count(), 3);
}

TEST(ZipDirectory, EntriesBeyondTheEndRecordsCountAreRead) {
    std::string bytes = BuildZip(ThreeEntries());
    const size_t end = EndRecordAt(bytes);
    bytes[end + 8] = bytes[end + 10] = 1;  // counts one entry of three
    Loaded z(bytes);
    z.reader.ReadDirectory();
    EXPECT_FALSE(z.reader.Rebuilt);
    EXPECT_EQ(z.reader.UncountedEntries, 2u);
    EXPECT_EQ(z.Names(), (std::vector<std::string>{"b.txt", "dir\\A.txt", "a.txt"}));
}

TEST(ZipDirectory, DuplicateCentralRecordsFallBackToTheWalk) {
    ZipSpec spec = ThreeEntries();
    spec.entries[2].centralOffsetOverride = 0;  // names the first local header again
    Loaded z(BuildZip(spec));
    z.reader.ReadDirectory();
    EXPECT_TRUE(z.reader.Rebuilt);
    EXPECT_EQ(z.reader.Count(), 3);
}

TEST(ZipDirectory, MissingEndRecordFollowsIncompleteZipMode) {
    ZipSpec spec = ThreeEntries();
    spec.withEndRecord = false;
    const std::string bytes = BuildZip(spec);
    {
        Loaded z(bytes);
        z.reader.ReadDirectory();  // izAssumeMulti, no handler: nothing loaded
        EXPECT_EQ(z.reader.Count(), 0);
        EXPECT_EQ(z.reader.ZipName(), z.path);
        EXPECT_THROW(z.reader.OpenArchive(), EIncompleteZip);
    }
    {
        Loaded z(bytes);
        z.reader.IncompleteZipMode = izAssumeNotAZip;
        try {
            z.reader.ReadDirectory();
            FAIL();
        } catch (const ENotAZipFile& e) {
            EXPECT_STREQ(e.what(), "Not a valid zip file!");
        }
        EXPECT_EQ(z.reader.ZipName(), "");
    }
    {
        Loaded z(bytes);
        z.reader.IncompleteZipMode = izAssumeBad;
        z.reader.ReadDirectory();
        EXPECT_TRUE(z.reader.Rebuilt);
        EXPECT_EQ(z.reader.Count(), 3);
        // The central records behind the entries complete them.
        EXPECT_EQ(z.reader.SortedView()->Entry(0)->VersionMadeBy, 0x031E);
    }
    {
        // A handler that switches the mode.
        Loaded z(bytes);
        int calls = 0;
        z.reader.OnInCompleteZip = [&](TObject*, TIncompleteZipMode& mode) {
            ++calls;
            mode = izAssumeBad;
        };
        z.reader.ReadDirectory();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(z.reader.Count(), 3);
    }
}

TEST(ZipDirectory, WalkStopsAfterAnEntryWithDataDescriptor) {
    ZipSpec spec = ThreeEntries();
    spec.entries[1].dataDescriptor = true;
    spec.withEndRecord = false;
    spec.withCentral = false;
    Loaded z(BuildZip(spec));
    z.reader.IncompleteZipMode = izAssumeBad;
    z.reader.ReadDirectory();
    EXPECT_EQ(z.Names(), (std::vector<std::string>{"b.txt", "dir\\A.txt"}));
}

// A descriptor with its signature is 16 bytes: the walk goes on behind it
// when the local header gives the sizes.
TEST(ZipDirectory, WalkSkipsADescriptorWithItsSignature) {
    ZipSpec spec = ThreeEntries();
    spec.entries[0].flags = 0x0008;  // sizes in the local header all the same
    spec.withEndRecord = false;
    spec.withCentral = false;
    std::string bytes = BuildZip(spec);
    const size_t afterData = 30 + 5 + 4;
    std::string descriptor = "PK\x07\x08";
    const uint32_t crc = test::Crc32Of("bbbb");
    for (const uint32_t value : {crc, 4u, 4u})
        for (int shift = 0; shift < 32; shift += 8)
            descriptor += static_cast<char>((value >> shift) & 0xFF);
    bytes.insert(afterData, descriptor);
    Loaded z(bytes);
    z.reader.IncompleteZipMode = izAssumeBad;
    z.reader.ReadDirectory();
    EXPECT_EQ(z.Names(), (std::vector<std::string>{"b.txt", "dir\\A.txt", "a.txt"}));
}

TEST(ZipDirectory, EmptyJunkAndMissingFiles) {
    {
        Loaded z("");
        z.reader.ReadDirectory();
        EXPECT_EQ(z.reader.Count(), 0);
    }
    {
        Loaded z(std::string(21, 'x'));
        z.reader.IncompleteZipMode = izAssumeBad;
        EXPECT_THROW(z.reader.ReadDirectory(), EBadZipFile);
        EXPECT_EQ(z.reader.ZipName(), "");
    }
    {
        TZipReader reader;
        reader.SetZipName("/nonexistent/quarlen/a.zip");
        try {
            reader.ReadDirectory();
            FAIL();
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file /nonexistent/quarlen/a.zip");
        }
        EXPECT_EQ(reader.ZipName(), "");
    }
}

TEST(ZipDirectory, ConfigFileStandsInForAMissingEndRecord) {
    ZipSpec spec = ThreeEntries();
    const std::string whole = BuildZip(spec);
    ZipSpec bare = spec;
    bare.withCentral = false;
    bare.withEndRecord = false;
    const std::string data = BuildZip(bare);
    test::TempDir dir;
    test::WriteFile(dir.File("set.zip"), data);
    // The ".zfc" file: the central directory and the end record, from its start.
    ZipSpec config = spec;
    std::string central = whole.substr(data.size());
    // Offsets inside the end record count from the start of the config file.
    const size_t endAt = central.size() - 22;
    central[endAt + 16] = central[endAt + 17] = central[endAt + 18] = central[endAt + 19] = 0;
    test::WriteFile(dir.File("set.zfc"), central);
    TZipReader reader;
    reader.SetZipName(dir.File("set.zip"));
    EXPECT_EQ(reader.ConfigFileName(), dir.File("set.zfc"));
    reader.ReadDirectory();
    EXPECT_EQ(reader.Count(), 3);
    EXPECT_FALSE(reader.Rebuilt);
}

TEST(ZipDirectory, CancelFromTheMessagePumpStopsReading) {
    Loaded z(BuildZip(ThreeEntries()));
    Hooks().processMessages = [&] {
        z.reader.RequestCancel();
        return true;
    };
    try {
        z.reader.ReadDirectory();
        FAIL();
    } catch (const EUserCanceled& e) {
        EXPECT_STREQ(e.what(), "User Aborted Operation");
    }
    Hooks().processMessages = nullptr;
    EXPECT_EQ(z.reader.ZipName(), "");
    EXPECT_FALSE(z.reader.CancelRequested);
}

// Entries whose data runs into another entry or into the central directory
// declare more than the archive holds: the directory is refused.
TEST(ZipDirectory, OverlappedComponentsAreRefused) {
    const struct {
        const char* what;
        size_t entry;
        int64_t compressedSize;
        int64_t centralOffset;
    } cases[] = {
        {"data into the next local header", 0, 10, -1},
        {"data into the central directory", 2, 110, -1},
        {"two entries on one kernel", 1, 4, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipSpec spec = ThreeEntries();
        spec.entries[c.entry].compressedSizeOverride = c.compressedSize;
        spec.entries[c.entry].centralOffsetOverride = c.centralOffset;
        Loaded z(BuildZip(spec));
        try {
            z.reader.ReadDirectory();
            FAIL() << "loaded " << z.reader.Count() << " entries";
        } catch (const EOverlappedComponents& e) {
            EXPECT_STREQ(e.what(), "overlapped components (possible zip bomb)");
        }
        EXPECT_EQ(z.reader.Count(), 0);
        EXPECT_EQ(z.reader.ZipName(), "");
    }
    // Entries that touch, end to start, are sound.
    Loaded sound(BuildZip(ThreeEntries()));
    sound.reader.ReadDirectory();
    EXPECT_EQ(sound.reader.Count(), 3);
}

// Without an end record the walk finds entries one behind the other; it is
// not refused for sizes that would overlap.
TEST(ZipDirectory, TheWalkIsNotRefusedForOverlaps) {
    ZipSpec spec = ThreeEntries();
    spec.entries[0].compressedSizeOverride = 10;  // the walk skips into b.txt's neighbour
    spec.withEndRecord = false;
    Loaded z(BuildZip(spec));
    z.reader.IncompleteZipMode = izAssumeBad;
    z.reader.ReadDirectory();
    EXPECT_TRUE(z.reader.Rebuilt);
    EXPECT_GT(z.reader.Count(), 0);
}

// Reading another archive, or the same one again, starts from nothing.
TEST(ZipDirectory, NothingOutlivesTheArchiveItWasReadFrom){
    {// A walk, then the archive repaired: the central directory is read.
     ZipSpec damaged = ThreeEntries();
damaged.withEndRecord = false;
Loaded z(BuildZip(damaged));
z.reader.IncompleteZipMode = izAssumeBad;
z.reader.ReadDirectory();
ASSERT_TRUE(z.reader.Rebuilt);
struct stat before {};
ASSERT_EQ(stat(z.path.c_str(), &before), 0);
test::WriteFile(z.path, BuildZip(ThreeEntries()));
struct utimbuf later = {before.st_atime, before.st_mtime + 10};
ASSERT_EQ(utime(z.path.c_str(), &later), 0);
z.reader.ReadDirectory();
EXPECT_FALSE(z.reader.Rebuilt);
EXPECT_EQ(z.reader.Count(), 3);
EXPECT_EQ(z.reader.SortedView()->Entry(0)->VersionMadeBy, 0x031E);
}  // namespace
{
    // A ZIP64 archive, then one of 65,535 entries without ZIP64 records:
    // its count is the escape value itself.
    TZipReader reader;
    reader.SetZipName(test::FixturePath("zip64-dd-yauzl.zip"));
    reader.ReadDirectory();
    ASSERT_TRUE(reader.EndCentral.Zip64End);
    ZipSpec many;
    for (int i = 0; i < 0xFFFF; ++i) many.entries.push_back(test::Entry(std::to_string(i), ""));
    Loaded z(BuildZip(many));
    reader.SetZipName(z.path);
    reader.ReadDirectory();
    EXPECT_FALSE(reader.EndCentral.Zip64End);
    EXPECT_EQ(reader.Count(), 0xFFFF);
}
#ifndef _WIN32
{
    // Names that differ in case name different files (not on Windows,
    // where they name one).
    test::TempDir dir;
    test::WriteFile(dir.File("a.zip"), BuildZip(ThreeEntries()));
    ZipSpec one;
    one.entries = {test::Entry("only.txt", "1")};
    test::WriteFile(dir.File("A.zip"), BuildZip(one));
    TZipReader reader;
    reader.SetZipName(dir.File("a.zip"));
    reader.ReadDirectory();
    EXPECT_EQ(reader.Count(), 3);
    reader.SetZipName(dir.File("A.zip"));
    reader.ReadDirectory();
    EXPECT_EQ(reader.Count(), 1);
}
#endif
}  // namespace quarlen

// Every fixture either loads or fails with one of the reader's exceptions.
TEST(ZipDirectory, FixturesLoadOrFailCleanly) {
    for (const std::string& name : test::FixtureArchives()) {
        SCOPED_TRACE(name);
        TZipReader reader;
        reader.IncompleteZipMode = izAssumeBad;
        reader.SetZipName(test::FixturePath(name));
        try {
            reader.ReadDirectory();
            EXPECT_GT(reader.Count(), 0);
        } catch (const EZipException&) {
            EXPECT_TRUE(name.rfind("split-", 0) == 0 || name.rfind("multidisk", 0) == 0)
                << "unexpected failure";
        }
    }
}

}  // namespace
}  // namespace quarlen
