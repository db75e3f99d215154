// Object containers and the class registry behind their stream form. The
// item block holds raw TObject pointers, so it is managed with realloc: the
// square-root growth rule grows the block often, and extending it in place
// (glibc remaps large blocks) keeps a long run of appends linear.
#include "ObjCntn.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "LittleEndian.h"
#include "SysUtils.h"

namespace quarlen {

namespace {

// Class names in the stream carry a one-byte length and are cut to this.
constexpr size_t kMaxStreamedNameLength = 63;

std::string StreamedName(const std::string& className) {
    return className.substr(0, kMaxStreamedNameLength);
}

uint8_t ReadByte(TStream& stream) {
    uint8_t value = 0;
    stream.ReadBuffer(&value, 1);
    return value;
}

void WriteByte(TStream& stream, uint8_t value) {
    stream.WriteBuffer(&value, 1);
}

// ---- Class registry ----

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return CompareText(a, b) < 0;
    }
};

struct ClassRegistry {
    std::mutex lock;
    std::map<std::string, tRegisterRec, CaseInsensitiveLess> classes;
};

ClassRegistry& Registry() {
    static ClassRegistry registry;
    return registry;
}

}  // namespace

// Names are kept as they are streamed (cut to 63 characters), so that a class
// with a longer name still reads back what it wrote.
void RegisterClass(const std::string& className, const tRegisterRec& record) {
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.classes.emplace(StreamedName(className), record);
}

const tRegisterRec* FindRegisteredClass(const std::string& className) {
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    const auto found = registry.classes.find(StreamedName(className));
    return found == registry.classes.end() ? nullptr : &found->second;
}

// ---- TObjectList ----

TObjectList::TObjectList() = default;

TObjectList::~TObjectList() {
    FreeAll();
    Clear();
}

void TObjectList::Error(int32_t offending) const {
    throw EListError(Format("List index out of bounds (%d)", offending));
}

// Adds 4 up to a capacity of 4, 8 up to 8, then the rounded square root:
// 4, 8, 16, 20, 24, 29, 34, 40, 46, 53, ...
void TObjectList::Grow() {
    int32_t delta;
    if (FCapacity <= 4)
        delta = 4;
    else if (FCapacity <= 8)
        delta = 8;
    else
        delta = static_cast<int32_t>(std::nearbyint(std::sqrt(static_cast<double>(FCapacity))));
    const int32_t newCapacity = FCapacity + delta;
    // The rule grows by small steps; the block itself grows by half, so that
    // appending stays linear even when the allocator has to move the block.
    if (newCapacity > FAllocated && newCapacity <= kMaxListSize)
        Reallocate(std::max(newCapacity, static_cast<int32_t>(std::min<int64_t>(
                                             kMaxListSize, FAllocated + FAllocated / 2))));
    SetCapacity(newCapacity);
}

void TObjectList::Reallocate(int32_t slots) {
    assert(slots >= FCount);
    if (slots == 0) {
        std::free(FItems);
        FItems = nullptr;
    } else {
        void* block = std::realloc(FItems, static_cast<size_t>(slots) * sizeof(TObject*));
        if (block == nullptr) throw std::bad_alloc();
        FItems = static_cast<TObject**>(block);
    }
    FAllocated = slots;
}

void TObjectList::SetCapacity(int32_t newCapacity) {
    if (newCapacity == FCapacity) return;
    if (newCapacity < FCount || newCapacity > kMaxListSize) Error(newCapacity);
    if (newCapacity > FAllocated || newCapacity < FCapacity) Reallocate(newCapacity);
    FCapacity = newCapacity;
}

// Items beyond a smaller count are left as they are: the caller owns them.
void TObjectList::SetCount(int32_t newCount) {
    if (newCount < 0 || newCount > kMaxListSize) Error(newCount);
    if (newCount > FCapacity) SetCapacity(newCount);
    if (newCount > FCount)
        std::memset(FItems + FCount, 0, static_cast<size_t>(newCount - FCount) * sizeof(TObject*));
    FCount = newCount;
}

TObject* TObjectList::Items(int32_t index) const {
    if (index < 0 || index >= FCount) Error(index);
    return FItems[index];
}

void TObjectList::Put(int32_t index, TObject* item) {
    if (index < 0 || index >= FCount) Error(index);
    FItems[index] = item;
}

void TObjectList::InsertAt(int32_t index, TObject* item) {
    assert(index >= 0 && index <= FCount);
    if (FCount == FCapacity) Grow();
    if (index < FCount)
        std::memmove(FItems + index + 1, FItems + index,
                     static_cast<size_t>(FCount - index) * sizeof(TObject*));
    FItems[index] = item;
    ++FCount;
}

int32_t TObjectList::Add(TObject* item) {
    InsertAt(FCount, item);
    return FCount - 1;
}

void TObjectList::Insert(int32_t index, TObject* item) {
    if (index < 0 || index > FCount) Error(index);
    InsertAt(index, item);
}

int32_t TObjectList::IndexOf(TObject* item) const {
    for (int32_t i = 0; i < FCount; ++i)
        if (FItems[i] == item) return i;
    return -1;
}

TObject* TObjectList::First() const {
    return Items(0);
}

TObject* TObjectList::Last() const {
    return Items(FCount - 1);
}

