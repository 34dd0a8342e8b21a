/*
 * Reads a program stream pack header. It chooses the MPEG-2 or MPEG-1 field layout by the opening
 * bits of the byte after the start code, and gathers the 33-bit system clock reference from around
 * its marker bits. ReadPackScr runs ReadPackHeader over a zero-filled copy of the first 14 bytes,
 * so ten bytes suffice; it also requires markersSet.
 */
#include "PackHeader.h"

#include <array>

namespace fmt {

namespace {

constexpr uint8_t kMpeg2Prefix = 0x40;  // '01'
constexpr uint8_t kMpeg2PrefixMask = 0xC0;
constexpr uint8_t kMpeg1Prefix = 0x20;  // '0010'
constexpr uint8_t kMpeg1PrefixMask = 0xF0;
constexpr uint8_t kMpeg2Marker = 0x44;  // '01', then the marker bit after SCR[32..30]
constexpr uint8_t kMpeg2MarkerMask = 0xC4;
constexpr uint8_t kMpeg1Marker = 0x21;  // '0010' and the marker bit
constexpr uint8_t kMpeg1MarkerMask = 0xF1;
constexpr size_t kStuffingByte = 13;  // of an MPEG-2 pack: pack_stuffing_length in its low bits
constexpr uint8_t kStuffingMask = 0x07;

bool IsPackStartCode(std::span<const uint8_t> b) {
    return b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == (kPackStartCode & 0xFF);
}

}  // namespace

ParseStatus ReadPackHeader(std::span<const uint8_t> bytes, PackHeader& pack) {
    pack = PackHeader{};
    // The size is checked before the start code, so fewer than ten bytes give NeedMore even when
    // they are no pack.
    if (bytes.size() < kPackScrEnd) return ParseStatus::NeedMore;
    if (!IsPackStartCode(bytes)) return ParseStatus::Invalid;
    const uint64_t b4 = bytes[4], b5 = bytes[5], b6 = bytes[6], b7 = bytes[7], b8 = bytes[8], b9 = bytes[9];
    if ((b4 & kMpeg2PrefixMask) == kMpeg2Prefix) {
        if (bytes.size() < kMpeg2PackHeaderSize) return ParseStatus::NeedMore;
        pack.layout = PackLayout::Mpeg2;
        // Marker bits fall between the pieces. Byte 4 holds SCR[32..30] and SCR[29..28], and byte
        // 8 holds SCR[4..0] above the extension's top two bits.
        pack.scrBase = (b4 >> 3 & 7) << 30 | (b4 & 3) << 28 | b5 << 20 | (b6 >> 3) << 15 | (b6 & 3) << 13 |
                       b7 << 5 | b8 >> 3;
        pack.scrExtension = static_cast<uint16_t>((b8 & 3) << 7 | b9 >> 1);
        // Three stuffing bytes give 14 + 3 = 17.
        pack.length = kMpeg2PackHeaderSize + (bytes[kStuffingByte] & kStuffingMask);
        pack.markersSet = (b4 & kMpeg2MarkerMask) == kMpeg2Marker;
        return ParseStatus::Ok;
    }
    if ((b4 & kMpeg1PrefixMask) == kMpeg1Prefix) {
        if (bytes.size() < kMpeg1PackHeaderSize) return ParseStatus::NeedMore;
        pack.layout = PackLayout::Mpeg1;
        pack.scrBase = (b4 >> 1 & 7) << 30 | b5 << 22 | (b6 >> 1) << 15 | b7 << 7 | b8 >> 1;
        pack.length = kMpeg1PackHeaderSize;
        pack.markersSet = (b4 & kMpeg1MarkerMask) == kMpeg1Marker;
        return ParseStatus::Ok;
    }
    return ParseStatus::Invalid;
}

ParseStatus ReadPackScr(std::span<const uint8_t> bytes, uint64_t& scrBase) {
    if (bytes.size() < kPackScrEnd) return ParseStatus::NeedMore;
    // The reference lies in the first ten bytes of either layout; the rest need not be there.
    std::array<uint8_t, kMpeg2PackHeaderSize> head{};
    for (size_t i = 0; i < head.size() && i < bytes.size(); ++i) head[i] = bytes[i];
    PackHeader pack;
    // The buffer's 14 bytes pass both layouts' size checks, so this call never gives NeedMore. A
    // stuffing byte beyond the given bytes reads as 0.
    if (ReadPackHeader(head, pack) != ParseStatus::Ok || !pack.markersSet) return ParseStatus::Invalid;
    scrBase = pack.scrBase;
    return ParseStatus::Ok;
}

}  // namespace fmt
