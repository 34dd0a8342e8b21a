// The pack header of a program stream (ISO/IEC 13818-1 2.5.3.3, and the MPEG-1 pack of ISO/IEC
// 11172-1 2.4.3.2): its layout, length and system clock reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ParseStatus.h"

namespace fmt {

inline constexpr uint32_t kPackStartCode = 0x000001BA;
inline constexpr size_t kPackScrEnd = 10;  // the start code and the six bytes of the reference
inline constexpr uint32_t kScrClockHz = 90000;
inline constexpr size_t kMpeg1PackHeaderSize = 12;
inline constexpr size_t kMpeg2PackHeaderSize = 14;  // without stuffing

enum class PackLayout : uint8_t { Mpeg1, Mpeg2 };

struct PackHeader {
    PackLayout layout = PackLayout::Mpeg2;
    uint64_t scrBase = 0;       // system_clock_reference_base, 33 bits at 90 kHz
    uint16_t scrExtension = 0;  // system_clock_reference_extension (MPEG-2), 0 to 299 at 27 MHz
    size_t length = 0;          // the header's bytes, pack_stuffing included
    bool markersSet = false;    // the marker bits around the reference are all set

    // The reference in 27 MHz ticks.
    uint64_t scr27MHz() const { return scrBase * 300 + scrExtension; }
};

// The pack header at bytes[0], by the layout its first byte after the start code names ('01':
// ISO/IEC 13818-1, '0010': ISO/IEC 11172-1). NeedMore below the layout's fixed size; Invalid
// without the pack_start_code or with neither layout's prefix. The marker bits are reported, not
// required.
ParseStatus ReadPackHeader(std::span<const uint8_t> bytes, PackHeader& pack);

// The 33-bit system_clock_reference_base of the pack header at bytes[0] (90 kHz). NeedMore below
// kPackScrEnd bytes; Invalid without the pack_start_code or with neither pack layout's marker bits.
ParseStatus ReadPackScr(std::span<const uint8_t> bytes, uint64_t& scrBase);

}  // namespace fmt
