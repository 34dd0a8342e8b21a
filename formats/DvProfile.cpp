// Lookups in the table of DV video systems.
#include "DvProfile.h"

#include <algorithm>
#include <iterator>

namespace fmt {

namespace {

// A linear search in table order that returns the address of the first matching row, or null. Each
// key has a different value in each of the two rows.
template <class Pred>
const DvProfile* findProfile(Pred pred) {
    const auto* row = std::find_if(std::begin(kDvProfiles), std::end(kDvProfiles), pred);
    return row == std::end(kDvProfiles) ? nullptr : row;
}

}  // namespace

const DvProfile* DvProfileOfVideoSystem(int32_t videoSystem) {
    return findProfile([&](const DvProfile& p) { return p.videoSystem == videoSystem; });
}

const DvProfile* DvProfileOfDsf(bool dsf) {
    return findProfile([&](const DvProfile& p) { return p.dsf == dsf; });
}

const DvProfile* DvProfileOfFrameBytes(size_t frameBytes) {
    return findProfile([&](const DvProfile& p) { return p.frameBytes == frameBytes; });
}

// The rows ascend by their smallest frame, so the loop keeps the last one reached. For example,
// 250,000 bytes reach 240,000 but not 480,000, which gives 50 Mb/s. A frame below 120,000 bytes
// stays at the first row, 25 Mb/s.
const DvDataRate& DvDataRateOfFrameBytes(size_t frameBytes) {
    const DvDataRate* rate = &kDvDataRates[0];
    for (const DvDataRate& row : kDvDataRates)
        if (frameBytes >= row.minFrameBytes()) rate = &row;
    return *rate;
}

const DvProfile* DvProfileOfHeaderBlock(std::span<const uint8_t> bytes) {
    // A whole header block must be present before it is read.
    if (bytes.size() < DifBlock::kSize) return nullptr;
    const DifBlock block(bytes.first<DifBlock::kSize>());
    if (!block.isFrameStart() || block.blockNumber() != 0) return nullptr;
    // A clear DSF bit gives 525/60, and a set one gives 625/50.
    return DvProfileOfDsf(block.dsf());
}

}  // namespace fmt