TObject* TObjectList::Adjacent(TObject* item, bool forward) const {
    if (item == nullptr) return forward ? First() : Last();
    const int32_t index = IndexOf(item);
    if (index < 0)
        throw EListError(Format("tObject %s not in item list", item->ClassName().c_str()));
    const int32_t neighbour = forward ? index + 1 : index - 1;
    return neighbour >= 0 && neighbour < FCount ? FItems[neighbour] : nullptr;
}

void TObjectList::Clear() {
    std::free(FItems);
    FItems = nullptr;
    FCount = 0;
    FCapacity = 0;
    FAllocated = 0;
}

void TObjectList::FreeObject(TObject* item) {
    if (OwnsObjects) delete item;
}

void TObjectList::FreeAll() {
    if (OwnsObjects)
        for (int32_t i = 0; i < FCount; ++i) FreeObject(FItems[i]);
    Clear();
}

// ---- Stream form ----

void TObjectList::WriteItems(TStream& stream) const {
    uint8_t count[4];
    PutLE32(count, static_cast<uint32_t>(FCount));
    stream.WriteBuffer(count, sizeof count);
    for (int32_t i = 0; i < FCount; ++i) {
        const TObject* item = FItems[i];
        if (item == nullptr) throw EClassNotFound("Nil Source Class!");
        const std::string className = item->ClassName();
        const tRegisterRec* record = FindRegisteredClass(className);
        if (record == nullptr)
            throw EClassNotFound(Format("Source Class <%s> not registered", className.c_str()));
        const std::string name = StreamedName(className);
        WriteByte(stream, static_cast<uint8_t>(name.size()));
        stream.WriteBuffer(name.data(), static_cast<int32_t>(name.size()));
        if (record->write) record->write(*item, stream);
    }
}

void TObjectList::ReadItems(TStream& stream) {
    uint8_t countBytes[4];
    stream.ReadBuffer(countBytes, sizeof countBytes);
    const int32_t count = static_cast<int32_t>(GetLE32(countBytes));
    if (count < 0 || count > kMaxListSize - FCount) Error(count);
    // Every item takes at least its length byte: a count the stream cannot
    // hold fails on reading, so it must not reserve a huge block first.
    if (FCount + count > FCapacity && count <= stream.Size() - stream.Position())
        SetCapacity(FCount + count);

    for (int32_t i = 0; i < count; ++i) {
        std::string name(ReadByte(stream), '\0');
        stream.ReadBuffer(name.data(), static_cast<int32_t>(name.size()));
        const tRegisterRec* record = FindRegisteredClass(name);
        if (record == nullptr || !record->create)
            throw EClassNotFound(Format("Class <%s> not registered", name.c_str()));
        std::unique_ptr<TObject> item(record->create());
        if (record->read) record->read(*item, stream);
        const int32_t countBefore = FCount;
        Add(item.get());
        // A sorted list that ignores a duplicate leaves the item with us.
        if (FCount != countBefore) item.release();
    }
}

void TObjectList::WriteData(TStream& stream) const {
    WriteByte(stream, OwnsObjects ? 1 : 0);
    WriteItems(stream);
}

void TObjectList::ReadData(TStream& stream) {
    OwnsObjects = ReadByte(stream) != 0;
    ReadItems(stream);
}

// ---- TSortedObjectList ----

void TSortedObjectList::Put(int32_t, TObject*) {
    throw EListError("Cannot <Put> an Object in a sorted list!");
}

// The listed item is always compared first. With dpAccept the search runs on
// to the first item not below the key, so an equal item goes before its
// equals; otherwise it stops at the equal item it meets.
bool TSortedObjectList::Find(const TObject* key, int32_t& index) const {
    // Items mostly arrive in order (archive order): a key above the last
    // item belongs at the end, where the search below would also end.
    if (FCount > 0 && Compare(KeyOf(FItems[FCount - 1]), key) < 0) {
        index = FCount;
        return false;
    }
    int32_t lo = 0;
    int32_t hi = FCount - 1;
    bool found = false;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = Compare(KeyOf(FItems[mid]), key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (Duplicates != dpAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int32_t TSortedObjectList::IndexOf(TObject* item) const {
    int32_t index;
    return Find(KeyOf(item), index) ? index : -1;
}

void TSortedObjectList::Insert(int32_t, TObject* item) {
    int32_t index;
    if (Find(KeyOf(item), index)) {
        if (Duplicates == dpIgnore) return;
        if (Duplicates == dpError) throw EListError("Duplicate Object index");
    }
    InsertAt(index, item);
}

int32_t TSortedObjectList::Add(TObject* item) {
    TSortedObjectList::Insert(0, item);
    return 0;
}

void TSortedObjectList::WriteData(TStream& stream) const {
    WriteByte(stream, Duplicates);
    TObjectList::WriteData(stream);
}

void TSortedObjectList::ReadData(TStream& stream) {
    const uint8_t duplicates = ReadByte(stream);
    if (duplicates > dpError)
        throw EReadError(Format("Invalid duplicates policy (%d)", duplicates));
    Duplicates = static_cast<TDuplicatePolicy>(duplicates);
    TObjectList::ReadData(stream);
}

}  // namespace quarlen
