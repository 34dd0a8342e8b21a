// AAC (ISO/IEC 14496-3): the AudioSpecificConfig of an MP4 sample entry, and the 7-byte ADTS
// header (ISO/IEC 13818-7, 6.2) that lets a raw access unit travel as a self-describing frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace fmt {

constexpr size_t ADTS_HEADER_SIZE = 7;
// aac_frame_length is 13 bits and counts the header.
constexpr size_t ADTS_MAX_PAYLOAD = 0x1FFF - ADTS_HEADER_SIZE;
constexpr size_t kAdtsLargestFrameBytes = ADTS_HEADER_SIZE + ADTS_MAX_PAYLOAD;
// An AudioMuxElement in LOAS (14496-3, 1.7.2): 11-bit syncword and 13-bit audioMuxLengthBytes,
// then up to that many bytes.
constexpr size_t kLoasLargestFrameBytes = 3 + 0x1FFF;

struct AacConfig {
    uint8_t audioObjectType;         // 1 Main, 2 LC, 3 SSR, 4 LTP
    uint8_t samplingFrequencyIndex;  // 0..12
    uint8_t channelConfiguration;    // 1..7
};

// The leading fields of an AudioSpecificConfig; nothing when cut short or of a kind ADTS cannot
// carry (an explicit sampling frequency, an object type above 4, no channel configuration).
std::optional<AacConfig> ParseAudioSpecificConfig(std::span<const uint8_t> asc);

// Writes the header of a frame whose raw payload has `payloadSize` bytes; false when the payload
// does not fit the 13-bit frame length.
bool WriteAdtsHeader(const AacConfig& config, size_t payloadSize, uint8_t out[ADTS_HEADER_SIZE]);

}  // namespace fmt
