/*
 * Builds a player that carries a publication, and takes one apart again. PackPlayer copies the
 * player program without any archive it already carries, appends the publication as a ZIP (zipping
 * a folder into a temporary file first) and ends with a trailer giving the archive's offset;
 * FindCarriedArchive reads that layout back. Before packing, CheckPublicationArchive loads the ZIP
 * with TZipReader, checks main.swf and test-extracts every entry, collecting problems through
 * reader callbacks. Temporary files are TempFile objects, removed as the stack unwinds on any
 * PackError.
 */
#include "Pack.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "FileSystem.h"
#include "Hooks.h"
#include "LittleEndian.h"
#include "MovieCheck.h"
#include "PlayerTrailer.h"
#include "Progress.h"
#include "UserFolders.h"
#include "ZipReader.h"
#include "ZipWriter.h"

namespace quarlen::pack {

namespace {

// Copies go through a fixed 64 KiB block, so memory does not grow with file size.
constexpr int32_t kCopyBlockBytes = 64 * 1024;

// Called right after each failing call, so the message describes that call.
std::string Reason() {
    return LastSystemErrorMessage();
}

std::unique_ptr<TFileStream> OpenOrThrow(const std::string& path, uint16_t mode) {
    try {
        // The stream constructor reports failure by throwing; the path is added to the message.
        return std::make_unique<TFileStream>(path, mode);
    } catch (const Exception&) {
        throw PackError(path + ": " + Reason());
    }
}

TFileInfo InfoOrThrow(const std::string& path) {
    TFileInfo info;
    if (!GetFileInfo(path, info)) throw PackError(path + ": " + Reason());
    return info;
}

// Reads byteCount bytes at position; false when the file is shorter.
bool ReadAt(TStream& file, uint64_t position, void* buffer, size_t byteCount) {
    // Meant for small buffers: the trailer, a four-byte signature and the end-record window.
    const auto count = static_cast<int32_t>(byteCount);
    return file.Seek(static_cast<int64_t>(position), soBeginning) ==
               static_cast<int64_t>(position) &&
           file.Read(buffer, count) == count;
}

void CopyRange(TFileStream& source, uint64_t from, uint64_t byteCount, TFileStream& dest,
               Progress& progress) {
    // One seek, after which each FileRead on the handle continues from the previous one.
    if (source.Seek(static_cast<int64_t>(from), soBeginning) != static_cast<int64_t>(from))
        throw PackError(source.FileName() + ": " + Reason());
    std::vector<char> block(kCopyBlockBytes);
    while (byteCount > 0) {
        // want never exceeds the block size, so it fits an int32_t.
        const auto want = static_cast<int32_t>(std::min<uint64_t>(byteCount, block.size()));
        // A short read means the source is shorter than the range asked for.
        if (FileRead(source.Handle(), block.data(), want) != want)
            throw PackError(source.FileName() + ": the file ended early or cannot be read");
        if (dest.Write(block.data(), want) != want)
            throw PackError(dest.FileName() + ": " + Reason());
        byteCount -= static_cast<uint64_t>(want);
        progress.Add(static_cast<uint64_t>(want));
    }
}

// A file removed when it goes out of scope unless kept.
class TempFile {
  public:
    // An empty path from CreateUniqueFile means no file was made.
    explicit TempFile(const std::string& prefix) : FPath(CreateUniqueFile(prefix)) {
        if (FPath.empty())
            throw PackError("cannot create a temporary file " + prefix + "XXXXXX: " + Reason());
    }
    ~TempFile() {
        // Runs on exceptions too, so an interrupted or failed pack leaves no temporary file.
        if (!FKept) DeleteFile(FPath);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return FPath; }
    void Keep() { FKept = true; }

