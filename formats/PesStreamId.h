// The stream_id values of ISO/IEC 13818-1 table 2-22 that the parsers and demultiplexers tell
// apart, and the ranges of the MPEG audio and video streams.
#pragma once

#include <cstdint>

namespace fmt {

constexpr uint8_t kProgramStreamMapId = 0xBC;
constexpr uint8_t kPrivateStream1Id = 0xBD;
constexpr uint8_t kPaddingStreamId = 0xBE;
constexpr uint8_t kPrivateStream2Id = 0xBF;  // no optional header follows PES_packet_length
constexpr uint8_t kAudioStreamId = 0xC0;     // first MPEG audio stream
constexpr uint8_t kLastAudioStreamId = 0xDF;
constexpr uint8_t kVideoStreamId = 0xE0;  // first MPEG video stream
constexpr uint8_t kLastVideoStreamId = 0xEF;

constexpr bool IsMpegAudioStreamId(int32_t id) { return id >= kAudioStreamId && id <= kLastAudioStreamId; }
constexpr bool IsMpegVideoStreamId(int32_t id) { return id >= kVideoStreamId && id <= kLastVideoStreamId; }
// An MPEG audio or video stream: 0xC0..0xEF.
constexpr bool IsMpegAudioOrVideoStreamId(int32_t id) {
    return IsMpegAudioStreamId(id) || IsMpegVideoStreamId(id);
}

}  // namespace fmt
