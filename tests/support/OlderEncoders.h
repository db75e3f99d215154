// Encoders for the older methods, for tests and benchmarks that need large
// inputs the decoders and other tools can read: Shrinking (LZW with partial
// clears), Reducing with factor 4 (follower
// sets fitted to the data) and Imploding (greedy matches, Huffman-fitted
// code lengths of at most 16 bits). Correct, not competitive.
#pragma once

#include <algorithm>
#include <cstdint>
#include <queue>
#include <string>
#include <vector>

#include "DecoderHarness.h"
#include "ImplodeWriter.h"

namespace quarlen::test {

// LZW with a partial clear each time the table fills. The clear is sent at
// once, while the decoder still lacks the last code (it defines each code one
// step later), as unzip expects. If the clear frees the code just sent, the
// decoder's next definition has a freed prefix: that code is never used.
inline std::string Shrink(const std::string& in) {
    BitWriter out;
    if (in.empty()) return {};
    // This is the child table, 8192 codes times 256 bytes of uint16_t (4 MiB). Extending the
    // current string by one byte is a single lookup.
    std::vector<uint16_t> next(8192 * 256, 0);  // (code, byte) -> code, 0 = none
    // prefix doubles as the in-use mark. -1 means a free slot, or a literal code whose prefix is
    // never set. Codes 257..8191 are reused by scanning for -1.
    std::vector<int16_t> prefix(8192, -1);
    std::vector<uint8_t> suffix(8192, 0);
    unsigned width = 9;
    uint32_t freeCode = 257;
    // Before a code is sent, each missing bit costs the control pair 256, 1 at the old width. For
    // example, code 600 at width 9 first sends 256 and 1 in 9 bits, then goes out in 10 bits.
    auto emit = [&](uint32_t code) {
        while (code >= (1u << width)) out.Put(256, width).Put(1, width), ++width;
        out.Put(code, width);
    };
    // The entry goes into the lowest free slot, and freeCode then skips past slots still in use.
    // With usable false the entry holds its slot but stays out of next, so the encoder never
    // matches through it.
    auto define = [&](uint32_t code, uint8_t c, bool usable) {
        const uint32_t defined = freeCode;
        if (usable) next[code * 256 + c] = static_cast<uint16_t>(defined);
        prefix[defined] = static_cast<int16_t>(code);
        suffix[defined] = c;
        while (freeCode < 8192 && prefix[freeCode] >= 0) ++freeCode;
        return defined;
    };
    auto forget = [&](uint32_t x) {
        if (next[prefix[x] * 256 + suffix[x]] == x) next[prefix[x] * 256 + suffix[x]] = 0;
        prefix[x] = -1;
    };
    // Frees every leaf, that is, every code that is no other code's prefix, and restarts the free
    // scan at 257. Prefixes survive, so each surviving string keeps its whole chain.
    auto partialClear = [&] {
        std::vector<bool> isPrefix(8192, false);
        for (uint32_t x = 257; x < 8192; ++x)
            if (prefix[x] >= 0) isPrefix[prefix[x]] = true;
        for (uint32_t x = 257; x < 8192; ++x)
            if (prefix[x] >= 0 && !isPrefix[x]) forget(x);
        freeCode = 257;
        while (freeCode < 8192 && prefix[freeCode] >= 0) ++freeCode;
    };
    uint32_t current = static_cast<uint8_t>(in[0]);
    for (size_t i = 1; i < in.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(in[i]);
        if (const uint16_t code = next[current * 256 + c]) {
            current = code;
            continue;
        }
        emit(current);
        const uint32_t defined = define(current, c, true);
        // define found no free slot, so the clear goes out at the current width, right after the
        // code that filled the table.
        if (freeCode == 8192) {
            out.Put(256, width).Put(2, width);
            forget(defined);  // the decoder defines it after the clear
            partialClear();
            // The same pair is defined again in a freed slot, as the decoder does after the clear.
            // The forget above can turn current into a leaf that the clear then frees; in that
            // case the entry keeps its slot but is not made usable.
            define(current, c, current < 256 || prefix[current] >= 0);
        }
        current = c;
    }
    emit(current);
    return out.Bytes();
}

// A literal (distance 0, value the byte) or a match.
struct Token {
    uint32_t distance, value;
};

// Greedy matches through hash chains.
inline std::vector<Token> Tokenize(const std::string& in, uint32_t maxDistance, uint32_t minLength,
                                   uint32_t maxLength) {
    std::vector<Token> tokens;
    // head maps a 16-bit hash of three bytes to the newest position with that hash. prev links
    // each position to the previous one with the same hash, so a chain runs from nearest to
    // farthest.
    std::vector<int32_t> head(1 << 16, -1), prev(in.size(), -1);
    auto hash = [&](size_t i) {
        return (static_cast<uint8_t>(in[i]) * 506832829u ^ static_cast<uint8_t>(in[i + 1]) * 7919u ^
                static_cast<uint8_t>(in[i + 2])) &
               0xFFFF;
    };
    auto insert = [&](size_t i) {
        if (i + 2 >= in.size()) return;
        const uint32_t h = hash(i);
        prev[i] = head[h];
        head[h] = static_cast<int32_t>(i);
    };
    for (size_t i = 0; i < in.size();) {
        uint32_t bestLength = 0, bestDistance = 0;
        if (i + 2 < in.size()) {
            int32_t candidate = head[hash(i)];
            for (int depth = 0; depth < 16 && candidate >= 0;
                 ++depth, candidate = prev[candidate]) {
                const size_t distance = i - static_cast<size_t>(candidate);
                // Chains run newest first, so once one candidate is too far, every later one is
                // too.
                if (distance > maxDistance) break;
                uint32_t length = 0;
                // The comparison may run past i into bytes the match itself produces. A distance
                // of 1 therefore repeats one byte up to maxLength times.
                while (length < maxLength && i + length < in.size() &&
                       in[candidate + length] == in[i + length])
                    ++length;
                if (length > bestLength)
                    bestLength = length, bestDistance = static_cast<uint32_t>(distance);
            }
        }
        if (bestLength >= minLength) {
            tokens.push_back({bestDistance, bestLength});
            for (uint32_t k = 0; k < bestLength; ++k) insert(i + k);
            i += bestLength;
        } else {
            tokens.push_back({0, static_cast<uint8_t>(in[i])});
            insert(i++);
        }
    }
    return tokens;
}

// Huffman code lengths of at most 16 bits (frequencies flattened until they fit).
inline std::vector<uint8_t> CodeLengths(const std::vector<uint64_t>& frequencies) {
    const size_t count = frequencies.size();
    // Each round halves the frequencies once more until no code exceeds 16 bits. Once all
    // frequencies are 1, 256 symbols give depths of 8, so the loop ends.
    for (unsigned shift = 0;; ++shift) {
        using Node = std::pair<uint64_t, int>;
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
        std::vector<int> parent(2 * count, -1);
        for (size_t v = 0; v < count; ++v)
            queue.push({std::max<uint64_t>(1, frequencies[v] >> shift), static_cast<int>(v)});
        int nextNode = static_cast<int>(count);
        while (queue.size() > 1) {
            const Node a = queue.top();
            queue.pop();
            const Node b = queue.top();
            queue.pop();
            parent[a.second] = parent[b.second] = nextNode;
            queue.push({a.first + b.first, nextNode++});
        }
        std::vector<uint8_t> lengths(count);
        bool fits = true;
        for (size_t v = 0; v < count; ++v) {
            int depth = 0;
            for (int n = static_cast<int>(v); parent[n] >= 0; n = parent[n]) ++depth;
            fits = fits && depth <= 16;
            lengths[v] = static_cast<uint8_t>(depth);
        }
        if (fits) return lengths;
    }
}

inline std::string Implode(const std::string& in, bool threeTrees, bool dictionary8K) {
    const unsigned lowBits = dictionary8K ? 7 : 6;
    const uint32_t base = threeTrees ? 3 : 2;
    // Matches are at least 3 bytes even with two trees. They are at most base + 63 + 255: length
    // symbol 63 followed by an extra byte of up to 255, which gives 321 with three trees.
    const std::vector<Token> tokens = Tokenize(in, dictionary8K ? 8192 : 4096, 3, base + 63 + 255);
    std::vector<uint64_t> literals(256), lengths(64), distances(64);
    for (const Token& t : tokens) {
        if (t.distance == 0) {
            ++literals[t.value];
            continue;
        }
        // These counts mirror what Match writes. Lengths from base + 63 up share escape symbol 63,
        // and the distance symbol is the part above the low 6 or 7 bits; for example, 4096 with a
        // 4K dictionary gives 4095 >> 6 = 63.
        ++lengths[std::min<uint32_t>(t.value - base, 63)];
        ++distances[(t.distance - 1) >> lowBits];
    }
    ImplodeWriter writer(threeTrees, dictionary8K);
    // With two trees, literals go out as plain bytes, and Bytes writes no literal description.
    if (threeTrees) writer.LiteralLengths = CodeLengths(literals);
    writer.LengthLengths = CodeLengths(lengths);
    writer.DistanceLengths = CodeLengths(distances);
    for (const Token& t : tokens)
        t.distance ? writer.Match(t.distance, t.value)
                   : writer.Literal(static_cast<uint8_t>(t.value));
    return writer.Bytes();
}

// Follower sets fitted to the symbol stream: per byte, the size (0..63)
// that codes its successors in the fewest bits.
inline std::vector<std::vector<uint8_t>> FollowerSets(const std::vector<uint8_t>& symbols) {
    std::vector<std::vector<uint64_t>> pairs(256, std::vector<uint64_t>(256));
    uint8_t last = 0;
    for (uint8_t s : symbols) ++pairs[last][s], last = s;
    std::vector<std::vector<uint8_t>> sets(256);
    for (int x = 0; x < 256; ++x) {
        std::vector<int> order(256);
        for (int i = 0; i < 256; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return pairs[x][a] > pairs[x][b]; });
        uint64_t total = 0;
        for (uint64_t n : pairs[x]) total += n;
        // This is the cost in bits of coding x's successors. With no set, each successor is a
        // plain 8-bit byte. With a set of size n, a member costs 1 + index bits and any other byte
        // costs 9.
        uint64_t bestCost = total * 8, inSet = 0;
        size_t bestSize = 0;
        // Only successors that occur are added, at most 63, which is what the 6-bit size allows.
        // For example, ten successors that are all the same byte: a set of size 1 costs 10 * 2 =
        // 20 bits against 80.
        for (size_t size = 1; size <= 63 && pairs[x][order[size - 1]] > 0; ++size) {
            inSet += pairs[x][order[size - 1]];
            const unsigned indexBits =
                size <= 2 ? 1 : 32 - __builtin_clz(static_cast<unsigned>(size - 1));
            const uint64_t cost = inSet * (1 + indexBits) + (total - inSet) * 9;
            if (cost < bestCost) bestCost = cost, bestSize = size;
        }
        for (size_t i = 0; i < bestSize; ++i) sets[x].push_back(static_cast<uint8_t>(order[i]));
    }
    return sets;
}

