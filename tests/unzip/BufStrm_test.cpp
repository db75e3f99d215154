// The buffered stream over an in-memory inner stream that counts its calls:
// block loads and stores, the from-end seek rule, putback, and the switches
// between reading and writing checked against a plain unbuffered model.
#include "BufStrm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace quarlen {
namespace {

// Block size for most cases. Tests that must cross boundaries with little data use blocks of 4, 8,
// 16 or 64 bytes instead.
constexpr int32_t kBlock = 8192;

// An inner stream over a byte vector. Writes past writeBudget bytes fail
// (short count), like a full disk.
class TMemoryInner : public TStream {
  public:
    // Defaults to an empty vector, so write tests start from an empty file and watch it grow.
    explicit TMemoryInner(std::vector<uint8_t> bytes = {}) : data(std::move(bytes)) {}

    // Counts every call, including ones that return nothing, so tests can tell block loads and
    // direct reads apart from reads served by the buffer. It returns the smaller of count and the
    // bytes left after pos. At or past the end that is 0, and pos does not move.
    int32_t Read(void* buffer, int32_t count) override {
        ++reads;
        const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - pos);
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, available));
        if (n > 0) std::memcpy(buffer, data.data() + pos, static_cast<size_t>(n));
        pos += n;
        return n;
    }
    // Every call is counted, even when the budget is spent. At most writeBudget bytes are taken
    // and the rest is dropped, so a store through the buffered stream sees a short count. For
    // example, a budget of 3 and 10 bytes gives 3, and the next call gives 0. Writing past the end
    // resizes the vector, so a gap is filled with zeros.
    int32_t Write(const void* buffer, int32_t count) override {
        ++writes;
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, writeBudget));
        writeBudget -= n;
        if (n <= 0) return 0;
        if (data.size() < static_cast<size_t>(pos + n)) data.resize(static_cast<size_t>(pos + n));
        std::memcpy(data.data() + pos, buffer, static_cast<size_t>(n));
        pos += n;
        return n;
    }
    // Adds the offset plainly to the chosen base, with soEnd based on the vector's size. A result
    // below zero returns -1 and leaves pos where it was.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t base = origin == soBeginning ? 0
                             : origin == soCurrent ? pos
                                                   : static_cast<int64_t>(data.size());
        if (base + offset < 0) return -1;
        pos = base + offset;
        return pos;
    }

    // The whole file. Tests compare it to expected bytes once the buffered stream is gone and has
    // stored its pending bytes.
    std::vector<uint8_t> data;
    int64_t pos = 0;
    int reads = 0;
    int writes = 0;
    // INT64_MAX leaves writes unlimited; tests lower it to make stores fail.
    int64_t writeBudget = INT64_MAX;
};

// i*7 alone would repeat every 256 bytes. Adding i/251 shifts each later run, so a slice taken
// from the wrong offset is unlikely to match. For example, i=1 gives 7, and i=251 gives (1757+1)
// mod 256 = 222.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

// Makes a single Read call and keeps only the bytes it delivered. A negative count becomes an
// empty result. The raw count goes to got when asked for.
std::vector<uint8_t> ReadExactly(TStream& stream, int32_t count, int32_t* got = nullptr) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    const int32_t n = stream.Read(bytes.data(), count);
    bytes.resize(static_cast<size_t>(std::max(n, 0)));
    if (got) *got = n;
    return bytes;
}

// Bytes [from, from+count). The caller keeps the range inside the vector.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    return {bytes.begin() + static_cast<ptrdiff_t>(from),
            bytes.begin() + static_cast<ptrdiff_t>(from + count)};
}

