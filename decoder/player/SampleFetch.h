// How the video and audio threads take their track's samples from the splitter: what counts as
// no data, and when a run of it makes the thread wait before it asks again.
#pragma once

#include <cstdint>

#include "MediaData.h"
#include "UmcStatus.h"

namespace player {

// No data for this long turns blue back on (the preview goes black and silent).
inline constexpr uint32_t kBlueBackAfterMs = 2000;

// A raw splitter commits an empty sample for each round that found nothing in the source: that is
// no data, for the blue-back timer as for the retries.
inline bool NoData(UMC::Status fetched, const UMC::MediaData& sample) {
    return fetched == UMC::UMC_ERR_NOT_ENOUGH_DATA || (fetched == UMC::UMC_OK && sample.GetDataSize() == 0);
}

// An idle raw splitter fills its sample buffer with empty samples, which then wait ahead of new
// data: up to this many in a row are skipped at once, and only a longer run (the source is idle)
// makes a thread wait between its tries.
inline constexpr uint32_t kEmptySamplesSkippedAtOnce = 32;

// A splitter without news of its samples (they all have it but for a track past its news) is
// asked again after this.
inline constexpr uint32_t kNoNewsRetryMs = 5;

// Whether a fetch loop waits before its next try after a fetch that brought no data.
inline bool WaitBeforeRetry(UMC::Status fetched, uint32_t& emptyRun) {
    return fetched != UMC::UMC_OK || ++emptyRun > kEmptySamplesSkippedAtOnce;
}

}  // namespace player