// Reducing with factor 4 (method 5): distances up to 4096, lengths 3..273.
inline std::string Reduce(const std::string& in) {
    constexpr uint8_t kDle = 144;
    std::vector<uint8_t> symbols;
    auto literal = [&](uint8_t b) {
        symbols.push_back(b);
        if (b == kDle) symbols.push_back(0);
    };
    size_t pos = 0;
    for (const Token& t : Tokenize(in, 4096, 3, 273)) {
        if (t.distance == 0) {
            literal(static_cast<uint8_t>(t.value));
            ++pos;
            continue;
        }
        // length counts from 3, so it is 0..270. far holds the distance bits above the low 8, at
        // most 15 for distances up to 4096.
        const uint32_t length = t.value - 3, far = (t.distance - 1) >> 8;
        if (length == 0 && far == 0) {  // its first byte would be 0: DLE 0, the byte 144
            for (int k = 0; k < 3; ++k) literal(static_cast<uint8_t>(in[pos + k]));
            pos += 3;
            continue;
        }
        symbols.push_back(kDle);
        // Length goes in the low 4 bits, where 15 means an extra byte of length - 15 follows; far
        // goes in the high 4 bits. For example, a match of 20 at distance 300 gives length 17 and
        // far 1, written as 0x1F, then 2, then 43.
        symbols.push_back(static_cast<uint8_t>((far << 4) | std::min<uint32_t>(length, 15)));
        if (length >= 15) symbols.push_back(static_cast<uint8_t>(length - 15));
        symbols.push_back(static_cast<uint8_t>((t.distance - 1) & 0xFF));
        pos += t.value;
    }
    const std::vector<std::vector<uint8_t>> sets = FollowerSets(symbols);
    BitWriter out;
    for (int x = 255; x >= 0; --x) {
        out.Put(static_cast<uint32_t>(sets[x].size()), 6);
        for (uint8_t b : sets[x]) out.PutByte(b);
    }
    std::vector<std::vector<int>> indexOf(256, std::vector<int>(256, -1));
    for (int x = 0; x < 256; ++x)
        for (size_t i = 0; i < sets[x].size(); ++i) indexOf[x][sets[x][i]] = static_cast<int>(i);
    uint8_t last = 0;
    for (uint8_t s : symbols) {
        const size_t size = sets[last].size();
        // These cases match the cost model in FollowerSets: 8 bits with no set, 0 plus the index
        // when s is in last's set, and 1 plus the byte otherwise.
        if (size == 0) {
            out.PutByte(s);
        } else if (indexOf[last][s] >= 0) {
            const unsigned indexBits =
                size <= 2 ? 1 : 32 - __builtin_clz(static_cast<unsigned>(size - 1));
            out.Put(0, 1).Put(static_cast<uint32_t>(indexOf[last][s]), indexBits);
        } else {
            out.Put(1, 1).PutByte(s);
        }
        last = s;
    }
    return out.Bytes();
}

}  // namespace quarlen::test