// A 10-byte read fetches a whole block, and the hook fires with the stream as sender. The next 100
// reads of 46 bytes end at 4610, still below 8192, so there is no second load.
TEST(BufStrmRead, SmallReadLoadsOneBlock) {
    const auto data = Pattern(3 * kBlock);
    TMemoryInner inner(data);
    TS_BufferStream stream(&inner, kBlock);
    int loads = 0;
    stream.OnBlockLoaded = [&](TObject* sender) {
        EXPECT_EQ(sender, &stream);
        ++loads;
    };

    EXPECT_EQ(ReadExactly(stream, 10), Slice(data, 0, 10));
    EXPECT_EQ(stream.Position(), 10);
    // The inner cursor standing at 8192 shows the whole first block was fetched, not just 10
    // bytes.
    EXPECT_EQ(inner.pos, kBlock);
    EXPECT_EQ(stream.Mode(), smReading);

    // Header-sized reads inside the block and position queries stay in memory.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(ReadExactly(stream, 46), Slice(data, 10 + i * 46, 46));
    EXPECT_EQ(stream.Position(), 10 + 100 * 46);
    EXPECT_EQ(inner.reads, 1);
    EXPECT_EQ(loads, 1);
}

TEST(BufStrmRead, RequestsAcrossBlocksDeliverBytesInOrder) {
    struct Case {
        const char* name;
        int32_t blockSize;
        size_t dataSize;
        std::vector<int32_t> requests;
        int expectedInnerReads;
    };
    // For "spans several blocks": reading 3 loads bytes 0..15 (1). Of the 90, 13 come from the
    // buffer, 64 come as four whole blocks in one read (2), and the last 13 load the block at 80
    // (3). For "one-byte reads": loads at 0, 4 and 8, then the eleventh request hits the end and
    // makes a fourth, empty read.
    const Case cases[] = {
        {"crosses one boundary", kBlock, 3 * kBlock, {kBlock - 4, 10}, 2},
        // Whole blocks of a large request come in one read.
        {"spans several blocks", 16, 100, {3, 90}, 3},
        {"exactly one block each", 16, 64, {16, 16, 16, 16}, 4},
        {"short at the end", 16, 40, {30, 30}, 3},
        {"one-byte reads", 4, 10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = Pattern(c.dataSize);
        TMemoryInner inner(data);
        TS_BufferStream stream(&inner, c.blockSize);
        std::vector<uint8_t> got;
        for (int32_t request : c.requests) {
            const auto part = ReadExactly(stream, request);
            got.insert(got.end(), part.begin(), part.end());
        }
        // Requests can ask for more than the data holds. In "short at the end", 60 bytes are asked
        // for and 40 arrive.
        const size_t expectedSize = std::min<size_t>(
            c.dataSize,
            static_cast<size_t>(std::accumulate(c.requests.begin(), c.requests.end(), 0)));
        EXPECT_EQ(got, Slice(data, 0, expectedSize));
        EXPECT_EQ(stream.Position(), static_cast<int64_t>(expectedSize));
        EXPECT_EQ(inner.reads, c.expectedInnerReads);
    }
}

// After the last byte, a read returns 0, drops the stream to idle and keeps the position. This
// holds for an empty inner stream too.
TEST(BufStrmRead, ReadAtEndReturnsZeroAndGoesIdle) {
    for (size_t size : {size_t{0}, size_t{100}}) {
        SCOPED_TRACE(size);
        TMemoryInner inner(Pattern(size));
        TS_BufferStream stream(&inner, kBlock);
        ReadExactly(stream, static_cast<int32_t>(size));
        int32_t got = -1;
        ReadExactly(stream, 1, &got);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(stream.Mode(), smIdle);
        EXPECT_EQ(stream.Position(), static_cast<int64_t>(size));
    }
}

// Each case starts on a new stream, and the read after the seek proves the cursor landed on the
// right byte.
TEST(BufStrmSeek, TargetsByOrigin) {
    struct Case {
        const char* name;
        int64_t readFirst;  // bytes read before the seek
        int64_t offset;
        TSeekOrigin origin;
        int64_t expected;
    };
    // A 100-byte inner stream; from the end both signs count backwards.
    const Case cases[] = {
        {"from end, positive", 0, 10, soEnd, 90},
        {"from end, negative", 0, -10, soEnd, 90},
        {"from end, zero", 30, 0, soEnd, 100},
        {"from end after reads", 30, 10, soEnd, 90},
        {"from beginning", 30, 42, soBeginning, 42},
        {"from current after reads", 30, 5, soCurrent, 35},
        {"from current backwards", 30, -20, soCurrent, 10},
    };
    const auto data = Pattern(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryInner inner(data);
        TS_BufferStream stream(&inner, kBlock);
        // A readFirst of 0 still makes one zero-count Read call.
        ReadExactly(stream, static_cast<int32_t>(c.readFirst));
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.expected);
        EXPECT_EQ(stream.Position(), c.expected);
        // Near the end the 5-byte read is cut short. At 100 it yields nothing.
        EXPECT_EQ(ReadExactly(stream, 5), Slice(data, static_cast<size_t>(c.expected),
                                                std::min<size_t>(5, 100 - c.expected)));
    }
}

