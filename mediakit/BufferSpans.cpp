/*
 * Turns buffer parameters into a sample size and count, points a MediaData record at a region of a
 * ring's memory, and reads back how much of that region a producer filled or a consumer used. A
 * region lent with LendRegion or LendData is checked on return against the same base and region by
 * WrittenBytes or ConsumedBytes.
 */
#include "BufferSpans.h"

#include <algorithm>

namespace UMC {

Status ReadBufferParams(MediaBufferParams* params, BufferSizes& sizes) {
    if (!params) return UMC_ERR_NULL_PTR;
    // One sample slot must fit either side's preferred size: an input of 4096 and an output of
    // 8192 give 8192.
    sizes.sample = std::max(params->m_prefInputBufferSize, params->m_prefOutputBufferSize);
    sizes.count = params->m_numberOfFrames;
    return sizes.sample == 0 || sizes.count == 0 ? UMC_ERR_INIT : UMC_OK;
}

void LendRegion(MediaData& record, uint8_t* base, ContiguousByteRing::Region region) {
    record.SetBufferPointer(base + region.offset, region.size);
}

void LendData(MediaData& record, uint8_t* base, ContiguousByteRing::Region region) {
    record.SetBufferPointer(base + region.offset, region.size);
    record.SetDataSize(region.size);
}

bool WrittenBytes(const MediaData& record, const uint8_t* base, ContiguousByteRing::Region region,
                  size_t& size) {
    if (record.GetDataPointer() != base + region.offset || record.GetDataSize() > region.size) return false;
    size = record.GetDataSize();
    return true;
}

bool ConsumedBytes(const MediaData& record, const uint8_t* base, ContiguousByteRing::Region data,
                   size_t& consumed) {
    if (record.GetDataSize() == 0) {
        consumed = data.size;
        return true;
    }
    // Compared as addresses: the record may point anywhere.
    const auto start = reinterpret_cast<uintptr_t>(base + data.offset);
    const auto at = reinterpret_cast<uintptr_t>(record.GetDataPointer());
    if (at < start || at - start > data.size) return false;
    consumed = at - start;
    return true;
}

}  // namespace UMC
