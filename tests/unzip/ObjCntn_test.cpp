// Tests of the object containers: growth, index errors, ownership, the
// duplicates policies of the sorted list, and the stream form with the class
// registry.
#include "ObjCntn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LittleEndian.h"

namespace quarlen {
namespace {

// A keyed item that counts its destructions.
class TKeyItem : public TObject {
  public:
    // The default arguments let the registry's factory create an item with key 0 and no counter.
    // Destroyed is only pointed to, so its counter must outlive the item.
    explicit TKeyItem(int key = 0, int* destroyed = nullptr) : Key(key), Destroyed(destroyed) {}
    ~TKeyItem() override {
        if (Destroyed != nullptr) ++*Destroyed;
    }
    std::string ClassName() const override { return "TKeyItem"; }
    int Key;
    int* Destroyed;
};

// Never registered under its own name. It provokes the not-registered error on write and serves as
// the factory of the case-only duplicate registration, which is ignored.
class TUnregisteredItem : public TObject {
  public:
    std::string ClassName() const override { return "TUnregisteredItem"; }
};

// Its class name is 70 characters long, to show how the stream form writes a name longer than its
// length byte allows.
class TLongNamedItem : public TKeyItem {
  public:
    using TKeyItem::TKeyItem;
    std::string ClassName() const override { return std::string(70, 'L'); }
};

// Orders by Key. Compare casts both sides to TKeyItem, so only TKeyItem and its subclasses may go
// into this list.
class TKeyList : public TSortedObjectList {
  public:
    using TSortedObjectList::TSortedObjectList;
    int Compare(const TObject* listed, const TObject* key) const override {
        const int a = static_cast<const TKeyItem*>(listed)->Key;
        const int b = static_cast<const TKeyItem*>(key)->Key;
        return a < b ? -1 : (a > b ? 1 : 0);
    }
};

// A stream over a byte string, enough for the stream form.
class TBytesStream : public TStream {
  public:
    std::string Bytes;
    // Copies at most what lies between FPosition and the end. When the position is at or past the
    // end, got is zero or negative and nothing is read.
    int32_t Read(void* buffer, int32_t count) override {
        const int32_t got = static_cast<int32_t>(
            std::min<int64_t>(count, static_cast<int64_t>(Bytes.size()) - FPosition));
        if (got <= 0) return 0;
        std::memcpy(buffer, Bytes.data() + FPosition, static_cast<size_t>(got));
        FPosition += got;
        return got;
    }
    int32_t Write(const void* buffer, int32_t count) override {
        // Overwrites count bytes at the position, and the string grows when the write runs past
        // its end.
        Bytes.replace(static_cast<size_t>(FPosition), static_cast<size_t>(count),
                      static_cast<const char*>(buffer), static_cast<size_t>(count));
        FPosition += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t base = origin == soBeginning ? 0
                             : origin == soCurrent ? FPosition
                                                   : static_cast<int64_t>(Bytes.size());
        FPosition = base + offset;
        return FPosition;
    }

  private:
    int64_t FPosition = 0;
};

// Reads Key from every slot, so the list must hold TKeyItems and no empty slots.
std::vector<int> Keys(const TObjectList& list) {
    std::vector<int> keys;
    for (int32_t i = 0; i < list.Count(); ++i)
        keys.push_back(static_cast<TKeyItem*>(list.Items(i))->Key);
    return keys;
}

// Returns the EListError's message, or a marker text when nothing was thrown. Any other exception
// passes through.
std::string ListErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EListError& e) {
        return e.what();
    }
    return "(no EListError)";
}

// The same stack item is added 53 times. Ownership is off because this item must not be freed.
// Only changes of capacity are recorded: doubling up to 16, then steps of 4, 4, 5, 5, 6, 6 and 7.
// Clear drops the capacity to 0.
TEST(ObjectList, CapacityFollowsGrowthRule) {
    TObjectList list;
    list.OwnsObjects = false;
    TKeyItem item;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 53; ++i) {
        list.Add(&item);
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
        if (list.Count() == 17) {
            EXPECT_EQ(list.Capacity(), 20);
        }
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 16, 20, 24, 29, 34, 40, 46, 53}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