// All 100 bytes fit in one block, so every seek below stays inside the loaded block and the reads
// counter stays at 1.
TEST(BufStrmSeek, ToCurrentPositionKeepsTheBlockAndElsewhereDropsIt) {
    const auto data = Pattern(100);
    TMemoryInner inner(data);
    TS_BufferStream stream(&inner, kBlock);
    ReadExactly(stream, 10);
    EXPECT_EQ(stream.Seek(10, soBeginning), 10);
    EXPECT_EQ(stream.Seek(0, soCurrent), 10);
    EXPECT_EQ(stream.Mode(), smReading);
    EXPECT_EQ(ReadExactly(stream, 5), Slice(data, 10, 5));
    EXPECT_EQ(inner.reads, 1);

    // A target inside the loaded block only moves the cursor.
    EXPECT_EQ(stream.Seek(20, soBeginning), 20);
    EXPECT_EQ(stream.Mode(), smReading);
    EXPECT_EQ(ReadExactly(stream, 5), Slice(data, 20, 5));
    EXPECT_EQ(stream.Seek(2, soBeginning), 2);
    EXPECT_EQ(ReadExactly(stream, 3), Slice(data, 2, 3));
    EXPECT_EQ(inner.reads, 1);

    // Outside it, the block is dropped and loaded afresh.
    TMemoryInner big(Pattern(3 * kBlock));
    TS_BufferStream far(&big, kBlock);
    ReadExactly(far, 10);
    EXPECT_EQ(far.Seek(kBlock + 5, soBeginning), kBlock + 5);
    EXPECT_EQ(far.Mode(), smIdle);
    // Pattern is deterministic, so a new copy equals the bytes given to big.
    EXPECT_EQ(ReadExactly(far, 5), Slice(Pattern(3 * kBlock), kBlock + 5, 5));
    EXPECT_EQ(big.reads, 2);
}

// 120 bytes written over a 50-byte file stay pending because they are below a block. The size and
// the seek from the end count them, giving 120-10 = 110, and the seek stores them, replacing all
// 50 old bytes.
TEST(BufStrmSeek, EndCountsPendingBytesPastTheInnerEnd) {
    TMemoryInner inner(Pattern(50));
    TS_BufferStream stream(&inner, kBlock);
    const std::vector<uint8_t> bytes(120, 0xEE);
    ASSERT_EQ(stream.Write(bytes.data(), 120), 120);
    EXPECT_EQ(stream.Size(), 120);  // standing at the end: nothing is stored
    EXPECT_EQ(inner.writes, 0);
    EXPECT_EQ(stream.Seek(-10, soEnd), 110);
    EXPECT_EQ(inner.data, bytes);
}

