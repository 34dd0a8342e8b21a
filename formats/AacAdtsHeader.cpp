/*
 * Reads the leading bytes of an AudioSpecificConfig into an AacConfig and writes the 7-byte ADTS
 * header from one. ParseAudioSpecificConfig rejects every value the header's fields cannot hold,
 * so any config it returns can be passed to WriteAdtsHeader. That function packs the object type
 * minus one, the frequency index, the channels and the frame length (payload plus header) at their
 * bit places.
 */
#include "AacAdtsHeader.h"

namespace fmt {

namespace {

constexpr uint8_t kMaxAdtsObjectType = 4;  // profile_ObjectType is 2 bits: object type - 1
constexpr uint8_t kMaxFrequencyIndex = 12;
constexpr uint8_t kMaxChannelConfiguration = 7;
constexpr uint16_t kBufferFullness = 0x7FF;  // variable bit rate

}  // namespace

std::optional<AacConfig> ParseAudioSpecificConfig(std::span<const uint8_t> asc) {
    if (asc.size() < 2) return std::nullopt;
    // audioObjectType (5 bits), samplingFrequencyIndex (4), channelConfiguration (4).
    const AacConfig config{static_cast<uint8_t>(asc[0] >> 3),
                           static_cast<uint8_t>((asc[0] & 0x07) << 1 | asc[1] >> 7),
                           static_cast<uint8_t>((asc[1] >> 3) & 0x0F)};
    // Example: bytes 0x12 0x10 give type 0x12 >> 3 = 2, index (2 << 1) | 0 = 4 and channels (0x10
    // >> 3) & 0x0F = 2, which all pass. An index of 15 fails the > 12 test.
    if (config.audioObjectType == 0 || config.audioObjectType > kMaxAdtsObjectType ||
        config.samplingFrequencyIndex > kMaxFrequencyIndex || config.channelConfiguration == 0 ||
        config.channelConfiguration > kMaxChannelConfiguration)
        return std::nullopt;
    return config;
}

bool WriteAdtsHeader(const AacConfig& config, size_t payloadSize, uint8_t out[ADTS_HEADER_SIZE]) {
    // Keeping the payload at or below ADTS_MAX_PAYLOAD keeps frameLength within 13 bits, so the
    // shifts below lose nothing.
    if (payloadSize > ADTS_MAX_PAYLOAD) return false;
    const size_t frameLength = payloadSize + ADTS_HEADER_SIZE;
    // syncword, MPEG-4, layer 0, no CRC.
    out[0] = 0xFF;
    out[1] = 0xF1;
    out[2] = static_cast<uint8_t>((config.audioObjectType - 1) << 6 | config.samplingFrequencyIndex << 2 |
                                  config.channelConfiguration >> 2);
    // The 13-bit length is split across three bytes: its top 2 bits go in out[3], the middle 8 in
    // out[4] and the low 3 in the top of out[5]. For a 200-byte payload the length is 207, so
    // out[4] = 0x19 and out[5] = 0xE0 | 0x1F.
    out[3] = static_cast<uint8_t>((config.channelConfiguration & 0x03) << 6 | frameLength >> 11);
    out[4] = static_cast<uint8_t>(frameLength >> 3);
    out[5] = static_cast<uint8_t>((frameLength & 0x07) << 5 | kBufferFullness >> 6);
    // number_of_raw_data_blocks_in_frame 0.
    out[6] = static_cast<uint8_t>((kBufferFullness & 0x3F) << 2);
    return true;
}

}  // namespace fmt
