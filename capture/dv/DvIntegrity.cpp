// DV stream integrity (IEC 61834-2 DIF sequence numbering and frame header).
#include "DvIntegrity.h"

#include "DifBlock.h"

namespace capture {

namespace {

constexpr const auto& kFrameHeaderId = fmt::kDifFrameHeaderId;

}  // namespace

bool CheckDvContinuity(const RingView& ring, uint32_t read, uint32_t end, const DvFrameGeometry& geometry,
                       DifScratch scratch) {
    // Without a sequence count there is nothing to wrap the expected number at, so the check
    // fails.
    if (!geometry.valid()) return false;
    const DifBlockWalker blocks(ring, read, end, scratch);
    uint32_t expected = 0;
    // The loop runs only while a full sequence still follows the offset, so the last stride is
    // never tested; offset 24,000 reads block 300.
    for (uint32_t offset = 0; offset + kDifSequenceBytes < blocks.bytes(); offset += kDifSequenceBytes) {
        const fmt::DifBlock block = blocks.block(offset / static_cast<uint32_t>(fmt::DifBlock::kSize));
        // A stride on any other block is passed over and does not advance the expected number.
        if (block.section() != fmt::DifSection::Header) continue;
        if (block.sequence() != expected) return false;
        // For 625/50 the expected number runs 0 to 11, then back to 0 for the next frame.
        expected = (expected + 1) % geometry.sequences;
    }
    return true;
}

bool CheckDvFrameHeaders(const RingView& ring, uint32_t read, uint32_t end, const DvFrameGeometry& geometry) {
    if (!geometry.valid()) return false;
    if (!ring.valid() || read >= ring.size || end >= ring.size) return true;  // no bytes to test
    const uint32_t bytes = ring.distance(read, end);
    // Offsets step one frame from read; the break below keeps offset from passing bytes, so the
    // unsigned difference cannot wrap.
    for (uint32_t offset = 0; bytes - offset >= kFrameHeaderId.size(); offset += geometry.bytes) {
        for (uint32_t i = 0; i < kFrameHeaderId.size(); ++i)
            if (ring.at(ring.advance(read, offset + i)) != kFrameHeaderId[i]) return false;
        // With 2.5 frames of 144,000 bytes, offsets 0, 144,000 and 288,000 are tested, then 72,000
        // remaining ends the loop.
        if (bytes - offset < geometry.bytes) break;
    }
    return true;
}

bool CheckDvIntegrity(const RingView& ring, uint32_t read, uint32_t end, const DvFrameGeometry& geometry,
                      DifScratch scratch) {
    if (!CheckDvContinuity(ring, read, end, geometry, scratch)) return false;
    // The sum is taken in 64 bits so read plus the distance cannot overflow.
    const bool crossesEnd = ring.valid() && read < ring.size && end < ring.size &&
                            uint64_t{read} + ring.distance(read, end) > ring.size;
    return crossesEnd || CheckDvFrameHeaders(ring, read, end, geometry);
}

}  // namespace capture