// The EStreamError handler comes first, so an error of that type counts as a failure. Only the
// general Exception with the formatted message passes.
TEST(BufStrmSeek, InvalidOriginAndFailedStoreRaise) {
    TMemoryInner inner(Pattern(100));
    TS_BufferStream stream(&inner, kBlock);
    for (int origin : {3, -1}) {
        try {
            stream.Seek(0, static_cast<TSeekOrigin>(origin));
            ADD_FAILURE() << "no exception for origin " << origin;
        } catch (const EStreamError&) {
            ADD_FAILURE() << "a general exception is expected";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), Format("Invalid seek origin (%d)", origin));
        }
    }

    // The 10 bytes fit in the buffer, so the write reports all of them. Only the store forced by
    // the seek meets the 3-byte budget and raises "Seek error".
    inner.writeBudget = 3;
    ASSERT_EQ(stream.Write("0123456789", 10), 10);
    try {
        stream.Seek(0, soBeginning);
        ADD_FAILURE() << "no exception for a failed store";
    } catch (const EStreamError&) {
        ADD_FAILURE() << "a general exception is expected";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Seek error");
    }
}

TEST(BufStrmWrite, FullBlocksGoOutAndTheRestWaits) {
    struct Case {
        int32_t count;
        int expectedWrites;
        size_t expectedStored;
        TStreamMode expectedMode;
    };
    // kBlock+1 sends one block and leaves 1 byte pending, so the mode stays writing. Writes that
    // end on a block boundary leave nothing pending and go idle.
    const Case cases[] = {
        {100, 0, 0, smWriting},
        {kBlock, 1, kBlock, smIdle},
        {kBlock + 1, 1, kBlock, smWriting},
        {3 * kBlock, 1, 3 * kBlock, smIdle},  // whole blocks go out in one write
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const auto bytes = Pattern(static_cast<size_t>(c.count));
        TMemoryInner inner;
        {
            TS_BufferStream stream(&inner, kBlock);
            int stores = 0;
            stream.OnBlockStored = [&](TObject*) { ++stores; };
            EXPECT_EQ(stream.Write(bytes.data(), c.count), c.count);
            EXPECT_EQ(inner.writes, c.expectedWrites);
            // One OnBlockStored call per inner write, even when that write carries several blocks.
            EXPECT_EQ(stores, c.expectedWrites);
            EXPECT_EQ(inner.data.size(), c.expectedStored);
            EXPECT_EQ(stream.Mode(), c.expectedMode);
            EXPECT_EQ(stream.Position(), c.count);
        }
        // Destruction stores what was pending.
        EXPECT_EQ(inner.data, bytes);
    }
}

TEST(BufStrmWrite, PendingBytesGoOutOnSeek) {
    TMemoryInner inner;
    TS_BufferStream stream(&inner, kBlock);
    const auto bytes = Pattern(kBlock + 1);
    ASSERT_EQ(stream.Write(bytes.data(), kBlock + 1), kBlock + 1);
    // Only the full block has gone out. The extra byte waits until the seek.
    EXPECT_EQ(inner.data.size(), static_cast<size_t>(kBlock));
    EXPECT_EQ(stream.Seek(0, soBeginning), 0);
    EXPECT_EQ(inner.data, bytes);
    EXPECT_EQ(stream.Mode(), smIdle);
}

TEST(BufStrmWrite, FailedStoreShowsAsShortWrite) {
    struct Case {
        int64_t budget;
        int32_t count;
        int32_t expected;
    };
    // The result counts only the bytes that reached the inner stream, plus bytes still pending. In
    // the second case 40 bytes make two whole blocks and 8 over; with a budget of 16 only 16 land.
    const Case cases[] = {
        {0, 16, 0},    // the only block fails, even when it ends the request
        {16, 40, 16},  // the first block goes out, the second fails
        {0, 10, 10},   // nothing stored yet: the bytes are pending
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TMemoryInner inner;
        inner.writeBudget = c.budget;
        TS_BufferStream stream(&inner, 16);
        const auto bytes = Pattern(static_cast<size_t>(c.count));
        EXPECT_EQ(stream.Write(bytes.data(), c.count), c.expected);
    }
}

