// The archive appended to the program's own file (the layout is in
// PlayerTrailer.h). The copy goes file to file inside the system where it
// can, one MiB at a time, so the archive is never held in memory.
#include <cerrno>

#include "FileSystem.h"
#include "Hooks.h"
#include "MainFrm.h"
#include "PlayerTrailer.h"
#include "ShellText.h"

namespace quarlen {

namespace {

// Bytes between two turns of the message pump.
constexpr int64_t kCopyBlockSize = 1024 * 1024;

// A file handle closed on every way out, also on the failure paths.
class TFileHandle {
  public:
    explicit TFileHandle(THandle handle) : FHandle(handle) {}
    ~TFileHandle() { FileClose(FHandle); }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    THandle Get() const { return FHandle; }

  private:
    THandle FHandle;
};

THandle CheckedOpen(THandle handle) {
    if (handle == INVALID_HANDLE_VALUE) throw InOutErrorFromSystem(errno);
    return handle;
}

int64_t CheckedSeek(THandle handle, int64_t offset, int origin) {
    const int64_t position = offset < 0 && origin == 0 ? -1 : FileSeek(handle, offset, origin);
    if (position < 0) throw InOutErrorFromSystem(offset < 0 ? EINVAL : errno);
    return position;
}

}  // namespace

int32_t TMainForm::ReadTrailerOffset(const std::string& exePath) {
    std::string trailer(kTrailerSize, '\0');
    {
        const TFileHandle file(CheckedOpen(FileOpen(exePath, fmOpenRead | fmShareDenyNone)));
        const int64_t size = CheckedSeek(file.Get(), 0, 2);
        if (size < kTrailerSize) throw ReadBeyondEndError();
        CheckedSeek(file.Get(), size - kTrailerSize, 0);
        const int32_t got = FileRead(file.Get(), trailer.data(), kTrailerSize);
        if (got < 0) throw InOutErrorFromSystem(errno);
        if (got < kTrailerSize) throw ReadBeyondEndError();
    }
    int32_t offset = 0;
    const std::string digits = Trim(trailer);
    if (digits.empty() || !TryStrToInt(digits, offset)) return 0;
    return offset;
}

bool TMainForm::CopyOutArchive(const std::string& source, const std::string& dest) {
    if (!FileExists(source)) return false;
    const int32_t offset = ReadTrailerOffset(source);
    if (offset <= 0) return false;
    try {
        const TFileHandle out(CheckedOpen(FileCreate(dest)));
        const TFileHandle in(CheckedOpen(FileOpen(source, fmOpenRead | fmShareDenyNone)));
        CheckedSeek(in.Get(), offset, 0);
        int64_t written = 0;
        for (;;) {
            // The window stays responsive, and a close ends the copy.
            if (written > 0 && !PumpDuringCopy()) return false;
            const int64_t copied = FileCopyBlock(in.Get(), out.Get(), kCopyBlockSize);
            if (copied < 0) throw InOutErrorFromSystem(errno);
            if (copied == 0) break;
            written += copied;
        }
        // The copy ends with the trailer; cut it off. An offset inside the
        // trailer leaves fewer than ten bytes, and the seek goes before the
        // start of the file.
        const int64_t end = CheckedSeek(out.Get(), written - kTrailerSize, 0);
        if (!FileTruncate(out.Get(), end)) throw InOutErrorFromSystem(errno);
    } catch (const std::exception& error) {
        FWindow.MessageBox(kStrFailToGenerate + ("\"" + source + "\"") + error.what(),
                           FWindow.Caption(), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

int64_t TMainForm::FileSizeOf(const std::string& path) {
    // The launch asks only after it has seen the file; an unreadable one
    // counts as empty.
    const TFileHandle file(FileOpen(path, fmOpenRead));
    if (file.Get() == INVALID_HANDLE_VALUE) return 0;
    const int64_t size = FileSeek(file.Get(), 0, 2);
    return size < 0 ? 0 : size;
}

}  // namespace quarlen
