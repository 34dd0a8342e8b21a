// The pack header of a program stream (ISO/IEC 13818-1 2.5.3.3, and the MPEG-1 pack of ISO/IEC
// 11172-1 2.4.3.2): its system clock reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ParseStatus.h"

namespace fmt {

inline constexpr uint32_t kPackStartCode = 0x000001BA;
inline constexpr size_t kPackScrEnd = 10;  // the start code and the six bytes of the reference
inline constexpr uint32_t kScrClockHz = 90000;

// The 33-bit system_clock_reference_base of the pack header at bytes[0] (90 kHz). NeedMore below
// kPackScrEnd bytes; Invalid without the pack_start_code or with neither pack layout's marker bits.
ParseStatus ReadPackScr(std::span<const uint8_t> bytes, uint64_t& scrBase);

}  // namespace fmt