// Putback writes over the byte just before the cursor: after one byte is read, 0xAA is read back
// in place of data[0], followed by data[1].
TEST(BufStrmUnget, PutsBackAfterAReadOnly) {
    const auto data = Pattern(100);
    TMemoryInner inner(data);
    TS_BufferStream stream(&inner, kBlock);
    ReadExactly(stream, 1);
    stream.UngetByte(0xAA);
    const auto got = ReadExactly(stream, 2);
    EXPECT_EQ(got, (std::vector<uint8_t>{0xAA, data[1]}));

    auto expectOverflow = [&](const char* when) {
        SCOPED_TRACE(when);
        try {
            stream.UngetByte(0x55);
            ADD_FAILURE() << "no exception";
        } catch (const EStreamError& e) {
            EXPECT_EQ(e.Message(), "Putback overflow");
        }
    };
    // Even a seek that stays inside the loaded block takes away the room for a putback.
    stream.Seek(5, soBeginning);
    expectOverflow("just sought");

    TMemoryInner freshInner(data);
    TS_BufferStream fresh(&freshInner, kBlock);
    // A zero-byte read loads nothing, so there is still nothing to put back.
    ReadExactly(fresh, 0);
    try {
        fresh.UngetByte(0x55);
        ADD_FAILURE() << "no exception on a fresh stream";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(), "Putback overflow");
    }
}

// Operations applied both to a buffered stream and to an unbuffered model:
// every mix of reads, writes and seeks must leave the same bytes and deliver
// the same reads.
struct Op {
    char kind;  // 'r' read count, 'w' write count, 's' seek to count from the beginning
    int32_t count;
};

// The reference behaviour: a plain vector and cursor with no buffering.
struct Model {
    std::vector<uint8_t> data;
    int64_t pos = 0;
    // Clamps to the bytes left. A cursor at or past the end reads nothing.
    std::vector<uint8_t> Read(int32_t count) {
        const auto n = static_cast<size_t>(
            std::clamp<int64_t>(static_cast<int64_t>(data.size()) - pos, 0, count));
        auto out = Slice(data, static_cast<size_t>(pos), n);
        pos += static_cast<int64_t>(n);
        return out;
    }
    void Write(const std::vector<uint8_t>& bytes) {
        if (bytes.empty()) return;  // writing nothing does not extend the file
        // Writing beyond the end fills the gap with zeros, as the inner stream does.
        if (data.size() < pos + bytes.size()) data.resize(pos + bytes.size());
        std::copy(bytes.begin(), bytes.end(), data.begin() + pos);
        pos += static_cast<int64_t>(bytes.size());
    }
};

