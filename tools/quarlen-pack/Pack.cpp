#include "Pack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Hooks.h"
#include "PlayerLayout.h"
#include "Progress.h"
#include "ZipReader.h"
#include "ZipWriter.h"

namespace quarlen::pack {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kEndRecordBytes = 22;
constexpr uint64_t kMaxCommentBytes = 0xFFFF;
constexpr size_t kCopyBlockBytes = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Reason() {
    return std::strerror(errno);
}

File OpenOrThrow(const std::string& path, const char* mode) {
    File file(std::fopen(path.c_str(), mode));
    if (!file) throw PackError(path + ": " + Reason());
    return file;
}

uint64_t SizeOf(std::FILE* file, const std::string& path) {
    struct stat info {};
    if (fstat(fileno(file), &info) != 0) throw PackError(path + ": " + Reason());
    return static_cast<uint64_t>(info.st_size);
}

// Reads byteCount bytes at position; false when the file is shorter.
bool ReadAt(std::FILE* file, uint64_t position, void* buffer, size_t byteCount) {
    return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0 &&
           std::fread(buffer, 1, byteCount, file) == byteCount;
}

uint32_t Get32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void CopyRange(std::FILE* source, const std::string& sourcePath, uint64_t from, uint64_t byteCount,
               std::FILE* dest, const std::string& destPath, Progress& progress) {
    if (fseeko(source, static_cast<off_t>(from), SEEK_SET) != 0)
        throw PackError(sourcePath + ": " + Reason());
    std::vector<char> block(kCopyBlockBytes);
    while (byteCount > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(byteCount, block.size()));
        if (std::fread(block.data(), 1, want, source) != want)
            throw PackError(sourcePath + ": the file ended early or cannot be read");
        if (std::fwrite(block.data(), 1, want, dest) != want)
            throw PackError(destPath + ": " + Reason());
        byteCount -= want;
        progress.Add(want);
    }
}