// Each case runs against a fresh list of three items, and the list must still be unchanged after
// the throw. First on an empty list reports 0, while Last reports -1.
TEST(ObjectList, IndexErrorsNameTheOffendingValue) {
    TKeyItem a(1), b(2), c(3);
    TObjectList list;
    list.OwnsObjects = false;
    TObjectList empty;
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* message;
    };
    const Case cases[] = {
        {"Items(-1)", [&] { list.Items(-1); }, "List index out of bounds (-1)"},
        {"Items(Count)", [&] { list.Items(3); }, "List index out of bounds (3)"},
        {"Put(Count)", [&] { list.Put(3, &a); }, "List index out of bounds (3)"},
        {"Insert(Count+1)", [&] { list.Insert(4, &a); }, "List index out of bounds (4)"},
        {"Insert(-1)", [&] { list.Insert(-1, &a); }, "List index out of bounds (-1)"},
        {"capacity below count", [&] { list.SetCapacity(2); }, "List index out of bounds (2)"},
        {"capacity too large", [&] { list.SetCapacity(0x1FFFFFFF); },
         "List index out of bounds (536870911)"},
        {"negative count", [&] { list.SetCount(-1); }, "List index out of bounds (-1)"},
        {"count too large", [&] { list.SetCount(0x1FFFFFFF); },
         "List index out of bounds (536870911)"},
        {"First on empty", [&] { empty.First(); }, "List index out of bounds (0)"},
        {"Last on empty", [&] { empty.Last(); }, "List index out of bounds (-1)"},
        {"Adjacent(none, forward) on empty", [&] { empty.Adjacent(nullptr, true); },
         "List index out of bounds (0)"},
    };
    for (const Case& test : cases) {
        list.Clear();
        list.Add(&a);
        list.Add(&b);
        list.Add(&c);
        EXPECT_EQ(ListErrorOf(test.action), test.message) << test.what;
        EXPECT_EQ(Keys(list), (std::vector<int>{1, 2, 3})) << test.what;
    }
}

