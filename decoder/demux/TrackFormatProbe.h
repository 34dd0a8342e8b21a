// The format of a compressed track from its first headers: a transport stream's program map names
// only the coding, and the player sizes its audio render from the track's channels, sampling rate
// and (decoded) sample size, and its video render from the picture size.
#pragma once

#include <cstdint>
#include <span>

#include "StreamInfo.h"

namespace UMC {

// Fills Channels, SamplesPerSec, BitRate and BitsPerSample (16: what the decoders give) from the
// first MPEG audio or AC-3 frame header in `payload`, as `info.CodingType` says; false when there
// is none.
bool DescribeAudioFromPayload(std::span<const uint8_t> payload, AudioStreamInfo& info);

// Fills Width, Height and (when unknown) FrameRate from the first MPEG-1/2 sequence header in
// `payload`; false when there is none.
bool DescribeVideoFromPayload(std::span<const uint8_t> payload, VideoStreamInfo& info);

// True for MPEG-1/2 video whose picture size no sequence header has given yet: pictures before the
// first sequence header (a live stream caught mid-GOP) can be neither sized nor decoded.
bool AwaitsSequenceHeader(const VideoStreamInfo& info);

// True when `payload` holds an MPEG-1/2 sequence header of another picture size than the one
// `info` was described with.
bool AnnouncesOtherPictureSize(std::span<const uint8_t> payload, const VideoStreamInfo& info);

}  // namespace UMC