// A file removed when it goes out of scope unless kept.
class TempFile {
  public:
    explicit TempFile(const std::string& pattern) : FPath(pattern) {
        const int fd = mkstemp(FPath.data());
        if (fd < 0) throw PackError("cannot create a temporary file " + pattern + ": " + Reason());
        close(fd);
    }
    ~TempFile() {
        if (!FKept) std::remove(FPath.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return FPath; }
    void Keep() { FKept = true; }

  private:
    std::string FPath;
    bool FKept = false;
};

std::string TempPattern() {
    std::error_code error;
    fs::path dir = fs::temp_directory_path(error);
    if (error) dir = "/tmp";
    return (dir / "quarlen-pack-XXXXXX").string();
}

// Entries of a folder in sorted order, folders with a trailing '/'.
struct FolderEntry {
    std::string name;
    fs::path path;
    bool isDirectory = false;
};

std::vector<FolderEntry> ListFolder(const fs::path& root) {
    std::vector<FolderEntry> entries;
    std::error_code error;
    fs::recursive_directory_iterator it(root, error), end;
    if (error) throw PackError(root.string() + ": " + error.message());
    for (; it != end; it.increment(error)) {
        if (error) throw PackError(root.string() + ": " + error.message());
        const fs::path relative = it->path().lexically_relative(root);
        // Links to folders are not followed (they could loop); links to
        // files are packed as the files they name.
        const bool isDirectory = it->is_directory(error) && !it->is_symlink(error);
        if (!isDirectory && !it->is_regular_file(error)) {
            std::fprintf(stderr, "quarlen-pack: skipping %s: not a regular file or folder\n",
                         it->path().c_str());
            continue;
        }
        entries.push_back(
            {relative.generic_string() + (isDirectory ? "/" : ""), it->path(), isDirectory});
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

void ZipFolder(const fs::path& root, const std::string& archivePath, uint64_t maxArchiveBytes) {
    const std::vector<FolderEntry> entries = ListFolder(root);
    uint64_t totalBytes = 0;
    for (const FolderEntry& entry : entries) {
        std::error_code error;
        if (!entry.isDirectory) totalBytes += fs::file_size(entry.path, error);
    }
    Progress progress("zipping", totalBytes);
    ZipWriter writer(archivePath, maxArchiveBytes);
    for (const FolderEntry& entry : entries) {
        struct stat info {};
        if (stat(entry.path.c_str(), &info) != 0)
            throw PackError(entry.path.string() + ": " + Reason());
        const uint32_t mode = static_cast<uint32_t>(info.st_mode) & (S_IFMT | 0777);
        if (entry.isDirectory)
            writer.AddDirectory(entry.name, info.st_mtime, mode);
        else
            writer.AddFile(entry.name, entry.path.string(), info.st_mtime, mode,
                           [&](uint64_t bytes) { progress.Add(bytes); });
    }
    writer.Finish();
}

// What a test or an extraction run found wrong, entry by entry.
struct ReaderRun {
    std::vector<std::string> problems;
};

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
    if (noEndRecord || reader.Rebuilt)
        throw PackError(shownName + ": damaged ZIP archive (its central directory cannot be read)");
}

ReaderRun RunEntries(TZipReader& reader, Progress& progress) {
    ReaderRun run;
    auto name = [&](int index) {
        const TZipHeaderInfo& entry = *reader.SortedView()->Entry(index);
        std::string shown = entry.Directory + entry.FileName;
        std::replace(shown.begin(), shown.end(), '\\', '/');
        return shown;
    };
    reader.DoAll = true;
    reader.OnStartUnZip = [&](TObject*, int index, std::string&, bool& skip) {
        const TZipHeaderInfo& entry = *reader.SortedView()->Entry(index);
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
    try {
        reader.ExtractSelected();
    } catch (const Exception& e) {
        run.problems.push_back(e.what());
    }
    return run;
}

std::string Summary(const ReaderRun& run) {
    std::string text = run.problems.front();
    if (run.problems.size() > 1)
        text += " (and " + std::to_string(run.problems.size() - 1) + " more)";
    return text;
}

}  // namespace

std::optional<CarriedArchive> FindCarriedArchive(const std::string& playerPath) {
    File file = OpenOrThrow(playerPath, "rb");
    const uint64_t size = SizeOf(file.get(), playerPath);
    if (size < kTrailerDigits + kEndRecordBytes + 4) return std::nullopt;
    const uint64_t archiveEnd = size - kTrailerDigits;
    char tail[kTrailerDigits];
    if (!ReadAt(file.get(), archiveEnd, tail, sizeof tail)) return std::nullopt;
    const std::optional<uint64_t> offset = ParseTrailer(std::string_view(tail, sizeof tail));
    if (!offset || *offset == 0 || *offset > archiveEnd - kEndRecordBytes) return std::nullopt;
    unsigned char local[4];
    if (!ReadAt(file.get(), *offset, local, sizeof local) || Get32(local) != 0x04034b50)
        return std::nullopt;
    // The end record sits right before the trailer, after a comment of at
    // most 65535 bytes.
    const uint64_t windowStart =
        std::max(*offset, archiveEnd - std::min(archiveEnd, kEndRecordBytes + kMaxCommentBytes));
    std::vector<unsigned char> window(archiveEnd - windowStart);
    if (!ReadAt(file.get(), windowStart, window.data(), window.size())) return std::nullopt;
    for (size_t at = window.size() - kEndRecordBytes + 1; at-- > 0;) {
        if (Get32(&window[at]) != 0x06054b50) continue;
        const uint64_t commentBytes = window[at + 20] | window[at + 21] << 8;
        if (at + kEndRecordBytes + commentBytes == window.size())
            return CarriedArchive{*offset, archiveEnd - *offset};
    }
    return std::nullopt;
}

void CheckPublicationArchive(const std::string& path, const std::string& shownName) {
    TZipReader reader;
    LoadDirectory(reader, path, shownName);
    bool haveMovie = false;
    for (int32_t i = 0; i < reader.Count(); ++i) {
        const TZipHeaderInfo& entry = *reader.DirectoryList()->Entry(i);
        if (entry.Directory.empty() && entry.FileName == "main.swf") haveMovie = true;
    }
    if (!haveMovie) throw PackError(shownName + ": no main.swf at the root of the publication");
    reader.TestOnly = true;
    std::error_code error;
    Progress progress("testing", fs::file_size(path, error));
    const ReaderRun run = RunEntries(reader, progress);
    if (!run.problems.empty())
        throw PackError(shownName + ": the archive does not test cleanly: " + Summary(run));
}

void PackPlayer(const std::string& playerPath, const std::string& publication,
                const std::string& outputPath) {
    struct stat player {};
    if (stat(playerPath.c_str(), &player) != 0 || !S_ISREG(player.st_mode))
        throw PackError(playerPath + ": no player program there (use --player)");
    const std::optional<CarriedArchive> carried = FindCarriedArchive(playerPath);
    const uint64_t imageBytes = carried ? carried->offset : static_cast<uint64_t>(player.st_size);
    if (imageBytes == 0) throw PackError(playerPath + ": the player program is empty");
    if (!FitsPlayerSizeLimit(imageBytes, 1))
        throw PackError(playerPath + ": the player program alone is too large");

    std::error_code error;
    std::optional<TempFile> zipped;
    std::string archivePath = publication;
    if (fs::is_directory(publication, error)) {
        if (!fs::is_regular_file(fs::path(publication) / "main.swf", error))
            throw PackError(publication + ": no main.swf at the root of the publication");
        zipped.emplace(TempPattern());
        try {
            ZipFolder(publication, zipped->Path(), kMaxPlayerBytes - kTrailerDigits - imageBytes);
        } catch (const ZipSizeLimitError&) {
            throw PackError(publication + ": the player would be larger than " +
                            std::to_string(kMaxPlayerBytes) + " bytes");
        } catch (const ZipWriteError& e) {
            throw PackError(e.what());
        }
        archivePath = zipped->Path();
    } else if (!fs::is_regular_file(publication, error)) {
        throw PackError(publication + ": not a folder or a ZIP file");
    }
    CheckPublicationArchive(archivePath, publication);

    File archive = OpenOrThrow(archivePath, "rb");
    const uint64_t archiveBytes = SizeOf(archive.get(), archivePath);
    if (!FitsPlayerSizeLimit(imageBytes, archiveBytes))
        throw PackError(
            "the player would be " + std::to_string(imageBytes + archiveBytes + kTrailerDigits) +
            " bytes, more than the " + std::to_string(kMaxPlayerBytes) + " a player can have");

    // Written beside the output and renamed at the end, so that a failure
    // leaves no half player and the player itself can be the output.
    TempFile result(outputPath + ".XXXXXX");
    {
        File in = OpenOrThrow(playerPath, "rb");
        File out = OpenOrThrow(result.Path(), "wb");
        Progress progress("writing", imageBytes + archiveBytes);
        CopyRange(in.get(), playerPath, 0, imageBytes, out.get(), result.Path(), progress);
        CopyRange(archive.get(), archivePath, 0, archiveBytes, out.get(), result.Path(), progress);
        const std::string trailer = TrailerText(imageBytes);
        if (std::fwrite(trailer.data(), 1, trailer.size(), out.get()) != trailer.size() ||
            fchmod(fileno(out.get()), player.st_mode & 0777) != 0 ||
            std::fclose(out.release()) != 0)
            throw PackError(result.Path() + ": " + Reason());
    }
    if (std::rename(result.Path().c_str(), outputPath.c_str()) != 0)
        throw PackError(outputPath + ": " + Reason());
    result.Keep();
}

void UnpackPlayer(const std::string& playerPath, const std::string& destDir) {
    const std::optional<CarriedArchive> carried = FindCarriedArchive(playerPath);
    if (!carried) throw PackError(playerPath + ": carries no publication");
    TempFile archive(TempPattern());
    {
        File in = OpenOrThrow(playerPath, "rb");
        File out = OpenOrThrow(archive.Path(), "wb");
        Progress progress("copying", carried->archiveBytes);
        CopyRange(in.get(), playerPath, carried->offset, carried->archiveBytes, out.get(),
                  archive.Path(), progress);
        if (std::fclose(out.release()) != 0) throw PackError(archive.Path() + ": " + Reason());
    }
    std::error_code error;
    fs::create_directories(destDir, error);
    if (error) throw PackError(destDir + ": " + error.message());

    TZipReader reader;
    LoadDirectory(reader, archive.Path(), playerPath);
    reader.SetDestDir(fs::absolute(destDir).string());
    reader.RecreateDirs = true;
    reader.OverwriteMode = Always;
    Progress progress("extracting", carried->archiveBytes);
    const ReaderRun run = RunEntries(reader, progress);
    if (!run.problems.empty())
        throw PackError(playerPath + ": the publication did not extract cleanly: " + Summary(run));
}

}  // namespace quarlen::pack
