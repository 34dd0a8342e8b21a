// Audio frame header of ISO/IEC 11172-3, 2.4.1.3 and 2.4.2.3 (bitrate_index, Layer II).
#include "MpegAudioHeader.h"

#include <array>

#include "ByteReader.h"

namespace fmt {

namespace {
// Indexed by bitrate_index. The free format (0) and forbidden (15) entries hold 384, so every
// index yields a rate.
constexpr std::array<uint32_t, 16> kLayer2KbitPerSecond = {
    384, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 384,
};
static_assert(kLayer2KbitPerSecond.size() == 16);
}  // namespace

ParseStatus ReadMpegAudioHeader(std::span<const uint8_t> bytes, MpegAudioHeader& header) {
    ByteReader r(bytes);
    // Three bytes are needed. The syncword is the top 12 bits of the first two, and bitrate_index
    // is the top nibble of the third.
    const uint16_t syncAndFlags = r.u16be();
    const uint8_t third = r.u8();
    if (r.failed()) return ParseStatus::NeedMore;
    if ((syncAndFlags & 0xFFF0) != 0xFFF0) return ParseStatus::Invalid;
    header.bitrateIndex = static_cast<uint8_t>(third >> 4);
    return ParseStatus::Ok;
}

// The mask keeps any byte inside the 16 entries: index 9 gives 160 * 1000 = 160000 bit/s.
uint32_t MpegAudioBitRate(uint8_t bitrateIndex) { return kLayer2KbitPerSecond[bitrateIndex & 0x0F] * 1000; }

}  // namespace fmt

// Whole frame headers: ISO/IEC 11172-3 2.4.2.3 and ISO/IEC 13818-3 2.4.2.3.
namespace fmt {

namespace {
constexpr uint32_t kKbit[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 Layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // LSF Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // LSF Layers II, III
};
constexpr uint32_t kSamplingHz[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
constexpr uint8_t kFreeFormatIndex = 0;
constexpr uint8_t kForbiddenBitrateIndex = 15;
constexpr uint8_t kReservedSamplingIndex = 3;
// Layer II at the lowest rate row's top entry and 8 kHz: 144 * 160000 / 8000 = 2880, and one
// padding byte gives 2881.
static_assert(kMpegAudioLargestFrameBytes == size_t{1152 / 8} * kKbit[4][14] * 1000 / kSamplingHz[2][2] + 1);
}  // namespace

ParseStatus ReadMpegAudioFrameHeader(std::span<const uint8_t> bytes, MpegAudioFrameHeader& h) {
    h = MpegAudioFrameHeader{};
    ByteReader r(bytes);
    const uint32_t word = r.u32be();
    if (r.failed()) return ParseStatus::NeedMore;
    // Only 11 sync bits are required, so the version field may name MPEG-2.5.
    if ((word & 0xFFE00000) != 0xFFE00000) return ParseStatus::Invalid;
    const uint32_t versionBits = word >> 19 & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    const uint32_t layerBits = word >> 17 & 3;    // 3 Layer I, 2 Layer II, 1 Layer III, 0 reserved
    const uint8_t bitrateIndex = word >> 12 & 0xF;
    const uint8_t samplingIndex = word >> 10 & 3;
    const uint32_t padding = word >> 9 & 1;
    const uint8_t mode = word >> 6 & 3;
    // Indexes 0 and 15 are rejected here, so the zero entries of kKbit are never read.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == kFreeFormatIndex ||
        bitrateIndex == kForbiddenBitrateIndex || samplingIndex == kReservedSamplingIndex)
        return ParseStatus::Invalid;
    const bool mpeg1 = versionBits == 3;
    h.version = mpeg1 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = static_cast<uint8_t>(4 - layerBits);
    h.mode = mode;
    const size_t table = mpeg1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    h.bitRate = kKbit[table][bitrateIndex] * 1000;
    h.samplingFrequency = kSamplingHz[mpeg1 ? 0 : versionBits == 2 ? 1 : 2][samplingIndex];
    if (h.layer == 1) {
        h.samplesPerFrame = 384;
        h.frameLength = (12 * h.bitRate / h.samplingFrequency + padding) * 4;
    } else {
        h.samplesPerFrame = h.layer == 3 && !mpeg1 ? 576 : 1152;
        // Evaluated left to right in integers: MPEG-1 Layer III at 128 kbit/s and 44.1 kHz gives
        // 144 * 128000 / 44100 = 417, plus padding.
        h.frameLength = h.samplesPerFrame / 8 * h.bitRate / h.samplingFrequency + padding;
    }
    return ParseStatus::Ok;
}

}  // namespace fmt
