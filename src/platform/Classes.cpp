/*
 * Implements the object model: copying between persistent objects, streams over file handles, and
 * a string list. Assign hands the work to the source's AssignTo; the base AssignTo calls the
 * destination's AssignError, which throws EConvertError naming both classes. TStream's size and
 * whole-buffer helpers are built on the virtual Read, Write and Seek, which THandleStream maps to
 * the FileSystem calls. Errors from those calls come back as short counts, and the whole-buffer
 * helpers turn short counts into exceptions.
 */
#include "Classes.h"

namespace quarlen {

void TPersistent::Assign(const TPersistent* source) {
    // AssignError always throws, so a null source never reaches AssignTo. When neither class knows
    // how to copy the other, the message reads, for example, "Cannot assign a TStream to a
    // TStrings".
    if (source == nullptr) AssignError(nullptr);
    source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const {
    dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const {
    const std::string sourceName = source ? source->ClassName() : std::string("nil");
    throw EConvertError(
        Format("Cannot assign a %s to a %s", sourceName.c_str(), ClassName().c_str()));
}

// The current position is saved and restored, so asking for the size leaves the stream where it
// was.
int64_t TStream::Size() {
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int32_t THandleStream::Read(void* buffer, int32_t count) {
    const int32_t got = FileRead(FHandle, buffer, count);
    // A failed read is reported as 0 bytes, so ReadBuffer sees a short count and throws
    // EReadError.
    return got < 0 ? 0 : got;
}

int32_t THandleStream::Write(const void* buffer, int32_t count) {
    const int32_t put = FileWrite(FHandle, buffer, count);
    return put < 0 ? 0 : put;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
    return FileSeek(FHandle, offset, origin);
}

void THandleStream::SetSize(int64_t newSize) {
    // Seeks to newSize before truncating, which leaves the file pointer at the new end.
    if (FileSeek(FHandle, newSize, soBeginning) != newSize || !FileTruncate(FHandle, newSize))
        throw EOSError(LastSystemErrorMessage());
}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : THandleStream(INVALID_HANDLE_VALUE), FFileName(fileName) {
    if (mode == fmCreate) {
        FHandle = FileCreate(fileName);
        if (FHandle == INVALID_HANDLE_VALUE)
            throw EFCreateError(Format("Cannot create file %s", fileName.c_str()));
    } else {
        FHandle = FileOpen(fileName, mode);
        if (FHandle == INVALID_HANDLE_VALUE)
            throw EFOpenError(Format("Cannot open file %s", fileName.c_str()));
    }
}

TFileStream::~TFileStream() {
    Close();
}

bool TFileStream::Close() {
    // The handle is cleared before it is closed, so the destructor's later Close does not pass the
    // same handle to FileClose again.
    const THandle handle = FHandle;
    FHandle = INVALID_HANDLE_VALUE;
    return FileClose(handle);
}

const std::string& TStrings::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", index));
    return FLines[static_cast<size_t>(index)];
}

int TStrings::Add(const std::string& line) {
    FLines.push_back(line);
    return Count() - 1;
}

void TStrings::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", index));
    FLines.erase(FLines.begin() + index);
}

// Returns the first line that SameText matches.
int TStrings::IndexOf(const std::string& line) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(FLines[static_cast<size_t>(i)], line)) return i;
    return -1;
}

void TStrings::Assign(const TPersistent* source) {
    // Assigning a list to itself leaves it unchanged. Any source that is not a TStrings goes to
    // the base Assign and ends in EConvertError.
    if (const auto* other = dynamic_cast<const TStrings*>(source)) {
        if (other != this) FLines = other->FLines;
        return;
    }
    TPersistent::Assign(source);
}

}  // namespace quarlen
