// The AC-3 syncinfo of ATSC A/52 5.3.1 and the bsid that follows it: where a syncframe starts and
// how long it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ParseStatus.h"

namespace fmt {

inline constexpr size_t kAc3SyncInfoBytes = 6;  // syncword, crc1, fscod and frmsizecod, bsid

struct Ac3SyncInfo {
    uint32_t sampleRate = 0;  // Hz
    uint32_t bitRate = 0;     // bit/s
    uint32_t frameBytes = 0;  // the whole syncframe
};

// NeedMore below kAc3SyncInfoBytes; Invalid without the syncword 0x0B77, for the reserved fscod,
// a frmsizecod beyond the table or a bsid above 10 (E-AC-3 and later, another syncframe).
ParseStatus ReadAc3SyncInfo(std::span<const uint8_t> bytes, Ac3SyncInfo& info);

}  // namespace fmt
