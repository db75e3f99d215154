// Multi-part sets with the medium faked: the kind of set, the part names, the
// disk labels and prompt, and what a missing or short part does. The sets are
// built here byte by byte, cut where each test needs the cut.
#include <gtest/gtest.h>
#include <zlib.h>

#include "FileSystem.h"
#include "Hooks.h"
#include "TestSupport.h"
#include "ZipReader.h"

namespace quarlen {
namespace {

using test::Bytes;

// A reader whose medium answers as the test says.
class FakeMediaReader : public TZipReader {
  public:
    using TZipReader::DecideMultiPartMode;
    using TZipReader::OpenPart;
    bool removable = false;
    std::string label;
    std::vector<std::string> labelQueries;

  protected:
    bool IsRemovableDrive(const std::string&) override { return removable; }
    std::string GetVolumeLabel(const std::string& root) override {
        labelQueries.push_back(root);
        return label;
    }
};

struct StoredEntry {
    std::string name;
    std::string data;
};

// Writes stored entries as one archive cut at the given positions into
// stem.z01, stem.z02 ... and stem.zip (the last part, which must hold the
// whole end record), with every offset and disk number counted per part as
// in a split set. Returns the names of the parts in order.
std::vector<std::string> WriteSplitSet(const std::string& stem,
                                       const std::vector<StoredEntry>& entries,
                                       const std::vector<size_t>& cuts,
                                       const std::string& comment = "") {
    auto diskOf = [&](size_t position) {
        return static_cast<uint16_t>(std::upper_bound(cuts.begin(), cuts.end(), position) -
                                     cuts.begin());
    };
    auto offsetIn = [&](size_t position) {
        const uint16_t disk = diskOf(position);
        return static_cast<uint32_t>(position - (disk == 0 ? 0 : cuts[disk - 1]));
    };
    Bytes archive, central;
    for (const StoredEntry& e : entries) {
        const size_t at = archive.data.size();
        const auto crc = static_cast<uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        const auto size = static_cast<uint32_t>(e.data.size());
        const auto nameLength = static_cast<uint16_t>(e.name.size());
        archive.U32(0x04034B50).U16(10).U16(0).U16(0).U32(0).U32(crc).U32(size).U32(size);
        archive.U16(nameLength).U16(0).Text(e.name).Text(e.data);
        central.U32(0x02014B50).U16(10).U16(10).U16(0).U16(0).U32(0).U32(crc).U32(size);
        central.U32(size).U16(nameLength).U16(0).U16(0).U16(diskOf(at)).U16(0).U32(0);
        central.U32(offsetIn(at)).Text(e.name);
    }
    const size_t centralStart = archive.data.size();
    archive.Append(central.data);
    const uint16_t lastDisk = static_cast<uint16_t>(cuts.size());
    const auto count = static_cast<uint16_t>(entries.size());
    archive.U32(0x06054B50).U16(lastDisk).U16(diskOf(centralStart)).U16(count).U16(count);
    archive.U32(static_cast<uint32_t>(central.data.size())).U32(offsetIn(centralStart));
    archive.U16(static_cast<uint16_t>(comment.size())).Text(comment);

    std::vector<std::string> names;
    const std::string all = archive.Str();
    for (size_t part = 0; part <= cuts.size(); ++part) {
        const size_t from = part == 0 ? 0 : cuts[part - 1];
        const size_t to = part == cuts.size() ? all.size() : cuts[part];
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".z%02zu", part + 1);
        names.push_back(stem + (part == cuts.size() ? std::string(".zip") : suffix));
        test::WriteFile(names.back(), all.substr(from, to - from));
    }
    return names;
}

const std::vector<StoredEntry> kTwoEntries = {{"first.txt", "the first entry's bytes"},
                                              {"second.txt", "and the second one's"}};

// Where the records of kTwoEntries lie: first.txt takes 30 + 9 + 23 bytes,
// second.txt 30 + 10 + 20; their central headers 46 + 9 and 46 + 10.
constexpr size_t kSecondHeader = 62;
constexpr size_t kCentralStart = 122;
constexpr size_t kSecondCentralHeader = kCentralStart + 55;
constexpr size_t kCentralEnd = kSecondCentralHeader + 56;

std::string Contents(const std::string& path) {
    return FileExists(path) ? test::ReadFile(path) : std::string("<missing>");
}

TEST(ZipMultiPart, KindOfSetFollowsTheMedium) {
    const struct {
        bool removable;
        TMultiPartMode presetMode;
        TMultiPartMode expected;
    } cases[] = {
        {true, mpNone, mpDisks},             // a floppy or a CD-ROM
        {false, mpNone, mpSplitFiles},       // a fixed disk, or no drive at all
        {true, mpSplitFiles, mpSplitFiles},  // a kind the host set stays
        {false, mpDisks, mpDisks},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        WriteSplitSet(dir.File("set"), kTwoEntries, {kSecondHeader});
        FakeMediaReader reader;
        reader.removable = c.removable;
        reader.SetMultiPartMode(c.presetMode);
        reader.OnGetNextDisk = [](TObject*, int, std::string&) {};  // the same name
        reader.SetCheckVolumeLabels(false);
        reader.SetZipName(dir.File("set.zip"));
        reader.ReadDirectory();
        EXPECT_EQ(reader.MultiPartMode(), c.expected) << c.removable << " " << c.presetMode;
        EXPECT_EQ(reader.PartCount, 2);
        EXPECT_EQ(reader.CurrentPart, 1);
        EXPECT_EQ(reader.Count(), 2);
    }
}

TEST(ZipMultiPart, AnArchiveOnOnePartNeverOpensAnother) {
    test::TempDir dir;
    WriteSplitSet(dir.File("one"), kTwoEntries, {});
    FakeMediaReader reader;
    reader.removable = true;
    int asked = 0;
    reader.OnGetNextDisk = [&](TObject*, int, std::string&) { ++asked; };
    reader.OnFileNameForSplitPart = [&](TObject*, std::string&, int, TSplitPartType) { ++asked; };
    reader.SetZipName(dir.File("one.zip"));
    reader.SetDestDir(dir.File("out"));
    reader.DoAll = true;
    EXPECT_EQ(reader.ExtractSelected(), 2);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(reader.MultiPartMode(), mpNone);
    EXPECT_EQ(reader.PartCount, 1);
}

TEST(ZipMultiPart, DefaultSplitNames) {
    const std::string stem = "C:\\data\\arch";
    const struct {
        TBlockMode mode;
        int part;
        TSplitPartType type;
        std::string expected;
    } cases[] = {
        {bmStandard, 1, spkFirst, stem + ".z01"},
        {bmStandard, 2, spkMiddle, stem + ".z02"},
        {bmStandard, 3, spkLast, stem + ".zip"},
        {bmStandard, 100, spkMiddle, stem + ".z100"},  // the number is never cut
        {bmClassic, 1, spkFirst, stem + ".001"},
        {bmClassic, 2, spkMiddle, stem + ".002"},
        {bmClassic, 3, spkLast, stem + ".003"},
        {bmClassic, 1000, spkMiddle, stem + ".1000"},
    };
    for (const auto& c : cases) {
        TZipReader reader;
        reader.BlockMode = c.mode;
        std::string name = stem;
        reader.DefaultSplitPartName(&reader, name, c.part, c.type);
        EXPECT_EQ(name, c.expected) << c.part;
    }
}

// arch.zip.z01 is found where no arch.z01 is, and only then.
TEST(ZipMultiPart, TheOlderPartNameIsASecondTry) {
    const struct {
        std::vector<std::string> present;
        std::string expected;
    } cases[] = {
        {{}, "arch.z01"},
        {{"arch.zip.z01"}, "arch.zip.z01"},
        {{"arch.z01", "arch.zip.z01"}, "arch.z01"},
        {{"arch.z01"}, "arch.z01"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        for (const std::string& name : c.present) test::WriteFile(dir.File(name), "x");
        TZipReader reader;
        std::string name = dir.File("arch");
        reader.DefaultSplitPartName(&reader, name, 1, spkFirst);
        EXPECT_EQ(name, dir.File(c.expected));
    }
}

TEST(ZipMultiPart, TheHostNamesThePartsWhenItWants) {
    test::TempDir dir;
    const auto parts = WriteSplitSet(dir.File("set"), kTwoEntries, {kSecondHeader});
    ASSERT_TRUE(RenameFile(parts[0], dir.File("first-half.bin")));
    TZipReader reader;
    std::vector<std::string> asked;
    reader.OnFileNameForSplitPart = [&](TObject* sender, std::string& name, int part,
                                        TSplitPartType type) {
        EXPECT_EQ(sender, &reader);
        asked.push_back(name + " " + std::to_string(part) + " " + std::to_string(type));
        name = dir.File("first-half.bin");
    };
    reader.SetZipName(dir.File("set.zip"));
    reader.SetDestDir(dir.File("out"));
    reader.DoAll = true;
    EXPECT_EQ(reader.ExtractSelected(), 2);
    EXPECT_EQ(asked, std::vector<std::string>{dir.File("set") + " 1 0"});
    EXPECT_EQ(Contents(dir.File("out/first.txt")), kTwoEntries[0].data);
}

TEST(ZipMultiPart, VolumeLabelsEndInThePartNumber) {
    const struct {
        std::string label;
        int part;
        bool matches;
    } cases[] = {
        {"BACKUP001", 1, true},
        {"BACKUP002", 1, false},
        {"BACKUP002", 2, true},
        {"001", 1, true},
        {"01", 1, false},  // two characters never match
        {"", 1, false},
        {"BACKUP__001", 1, true},   // 11 characters
        {"BACKUP__0017", 1, true},  // compared on characters 9 to 11
        {"BACKUP__0017", 17, false},
        {"ARCH010", 10, true},
        {"ARCH100", 100, true},
    };
    for (const auto& c : cases) {
        FakeMediaReader reader;
        reader.SetMultiPartMode(mpDisks);
        reader.label = c.label;
        EXPECT_EQ(reader.VolumeLabelMatches(c.part), c.matches) << c.label << " " << c.part;
    }
    FakeMediaReader split;
    split.SetMultiPartMode(mpSplitFiles);
    split.label = "nothing";
    EXPECT_TRUE(split.VolumeLabelMatches(1));
    EXPECT_TRUE(split.labelQueries.empty());
}

TEST(ZipMultiPart, ThePromptAsksForTheDiskByNumber) {
    const struct {
        TMultiPartMode mode;
        int answer;
        bool asked;
        std::string name;
    } cases[] = {
        {mpDisks, IDOK, true, "A:\\ARCH.ZIP"},
        {mpDisks, IDCANCEL, true, ""},
        {mpSplitFiles, IDCANCEL, false, "A:\\ARCH.ZIP"},
        {mpNone, IDCANCEL, false, "A:\\ARCH.ZIP"},
    };
    for (const auto& c : cases) {
        TZipReader reader;
        reader.SetMultiPartMode(c.mode);
        std::vector<std::string> shown;
        reader.OnHandleMessage = [&](TObject*, int id, const std::string& text,
                                     const std::string& caption, uint32_t flags, int& result) {
            shown.push_back(std::to_string(id) + "|" + text + "|" + caption + "|" +
                            std::to_string(flags));
            result = c.answer;
        };
        std::string name = "A:\\ARCH.ZIP";
        reader.AskForDisk(2, name);
        EXPECT_EQ(name, c.name);
        if (c.asked)
            EXPECT_EQ(shown, std::vector<std::string>{
                                 "184|Please insert disk 2 of the multi-disk set.||1"});
        else
            EXPECT_TRUE(shown.empty());
    }
}

// Spanned disks: every part is asked for, even the one in the drive, and a
// disk with the wrong label is asked for again.
TEST(ZipMultiPart, DisksAreAskedForUntilTheLabelFits) {
    test::TempDir dir;
    const auto parts = WriteSplitSet(dir.File("set"), kTwoEntries, {kSecondHeader});
    FakeMediaReader reader;
    reader.removable = true;
    std::vector<int> asked;
    reader.OnGetNextDisk = [&](TObject*, int disk, std::string& name) {
        asked.push_back(disk);
        // The user first leaves the last disk in the drive.
        const bool rightDisk = asked.size() > 1;
        name = rightDisk && disk == 1 ? parts[0] : dir.File("set.zip");
        reader.label = rightDisk ? "SET00" + std::to_string(disk) : "SET002";
    };
    reader.SetZipName(dir.File("set.zip"));
    reader.SetDestDir(dir.File("out"));
    reader.DoAll = true;
    EXPECT_EQ(reader.ExtractSelected(), 2);
    EXPECT_EQ(reader.MultiPartMode(), mpDisks);
    // Disk 1 twice (the wrong label first) for first.txt; second.txt starts
    // on disk 2, and the run ends on disk 2 again.
    EXPECT_EQ(asked, (std::vector<int>{1, 1, 2}));
    for (const StoredEntry& e : kTwoEntries) EXPECT_EQ(Contents(dir.File("out/" + e.name)), e.data);
}

TEST(ZipMultiPart, CancelOfADiskEndsTheRun) {
    test::TempDir dir;
    WriteSplitSet(dir.File("set"), kTwoEntries, {kSecondHeader});
    const struct { bool useEvent; } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        FakeMediaReader reader;
        reader.removable = true;
        if (c.useEvent) reader.OnGetNextDisk = [](TObject*, int, std::string& name) { name = ""; };
        reader.OnHandleMessage = [](TObject*, int, const std::string&, const std::string&, uint32_t,
                                    int& result) { result = IDCANCEL; };
        reader.SetZipName(dir.File("set.zip"));
        reader.SetDestDir(dir.File("out"));
        reader.DoAll = true;
        try {
            reader.ExtractSelected();
            ADD_FAILURE() << "no cancel";
        } catch (const EUserCanceled& e) {
            EXPECT_STREQ(e.what(), "User canceled loading new disk.");
        }
        EXPECT_FALSE(FileExists(dir.File("out/first.txt")));
    }
}

// A central directory that starts on the first part: that part is not taken
// for the last one (which the set's own name holds).
TEST(ZipMultiPart, CentralDirectoryOnTheFirstPart) {
    test::TempDir dir;
    // The whole directory on part 1, the end record alone on part 2.
    WriteSplitSet(dir.File("set"), kTwoEntries, {kCentralEnd});
    TZipReader reader;
    reader.SetZipName(dir.File("set.zip"));
    reader.ReadDirectory();
    ASSERT_EQ(reader.Count(), 2);
    EXPECT_EQ(reader.EntryFileName(1), "second.txt");
    reader.SetDestDir(dir.File("out"));
    reader.DoAll = true;
    EXPECT_EQ(reader.ExtractSelected(), 2);
    EXPECT_EQ(Contents(dir.File("out/second.txt")), kTwoEntries[1].data);
}

// Cuts inside a local header, inside data, inside a central header's fixed
// part, inside its name, and a set comment: all read as if whole.
TEST(ZipMultiPart, CutsAnywhereReadAsOne) {
    const std::vector<std::vector<size_t>> layouts = {
        {10},                              // inside the first local header
        {40, 70},                          // data, then the second local header
        {kCentralStart + 20},              // a central header's fixed part
        {kCentralStart + 50},              // a central header's name
        {5, 30, 64, kCentralStart + 100},  // five parts
    };
    for (const auto& cuts : layouts) {
        test::TempDir dir;
        WriteSplitSet(dir.File("set"), kTwoEntries, cuts, "the set's comment");
        TZipReader reader;
        reader.SetZipName(dir.File("set.zip"));
        reader.SetDestDir(dir.File("out"));
        reader.DoAll = true;
        EXPECT_EQ(reader.ExtractSelected(), 2) << cuts.front();
        for (const StoredEntry& e : kTwoEntries)
            EXPECT_EQ(Contents(dir.File("out/" + e.name)), e.data) << cuts.front();
        EXPECT_EQ(reader.ZipComment(), "the set's comment");
        EXPECT_EQ(reader.PartCount, static_cast<int32_t>(cuts.size() + 1));
    }
}

TEST(ZipMultiPart, AMissingSplitPartIsTheOpenError) {
    test::TempDir dir;
    const auto parts = WriteSplitSet(dir.File("set"), kTwoEntries, {40, 70});
    DeleteFile(parts[1]);
    TZipReader reader;
    reader.SetZipName(dir.File("set.zip"));
    reader.SetDestDir(dir.File("out"));
    reader.DoAll = true;
    try {
        reader.ExtractSelected();
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "missing part 2 of 3: " + parts[1]);
        const auto* missing = dynamic_cast<const EPartMissing*>(&e);
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing->PartNumber, 2);
        EXPECT_EQ(missing->FileName, parts[1]);
    }
    // The entry cut short is not left behind.
    EXPECT_FALSE(FileExists(dir.File("out/first.txt")));
}

