/*
 * Checks TZipReader's settings without opening an archive: defaults, which compression methods are
 * supported in this build, folder normalisation in the setters, dialog fallbacks, Assign, index
 * checks, new records and the pause loop. Dialogs and message pumping go through Hooks(). Each
 * test that sets a hook resets it to nullptr, so later tests see none.
 */
#include "ZipReader.h"

#include <gtest/gtest.h>

#include "Hooks.h"
#include "TestSupport.h"

namespace quarlen {
namespace {

TEST(ZipReader, NewComponentDefaults) {
    TZipReader reader;
    EXPECT_EQ(reader.ThisVersion(), 310);
    EXPECT_EQ(reader.ThisBuild(), 1);
    // The version is fixed, so the setter has no effect.
    reader.SetThisVersion(7);
    EXPECT_EQ(reader.ThisVersion(), 310);
    EXPECT_EQ(reader.OverwriteMode, Prompt);
    EXPECT_TRUE(reader.RetainAttributes);
    EXPECT_TRUE(reader.DoProcessMessages);
    EXPECT_EQ(reader.OEMConvert, oemAlways);
    EXPECT_EQ(reader.IncompleteZipMode, izAssumeMulti);
    EXPECT_EQ(reader.SortMode, ByNone);
    EXPECT_EQ(reader.BlockMode, bmStandard);
    EXPECT_EQ(reader.StreamBufferSize, 8192);
    EXPECT_EQ(reader.PartCount, 1);
    EXPECT_EQ(reader.MultiPartMode(), mpNone);
    EXPECT_TRUE(reader.CheckVolumeLabels());
    EXPECT_FALSE(reader.OnStartUnZip || reader.OnBadPassword || reader.OnInCompleteZip ||
                 reader.OnHandleMessage || reader.OnDecrypt);
    EXPECT_EQ(reader.Count(), 0);
    EXPECT_EQ(reader.SortedView(), nullptr);
}

#if QUARLEN_WITH_BZIP2
// These flags follow the same build options as the reader, so the method expectations match
// whichever decoders were compiled in.
constexpr bool kBzip2Built = true;
#else
constexpr bool kBzip2Built = false;
#endif
#if QUARLEN_WITH_LZMA
constexpr bool kLzmaBuilt = true;
#else
constexpr bool kLzmaBuilt = false;
#endif
#if QUARLEN_WITH_ZSTD
constexpr bool kZstdBuilt = true;
#else
constexpr bool kZstdBuilt = false;
#endif

TEST(ZipReader, SupportedMethodsAreThoseWithADecoder) {
    // The newer methods from libraries are there where the build found them.
    const auto built = [](uint16_t method) {
        switch (method) {
            case 12:
                return kBzip2Built;
            case 14:
            case 95:
                return kLzmaBuilt;
            case 93:
                return kZstdBuilt;
            default:
                // Without libraries, only methods 0–6, 8 and 9 are supported, so 7, 10, 11 and
                // anything else above is not.
                return method <= 6 || method == 8 || method == 9;
        }
    };
    for (uint16_t method = 0; method <= 100; ++method)
        EXPECT_EQ(TZipReader::IsSupportedMethod(method), built(method)) << method;
    EXPECT_FALSE(TZipReader::IsSupportedMethod(0xFFFF));
}

TEST(ZipReader, SettersNormaliseFolders) {
    TZipReader reader;
    // Host paths: only the system's own separator is trimmed.
    reader.SetDestDir(std::string("out") + kPathDelim);
    EXPECT_EQ(reader.DestDir(), "out");
    reader.SetDestDir("C:\\out\\");
    EXPECT_EQ(reader.DestDir(), kPathDelim == '/' ? "C:\\out\\" : "C:\\out");
    // The root directory gains a trailing backslash and becomes the single relative path. An empty
    // root still leaves one empty entry.
    reader.SetRootDir("base");
    EXPECT_EQ(reader.RootDir(), "base\\");
    ASSERT_EQ(reader.RelativePathList.Count(), 1);
    EXPECT_EQ(reader.RelativePathList[0], "base\\");
    reader.SetRootDir("");
    ASSERT_EQ(reader.RelativePathList.Count(), 1);
    EXPECT_EQ(reader.RelativePathList[0], "");
    // Archivers name the parts of archive.part.zip archive.part.z01 ...
    reader.SetZipName(std::string("dir.v2") + kPathDelim + "archive.part.zip");
    EXPECT_EQ(reader.SplitBaseName, std::string("dir.v2") + kPathDelim + "archive.part");
}

// A name ending in "?" asks for a dialog. With no dialog hook, the setter throws EUserCanceled and
// keeps the previous value.
TEST(ZipReader, DialogValuesWithoutADialogCountAsCancelled) {
    TZipReader reader;
    reader.SetZipName("kept.zip");
    try {
        reader.SetZipName("somewhere\\?");
        FAIL() << "no exception";
    } catch (const EUserCanceled& e) {
        EXPECT_STREQ(e.what(), "User canceled setting zip file name.");
    }
    EXPECT_EQ(reader.ZipName(), "kept.zip");
    reader.SetDestDir("out");
    try {
        reader.SetDestDir("?");
        FAIL() << "no exception";
    } catch (const EUserCanceled& e) {
        EXPECT_STREQ(e.what(), "User canceled Set Desination Directory");
    }
    EXPECT_EQ(reader.DestDir(), "out");

    // With a hook, the name it returns is taken in place of "?".
    Hooks().openFileDialog = [](const std::string& title, const std::string& filter,
                                const std::string&, std::string& name) {
        EXPECT_EQ(title, "Open a Zip File");
        EXPECT_NE(filter.find("Jar Files (*.JAR)|*.jar"), std::string::npos);
        name = "chosen.zip";
        return true;
    };
    reader.SetZipName("?");
    EXPECT_EQ(reader.ZipName(), "chosen.zip");
    Hooks().openFileDialog = nullptr;
}

// Assign copies the name, file list, overwrite mode and OnStartUnZip. The password, OnDecrypt, OEM
// mode, block mode and FlushFilesOnClose keep the copy's defaults.
TEST(ZipReader, AssignCopiesSettingsButNotSecretsOrFormat) {
    TZipReader source;
    source.SetZipName("a.zip");
    source.FilesList().Add("*.txt");
    source.Password = "secret";
    source.OEMConvert = oemNever;
    source.BlockMode = bmClassic;
    source.FlushFilesOnClose = true;
    source.OverwriteMode = Always;
    source.OnStartUnZip = [](TObject*, int, std::string&, bool&) {};
    source.OnDecrypt = [](TObject*, uint8_t*, int, const std::string&) {};
    TZipReader copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.ZipName(), "a.zip");
    ASSERT_EQ(copy.FilesList().Count(), 1);
    EXPECT_EQ(copy.FilesList()[0], "*.txt");
    EXPECT_EQ(copy.OverwriteMode, Always);
    EXPECT_TRUE(copy.OnStartUnZip);
    EXPECT_FALSE(copy.OnDecrypt);
    EXPECT_EQ(copy.Password, "");
    EXPECT_EQ(copy.OEMConvert, oemAlways);
    EXPECT_EQ(copy.BlockMode, bmStandard);
    EXPECT_FALSE(copy.FlushFilesOnClose);
}

TEST(ZipReader, IndexedAccessorsCheckTheIndex) {
    TZipReader reader;
    // On an empty reader, every index is out of range, and the message names the index given.
    for (const int index : {-1, 0, 5}) {
        try {
            reader.EntryFileName(index);
            FAIL() << index;
        } catch (const EListError& e) {
            EXPECT_EQ(std::string(e.what()), "Index " + std::to_string(index) + " is out of range");
        }
        EXPECT_THROW(reader.FileComment(index), EListError);
    }
}

TEST(ZipReader, NewHeaderInfoTakesTheConversionMode) {
    TZipReader reader;
    reader.OEMConvert = oemFlexible;
    std::unique_ptr<TZipHeaderInfo> record(reader.NewHeaderInfo());
    EXPECT_EQ(record->OEMConvertMode, oemFlexible);
    EXPECT_EQ(record->CRC32, 0xFFFFFFFFu);
}

TEST(ZipReader, PauseSleepsAtLeastOnceAndPumps) {
    TZipReader reader;
    int pumps = 0;
    // The pump clears Paused on its first call, so WaitWhilePaused must pump once and then return.
    Hooks().processMessages = [&] {
        ++pumps;
        reader.Paused = false;
        return true;
    };
    reader.Paused = true;
    reader.WaitWhilePaused();
    EXPECT_EQ(pumps, 1);
    Hooks().processMessages = nullptr;
}

}  // namespace
}  // namespace quarlen
