// What the sample and linear buffers share: reading their parameters, lending a region of their
// byte ring to a record, and reading back from a returned record what was written or consumed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ContiguousByteRing.h"
#include "MediaBuffer.h"

namespace UMC {

struct BufferSizes {
    size_t sample = 0;  // the larger of the preferred input and output sizes
    size_t count = 0;   // samples (or time records) the buffer holds
};

// UMC_ERR_NULL_PTR without params, UMC_ERR_INIT for a size or count of 0.
Status ReadBufferParams(MediaBufferParams* params, BufferSizes& sizes);

// The record points at the region to write into: buffer = data = its start, data size 0.
void LendRegion(MediaData& record, uint8_t* base, ContiguousByteRing::Region region);
// The record holds the region's bytes as its data.
void LendData(MediaData& record, uint8_t* base, ContiguousByteRing::Region region);

// Bytes the producer wrote into the lent region: its data must start at the region's start and
// end inside it. False for a record that does not describe the region.
bool WrittenBytes(const MediaData& record, const uint8_t* base, ContiguousByteRing::Region region,
                  size_t& size);
// Bytes of the lent data the consumer used: a data size of 0 uses all of it, else the distance the
// data pointer moved. False for a pointer outside the lent data.
bool ConsumedBytes(const MediaData& record, const uint8_t* base, ContiguousByteRing::Region data,
                   size_t& consumed);

}  // namespace UMC