  private:
    std::string FPath;
    bool FKept = false;
};

std::string TempPrefix() {
    return GetTempPath() + "quarlen-pack-";
}

// Entries of a folder in sorted order, folders with a trailing '/'.
struct FolderEntry {
    // Name inside the archive, relative to the root, with a trailing '/' for folders.
    std::string name;
    // Path on disk from which the file is read.
    std::string path;
    TFileInfo info;
};

// Links to folders are not followed (they could loop); links to files are
// packed as the files they name.
void ListTree(const std::string& folder, const std::string& prefix,
              std::vector<FolderEntry>& entries) {
    std::vector<TFolderEntry> found;
    if (!ListFolder(folder, found)) throw PackError(folder + ": " + Reason());
    for (const TFolderEntry& item : found) {
        if (item.Name == "." || item.Name == "..") continue;
        const std::string path = IncludeTrailingPathDelimiter(folder) + item.Name;
        TFileInfo info;
        // A link whose target is missing cannot be looked at; it is skipped below with a message
        // instead of ending the run.
        const bool known = GetFileInfo(path, info);
        // What cannot be looked at cannot be packed; a link to nothing is skipped.
        if (!known && !item.SymLink) throw PackError(path + ": " + Reason());
        // A link to a folder never counts as a folder here, so it is not descended into.
        const bool isDirectory = known && info.Directory && !item.SymLink;
        if (!isDirectory && !(known && info.RegularFile)) {
            std::fprintf(stderr, "quarlen-pack: skipping %s: not a regular file or folder\n",
                         path.c_str());
            continue;
        }
        const std::string name = prefix + item.Name;
        entries.push_back({name + (isDirectory ? "/" : ""), path, info});
        // Descends after adding the folder itself, passing the folder's name as the new prefix.
        if (isDirectory) ListTree(path, name + "/", entries);
    }
}

std::vector<FolderEntry> ListFolderTree(const std::string& root) {
    std::vector<FolderEntry> entries;
    ListTree(root, "", entries);
    // Sorting by full name makes the order independent of the listing; a folder's name is a prefix
    // of its contents' names, so "a/" comes before "a/b".
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

void ZipFolder(const std::string& root, const std::string& archivePath, uint64_t maxArchiveBytes) {
    const std::vector<FolderEntry> entries = ListFolderTree(root);
    // Only file sizes count toward the progress total.
    uint64_t totalBytes = 0;
    for (const FolderEntry& entry : entries)
        if (!entry.info.Directory) totalBytes += entry.info.Size;
    Progress progress("zipping", totalBytes);
    // The writer enforces maxArchiveBytes; PublicationArchive turns a ZipSizeLimitError from it
    // into a PackError.
    ZipWriter writer(archivePath, maxArchiveBytes);
    for (const FolderEntry& entry : entries) {
        if (entry.info.Directory)
            writer.AddDirectory(entry.name, entry.info.DosDateTime, entry.info.UnixMode);
        else
            writer.AddFile(entry.name, entry.path, entry.info.DosDateTime, entry.info.UnixMode,
                           [&](uint64_t bytes) { progress.Add(bytes); });
    }
    // Completes the archive after the last entry.
    writer.Finish();
}

// What a test or an extraction run found wrong, entry by entry.
struct ReaderRun {
    // One line per problem, in the order the reader reports them.
    std::vector<std::string> problems;
};

// Reads the central directory without interaction: message pumping is off, every question is
// answered IDNO, and an incomplete archive is flagged and treated as no ZIP at all.
void LoadDirectory(TZipReader& reader, const std::string& path, const std::string& shownName) {
    reader.DoProcessMessages = false;
    bool noEndRecord = false;
    reader.OnInCompleteZip = [&](TObject*, TIncompleteZipMode& mode) {
        noEndRecord = true;
        mode = izAssumeNotAZip;
    };
    reader.OnHandleMessage = [](TObject*, int, const std::string&, const std::string&, uint32_t,
                                int& result) { result = IDNO; };
    try {
        reader.SetZipName(path);
        reader.ReadDirectory();
    } catch (const Exception& e) {
        throw PackError(shownName + ": not a ZIP archive the player can read (" + e.what() + ")");
    }
    // Both a missing end record and a rebuilt directory mean the real central directory was
    // unusable, which the player cannot accept either.
    if (noEndRecord || reader.Rebuilt)
        throw PackError(shownName + ": damaged ZIP archive (its central directory cannot be read)");
}

// Runs every entry through ExtractSelected; whether it tests or writes depends on the reader
// settings the caller chose. Problems are collected instead of stopping at the first.
ReaderRun RunEntries(TZipReader& reader, Progress& progress) {
    ReaderRun run;
    auto name = [&](int index) {
        // Callback indexes refer to SortedView, not to DirectoryList.
        const TZipHeaderInfo& entry = *reader.SortedView()->Entry(index);
        return ToZipSeparators(entry.Directory + entry.FileName);
    };
    reader.DoAll = true;
    reader.OnStartUnZip = [&](TObject*, int index, std::string&, bool& skip) {
        const TZipHeaderInfo& entry = *reader.SortedView()->Entry(index);
        // Entries with a supported method go ahead; others are skipped and recorded.
        if (TZipReader::IsSupportedMethod(entry.CompressionMethod)) return;
        skip = true;
        run.problems.push_back(name(index) + ": unsupported compression method " +
                               std::to_string(entry.CompressionMethod));
    };
    reader.OnBadCRC = [&](TObject*, int32_t, int32_t, int index) {
        run.problems.push_back(name(index) + ": bad CRC");
    };
    reader.OnSkippingFile = [&](TObject*, TSkipReason reason, const std::string& fileName, int,
                                bool&) {
        run.problems.push_back(fileName + (reason == skipWrongPassword ? ": encrypted"
                                           : reason == skipFileExists  ? ": file exists"
                                                                       : ": cannot be written"));
    };
    reader.OnTotalPercentDone = [&](TObject*, int percent) { progress.ShowPercent(percent); };
    // An exception ends the run, but its message joins the problems already collected.
    try {
        reader.ExtractSelected();
    } catch (const Exception& e) {
        run.problems.push_back(e.what());
    }
    return run;
}

std::string Summary(const ReaderRun& run) {
    // Requires at least one problem; both callers check first. Three problems give "a.txt: bad CRC
    // (and 2 more)".
    std::string text = run.problems.front();
    if (run.problems.size() > 1)
        text += " (and " + std::to_string(run.problems.size() - 1) + " more)";
    return text;
}

// The archive ends right before the trailer with an end record whose
// comment reaches exactly to the trailer.
bool EndsWithEndRecord(const std::vector<uint8_t>& window) {
    // Walks backward from the last place a whole end record fits. A signature-like run inside a
    // comment is rejected unless its own comment length reaches exactly the window's end.
    for (size_t at = window.size() - kEndOfCentralSize + 1; at-- > 0;) {
        if (GetLE32(&window[at]) != kEndOfCentralSignature) continue;
        const uint64_t commentBytes = GetLE16(&window[at + end_of_central::kCommentLength]);
        if (at + kEndOfCentralSize + commentBytes == window.size()) return true;
    }
    return false;
}

}  // namespace

std::optional<CarriedArchive> FindCarriedArchive(const std::string& playerPath) {
    const std::unique_ptr<TFileStream> file = OpenOrThrow(playerPath, fmOpenRead);
    // A negative size from the stream is treated as 0.
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(file->Size(), 0));
    // Too small to hold the trailer, an end record and a local header signature: no archive, not
    // an error.
    if (size < kTrailerSize + kEndOfCentralSize + 4) return std::nullopt;
    const uint64_t archiveEnd = size - kTrailerSize;
    char tail[kTrailerSize];
    if (!ReadAt(*file, archiveEnd, tail, sizeof tail)) return std::nullopt;
    const std::optional<uint64_t> offset = ParseTrailer(std::string_view(tail, sizeof tail));
    // Offset 0 would leave no player program, and the offset must leave room for an end record
    // before the trailer.
    if (!offset || *offset == 0 || *offset > archiveEnd - kEndOfCentralSize) return std::nullopt;
    uint8_t signature[4];
    // The archive must begin with a local header signature at the recorded offset.
    if (!ReadAt(*file, *offset, signature, sizeof signature) ||
        GetLE32(signature) != kLocalHeaderSignature)
        return std::nullopt;
    // The window starts at kEndOfCentralWindow before the trailer, or at the archive start if that
    // is later; the min stops the subtraction from going below zero.
    const uint64_t windowStart = std::max<uint64_t>(
        *offset, archiveEnd - std::min<uint64_t>(archiveEnd, kEndOfCentralWindow));
    std::vector<uint8_t> window(archiveEnd - windowStart);
    if (!ReadAt(*file, windowStart, window.data(), window.size()) || !EndsWithEndRecord(window))
        return std::nullopt;
    // The archive runs from its offset up to the trailer.
    return CarriedArchive{*offset, archiveEnd - *offset};
}

void CheckPublicationArchive(const std::string& path, const std::string& shownName, bool force) {
    TZipReader reader;
    LoadDirectory(reader, path, shownName);
    const TZipHeaderInfo* movie = nullptr;
    for (int32_t i = 0; i < reader.Count(); ++i) {
        const TZipHeaderInfo& entry = *reader.DirectoryList()->Entry(i);
        // Directory empty means the root; if several entries match, the last one is used.
        if (entry.Directory.empty() && entry.FileName == "main.swf") movie = &entry;
    }
    if (movie == nullptr)
        throw PackError(shownName + ": no main.swf at the root of the publication");
    // nullopt, for an unreadable entry or an unsupported method, skips the signature test; bytes
    // that decode short fail it unless force is set.
    const std::optional<std::string> start = LeadingBytes(path, *movie);
    if (start && !HasMovieSignature(*start) && !force)
        throw PackError(shownName +
                        ": main.swf is not a Flash movie (it does not start with FWS, CWS or "
                        "ZWS); --force packs it anyway");
    // Only warnings; such entries are still packed.
    for (const std::string& name : EntriesThePlayerLeavesOut(reader))
        std::fprintf(stderr,
                     "quarlen-pack: warning: %s: the player does not unpack %s "
                     "(no '.' in its path)\n",
                     shownName.c_str(), name.c_str());
    // Test mode decodes and checks CRCs without writing any file.
    reader.TestOnly = true;
    TFileInfo info;
    // The total is the archive's size, or 0 when it cannot be read.
    Progress progress("testing", GetFileInfo(path, info) ? info.Size : 0);
    const ReaderRun run = RunEntries(reader, progress);
    if (!run.problems.empty())
        throw PackError(shownName + ": the archive does not test cleanly: " + Summary(run));
}

namespace {

// The publication as an archive: a ZIP file as it is, a folder zipped into
// zipped (created here) within maxArchiveBytes.
std::string PublicationArchive(const std::string& publication, uint64_t maxArchiveBytes,
                               std::optional<TempFile>& zipped) {
    // A path that is not a folder but exists is taken as the ZIP itself; CheckPublicationArchive
    // judges it afterwards.
    if (!DirectoryExists(publication)) {
        if (!FileExists(publication)) throw PackError(publication + ": not a folder or a ZIP file");
        return publication;
    }
    // Checked before zipping, so a folder without main.swf fails early.
    if (!FileExists(IncludeTrailingPathDelimiter(publication) + "main.swf"))
        throw PackError(publication + ": no main.swf at the root of the publication");
    // The caller owns the temporary ZIP, so it outlives this function and is deleted when
    // PackPlayer ends.
    zipped.emplace(TempPrefix());
    try {
        ZipFolder(publication, zipped->Path(), maxArchiveBytes);
    } catch (const ZipSizeLimitError&) {
        throw PackError(publication + ": the player would be larger than " +
                        std::to_string(kMaxPlayerBytes) + " bytes");
    } catch (const ZipWriteError& e) {
        throw PackError(e.what());
    }
    return zipped->Path();
}

}  // namespace

void PackPlayer(const std::string& playerPath, const std::string& publication,
                const std::string& outputPath, bool force) {
    TFileInfo player;
    if (!GetFileInfo(playerPath, player) || !player.RegularFile)
        throw PackError(playerPath + ": no player program there (use --player)");
    const std::optional<CarriedArchive> carried = FindCarriedArchive(playerPath);
    // Only the bytes before any carried archive are used, so packing an already packed player
    // replaces its publication instead of stacking a second one.
    const uint64_t imageBytes = carried ? carried->offset : player.Size;
    if (imageBytes == 0) throw PackError(playerPath + ": the player program is empty");
    // Asks whether the image plus the smallest possible archive, one byte, would still fit.
    if (!FitsPlayerSizeLimit(imageBytes, 1))
        throw PackError(playerPath + ": the player program alone is too large");

    std::optional<TempFile> zipped;
    const std::string archivePath =
        PublicationArchive(publication, kMaxPlayerBytes - kTrailerSize - imageBytes, zipped);
    // Errors name the publication as the user gave it, not the temporary ZIP.
    CheckPublicationArchive(archivePath, publication, force);

    const std::unique_ptr<TFileStream> archive = OpenOrThrow(archivePath, fmOpenRead);
    const uint64_t archiveBytes = InfoOrThrow(archivePath).Size;
    // Checked again because a ZIP given as is was never limited by zipping.
    if (!FitsPlayerSizeLimit(imageBytes, archiveBytes))
        throw PackError(
            "the player would be " + std::to_string(imageBytes + archiveBytes + kTrailerSize) +
            " bytes, more than the " + std::to_string(kMaxPlayerBytes) + " a player can have");

    // Written beside the output and renamed at the end, so that a failure
    // leaves no half player and the player itself can be the output.
    TempFile result(outputPath + ".");
    {
        // The inner scope closes both streams before the rename below.
        const std::unique_ptr<TFileStream> in = OpenOrThrow(playerPath, fmOpenRead);
        const std::unique_ptr<TFileStream> out = OpenOrThrow(result.Path(), fmOpenWrite);
        Progress progress("writing", imageBytes + archiveBytes);
        // Layout: player image, then archive, then trailer.
        CopyRange(*in, 0, imageBytes, *out, progress);
        CopyRange(*archive, 0, archiveBytes, *out, progress);
        // The trailer records imageBytes, the archive's offset, which FindCarriedArchive parses
        // back.
        const std::string trailer = TrailerText(imageBytes);
        if (out->Write(trailer.data(), kTrailerSize) != kTrailerSize ||
            !FileSetAttr(result.Path(), player.UnixMode << 16))
            throw PackError(result.Path() + ": " + Reason());
    }
    // Keep is called only after the rename, so any earlier failure removes the temporary file.
    if (!RenameFile(result.Path(), outputPath)) throw PackError(outputPath + ": " + Reason());
    result.Keep();
}

void UnpackPlayer(const std::string& playerPath, const std::string& destDir) {
    const std::optional<CarriedArchive> carried = FindCarriedArchive(playerPath);
    if (!carried) throw PackError(playerPath + ": carries no publication");
    // The carried bytes are copied out unchanged into a standalone ZIP that TZipReader can open by
    // name.
    TempFile archive(TempPrefix());
    {
        const std::unique_ptr<TFileStream> in = OpenOrThrow(playerPath, fmOpenRead);
        const std::unique_ptr<TFileStream> out = OpenOrThrow(archive.Path(), fmOpenWrite);
        Progress progress("copying", carried->archiveBytes);
        CopyRange(*in, carried->offset, carried->archiveBytes, *out, progress);
    }
    // Missing parent folders are created as well.
    if (!DirectoryExists(destDir) && !ForceDirectories(destDir))
        throw PackError(destDir + ": " + Reason());

    TZipReader reader;
    // Errors name the player, not the temporary archive.
    LoadDirectory(reader, archive.Path(), playerPath);
    reader.SetDestDir(destDir);
    reader.RecreateDirs = true;
    // Files already in the destination are replaced.
    reader.OverwriteMode = Always;
    // The same archive size is the total for this second progress display.
    Progress progress("extracting", carried->archiveBytes);
    const ReaderRun run = RunEntries(reader, progress);
    if (!run.problems.empty())
        throw PackError(playerPath + ": the publication did not extract cleanly: " + Summary(run));
}

}  // namespace quarlen::pack
