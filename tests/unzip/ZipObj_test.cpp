/*
 * Exercises the ZIP record readers on byte images built in memory with the Bytes helpers and read
 * through MemoryStream. TZipHeaderInfo is checked on central and local headers: name splitting and
 * OEM conversion, exact times from extra blocks, Unicode path and ZIP64 blocks, date sanitising,
 * and rejection of bad input. TEndCentral is checked on finding the end record and the ZIP64
 * locator, and TSortedZip on its bulk sort. The oracle tests read whole archives the way the
 * component does and compare every entry with zipinfo. They skip when the command-line tools are
 * not installed.
 */
#include "ZipObj.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "Crc32.h"

#include "TestSupport.h"
#include "ZipInfoOracle.h"
#include "ZipLib.h"

namespace quarlen {
namespace {

using test::Bytes;
using test::MemoryStream;

// Fields of a central header that a case may vary. The defaults make a valid header whose name
// "docs/readme.txt" is 15 bytes with no extra field or comment, so a default header is 46 + 15
// bytes long.
struct CentralFields {
    uint16_t madeBy = 0x0314;  // Unix, 2.0
    uint16_t flags = 0;
    uint32_t dosDateTime = 0x5A8F6000;
    uint32_t compressed = 10;
    uint32_t uncompressed = 20;
    uint16_t disk = 0;
    uint32_t offset = 0;
    std::string name = "docs/readme.txt";
    std::vector<uint8_t> extra;
    std::string comment;
};

// Writes the fixed central-header fields in ZIP order: version needed 20, method 8, CRC 0x12345678
// and internal attributes 0. Then come the name, extra and comment. Later tests expect that CRC
// and the 0x81A40000 external attributes back. The casts keep only 16 bits of each length, so
// parts must stay under 65536 bytes.
std::vector<uint8_t> CentralHeader(const CentralFields& f) {
    Bytes b;
    b.U32(kCentralHeaderSignature).U16(f.madeBy).U16(20).U16(f.flags).U16(8).U32(f.dosDateTime);
    b.U32(0x12345678).U32(f.compressed).U32(f.uncompressed);
    b.U16(static_cast<uint16_t>(f.name.size())).U16(static_cast<uint16_t>(f.extra.size()));
    b.U16(static_cast<uint16_t>(f.comment.size())).U16(f.disk).U16(0).U32(0x81A40000);
    b.U32(f.offset).Text(f.name).Append(f.extra).Text(f.comment);
    return b.data;
}

// Builds a 30-byte local header followed by the name and extra, with no file data. Its sizes are
// fixed at 5 and 7, which are not escape values, so any ZIP64 values a test sees come from the
// extra block.
std::vector<uint8_t> LocalHeader(const std::string& name, std::vector<uint8_t> extra = {},
                                 uint16_t flags = 0, uint32_t dosDateTime = 0x5A8F6000) {
    Bytes b;
    b.U32(kLocalHeaderSignature).U16(20).U16(flags).U16(8).U32(dosDateTime).U32(0xCAFEBABE);
    b.U32(5).U32(7).U16(static_cast<uint16_t>(name.size()));
    b.U16(static_cast<uint16_t>(extra.size())).Text(name).Append(extra);
    return b.data;
}

// ReadCentralHeader takes the stream as a reference to a pointer, because it may switch to another
// part. A local pointer is therefore passed instead of the MemoryStream itself.
bool ReadCentral(TZipHeaderInfo& record, const std::vector<uint8_t>& bytes) {
    MemoryStream memory(bytes);
    TStream* stream = &memory;
    return record.ReadCentralHeader(stream);
}

// A new record starts with these values and with no ZIP64 data. ZIP64 data is created only when a
// setter needs it.
TEST(ZipHeaderInfo, ClearedDefaults) {
    TZipHeaderInfo r;
    EXPECT_EQ(r.VersionMadeBy, 45);
    EXPECT_EQ(r.VersionNeeded, 20);
    EXPECT_EQ(r.CompressionMethod, 8);
    EXPECT_EQ(r.CRC32, 0xFFFFFFFFu);
    EXPECT_EQ(r.InternalAttributes, 1);
    EXPECT_EQ(r.ExternalAttributes, 0x20u);
    EXPECT_EQ(r.OEMConvertMode, oemNever);
    EXPECT_FALSE(r.Zip64Info);
}

// Names as stored, the host byte and the conversion mode, and what the rest
// of the system sees.
TEST(ZipHeaderInfo, CentralNamesAreSplitAndConverted) {
    // The high byte of madeBy is the host: 0x00 is MS-DOS and 0x03 is Unix. An expected directory
    // keeps its trailing separator as a backslash, and an empty directory means the whole name is
    // the file name.
    const struct {
        const char* stored;
        uint16_t madeBy;
        uint16_t flags;
        TOEMConvert mode;
        const char* directory;
        const char* fileName;
    } cases[] = {
        {"docs/readme.txt", 0x0014, 0, oemAlways, "docs\\", "readme.txt"},
        {"docs/", 0x0014, 0, oemAlways, "docs\\", ""},
        {"a/b/c.txt", 0x0314, 0, oemAlways, "a\\b\\", "c.txt"},
        {"c:x.txt", 0x0314, 0, oemNever, "", "c:x.txt"},
        {"plain", 0x0014, 0, oemAlways, "", "plain"},
        // CP850 0x81 is u-umlaut; only a host-0 header is converted.
        {"\x81.txt", 0x0014, 0, oemAlways, "", "\xC3\xBC.txt"},
        {"\x81.txt", 0x0314, 0, oemAlways, "", "\x81.txt"},
        {"\x81.txt", 0x0014, 0, oemNever, "", "\x81.txt"},
        {"\x81.txt", 0x0014, 0, oemFlexible, "", "\xC3\xBC.txt"},
        // UTF-8 names (flag bit 11) are never OEM-converted.
        {"\xC3\xBC.txt", 0x0014, kFlagUtf8Names, oemAlways, "", "\xC3\xBC.txt"},
        // A '\\' from Unix is a character of the name (kept as '/'); from
        // MS-DOS a separator.
        {"unix\\name.txt", 0x0314, 0, oemNever, "", "unix/name.txt"},
        {"a\\b/c.txt", 0x0314, 0, oemNever, "a/b\\", "c.txt"},
        {"dos\\name.txt", 0x0014, 0, oemNever, "dos\\", "name.txt"},
    };
    // Each case gets a fresh record, and the mode is set before reading because conversion happens
    // inside ReadCentralHeader.
    for (const auto& c : cases) {
        TZipHeaderInfo r;
        r.OEMConvertMode = c.mode;
        CentralFields f;
        f.name = c.stored;
        f.madeBy = c.madeBy;
        f.flags = c.flags;
        ASSERT_TRUE(ReadCentral(r, CentralHeader(f))) << c.stored;
        EXPECT_EQ(r.Directory, c.directory) << c.stored;
        EXPECT_EQ(r.FileName, c.fileName) << c.stored;
        // The length counts the converted, split name, not the stored bytes: the CP850 case stores
        // 5 bytes and ends with 6.
        EXPECT_EQ(r.FileNameLength, r.Directory.size() + r.FileName.size()) << c.stored;
    }
}

// Extended timestamp block with 5 data bytes: a flags byte and a 32-bit time. Flag bit 0 marks the
// modification time as present. A negative time passes through the unsigned cast as two's
// complement and must come back signed, as the "before 1970" case checks.
std::vector<uint8_t> TimestampBlock(uint8_t flags, int32_t modTime) {
    return Bytes().U16(0x5455).U16(5).U8(flags).U32(static_cast<uint32_t>(modTime)).data;
}

// NTFS block of 32 data bytes: 4 reserved bytes, then attribute tag 1 of size 24 holding three
// 64-bit times. The first time is the Unix seconds turned into 100-nanosecond ticks since 1601,
// plus 1234567 ticks under a second. The expected result is the whole seconds, so the reader must
// drop that remainder.
std::vector<uint8_t> NtfsBlock(int64_t unixTime) {
    const uint64_t fileTime = static_cast<uint64_t>(unixTime + 11644473600) * 10000000 + 1234567;
    return Bytes().U16(0x000A).U16(32).U32(0).U16(1).U16(24).U64(fileTime).U64(0).U64(0).data;
}

// Unicode path block: version 1, the CRC-32 of the name it was made for, then the UTF-8 name,
// giving a data size of 5 plus the name length.
std::vector<uint8_t> UnicodePathBlock(const std::string& forName, const std::string& utf8) {
    const uint32_t crc =
        UpdateCrc32(0, reinterpret_cast<const uint8_t*>(forName.data()), forName.size());
    return Bytes()
        .U16(0x7075)
        .U16(static_cast<uint16_t>(5 + utf8.size()))
        .U8(1)
        .U32(crc)
        .Text(utf8)
        .data;
}

// Concatenates extra blocks in order, so a case can put the block under test behind another one.
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> blocks) {
    Bytes all;
    for (const auto& block : blocks) all.Append(block);
    return all.data;
}

// The extended timestamp wins over the NTFS block, as unzip has it; blocks
// that do not hold a time, or claim more than the field, give none.
TEST(ZipHeaderInfo, ExactTimeFromTimestampOrNtfsBlock) {
    // An empty optional means the record has no exact time. In "cut short" the block claims 9 data
    // bytes but only 5 follow. "timestamp without its time" clears flag bit 0, so its 4 time bytes
    // are not taken.
    const struct {
        const char* what;
        std::vector<uint8_t> extra;
        std::optional<int64_t> time;
    } cases[] = {
        {"timestamp", TimestampBlock(1, 1000000000), 1000000000},
        {"before 1970", TimestampBlock(1, -86400), -86400},
        {"ntfs", NtfsBlock(1500000000), 1500000000},
        {"ntfs then timestamp", Joined({NtfsBlock(1500000000), TimestampBlock(1, 1000000000)}),
         1000000000},
        {"timestamp without its time", TimestampBlock(0, 1000000000), std::nullopt},
        {"cut short", Bytes().U16(0x5455).U16(9).U8(1).U32(7).data, std::nullopt},
        {"none", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        CentralFields f;
        f.extra = c.extra;
        TZipHeaderInfo r;
        r.UtcModTime = 42;  // nothing of an earlier header stays
        ASSERT_TRUE(ReadCentral(r, CentralHeader(f))) << c.what;
        EXPECT_EQ(r.UtcModTime, c.time) << c.what;
        // Assign must carry the exact time too, including its absence.
        TZipHeaderInfo copy;
        copy.Assign(&r);
        EXPECT_EQ(copy.UtcModTime, c.time) << c.what;
    }
}

// The Unicode path block names the entry when it was made for the name the
// header holds.
TEST(ZipHeaderInfo, UnicodePathBlockNamesTheEntryWhenItsCrcMatches) {
    // The literals are split because a hex escape takes every hex digit after it. Written whole,
    // "\xE1e" and "\x9Fe" would each be one escape.
    const std::string raw =
        "Gr\x81\xE1"
        "e/x.txt";
    const std::string utf8 =
        "Gr\xC3\xBC\xC3\x9F"
        "e/x.txt";
    // Only the first case's block matches the stored name, so the second keeps the raw bytes: the
    // default oemNever mode leaves them unconverted. The third block sits behind a timestamp
    // block. Under the default Unix host byte, its '\\' stays a character shown as '/' while '/'
    // splits, giving "a/b\\" and "c".
    const struct {
        std::vector<uint8_t> extra;
        const char* directory;
        const char* fileName;
    } cases[] = {
        {UnicodePathBlock(raw, utf8),
         "Gr\xC3\xBC\xC3\x9F"
         "e\\",
         "x.txt"},
        {UnicodePathBlock("other", utf8),
         "Gr\x81\xE1"
         "e\\",
         "x.txt"},
        {Joined({TimestampBlock(1, 5), UnicodePathBlock(raw, "a\\b/c")}), "a/b\\", "c"},
    };
    for (const auto& c : cases) {
        CentralFields f;
        f.name = raw;
        f.extra = c.extra;
        TZipHeaderInfo r;
        ASSERT_TRUE(ReadCentral(r, CentralHeader(f)));
        EXPECT_EQ(r.Directory, c.directory);
        EXPECT_EQ(r.FileName, c.fileName);
        EXPECT_EQ(r.FileNameLength, r.Directory.size() + r.FileName.size());
    }
}

// Four junk bytes put the header at a non-zero position. The extra field is a 5-byte timestamp
// block with no time. The reader must record where the header began and stop right after the name,
// leaving the extra field and comment for the caller.
TEST(ZipHeaderInfo, CentralHeaderFieldsAndStreamPosition) {
    CentralFields f;
    f.extra = Bytes().U16(0x5455).U16(1).U8(0).data;
    f.comment = "note";
    std::vector<uint8_t> bytes = Bytes().Text("JUNK").data;
    const auto header = CentralHeader(f);
    bytes.insert(bytes.end(), header.begin(), header.end());
    MemoryStream memory(bytes);
    memory.Pos = 4;
    TStream* stream = &memory;
    TZipHeaderInfo r;
    ASSERT_TRUE(r.ReadCentralHeader(stream));
    EXPECT_EQ(r.CentralHeaderPosition, 4);
    EXPECT_EQ(memory.Pos, 4 + 46 + 15);  // just after the name
    EXPECT_EQ(r.FileNameLength, 15);
    EXPECT_EQ(r.ExtraFieldLength, 5);
    EXPECT_EQ(r.FileCommentLength, 4);
    EXPECT_TRUE(r.HasComment());
    EXPECT_FALSE(r.FileComment);  // read on demand only
    EXPECT_EQ(r.CRC32, 0x12345678u);
    EXPECT_EQ(r.CompressedSize(), 10u);
    EXPECT_EQ(r.UncompressedSize(), 20u);
    EXPECT_EQ(r.ExternalAttributes, 0x81A40000u);
    EXPECT_EQ(r.DosDateTime, 0x5A8F6000u);
}

// The bad inputs are empty; 45 bytes, one short of the fixed part; 50 bytes, a full fixed part but
// only 4 of the 15 name bytes; and a local-header signature. Each starts at position 2 so that a
// rewind to the wrong place would show.
TEST(ZipHeaderInfo, RejectedHeadersLeaveRecordAndStreamAlone) {
    const auto good = CentralHeader(CentralFields{});
    std::vector<std::vector<uint8_t>> bad = {
        {},
        std::vector<uint8_t>(good.begin(), good.begin() + 45),  // short header
        std::vector<uint8_t>(good.begin(), good.begin() + 50),  // short name
        LocalHeader("x"),                                       // other signature
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        std::vector<uint8_t> bytes = Bytes().Text("ab").data;
        bytes.insert(bytes.end(), bad[i].begin(), bad[i].end());
        MemoryStream memory(bytes);
        memory.Pos = 2;
        TStream* stream = &memory;
        TZipHeaderInfo r;
        // A known name shows that a failed read leaves the record unchanged.
        r.SetFileName("untouched");
        EXPECT_FALSE(r.ReadCentralHeader(stream)) << i;
        EXPECT_EQ(memory.Pos, 2) << i;
        EXPECT_EQ(r.FileName, "untouched") << i;
        MemoryStream local(bytes);
        local.Pos = 2;
        // Only the first three inputs are fed to the local reader, because the fourth is a valid
        // local header.
        if (i < 3) {
            EXPECT_FALSE(r.ReadLocalHeader(local)) << i;
            EXPECT_EQ(local.Pos, 2) << i;
        }
    }
}

TEST(ZipHeaderInfo, DatesAreSanitisedOnRead) {
    const struct {
        uint32_t stored, expected;
    } cases[] = {
        {0x5A8F601F, 0x5A8F601D},  // seconds field 31 -> 29
        {0x5A0F6000, 0x5A2F6000},  // month 0 -> January
        {0x5A8F6000, 0x5A8F6000},  // valid: bit for bit
    };
    // Each stored value goes through both the central and the local reader, and both must sanitise
    // it the same way.
    for (const auto& c : cases) {
        CentralFields f;
        f.dosDateTime = c.stored;
        TZipHeaderInfo central, local;
        ASSERT_TRUE(ReadCentral(central, CentralHeader(f)));
        EXPECT_EQ(central.DosDateTime, c.expected) << std::hex << c.stored;
        MemoryStream memory(LocalHeader("x", {}, 0, c.stored));
        ASSERT_TRUE(local.ReadLocalHeader(memory));
        EXPECT_EQ(local.DosDateTime, c.expected) << std::hex << c.stored;
    }
}

// ZIP64 values are taken in the order uncompressed, compressed, offset, disk, and only for fields
// holding the escape value. In "all four", the values 1, 2, 3 and 4 therefore land as compressed
// 2, uncompressed 1, offset 3 and disk 4, in a block of 28 = 3 × 8 + 4 bytes. Blocks that overrun
// the extra field, or whose 4-byte header is cut, are ignored.
TEST(ZipHeaderInfo, Zip64ExtraTakesOnlyEscapedFields) {
    struct Case {
        const char* what;
        uint32_t compressed, uncompressed, offset;
        uint16_t disk;
        std::vector<uint8_t> extra;
        uint64_t wantCompressed, wantUncompressed, wantOffset;
        uint32_t wantDisk;
    };
    // Escape value of a 32-bit field; the disk number's escape is 0xFFFF.
    const uint32_t E = 0xFFFFFFFF;
    const Case cases[] = {
        {"compressed only", E, 20, 0, 0, Bytes().U16(1).U16(8).U64(5000000000).data, 5000000000, 20,
         0, 0},
        {"all four", E, E, E, 0xFFFF, Bytes().U16(1).U16(28).U64(1).U64(2).U64(3).U32(4).data, 2, 1,
         3, 4},
        {"behind another block", E, 20, 0, 0,
         Bytes().U16(0x5455).U16(1).U8(0).U16(1).U16(8).U64(77).data, 77, 20, 0, 0},
        {"escape without data answers raw", E, E, 0, 0, Bytes().U16(0x5455).U16(1).U8(0).data, E, E,
         0, 0},
        {"block claiming more than the field", E, 20, 0, 0, Bytes().U16(1).U16(200).U64(9).data, E,
         20, 0, 0},
        // The compressed size is missing from the block: with ZIP64 data
        // present the escaped field reads from it, as zero.
        {"block too short for its value", E, E, 0, 0, Bytes().U16(1).U16(8).U64(6).data, 0, 6, 0,
         0},
        {"truncated block header", E, 20, 0, 0, Bytes().U16(1).U8(8).data, E, 20, 0, 0},
    };
    for (const Case& c : cases) {
        CentralFields f;
        f.compressed = c.compressed;
        f.uncompressed = c.uncompressed;
        f.offset = c.offset;
        f.disk = c.disk;
        f.extra = c.extra;
        TZipHeaderInfo r;
        auto bytes = CentralHeader(f);
        MemoryStream memory(bytes);
        TStream* stream = &memory;
        ASSERT_TRUE(r.ReadCentralHeader(stream)) << c.what;
        // Whatever the extra field holds, the reader stops right after the 15-byte name.
        EXPECT_EQ(memory.Pos, 46 + 15) << c.what;
        EXPECT_EQ(r.CompressedSize(), c.wantCompressed) << c.what;
        EXPECT_EQ(r.UncompressedSize(), c.wantUncompressed) << c.what;
        EXPECT_EQ(r.RelativeOffset(), c.wantOffset) << c.what;
        EXPECT_EQ(r.DiskNumberStart(), c.wantDisk) << c.what;
    }
}

// 0xFFFFFFFE is the largest size stored directly. From 0x100000000 the 32-bit field holds the
// escape and the real value lives in Zip64Info. A disk number of 0xFFFF is stored as that escape,
// and the getter still answers 0xFFFF.
TEST(ZipHeaderInfo, EscapedSettersUseZip64Info) {
    TZipHeaderInfo r;
    r.SetCompressedSize(0xFFFFFFFE);
    EXPECT_EQ(r.CompressedSize32, 0xFFFFFFFEu);
    EXPECT_FALSE(r.Zip64Info);
    r.SetCompressedSize(0x100000000ull);
    EXPECT_EQ(r.CompressedSize32, 0xFFFFFFFFu);
    EXPECT_EQ(r.CompressedSize(), 0x100000000ull);
    r.SetDiskNumberStart(0xFFFF);
    EXPECT_EQ(r.DiskNumberStart16, 0xFFFF);
    EXPECT_EQ(r.DiskNumberStart(), 0xFFFFu);
    r.SetRelativeOffset(12);
    EXPECT_EQ(r.RelativeOffset(), 12u);
}

// The ZIP64 block declares 16 data bytes (uncompressed 123, compressed 45) but is followed by 12
// more bytes inside the 32-byte extra field. The whole field's length is recorded, and the stream
// stops after the 9-byte name. The offset is the header's own position, and VersionMadeBy stays 0
// because local headers have no such field.
TEST(ZipHeaderInfo, LocalHeaderKeepsZip64BlockAndStopsAtExtra) {
    const auto zip64 = Bytes().U16(1).U16(16).U64(123).U64(45).U64(0).U32(0).data;
    Bytes bytes;
    bytes.Text("XYZ").Append(LocalHeader("dir/f.bin", zip64, kFlagDataDescriptor));
    MemoryStream memory(bytes.data);
    memory.Pos = 3;
    TZipHeaderInfo r;
    ASSERT_TRUE(r.ReadLocalHeader(memory));
    EXPECT_EQ(memory.Pos, 3 + 30 + 9);
    EXPECT_EQ(r.RelativeOffset(), 3u);
    EXPECT_EQ(r.VersionMadeBy, 0);
    EXPECT_EQ(r.LocalExtraFieldLength, zip64.size());
    EXPECT_TRUE(r.HasDataDescriptor());
    ASSERT_TRUE(r.Zip64Info);
    EXPECT_EQ(r.Zip64Info->UncompressedSize, 123u);
    EXPECT_EQ(r.Zip64Info->CompressedSize, 45u);
    EXPECT_EQ(r.Directory, "dir\\");
    EXPECT_EQ(r.FileName, "f.bin");
}

// The header is split after 20 bytes. When the first part runs out, the callback is called once
// and swaps in the next stream through the pointer reference. Reading then continues there, and
// the caller's pointer is left on the new part.
TEST(ZipHeaderInfo, CentralHeaderCutByPartEndContinuesInNextPart) {
    const auto header = CentralHeader(CentralFields{});
    MemoryStream first(std::vector<uint8_t>(header.begin(), header.begin() + 20));
    MemoryStream second(std::vector<uint8_t>(header.begin() + 20, header.end()));
    TStream* stream = &first;
    int calls = 0;
    TZipHeaderInfo r;
    ASSERT_TRUE(r.ReadCentralHeader(stream, [&](TZipHeaderInfo&, TStream*& s) {
        ++calls;
        s = &second;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(stream, &second);
    EXPECT_EQ(r.FileName, "readme.txt");
}

// Assign copies the ZIP64 size, name, comment text and selection, but the copy keeps its own
// oemNever mode. A source of another type throws EConvertError.
TEST(ZipHeaderInfo, AssignCopiesAllButConversionMode) {
    TZipHeaderInfo source;
    CentralFields f;
    f.compressed = 0xFFFFFFFF;
    f.extra = Bytes().U16(1).U16(8).U64(1ull << 40).data;
    f.comment = "hi";
    ASSERT_TRUE(ReadCentral(source, CentralHeader(f)));
    // The comment text is set by hand, because ReadCentralHeader records only its length.
    source.FileComment = "hi";
    source.Selected = true;
    source.OEMConvertMode = oemAlways;
    TZipHeaderInfo copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.CompressedSize(), 1ull << 40);
    EXPECT_EQ(copy.Directory + copy.FileName, "docs\\readme.txt");
    EXPECT_EQ(copy.FileComment.value_or(""), "hi");
    EXPECT_TRUE(copy.Selected);
    EXPECT_EQ(copy.OEMConvertMode, oemNever);
    TEndCentral wrong;
    EXPECT_THROW(copy.Assign(&wrong), EConvertError);
}

// ------------------------------------------------------------------ end record

std::vector<uint8_t> EndRecord(uint16_t entries, uint32_t size, uint32_t offset,
                               const std::string& comment) {
    // Fixed 22-byte end record with both disk numbers 0, the same count for entries on this disk
    // and in total, then the comment.
    return Bytes()
        .U32(kEndOfCentralSignature)
        .U16(0)
        .U16(0)
        .U16(entries)
        .U16(entries)
        .U32(size)
        .U32(offset)
        .U16(static_cast<uint16_t>(comment.size()))
        .Text(comment)
        .data;
}

// CommentPosition is the offset just past the 22 fixed bytes: 22 for a plain record and 1000 + 22
// after the padding. In the trap case, the later signature inside the comment wins, at offset 22.
// Its fields are read from 'x' bytes, so its comment starts at 44 and its entry count is 0x7878. A
// 0-byte file counts as found, while 21 bytes is too short for a record.
TEST(EndCentral, FindsTheRecordNearestTheEnd) {
    const std::string sig = "PK\x05\x06";
    const std::string trap = sig + std::string(30, 'x');  // a signature inside the comment
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool found;
        int64_t commentPosition;
        uint16_t entries;
    };
    const auto plain = EndRecord(3, 100, 200, "");
    auto prefixed = Bytes().Text(std::string(1000, 'z')).Append(EndRecord(4, 1, 2, "hello")).data;
    const Case cases[] = {
        {"empty comment", plain, true, 22, 3},
        {"after data", prefixed, true, 1022, 4},
        {"signature inside comment", EndRecord(5, 0, 0, trap), true, 22 + 22, 0x7878},
        {"0-byte file", {}, true, 0, 0},
        {"21 bytes", std::vector<uint8_t>(21, 0), false, 0, 0},
        {"no signature", std::vector<uint8_t>(100, 0x50), false, 0, 0},
    };
    for (const Case& c : cases) {
        MemoryStream memory(c.bytes);
        TEndCentral end;
        EXPECT_EQ(end.ReadEndOfCentral(memory), c.found) << c.what;
        // Only a found record has fields worth checking.
        if (!c.found) continue;
        EXPECT_EQ(end.CommentPosition, c.commentPosition) << c.what;
        EXPECT_EQ(end.TotalEntries(), c.entries) << c.what;
    }
}

// The image holds 10 junk bytes, then a ZIP64 end record at offset 10 (record size 44, 70000
// entries, central size 999, offset 0x123456789). Next come a locator pointing at offset 10 and a
// classic end record with every field escaped. The getters must answer from the ZIP64 record.
TEST(EndCentral, Zip64LocatorSuppliesEscapedValues) {
    Bytes b;
    b.Text(std::string(10, 'd'));
    const uint64_t zip64EndAt = b.data.size();
    b.U32(kZip64EndSignature).U64(44).U16(45).U16(45).U32(0).U32(0);
    b.U64(70000).U64(70000).U64(999).U64(0x123456789ull);
    b.U32(kZip64LocatorSignature).U32(0).U64(zip64EndAt).U32(1);
    b.U32(kEndOfCentralSignature).U16(0).U16(0).U16(0xFFFF).U16(0xFFFF);
    b.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U16(0);
    MemoryStream memory(b.data);
    TEndCentral end;
    ASSERT_TRUE(end.ReadEndOfCentral(memory));
    ASSERT_TRUE(end.Zip64Locator);
    EXPECT_EQ(end.TotalEntries(), 70000u);
    EXPECT_EQ(end.CentralOffset(), 0x123456789ull);
    EXPECT_EQ(end.ThisDisk(), 0u);

    // The same values without ZIP64 data answer the raw escape values.
    TEndCentral plain;
    plain.EndRecord.TotalEntries = 0xFFFF;
    plain.EndRecord.CentralOffset = 0xFFFFFFFF;
    EXPECT_EQ(plain.TotalEntries(), 0xFFFFu);
    EXPECT_EQ(plain.CentralOffset(), 0xFFFFFFFFu);
}

// 70000 does not fit in 16 bits, so the end record stores the escape and a Zip64End record of size
// 44 is created. Once that record exists, even 5 is written into it. Assign copies the comment,
// its length and position, but not Modified or the ZIP64 record. Clear restores the signature and
// drops the comment.
TEST(EndCentral, SettersAndAssign) {
    TEndCentral end;
    end.SetTotalEntries(70000);
    EXPECT_EQ(end.EndRecord.TotalEntries, 0xFFFF);
    EXPECT_EQ(end.TotalEntries(), 70000u);
    ASSERT_TRUE(end.Zip64End);
    EXPECT_EQ(end.Zip64End->RecordSize, 44u);
    end.SetTotalEntries(5);
    EXPECT_EQ(end.Zip64End->TotalEntries, 5u);
    end.SetCentralOffset(1ull << 33);
    EXPECT_EQ(end.CentralOffset(), 1ull << 33);
    end.SetZipComment("comment");
    end.CommentPosition = 77;
    end.Modified = true;
    TEndCentral copy;
    copy.Assign(&end);
    EXPECT_EQ(copy.EndRecord.CommentLength, 7);
    EXPECT_EQ(copy.ZipComment.value_or(""), "comment");
    EXPECT_EQ(copy.CommentPosition, 77);
    EXPECT_FALSE(copy.Modified);
    EXPECT_FALSE(copy.Zip64End);
    copy.Clear();
    EXPECT_EQ(copy.EndRecord.Signature, kEndOfCentralSignature);
    EXPECT_FALSE(copy.ZipComment);
}

// ------------------------------------------------------------------ real archives

// Reads the central directory the way the component does, straight from the
// end record.
std::vector<std::unique_ptr<TZipHeaderInfo>> ReadDirectory(const std::string& path) {
    // Entries are read in central-directory order from the end record's offset, and reading stops
    // at the first header that fails. oemNever keeps stored names as they are.
    std::vector<std::unique_ptr<TZipHeaderInfo>> entries;
    TLFNFileStream file(path, fmOpenRead | fmShareDenyWrite, false, 8192);
    TEndCentral end;
    if (!end.ReadEndOfCentral(file)) return entries;
    file.Seek(static_cast<int64_t>(end.CentralOffset()), soBeginning);
    TStream* stream = &file;
    for (uint64_t i = 0; i < end.TotalEntries(); ++i) {
        auto r = std::make_unique<TZipHeaderInfo>();
        r->OEMConvertMode = oemNever;
        if (!r->ReadCentralHeader(stream)) break;
        // ReadCentralHeader stops after the name, so the extra field and comment must be skipped
        // before the next header.
        file.Seek(r->ExtraFieldLength + r->FileCommentLength, soCurrent);
        entries.push_back(std::move(r));
    }
    return entries;
}

// Entries are compared with zipinfo's in the same order. Names are compared with '/' as separator,
// and only when every byte is below 0x80. Sizes, CRC, offset and disk are always compared.
void ExpectSameAsZipInfo(const std::string& path) {
    std::vector<test::OracleEntry> oracle;
    ASSERT_TRUE(test::ReadWithZipInfo(path, oracle)) << path;
    const auto ours = ReadDirectory(path);
    ASSERT_EQ(ours.size(), oracle.size()) << path;
    for (size_t i = 0; i < ours.size(); ++i) {
        const TZipHeaderInfo& r = *ours[i];
        const test::OracleEntry& o = oracle[i];
        std::string name = r.Directory + r.FileName;
        std::replace(name.begin(), name.end(), '\\', '/');
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        std::string oracleName = o.name;
        std::replace(oracleName.begin(), oracleName.end(), '\\', '/');
        if (ascii) {
            EXPECT_EQ(name, oracleName) << path;
        }
        EXPECT_EQ(r.CompressedSize(), o.compressedSize) << path << " " << name;
        EXPECT_EQ(r.UncompressedSize(), o.uncompressedSize) << path << " " << name;
        EXPECT_EQ(r.CRC32, o.crc) << path << " " << name;
        EXPECT_EQ(r.RelativeOffset(), o.offset) << path << " " << name;
        EXPECT_EQ(r.DiskNumberStart(), o.disk) << path << " " << name;
        // zipinfo prints an all-zero date as it stands; ours is clamped.
        if (o.modified.find(" 000 ") == std::string::npos) {
            EXPECT_EQ(test::FormatDosDateTime(r.DosDateTime), o.modified) << path << " " << name;
        }
    }
}

// The test fails if fewer than 41 fixture archives were compared, so a shrinking fixture list does
// not pass quietly.
TEST(ZipObjOracle, FixturesMatchZipInfo) {
    if (!test::HaveCommand("zipinfo")) GTEST_SKIP() << "zipinfo not installed";
    int compared = 0;
    for (const std::string& name : test::FixtureArchives()) {
        // Sets and archives whose offsets are off are read by the directory
        // loader's recovery, not by the plain record readers.
        if (name.rfind("split-", 0) == 0 || name.rfind("multidisk", 0) == 0 ||
            name.rfind("damaged-", 0) == 0 || name.find("-unadjusted") != std::string::npos ||
            name == "zip64-leading-junk.zip")
            continue;
        SCOPED_TRACE(name);
        ExpectSameAsZipInfo(test::FixturePath(name));
        ++compared;
    }
    EXPECT_GT(compared, 40);
}

// The tree holds a small file, an empty file, 300000 random bytes and a 50000-line text file. It
// is zipped three ways: plain with an archive comment added, with ZIP64 forced by -fz, and stored
// with -0. A 7-Zip archive is added when 7-Zip is found.
TEST(ZipObjOracle, GeneratedArchivesMatchZipInfo) {
    if (!test::HaveCommand("zip") || !test::HaveCommand("zipinfo")) GTEST_SKIP();
    test::TempDir dir;
    ASSERT_EQ(test::RunCommand("cd " + test::ShellQuote(dir.Path()) +
                               " && mkdir -p tree/sub/deeper && printf hello > tree/a.txt"
                               " && : > tree/empty && head -c 300000 /dev/urandom > tree/sub/r.bin"
                               " && seq 1 50000 > tree/sub/deeper/n.txt"
                               " && zip -qr plain.zip tree && zip -qr -fz z64.zip tree"
                               " && zip -qr -0 stored.zip tree"
                               " && (echo comment | zip -qz plain.zip)"),
              0);
    for (const char* archive : {"plain.zip", "z64.zip", "stored.zip"}) {
        SCOPED_TRACE(archive);
        ExpectSameAsZipInfo(dir.File(archive));
    }
    if (!test::SevenZip().empty()) {
        ASSERT_EQ(
            test::RunCommand("cd " + test::ShellQuote(dir.Path()) + " && " + test::SevenZip() +
                             " a -tzip -bd -bso0 seven.zip tree >/dev/null"),
            0);
        ExpectSameAsZipInfo(dir.File("seven.zip"));
    }
}

}  // namespace
}  // namespace quarlen

namespace quarlen {
namespace {

// The sorted view built at once must equal the one built entry by entry, in
// every order, also among equal keys.
TEST(SortedZip, AddAllSortedEqualsAddingOneByOne) {
    // 300 records draw from six names that differ only in case or directory, with few distinct
    // dates and sizes. Equal keys are common, while the distinct offsets keep every record apart.
    // The generator has a fixed seed, so every run builds the same list.
    std::vector<std::unique_ptr<TZipHeaderInfo>> records;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % range;
    };
    for (int i = 0; i < 300; ++i) {
        auto r = std::make_unique<TZipHeaderInfo>();
        const char* names[] = {"a.txt", "B.txt", "c", "A.TXT", "dir\\b.txt", "Dir\\a.txt"};
        const std::string name = names[next(6)];
        const size_t cut = name.find('\\');
        r->SetDirectory(cut == std::string::npos ? "" : name.substr(0, cut + 1));
        r->SetFileName(cut == std::string::npos ? name : name.substr(cut + 1));
        r->DosDateTime = 0x5A8F6000 + (next(4) << 16);
        r->SetCompressedSize(next(5));
        r->SetUncompressedSize(next(3) * 2);
        r->SetRelativeOffset(static_cast<uint64_t>(i) * 10);
        records.push_back(std::move(r));
    }
    TSortedZip directory(dpError);
    // The records vector owns the objects, so none of the sorted views may free them.
    directory.OwnsObjects = false;
    for (auto& r : records) directory.Add(r.get());
    // For each sort mode, adding entries one by one and AddAllSorted must give the same pointers
    // in the same order, including the order among equal keys.
    for (int mode = ByName; mode <= ByNone; ++mode) {
        SCOPED_TRACE(mode);
        TSortedZip oneByOne(dpAccept), atOnce(dpAccept);
        oneByOne.OwnsObjects = atOnce.OwnsObjects = false;
        oneByOne.SortMode = atOnce.SortMode = static_cast<TZipSortMode>(mode);
        for (int32_t i = 0; i < directory.Count(); ++i) oneByOne.Add(directory.Items(i));
        atOnce.AddAllSorted(directory);
        ASSERT_EQ(atOnce.Count(), oneByOne.Count());
        for (int32_t i = 0; i < atOnce.Count(); ++i)
            ASSERT_EQ(atOnce.Items(i), oneByOne.Items(i)) << "at " << i;
    }
}

}  // namespace
}  // namespace quarlen
