// DV subcode time code (IEC 61834-4, pack 0x13).
#include "DvTimecode.h"

#include "DvPacks.h"

namespace capture {

bool ParseDvSubcodeTimecode(const fmt::DifBlock& block, TimecodeStore& store) {
    // Only subcode blocks carry the time-code pack.
    if (block.section() != fmt::DifSection::Subcode) return false;
    for (size_t k = 0; k < fmt::DifBlock::kSubcodePacks; ++k) {
        const fmt::DifPack pack = block.subcodePack(k);
        if (pack.pc0() != fmt::kPackTimecode) continue;
        const fmt::TimecodePackFields fields = fmt::DecodeTimecodePack(pack);
        // Each field stops the fill at its all-ones pattern, so later fields keep their old values
        // and the unknown flag stays as it was.
        if (!fields.frames) return true;
        store.frames = *fields.frames;
        if (!fields.seconds) return true;
        store.seconds = *fields.seconds;
        if (!fields.minutes) return true;
        store.minutes = *fields.minutes;
        if (!fields.hours) return true;
        store.hours = *fields.hours;
        // The unknown flag is cleared only after all four fields were read.
        store.unknown = 0;
        return true;
    }
    return false;
}

bool ReadDvTimecode(const RingView& ring, uint32_t read, uint32_t end, TimecodeStore& store,
                    DifScratch scratch) {
    const DifBlockWalker blocks(ring, read, end, scratch);
    // The first block holding a time-code pack ends the walk, even when that pack gave only some
    // of its fields.
    for (uint32_t i = 0; i < blocks.count(); ++i)
        if (ParseDvSubcodeTimecode(blocks.block(i), store)) return true;
    return false;
}

}  // namespace capture
