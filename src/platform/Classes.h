// The small object model the reader is written against: a root class with a
// name, persistent objects that copy themselves, abstract streams with 64-bit
// positions, file streams over a system handle, and a string list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "SysUtils.h"

namespace quarlen {

class TObject {
  public:
    virtual ~TObject() = default;
    // The class name used in messages ("tObject %s not in item list") and by
    // the class registry of the containers.
    virtual std::string ClassName() const { return "TObject"; }
};

// An object that can copy its state from another. Assign asks the source to
// copy itself (AssignTo); a pair that knows nothing of each other ends in
// EConvertError.
class TPersistent : public TObject {
  public:
    std::string ClassName() const override { return "TPersistent"; }
    virtual void Assign(const TPersistent* source);

  protected:
    virtual void AssignTo(TPersistent* dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

enum TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
  public:
    std::string ClassName() const override { return "TStream"; }
    // Reads up to count bytes; returns how many came (0 at the end).
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Writes up to count bytes; returns how many were accepted.
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // Moves to offset from origin and returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(int64_t /*newSize*/) {}

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }
    // Size by seeking to the end and back.
    virtual int64_t Size();

    // Whole-buffer forms: a short count raises EReadError / EWriteError.
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);
};

// A stream over an open system file handle (not owned).
class THandleStream : public TStream {
  public:
    explicit THandleStream(THandle handle) : FHandle(handle) {}
    std::string ClassName() const override { return "THandleStream"; }
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Ends the file at newSize and leaves the file pointer there; raises
    // EOSError when the system refuses.
    void SetSize(int64_t newSize) override;
    THandle Handle() const { return FHandle; }

  protected:
    THandle FHandle;
};

// A stream that opens (or with fmCreate creates) a named file and closes it
// when destroyed.
class TFileStream : public THandleStream {
  public:
    TFileStream(const std::string& fileName, uint16_t mode);
    // Takes over an open handle of the named file.
    TFileStream(THandle handle, const std::string& fileName)
        : THandleStream(handle), FFileName(fileName) {}
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    std::string ClassName() const override { return "TFileStream"; }
    const std::string& FileName() const { return FFileName; }
    // Closes the file now; false when the system reports an error.
    bool Close();

  private:
    std::string FFileName;
};

// An ordered list of 8-bit strings.
class TStrings : public TPersistent {
  public:
    std::string ClassName() const override { return "TStrings"; }
    int Count() const { return static_cast<int>(FLines.size()); }
    const std::string& operator[](int index) const;
    int Add(const std::string& line);
    void Clear() { FLines.clear(); }
    void Delete(int index);
    int IndexOf(const std::string& line) const;  // case-insensitive, -1 when absent
    void Assign(const TPersistent* source) override;
    const std::vector<std::string>& Lines() const { return FLines; }

  private:
    std::vector<std::string> FLines;
};

}  // namespace quarlen

namespace quarlen {

// A component: a persistent object with an owner and a design state.
class TComponent : public TPersistent {
  public:
    explicit TComponent(TComponent* owner = nullptr) : Owner(owner) {}
    std::string ClassName() const override { return "TComponent"; }
    // Called after the component was read from a stored form.
    virtual void Loaded() {}

    TComponent* Owner;
    bool Designing = false;  // edited in a designer: setters only store
};

}  // namespace quarlen
