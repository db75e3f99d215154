// Containers of object references for the archive directory: a growable
// array that can own its items, and a sorted form that keeps its items in the
// order of a virtual comparison under a duplicates policy. Capacity follows a
// slow square-root rule; the block behind it grows by half with realloc and
// stays ahead, so appends are linear whether or not the allocator can extend
// the block in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Classes.h"

namespace quarlen {

// The largest capacity or count a list accepts.
constexpr int32_t kMaxListSize = 0x1FFFFFFE;

class TObjectList : public TPersistent {
  public:
    TObjectList();
    ~TObjectList() override;
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;
    std::string ClassName() const override { return "TObjectList"; }

    bool OwnsObjects = true;

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }
    TObject* Items(int32_t index) const;

    virtual void Put(int32_t index, TObject* item);
    virtual int32_t Add(TObject* item);
    virtual void Clear();
    virtual int32_t IndexOf(TObject* item) const;
    virtual void Insert(int32_t index, TObject* item);
    virtual TObject* First() const;
    virtual TObject* Last() const;
    virtual TObject* Adjacent(TObject* item, bool forward) const;

    // Frees every item when the list owns them, then clears.
    void FreeAll();
    void SetCapacity(int32_t newCapacity);
    void SetCount(int32_t newCount);

    // Stream form: the "ObjectContainer" property of raw bytes.
    virtual void ReadData(TStream& stream);
    virtual void WriteData(TStream& stream) const;
    // Whether the stream form has anything to write.
    bool HasData() const { return FCount > 0; }

  protected:
    [[noreturn]] virtual void Error(int32_t offending) const;
    virtual void Grow();
    virtual void FreeObject(TObject* item);
    void InsertAt(int32_t index, TObject* item);
    void ReadItems(TStream& stream);
    void WriteItems(TStream& stream) const;

    TObject** FItems = nullptr;
    int32_t FCount = 0;
    int32_t FCapacity = 0;

  private:
    // Moves the block to the given number of slots (FAllocated >= FCapacity).
    void Reallocate(int32_t slots);
    int32_t FAllocated = 0;
};

enum TDuplicatePolicy : uint8_t { dpIgnore = 0, dpAccept = 1, dpError = 2 };

class TSortedObjectList : public TObjectList {
  public:
    explicit TSortedObjectList(TDuplicatePolicy duplicates) : Duplicates(duplicates) {}
    std::string ClassName() const override { return "TSortedObjectList"; }

    TDuplicatePolicy Duplicates;

    [[noreturn]] void Put(int32_t index, TObject* item) override;
    // Inserts at the ordered place; always returns 0.
    int32_t Add(TObject* item) override;
    int32_t IndexOf(TObject* item) const override;
    // The index is ignored: the item goes to its ordered place.
    void Insert(int32_t index, TObject* item) override;
    void ReadData(TStream& stream) override;
    void WriteData(TStream& stream) const override;

    virtual const TObject* KeyOf(const TObject* item) const { return item; }
    // Negative when the listed item sorts before the key, 0 when equal.
    virtual int Compare(const TObject* listed, const TObject* key) const = 0;
    // Binary search; the index is where key belongs (see the duplicates policy).
    virtual bool Find(const TObject* key, int32_t& index) const;
};

// The class registry behind the stream form: a class is known by its name
// (compared without regard to case) with a factory and its read and write
// procedures. A second registration of a name is ignored.
struct tRegisterRec {
    std::function<TObject*()> create;
    std::function<void(TObject&, TStream&)> read;
    std::function<void(const TObject&, TStream&)> write;
};
void RegisterClass(const std::string& className, const tRegisterRec& record);
const tRegisterRec* FindRegisteredClass(const std::string& className);

}  // namespace quarlen
