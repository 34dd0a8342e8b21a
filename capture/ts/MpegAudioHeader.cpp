// Audio frame header of ISO/IEC 11172-3, 2.4.1.3 and 2.4.2.3 (bitrate_index, Layer II).
#include "MpegAudioHeader.h"

#include <array>

#include "ByteReader.h"

namespace capture {

namespace {
// Indexed by the 4-bit bitrate_index, in kbit/s. For example, index 12 gives 256, which
// MpegAudioBitRate turns into 256000 bit/s.
constexpr std::array<uint32_t, 16> kLayer2KbitPerSecond = {
    384, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 384,
};
static_assert(kLayer2KbitPerSecond.size() == 16);
}  // namespace

std::optional<MpegAudioHeader> ReadMpegAudioHeader(std::span<const uint8_t> bytes) {
    fmt::ByteReader r(bytes);
    const uint16_t syncAndFlags = r.u16be();
    const uint8_t third = r.u8();
    // The mask keeps the 12 sync bits, and all of them must be set. bitrate_index is the upper
    // nibble of the third byte.
    if (r.failed() || (syncAndFlags & 0xFFF0) != 0xFFF0) return std::nullopt;
    return MpegAudioHeader{static_cast<uint8_t>(third >> 4)};
}

uint32_t MpegAudioBitRate(uint8_t bitrateIndex) { return kLayer2KbitPerSecond[bitrateIndex & 0x0F] * 1000; }

}  // namespace capture
