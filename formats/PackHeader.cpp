#include "PackHeader.h"

namespace fmt {

namespace {

constexpr uint8_t kMpeg2Marker = 0x44;  // '01', then the marker bit after SCR[32..30]
constexpr uint8_t kMpeg2MarkerMask = 0xC4;
constexpr uint8_t kMpeg1Marker = 0x21;  // '0010' and the marker bit
constexpr uint8_t kMpeg1MarkerMask = 0xF1;

}  // namespace

ParseStatus ReadPackScr(std::span<const uint8_t> bytes, uint64_t& scrBase) {
    if (bytes.size() < kPackScrEnd) return ParseStatus::NeedMore;
    if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] != (kPackStartCode & 0xFF))
        return ParseStatus::Invalid;
    const uint64_t b4 = bytes[4], b5 = bytes[5], b6 = bytes[6], b7 = bytes[7], b8 = bytes[8];
    if ((b4 & kMpeg2MarkerMask) == kMpeg2Marker) {
        scrBase = (b4 >> 3 & 7) << 30 | (b4 & 3) << 28 | b5 << 20 | (b6 >> 3) << 15 | (b6 & 3) << 13 |
                  b7 << 5 | b8 >> 3;
        return ParseStatus::Ok;
    }
    if ((b4 & kMpeg1MarkerMask) == kMpeg1Marker) {
        scrBase = (b4 >> 1 & 7) << 30 | b5 << 22 | (b6 >> 1) << 15 | b7 << 7 | b8 >> 1;
        return ParseStatus::Ok;
    }
    return ParseStatus::Invalid;
}

}  // namespace fmt