TEST(BufStrmSwitch, MixedReadsAndWritesMatchAnUnbufferedModel) {
    struct Case {
        const char* name;
        int32_t blockSize;
        size_t innerSize;
        std::vector<Op> ops;
    };
    // For "write past the end then read": the 10-byte file gets 20 bytes at 5, grows to 25, the
    // read at 25 yields nothing, and the final read returns 25 bytes.
    const Case cases[] = {
        {"read after pending writes", 16, 40, {{'w', 10}, {'r', 5}, {'s', 0}, {'r', 40}}},
        {"read after a write that filled a block",
         16,
         40,
         {{'w', 16}, {'r', 4}, {'s', 0}, {'r', 40}}},
        {"read after writes spanning blocks",
         16,
         100,
         {{'w', 37}, {'r', 20}, {'w', 3}, {'s', 0}, {'r', 100}}},
        {"write after reads", 16, 40, {{'r', 10}, {'w', 5}, {'s', 0}, {'r', 40}}},
        {"write after reads across blocks",
         16,
         100,
         {{'r', 20}, {'w', 20}, {'r', 3}, {'s', 0}, {'r', 100}}},
        {"write after a read at the end",
         16,
         20,
         {{'r', 20}, {'r', 1}, {'w', 3}, {'s', 0}, {'r', 30}}},
        {"alternating",
         8,
         64,
         {{'r', 5}, {'w', 9}, {'r', 2}, {'w', 1}, {'r', 30}, {'w', 20}, {'s', 10}, {'r', 70}}},
        {"write past the end then read",
         kBlock,
         10,
         {{'s', 5}, {'w', 20}, {'r', 5}, {'s', 0}, {'r', 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto initial = Pattern(c.innerSize);
        TMemoryInner inner(initial);
        Model model{initial};
        std::vector<uint8_t> got, expected;
        // Each write uses the next byte value, so a misplaced write shows in the final bytes.
        uint8_t marker = 0xC0;
        {
            TS_BufferStream stream(&inner, c.blockSize);
            for (const Op& op : c.ops) {
                if (op.kind == 'r') {
                    const auto part = ReadExactly(stream, op.count);
                    got.insert(got.end(), part.begin(), part.end());
                    const auto modelPart = model.Read(op.count);
                    expected.insert(expected.end(), modelPart.begin(), modelPart.end());
                } else if (op.kind == 'w') {
                    const std::vector<uint8_t> bytes(static_cast<size_t>(op.count), marker++);
                    ASSERT_EQ(stream.Write(bytes.data(), op.count), op.count);
                    model.Write(bytes);
                } else {
                    stream.Seek(op.count, soBeginning);
                    model.pos = op.count;
                }
                // Checked after every operation, so a drift shows at the op that caused it.
                ASSERT_EQ(stream.Position(), model.pos);
            }
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(inner.data, model.data);
    }
}

// After whole blocks went straight from the file to the caller, the block
// loaded before them is stale: a seek that looks inside it, a write and a
// putback must all see the bytes that stand at their place.
TEST(BufStrmDirectRead, LaterSeekWriteAndPutbackSeeTheFile) {
    const auto data = Pattern(4 * kBlock);
    TMemoryInner inner(data);
    TS_BufferStream stream(&inner, kBlock);
    // This loads block 0 and then empties it from the buffer. The full-block read that follows
    // comes straight from the file.
    ReadExactly(stream, 10);
    ReadExactly(stream, kBlock - 10);
    EXPECT_EQ(ReadExactly(stream, kBlock), Slice(data, kBlock, kBlock));
    // 10000 lies in the block that went straight to the caller, not in the one still held, so the
    // byte must come from the file.
    EXPECT_EQ(stream.Seek(10000, soBeginning), 10000);
    EXPECT_EQ(ReadExactly(stream, 1), Slice(data, 10000, 1));

    stream.Seek(0, soBeginning);
    ReadExactly(stream, kBlock);  // one direct read from an idle stream
    // The byte put back is the file's own byte before the cursor, so reading on must show the file
    // across the boundary.
    stream.UngetByte(data[kBlock - 1]);
    EXPECT_EQ(stream.Position(), kBlock - 1);
    EXPECT_EQ(ReadExactly(stream, 2), Slice(data, kBlock - 1, 2));

    stream.Seek(0, soBeginning);
    // A two-block direct read. The write then lands at 2*kBlock, and only that byte may change in
    // the file.
    ReadExactly(stream, 2 * kBlock);
    const uint8_t mark[1] = {0xEE};
    ASSERT_EQ(stream.Write(mark, 1), 1);
    stream.Seek(0, soBeginning);  // stores the pending byte
    auto expected = data;
    expected[2 * kBlock] = 0xEE;
    EXPECT_EQ(inner.data, expected);
}

// A write after a direct read that found nothing must not store a buffer
// that was never filled.
TEST(BufStrmDirectRead, WriteAfterAnEmptyDirectReadStoresOnlyItsBytes) {
    // An empty file: the block-sized read finds nothing.
    TMemoryInner inner;
    {
        TS_BufferStream stream(&inner, kBlock);
        int32_t got = -1;
        ReadExactly(stream, kBlock, &got);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(stream.Mode(), smIdle);
        ASSERT_EQ(stream.Write("abc", 3), 3);
    }
    // Exactly the three bytes: no part of the unfilled buffer reaches the file.
    EXPECT_EQ(inner.data, (std::vector<uint8_t>{'a', 'b', 'c'}));
}

// Random mixes of reads, writes, seeks from every origin and putbacks, with
// sizes around the block size so that both speed paths (whole blocks without
// a copy, seeks that only move the cursor) meet each other and the switches
// between reading and writing.
TEST(BufStrmSwitch, RandomOperationsMatchAnUnbufferedModel) {
    for (const int32_t blockSize : {16, 64, kBlock}) {
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(testing::Message() << "block " << blockSize << " seed " << seed);
            std::mt19937 random(seed);
            // Bound must be positive. Every call site passes at least 3.
            auto below = [&](int64_t bound) {
                return static_cast<int64_t>(random() % static_cast<uint32_t>(bound));
            };
            // One time in three, any size below three blocks. Otherwise sizes on either side of
            // one and two block boundaries, where the read and write paths change.
            auto size = [&]() -> int32_t {
                const int32_t near[] = {0,
                                        1,
                                        blockSize - 1,
                                        blockSize,
                                        blockSize + 1,
                                        2 * blockSize - 1,
                                        2 * blockSize,
                                        2 * blockSize + 1};
                if (below(3) == 0) return static_cast<int32_t>(below(3 * blockSize));
                return near[below(std::size(near))];
            };
            // Five blocks plus a random tail, so the file rarely ends on a block boundary.
            const auto initial = Pattern(static_cast<size_t>(5 * blockSize + below(blockSize)));
            TMemoryInner inner(initial);
            Model model{initial};
            uint8_t marker = 0x80;
            int32_t lastRead = 0;
            {
                TS_BufferStream stream(&inner, blockSize);
                for (int step = 0; step < 200; ++step) {
                    // 0-3 read, 4-5 write, 6 seek from the beginning, 7 from the current position,
                    // 8 from the end, 9 putback.
                    const int64_t kind = below(10);
                    if (kind < 4) {
                        const int32_t count = size();
                        const auto got = ReadExactly(stream, count);
                        ASSERT_EQ(got, model.Read(count))
                            << "read " << count << " at step " << step;
                        lastRead = static_cast<int32_t>(got.size());
                    } else if (kind < 6) {
                        const std::vector<uint8_t> bytes(static_cast<size_t>(size()), marker++);
                        const auto count = static_cast<int32_t>(bytes.size());
                        ASSERT_EQ(stream.Write(bytes.data(), count), count);
                        model.Write(bytes);
                        lastRead = 0;
                    } else if (kind < 9) {
                        // The logical end counts a position past the data.
                        const auto end =
                            std::max(static_cast<int64_t>(model.data.size()), model.pos);
                        // Kind 6 may aim up to a block past the end. Kinds 7 and 8 replace this
                        // with a target up to two blocks back from the cursor or from the end.
                        int64_t target = below(end + blockSize);
                        if (kind == 7)
                            target = std::max<int64_t>(0, model.pos - below(2 * blockSize));
                        if (kind == 8) target = std::max<int64_t>(0, end - below(2 * blockSize));
                        const TSeekOrigin origin = kind == 6   ? soBeginning
                                                   : kind == 7 ? soCurrent
                                                               : soEnd;
                        // From the end, only offsets of zero or below are used, since both signs
                        // count backwards. For example, end 100 and target 90 give -10.
                        const int64_t offset = origin == soBeginning ? target
                                               : origin == soCurrent ? target - model.pos
                                                                     : -(end - target);
                        ASSERT_EQ(stream.Seek(offset, origin), target);
                        model.pos = target;
                        lastRead = 0;
                    } else if (lastRead > 0) {
                        // Putting back the byte just read is a step back, when
                        // the buffer has room for it.
                        try {
                            // The byte put back equals the byte just read, so the file content is
                            // the same whether or not the putback succeeds. When the stream has no
                            // room it raises, and the model stays put.
                            stream.UngetByte(model.data[static_cast<size_t>(model.pos - 1)]);
                            --model.pos;
                        } catch (const EStreamError&) {
                        }
                        lastRead = 0;
                    }
                    ASSERT_EQ(stream.Position(), model.pos) << "step " << step;
                }
            }
            // Compared after the stream's destruction, once every pending byte has been stored.
            EXPECT_EQ(inner.data, model.data);
        }
    }
}

}  // namespace
}  // namespace quarlen
