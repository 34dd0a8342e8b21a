// Indexing of a DV recording chunk (IEC 61834 DIF stream).
#include "DvChunkIndexer.h"

#include <optional>

#include "DifBlock.h"
#include "RecordingDateTime.h"

namespace capture {
namespace {

constexpr unsigned kSawDate = 1;
constexpr unsigned kSawTime = 2;
constexpr unsigned kSawBoth = kSawDate | kSawTime;

// REC DATE / REC TIME packs of one block, values taken from this block alone (first of each).
struct BlockDatePacks {
    unsigned seen = 0;
    std::optional<RecDate> date;
    std::optional<RecTime> time;
};

BlockDatePacks readDatePacks(const fmt::DifBlock& block) {
    BlockDatePacks out;
    block.forEachPack([&](fmt::DifPack pack) {
        if (pack.pc0() == fmt::kPackRecDate && !(out.seen & kSawDate)) {
            out.seen |= kSawDate;
            out.date = DecodeRecDate(pack.pc2(), pack.pc3(), pack.pc4());
        } else if (pack.pc0() == fmt::kPackRecTime && !(out.seen & kSawTime)) {
            out.seen |= kSawTime;
            out.time = DecodeRecTime(pack.pc2(), pack.pc3(), pack.pc4());
        }
    });
    return out;
}

}  // namespace

ChunkIndex IndexDvChunk(FrameIndexList& list, ChunkId chunkId, std::span<const uint8_t> chunk) {
    ChunkIndex result;
    int32_t frameStart = -1;  // none before the chunk's first frame start
    unsigned frameSeen = 0;   // kSawDate / kSawTime of the current frame

    for (size_t at = 0; at + fmt::DifBlock::kSize <= chunk.size(); at += fmt::DifBlock::kSize) {
        const fmt::DifBlock block(chunk.subspan(at).first<fmt::DifBlock::kSize>());
        const auto offset = static_cast<int32_t>(at);

        if (block.isFrameStart()) {
            if (result.splitOffset < 0) result.splitOffset = offset;
            // A frame without any date pack: it still marks a place to split, without a date.
            if (frameStart >= 0 && frameSeen == 0) list.append({chunkId, 0, frameStart, true, 0});
            ++result.frames;
            result.frameStarts.push_back(static_cast<uint32_t>(offset));
            frameStart = offset;
            frameSeen = 0;
            continue;
        }
        if (block.section() != fmt::DifSection::Subcode && block.section() != fmt::DifSection::Vaux) continue;

        const BlockDatePacks packs = readDatePacks(block);
        if (packs.seen == 0) continue;
        const unsigned before = frameSeen;
        frameSeen |= packs.seen;
        if (before != kSawBoth && frameSeen == kSawBoth && frameStart >= 0)
            list.append({chunkId, 0, frameStart, true, RecordingTimeOrZero(packs.date, packs.time)});
    }
    return result;
}

}  // namespace capture
