// The pieces of a byte-cut archive as one file: the first piece is opened as
// the file stream itself (its handle gives the archive's date), the others
// beside it; a read that reaches the end of a piece goes on in the next.
#include "NumberedPieces.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "FileSystem.h"

namespace quarlen {

namespace {

constexpr const char* kFirstPieceSuffix = ".001";

// The number is padded to three digits, so stem "arch.zip" and number 2 give "arch.zip.002"; from
// 1000 on it takes four digits.
std::string PieceName(const std::string& stem, int number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", number);
    return stem + suffix;
}

class PiecesStream : public TFileStream {
  public:
    // The base stream opens piece 1; the others are probed by number until one is missing, so a
    // gap ends the set, and FOthers owns each opened piece whose handle FHandles keeps.
    PiecesStream(const std::string& stem, uint16_t mode) : TFileStream(PieceName(stem, 1), mode) {
        AddPiece(FHandle);
        for (int number = 2; FileExists(PieceName(stem, number)); ++number) {
            FOthers.push_back(std::make_unique<TFileStream>(PieceName(stem, number), mode));
            AddPiece(FOthers.back()->Handle());
        }
    }
    std::string ClassName() const override { return "PiecesStream"; }

    // With pieces of 100 and 50 bytes (FStarts {0, 100, 150}), position 90 and count 30 read 10
    // bytes from piece 0 at offset 90, then 20 from piece 1 at offset 0; a short or failed read
    // returns what was got so far.
    int32_t Read(void* buffer, int32_t count) override {
        auto* bytes = static_cast<uint8_t*>(buffer);
        int32_t got = 0;
        while (got < count && FPosition < FStarts.back()) {
            const size_t piece = PieceAt(FPosition);
            const int64_t offset = FPosition - FStarts[piece];
            const int64_t left = FStarts[piece + 1] - FPosition;
            const int32_t want = static_cast<int32_t>(std::min<int64_t>(count - got, left));
            // Each pass seeks first, since FPosition rather than any handle's own offset is the
            // stream's position.
            if (FileSeek(FHandles[piece], offset, 0) != offset) break;
            const int32_t read = FileRead(FHandles[piece], bytes + got, want);
            if (read <= 0) break;
            got += read;
            FPosition += read;
        }
        return got;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    // Only a result below 0 is refused; a position past the end is kept, and Read then returns 0.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t base = origin == soCurrent ? FPosition : origin == soEnd ? FStarts.back() : 0;
        if (offset < 0 && base + offset < 0) return -1;
        FPosition = base + offset;
        return FPosition;
    }
    int64_t Size() override { return FStarts.back(); }

  private:
    void AddPiece(THandle handle) {
        // The size comes from seeking to the end, a failure counting as 0 bytes; FStarts gets its
        // leading 0 once, so it always holds one entry more than FHandles.
        const int64_t size = std::max<int64_t>(0, FileSeek(handle, 0, 2));
        FHandles.push_back(handle);
        if (FStarts.empty()) FStarts.push_back(0);
        FStarts.push_back(FStarts.back() + size);
    }
    // The piece that holds position (< Size()).
    size_t PieceAt(int64_t position) const {
        // The piece before the first start above position holds it: in {0, 100, 150}, position 100
        // gives piece 1, and an empty piece is passed over.
        const auto next = std::upper_bound(FStarts.begin(), FStarts.end(), position);
        return static_cast<size_t>(next - FStarts.begin()) - 1;
    }

    std::vector<std::unique_ptr<TFileStream>> FOthers;
    std::vector<THandle> FHandles;
    std::vector<int64_t> FStarts;  // where each piece starts, and the end
    int64_t FPosition = 0;
};

// A name ending in ".001" with no ".002" beside it opens as a plain file.
bool IsFirstPiece(const std::string& name) {
    const size_t suffix = std::char_traits<char>::length(kFirstPieceSuffix);
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kFirstPieceSuffix) != 0)
        return false;
    return FileExists(PieceName(name.substr(0, name.size() - suffix), 2));
}

}  // namespace

std::unique_ptr<TLFNFileStream> OpenArchiveFile(const std::string& name, uint16_t mode,
                                                bool flushOnClose, int32_t blockSize) {
    if (!IsFirstPiece(name))
        return std::make_unique<TLFNFileStream>(name, mode, flushOnClose, blockSize);
    // The four characters cut are those of ".001", and the stream over the pieces is wrapped with
    // the same flush and block size as a plain archive.
    const std::string stem = name.substr(0, name.size() - 4);
    return std::make_unique<TLFNFileStream>(std::make_unique<PiecesStream>(stem, mode), mode,
                                            flushOnClose, blockSize);
}

}  // namespace quarlen
