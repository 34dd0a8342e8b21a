// Play speed from the AAUX source-control pack (IEC 61834-4, pack 0x51).
#include "DvPlaySpeed.h"

#include "DvPacks.h"

namespace capture {

bool CheckDvPlaySpeed(const RingView& ring, uint32_t read, uint32_t end, DifScratch scratch) {
    const DifBlockWalker blocks(ring, read, end, scratch);
    for (uint32_t i = blocks.count(); i-- > 1;) {
        const fmt::DifBlock block = blocks.block(i);
        if (block.section() == fmt::DifSection::Audio &&
            block.aauxPack().pc0() == fmt::kPackAauxSourceControl)
            return !fmt::IsNormalPlaySpeed(block.aauxPack().pc3());
    }
    return false;
}

}  // namespace capture