// An entry that claims more data than the set holds: the read ends at the
// last part, as at the end of a single archive.
TEST(ZipMultiPart, AReadPastTheLastPart) {
    test::TempDir dir;
    WriteSplitSet(dir.File("set"), kTwoEntries, {kSecondHeader});
    std::string last = test::ReadFile(dir.File("set.zip"));
    // second.txt's sizes (at 20 and 24 in its central header) say 5000.
    const size_t sizes = kSecondCentralHeader - kSecondHeader + 20;
    last.replace(sizes, 8, std::string("\x88\x13\0\0\x88\x13\0\0", 8));
    test::WriteFile(dir.File("set.zip"), last);
    TZipReader reader;
    int asked = 0;
    reader.OnFileNameForSplitPart = [&](TObject* sender, std::string& name, int part,
                                        TSplitPartType type) {
        ++asked;
        static_cast<TZipReader*>(sender)->DefaultSplitPartName(sender, name, part, type);
    };
    reader.SetZipName(dir.File("set.zip"));
    reader.SetDestDir(dir.File("out"));
    reader.FilesList().Add("second.txt");
    EXPECT_THROW(reader.ExtractSelected(), EFatalUnzipError);
    EXPECT_LE(asked, 2);  // never a part 3 of 2
}

// Without a handler and without disks to prompt for, a part that is not
// there is the open error, not a question asked for ever.
TEST(ZipMultiPart, NobodyToAskIsNoEndlessLoop) {
    test::TempDir dir;
    FakeMediaReader reader;
    reader.SetZipName(dir.File("gone.zip"));
    reader.SetMultiPartMode(mpNone);
    EXPECT_THROW(reader.OpenPart(1), EFOpenError);
}