// The list owns its items by default, so all four counters fire when it leaves scope. Insert at
// Count (3) appends, whereas Count+1 is refused, as tested above.
TEST(ObjectList, PutInsertIndexOfAndSetCount) {
    int destroyed = 0;
    TKeyItem* a = new TKeyItem(1, &destroyed);
    TKeyItem* b = new TKeyItem(2, &destroyed);
    TKeyItem* c = new TKeyItem(3, &destroyed);
    TKeyItem* d = new TKeyItem(4, &destroyed);
    {
        TObjectList list;
        EXPECT_EQ(list.Add(a), 0);
        EXPECT_EQ(list.Add(c), 1);
        list.Insert(1, b);  // middle
        list.Insert(3, d);  // end
        EXPECT_EQ(Keys(list), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(list.IndexOf(c), 2);
        EXPECT_EQ(list.First(), a);
        EXPECT_EQ(list.Last(), d);

        // Put makes a appear twice, and IndexOf then returns its first slot. d is put back before
        // the scope ends so that each item is freed exactly once.
        list.Put(3, a);  // the replaced item is not freed
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(list.IndexOf(a), 0);
        EXPECT_EQ(list.IndexOf(d), -1);
        list.Put(3, d);

        list.SetCapacity(10);
        EXPECT_EQ(list.Capacity(), 10);
        // Growing the count fills the new slots with nullptr. Shrinking back to 4 drops those
        // empty slots.
        list.SetCount(6);  // new slots are empty
        EXPECT_EQ(list.Items(4), nullptr);
        EXPECT_EQ(list.Items(5), nullptr);
        list.SetCount(4);
        EXPECT_EQ(Keys(list), (std::vector<int>{1, 2, 3, 4}));
    }
    EXPECT_EQ(destroyed, 4);
}

// The first batch is cleared, and Clear never frees, even in an owning list, so kept frees those
// items later. For the second batch, an owning list frees 3 through FreeAll or its destructor; a
// non-owning list frees none. The count is checked before kept.clear so that kept's deletions are
// not counted.
TEST(ObjectList, OwnershipDecidesWhatIsFreed) {
    struct Case {
        bool ownsObjects;
        bool freeAll;  // else the list is destroyed
        int destroyed;
    };
    const Case cases[] = {{true, false, 3}, {false, false, 0}, {true, true, 3}, {false, true, 0}};
    for (const Case& test : cases) {
        int destroyed = 0;
        std::vector<std::unique_ptr<TKeyItem>> kept;
        {
            TObjectList list;
            list.OwnsObjects = test.ownsObjects;
            for (int key = 1; key <= 3; ++key) {
                auto* item = new TKeyItem(key, &destroyed);
                kept.emplace_back(item);  // Clear below leaves them ours
                list.Add(item);
            }
            list.Clear();  // drops the references without freeing
            EXPECT_EQ(destroyed, 0);
            for (int key = 1; key <= 3; ++key) {
                auto* item = new TKeyItem(key, &destroyed);
                if (!test.ownsObjects) kept.emplace_back(item);
                list.Add(item);
            }
            if (test.freeAll) {
                list.FreeAll();
                EXPECT_EQ(list.Count(), 0);
                EXPECT_EQ(list.Capacity(), 0);
            }
        }
        EXPECT_EQ(destroyed, test.destroyed) << test.ownsObjects << test.freeAll;
        kept.clear();
    }
}

// The same walk runs on a plain list and a sorted list, which hold a, b, c in the same order.
// nullptr starts at the first item (forward) or the last (backward), stepping off either end
// yields nullptr, and a foreign item throws with its class name.
TEST(ObjectList, AdjacentWalksNeighbours) {
    TKeyItem a(1), b(2), c(3), foreign(9);
    TObjectList plain;
    TKeyList sorted(dpError);
    for (TObjectList* list :
         {static_cast<TObjectList*>(&plain), static_cast<TObjectList*>(&sorted)}) {
        list->OwnsObjects = false;
        list->Add(&a);
        list->Add(&b);
        list->Add(&c);
        struct Case {
            TObject* item;
            bool forward;
            TObject* expected;
        };
        const Case cases[] = {{nullptr, true, &a}, {nullptr, false, &c}, {&a, true, &b},
                              {&b, false, &a},     {&c, true, nullptr},  {&a, false, nullptr}};
        for (const Case& test : cases)
            EXPECT_EQ(list->Adjacent(test.item, test.forward), test.expected) << list->ClassName();
        EXPECT_EQ(ListErrorOf([&] { list->Adjacent(&foreign, true); }),
                  "tObject TKeyItem not in item list");
    }
}

// Two items with equal keys can only be put in under dpAccept, so the list is built that way and
// the policy under test is switched on afterwards. The test expects 0 from every Add on the sorted
// list, whatever position the item takes.
TEST(SortedObjectList, DuplicatePolicies) {
    struct Case {
        TDuplicatePolicy policy;
        std::vector<int> tags;  // ids of the items with key 2, in list order
        const char* error;
    };
    const Case cases[] = {
        {dpAccept, {20, 21, 22}, ""},  // the newcomer goes before its equals
        {dpIgnore, {21, 22}, ""},
        {dpError, {21, 22}, "Duplicate Object index"},
    };
    for (const Case& test : cases) {
        int destroyed = 0;
        TKeyList list(test.policy);
        // Two equal items, only possible under dpAccept; built through it.
        list.Duplicates = dpAccept;
        TKeyItem* older = new TKeyItem(2, &destroyed);
        TKeyItem* old = new TKeyItem(2, &destroyed);
        for (int key : {5, 1, 4, 3}) EXPECT_EQ(list.Add(new TKeyItem(key, &destroyed)), 0);
        EXPECT_EQ(list.Add(older), 0);
        EXPECT_EQ(list.Add(old), 0);  // before older: list holds old(21), older(22)
        list.Duplicates = test.policy;

        auto* newcomer = new TKeyItem(2, &destroyed);
        std::string error;
        try {
            EXPECT_EQ(list.Add(newcomer), 0);
        } catch (const EListError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, test.error) << int(test.policy);

        std::vector<int> tags;
        for (int32_t i = 0; i < list.Count(); ++i) {
            TObject* item = list.Items(i);
            if (item == newcomer) tags.push_back(20);
            if (item == old) tags.push_back(21);
            if (item == older) tags.push_back(22);
        }
        EXPECT_EQ(tags, test.tags) << int(test.policy);
        const std::vector<int> keys = Keys(list);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << int(test.policy);
        EXPECT_EQ(keys.size(), 4 + test.tags.size());
        // Under dpIgnore and dpError the newcomer is not taken. IndexOf on a sorted list searches
        // by key, so it returns old's slot, and the test must delete the newcomer itself.
        if (test.policy != dpAccept) {
            EXPECT_EQ(list.IndexOf(newcomer), list.IndexOf(old));  // found by key
            delete newcomer;                                       // not taken: still ours
            EXPECT_EQ(destroyed, 1);
        }
    }
}

// Insert places each item by its key whatever index it is given. Put is refused, and the list
// stays unchanged. Key 5 is absent, so IndexOf gives -1.
TEST(SortedObjectList, InsertIgnoresIndexAndPutRaises) {
    TKeyList list(dpError);
    TKeyItem* three = new TKeyItem(3);
    list.Insert(0, three);
    list.Insert(0, new TKeyItem(7));
    list.Insert(2, new TKeyItem(1));
    EXPECT_EQ(Keys(list), (std::vector<int>{1, 3, 7}));
    EXPECT_EQ(list.IndexOf(three), 1);
    TKeyItem absent(5);
    EXPECT_EQ(list.IndexOf(&absent), -1);
    EXPECT_EQ(ListErrorOf([&] { list.Put(0, &absent); }),
              "Cannot <Put> an Object in a sorted list!");
    EXPECT_EQ(Keys(list), (std::vector<int>{1, 3, 7}));
}

// Both classes share one reader and one writer that store Key as 4 little-endian bytes. Two tests
// call this function; a repeated registration is ignored, so the second call changes nothing.
void RegisterTestClasses() {
    auto read = [](TObject& object, TStream& stream) {
        uint8_t bytes[4];
        stream.ReadBuffer(bytes, 4);
        static_cast<TKeyItem&>(object).Key = static_cast<int32_t>(GetLE32(bytes));
    };
    auto write = [](const TObject& object, TStream& stream) {
        uint8_t bytes[4];
        PutLE32(bytes, static_cast<uint32_t>(static_cast<const TKeyItem&>(object).Key));
        stream.WriteBuffer(bytes, 4);
    };
    RegisterClass("TKeyItem", {[] { return new TKeyItem; }, read, write});
    RegisterClass(std::string(70, 'L'), {[] { return new TLongNamedItem; }, read, write});
}

TEST(ObjCntnStream, RoundTripThroughRegisteredClasses) {
    RegisterTestClasses();
    // Names are case-insensitive; a second registration is ignored.
    RegisterClass("tkeyITEM", {[] { return new TUnregisteredItem; }, {}, {}});
    ASSERT_NE(FindRegisteredClass("TKEYITEM"), nullptr);
    std::unique_ptr<TObject> probe(FindRegisteredClass("tkeyitem")->create());
    EXPECT_EQ(probe->ClassName(), "TKeyItem");

    // Key -2 sorts first, so the stream's head shows the long-named item. Its 70-character name is
    // written with a length byte of 63 and only 63 characters.
    TKeyList source(dpAccept);
    source.Add(new TKeyItem(3));
    source.Add(new TLongNamedItem(-2));
    source.Add(new TKeyItem(70000));
    TBytesStream stream;
    source.WriteData(stream);

    // Duplicates, OwnsObjects, the count, then the first item's name and key.
    const std::string expectedHead = std::string("\x01\x01\x03\x00\x00\x00", 6) +
                                     std::string(1, 63) + std::string(63, 'L') +
                                     std::string("\xFE\xFF\xFF\xFF", 4);
    EXPECT_EQ(stream.Bytes.substr(0, expectedHead.size()), expectedHead);

    // copy starts with dpError and without ownership, and reading must replace both with the
    // stored values. The read of a 63-character name is expected to create the item registered
    // under the 70-character name, and to consume every written byte.
    stream.SetPosition(0);
    TKeyList copy(dpError);
    copy.OwnsObjects = false;
    copy.ReadData(stream);
    EXPECT_EQ(copy.Duplicates, dpAccept);
    EXPECT_TRUE(copy.OwnsObjects);
    EXPECT_EQ(Keys(copy), (std::vector<int>{-2, 3, 70000}));
    EXPECT_EQ(copy.Items(0)->ClassName(), std::string(70, 'L'));
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(stream.Bytes.size()));
}

