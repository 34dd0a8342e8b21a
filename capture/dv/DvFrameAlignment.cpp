// DV frame alignment (IEC 61834-2 DIF sequences).
#include "DvFrameAlignment.h"

namespace capture {

// Scans blocks from read onward and returns the ring position of the first one whose ID marks the
// header block of DIF sequence 0.
std::optional<uint32_t> FindDvFrameStart(const RingView& ring, uint32_t read, uint32_t end,
                                         DifScratch scratch) {
    const DifBlockWalker blocks(ring, read, end, scratch);
    for (uint32_t i = 0; i < blocks.count(); ++i)
        if (blocks.block(i).isFrameStart()) return blocks.position(i);
    return std::nullopt;
}

uint32_t DvWholeFramesEnd(const RingView& ring, uint32_t read, uint32_t end,
                          const DvFrameGeometry& geometry) {
    // Positions outside the ring or an unknown geometry give back read itself, so no bytes are
    // handed on.
    if (!geometry.valid() || !ring.valid() || read >= ring.size || end >= ring.size) return read;
    const uint32_t bytes = ring.distance(read, end);
    // Rounds down to whole frames: 2.5 frames of 144,000 bytes (360,000) drop 72,000, ending
    // 288,000 bytes after read.
    return ring.advance(read, bytes - bytes % geometry.bytes);
}

}  // namespace capture