// Byte-cut pieces (arch.zip.001 ...) of an archive that knows nothing of
// parts read as the archive they were cut from.
TEST(ZipMultiPart, ByteCutPiecesReadAsOneFile) {
    test::TempDir dir;
    WriteSplitSet(dir.File("whole"), kTwoEntries, {});
    const std::string whole = test::ReadFile(dir.File("whole.zip"));
    for (size_t i = 0, piece = 1; i < whole.size(); i += 50, ++piece) {
        char name[32];
        std::snprintf(name, sizeof name, "cut.zip.%03zu", piece);
        test::WriteFile(dir.File(name), whole.substr(i, 50));
    }
    TZipReader reader;
    reader.SetZipName(dir.File("cut.zip.001"));
    reader.SetDestDir(dir.File("out"));
    reader.DoAll = true;
    EXPECT_EQ(reader.ExtractSelected(), 2);
    EXPECT_EQ(reader.MultiPartMode(), mpNone);
    EXPECT_EQ(Contents(dir.File("out/second.txt")), kTwoEntries[1].data);
}

TEST(ZipMultiPart, SplitStems) {
    const struct {
        std::string name;
        std::string stem;
    } cases[] = {
        {"./set.zip", "./set"},
        {"/data/v1.2/set.zip", "/data/v1.2/set"},
        {"archive.part.zip", "archive.part"},
        {"arch.003", "arch"},
        {"/data/v1.2/noextension", "/data/v1.2/noextension"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        std::string name = c.name, stem = c.stem;
        for (char* text : {name.data(), stem.data()})
            for (; *text; ++text)
                if (*text == '/') *text = kPathDelim;
        EXPECT_EQ(TZipReader::SplitStemOf(name), stem);
    }
}

}  // namespace
}  // namespace quarlen
