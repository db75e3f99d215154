// The reader's exception classes and its message texts. Every message a user
// can see is here, once.
#pragma once

#include "SysUtils.h"

namespace quarlen {

// Title text for the dialog that picks an archive to open.
constexpr const char* kStrOpenZipFile = "Open a Zip File";
// Label and pattern alternate, each separated by '|': four choices, with "*.*" last.
constexpr const char* kStrOpenZipFilter =
    "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*";
constexpr const char* kStrCanceledDestDir = "User canceled Set Desination Directory";
// The %d is filled with the offending index, so Items(7) on a shorter list reads "Index 7 is out
// of range".
constexpr const char* kStrIndexOutOfRange = "Index %d is out of range";
constexpr const char* kStrUserAborted = "User Aborted Operation";
constexpr const char* kStrIncompleteZip = "Incomplete Zip File";
constexpr const char* kStrNotAValidZip = "Not a valid zip file!";
// The disk prompt joins this and kStrOfMultiDiskSet around the part number: "Please insert disk 2
// of the multi-disk set."
constexpr const char* kStrInsertDisk = "Please insert disk ";
constexpr const char* kStrOfMultiDiskSet = " of the multi-disk set.";
constexpr const char* kStrCanceledZipName = "User canceled setting zip file name.";
constexpr const char* kStrSeekError = "Seek error";
// The %d receives the origin value that was not recognised.
constexpr const char* kStrInvalidSeekOrigin = "Invalid seek origin (%d)";
constexpr const char* kStrPutbackOverflow = "Putback overflow";
constexpr const char* kStrInflateOutOfMemory = "*** inflate out of memory ***";
constexpr const char* kStrPrematureEnd = "Premature end of file reached";
constexpr const char* kStrReplaceExisting = "Replace existing file ";
constexpr const char* kStrFileExistsAlert = "File Exists Alert";
constexpr const char* kStrUnknownMethod = "Unknown Compression Method";
constexpr const char* kStrZipError = "Zip Error";
constexpr const char* kStrStrongEncryption = "Unsupported Encryption Method";
constexpr const char* kStrBiggerThanUncompressed = "File is larger than uncompressed size!";
constexpr const char* kStrCantWrite = "Cant write uncompressed file";
constexpr const char* kStrCanceledNewDisk = "User canceled loading new disk.";
constexpr const char* kStrCanceledBufferUnzip = "User canceled Buffered Memory UnZip";
constexpr const char* kStrOverlappedComponents = "overlapped components (possible zip bomb)";

// Base of the reader's archive errors; it takes any message text through the inherited
// constructors. EUnexpectedEndOfData, EPartMissing and EZLibError do not derive from it, so a
// handler for EZipException alone does not catch them.
class EZipException : public Exception {
    using Exception::Exception;
};
class EBadZipFile : public EZipException {
  public:
    // Carries the same text as ENotAZipFile; a handler can tell the two apart only by type.
    EBadZipFile() : EZipException(kStrNotAValidZip) {}
};
class EIncompleteZip : public EZipException {
  public:
    EIncompleteZip() : EZipException(kStrIncompleteZip) {}
};
class ENotAZipFile : public EZipException {
  public:
    ENotAZipFile() : EZipException(kStrNotAValidZip) {}
};
class EFatalUnzipError : public EZipException {
  public:
    EFatalUnzipError() : EZipException(kStrPrematureEnd) {}
};
class EUserCanceled : public EZipException {
  public:
    // Other cancel texts, such as kStrCanceledZipName or kStrCanceledNewDisk, can be passed
    // instead of the default.
    explicit EUserCanceled(const char* message = kStrUserAborted) : EZipException(message) {}
};
class EBiggerThanUncompressed : public EZipException {
  public:
    EBiggerThanUncompressed() : EZipException(kStrBiggerThanUncompressed) {}
};
class ECantWriteUCF : public EZipException {
  public:
    ECantWriteUCF() : EZipException(kStrCantWrite) {}
};
class ECanceledUnzipToBuffer : public EZipException {
  public:
    ECanceledUnzipToBuffer() : EZipException(kStrCanceledBufferUnzip) {}
};
// An entry whose data ends before its declared size.
class EUnexpectedEndOfData : public Exception {
  public:
    // The entry name is appended to the text, e.g. "Unexpected end of data in readme.txt".
    explicit EUnexpectedEndOfData(const std::string& entryName)
        : Exception("Unexpected end of data in " + entryName) {}
};
// A part of a split set that cannot be opened: the file's open error, told
// with the part it was meant to be ("missing part 2 of 3: arch.z02").
class EPartMissing : public EFOpenError {
  public:
    EPartMissing(int32_t partNumber, int32_t partCount, const std::string& fileName)
        : EFOpenError("missing part " + std::to_string(partNumber) + " of " +
                      std::to_string(partCount) + ": " + fileName),
          PartNumber(partNumber),
          PartCount(partCount),
          FileName(fileName) {}
    // The parts of the message are also kept as fields, so a handler can ask for the missing part
    // without parsing the text.
    int32_t PartNumber;
    int32_t PartCount;
    std::string FileName;
};

// An archive whose entries share bytes with each other or with the central
// directory: a few kilobytes can then declare gigabytes.
class EOverlappedComponents : public EZipException {
  public:
    EOverlappedComponents() : EZipException(kStrOverlappedComponents) {}
};

// Root of the decompression errors, a branch of Exception separate from EZipException.
class EZLibError : public Exception {
    using Exception::Exception;
};
class EZCompressionError : public EZLibError {
  public:
    // Without an argument the message is just "error".
    explicit EZCompressionError(const std::string& message = "error") : EZLibError(message) {}
};

}  // namespace quarlen
