// Files and folders. Paths are in the system's own form and are handed to it
// as they are: a name from an archive is turned into one where the output
// path is built, never here. POSIX now, Win32 later: callers only ever
// include this header.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

using THandle = intptr_t;
constexpr THandle INVALID_HANDLE_VALUE = -1;

// Open modes: access in the low bits, sharing in bits 4-6. fmCreate creates or
// truncates for reading and writing.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFFFF;

// File attribute bits (the low byte of a ZIP entry's external attributes).
constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;
constexpr uint32_t faSysFile = 0x04;
constexpr uint32_t faVolumeID = 0x08;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;
// What stands at the name is a symbolic link (FileGetAttr never follows one).
constexpr uint32_t faSymLink = 0x400;

// The system's folder separator.
#ifdef _WIN32
constexpr char kPathDelim = '\\';
#else
constexpr char kPathDelim = '/';
#endif

// path with kPathDelim at its end (unchanged when it has one).
std::string IncludeTrailingPathDelimiter(const std::string& path);

THandle FileOpen(const std::string& name, uint16_t mode);
// Creates or empties a file; never through a symbolic link in its place.
THandle FileCreate(const std::string& name);
// Creates a new file, with the rights FileCreate gives; fails when anything,
// a link included, stands at the name.
THandle FileCreateNew(const std::string& name);
// Counts are -1 on failure.
int32_t FileRead(THandle handle, void* buffer, int32_t count);
int32_t FileWrite(THandle handle, const void* buffer, int32_t count);
// origin: 0 beginning, 1 current, 2 end; returns the new position or -1.
int64_t FileSeek(THandle handle, int64_t offset, int origin);
// False when the system reports an error (a write it could not complete).
bool FileClose(THandle handle);
// Asks the system to write the file's buffers to disk.
bool FileFlush(THandle handle);
// Ends the file at size (the file pointer is left where it was).
bool FileTruncate(THandle handle, int64_t size);
// Copies up to count bytes from source's file pointer on to dest's, moving
// both on; inside the system where it can, without a trip through this
// program's memory. Returns the bytes copied, 0 at the end of source, -1 on
// failure (errno set).
int64_t FileCopyBlock(THandle source, THandle dest, int64_t count);

bool FileExists(const std::string& name);  // an existing file, not a folder
bool DirectoryExists(const std::string& name);
// Creates the folder and its parents, one level at a time; false for a path
// beyond the system's path limit.
bool ForceDirectories(const std::string& dir);
bool DeleteFile(const std::string& name);
bool RemoveDir(const std::string& dir);

// Last-write time of an open file / a named file as an MS-DOS date-time in
// local time (date in the high word), or -1.
int32_t FileGetDate(THandle handle);
int32_t FileAge(const std::string& name);
// Sets the last-write (and access) time from an MS-DOS date-time in local
// time; a symbolic link is not followed.
bool FileSetDate(const std::string& name, uint32_t dosDateTime);
// Sets the last-write (and access) time to an exact time in seconds since
// 1970 UTC; a symbolic link is not followed.
bool FileSetUtcTime(const std::string& name, int64_t secondsSince1970);
// An exact time as an MS-DOS date-time in local time, clamped into the years
// the form holds (1980..2107).
uint32_t UtcToDosDateTime(int64_t secondsSince1970);

// Attributes in the fa* bits, or -1 when the file does not exist. On POSIX
// read-only stands for "no write bit".
int32_t FileGetAttr(const std::string& name);
// Sets attributes given as a ZIP entry's external attributes: the fa* bits
// in the low byte and, from archives made on Unix, a mode in the high 16
// bits. On POSIX a Unix mode of a file or folder sets the permission bits
// (never set-id or sticky); otherwise read-only clears the write bits. A
// folder always keeps its owner's rights, so that extraction can go on
// inside it.
// A symbolic link in name's place is left alone (false).
bool FileSetAttr(const std::string& name, uint32_t attributes);
// Sets a folder's attributes as FileSetAttr does, but a Unix mode exactly,
// its owner's rights included: for when nothing more is written into it. An
// MS-DOS read-only attribute leaves the owner's rights, as it never kept
// anyone from changing a folder's contents. Never through a symbolic link
// (false).
bool FolderSetAttr(const std::string& dir, uint32_t attributes);

// What stands at a path, a symbolic link at its end not followed.
enum class TPathKind : uint8_t { None, File, Directory, SymbolicLink, Other };
TPathKind GetPathKind(const std::string& path);
// Creates a symbolic link at linkPath that holds target as it is; false when
// anything stands at linkPath or the system cannot make one.
bool CreateSymbolicLink(const std::string& target, const std::string& linkPath);
// The target held by the symbolic link at path; false when no link is there.
bool ReadSymbolicLink(const std::string& path, std::string& target);

// What an archiver records of a file or folder, symbolic links followed.
struct TFileInfo {
    bool Directory = false;
    bool RegularFile = false;
    uint64_t Size = 0;
    // Last write, as an MS-DOS date-time in local time clamped into the years
    // the form holds (1980..2107).
    uint32_t DosDateTime = 0;
    // The Unix type and permission bits where the system has them, else 0;
    // on Windows the ones its attributes stand for (0100644, read-only
    // 0100444, folders 040755).
    uint32_t UnixMode = 0;
};
bool GetFileInfo(const std::string& name, TFileInfo& info);

// Gives the file the name to, replacing a file of that name.
bool RenameFile(const std::string& from, const std::string& to);

// Creates a new empty file whose name is prefix and six more characters,
// readable and writable by its owner only; empty when none can be made.
std::string CreateUniqueFile(const std::string& prefix);
// Creates and opens a new file whose name is prefix and six more characters,
// for reading and writing, with the rights FileCreate gives; never through an
// existing file or link. INVALID_HANDLE_VALUE when none can be made. The
// characters are drawn afresh for each name, so they are not guessed.
THandle FileCreateUnique(const std::string& prefix, std::string& name);

// Whether path, below base, passes through a symbolic link (an existing
// component after base, the last one included). A path outside base is not
// examined.
bool PathCrossesSymlink(const std::string& base, const std::string& path);

// The system's folder for temporary files, ending in a separator.
std::string GetTempPath();

// The text of the last failed system call.
std::string LastSystemErrorMessage();

}  // namespace quarlen