TEST(ObjCntnStream, ErrorsNameTheClass) {
    RegisterTestClasses();
    auto writeError = [](TObjectList& list) {
        TBytesStream stream;
        try {
            list.WriteData(stream);
        } catch (const EClassNotFound& e) {
            return std::string(e.what());
        }
        return std::string("(no EClassNotFound)");
    };
    TObjectList unregistered;
    unregistered.Add(new TUnregisteredItem);
    EXPECT_EQ(writeError(unregistered), "Source Class <TUnregisteredItem> not registered");
    // SetCount leaves one empty slot, which has no class to name.
    TObjectList withHole;
    withHole.SetCount(1);
    EXPECT_EQ(writeError(withHole), "Nil Source Class!");

    TBytesStream stream;
    // One byte comes before the four count bytes here, where the sorted list's head above has two.
    // The count is 1, and the single name is the four letters of Nope.
    stream.Bytes = std::string("\x01\x01\x00\x00\x00\x04Nope", 10);
    TObjectList list;
    try {
        list.ReadData(stream);
        ADD_FAILURE() << "no EClassNotFound";
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class <Nope> not registered");
    }
}

// An announced count must never reserve capacity ahead of the items. A million with no items
// behind it fails with EReadError, while 2147483647 and -1 are refused with an EListError naming
// the value. In every case the capacity stays at 0.
TEST(ObjCntnStream, BadCountsDoNotReserve) {
    struct Case {
        const char* count;  // 4 bytes, little-endian
        const char* listError;
    };
    const Case cases[] = {
        {"\x40\x42\x0F\x00", nullptr},  // a million announced, none present
        {"\xFF\xFF\xFF\x7F", "List index out of bounds (2147483647)"},
        {"\xFF\xFF\xFF\xFF", "List index out of bounds (-1)"},
    };
    for (const Case& test : cases) {
        TBytesStream stream;
        // The explicit length of 4 keeps any zero bytes inside the count.
        stream.Bytes = std::string("\x01", 1) + std::string(test.count, 4);
        TObjectList list;
        if (test.listError != nullptr) {
            EXPECT_EQ(ListErrorOf([&] { list.ReadData(stream); }), test.listError);
        } else {
            EXPECT_THROW(list.ReadData(stream), EReadError);
        }
        EXPECT_EQ(list.Capacity(), 0);
    }
}

}  // namespace
}  // namespace quarlen
