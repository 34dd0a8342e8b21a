// The sound format of a compressed audio track from its first frame header: a transport stream's
// program map names only the coding, and the player sizes its audio render from the track's
// channels, sampling rate and (decoded) sample size.
#pragma once

#include <cstdint>
#include <span>

#include "StreamInfo.h"

namespace UMC {

// Fills Channels, SamplesPerSec, BitRate and BitsPerSample (16: what the decoders give) from the
// first MPEG audio or AC-3 frame header in `payload`, as `info.CodingType` says; false when there
// is none.
bool DescribeAudioFromPayload(std::span<const uint8_t> payload, AudioStreamInfo& info);

}  // namespace UMC
