// The AC-3 syncinfo of ATSC A/52 5.3.1 and the start of the bit stream information (5.3.2) that
// follows it: where a syncframe starts, how long it is, and its channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ParseStatus.h"

namespace fmt {

inline constexpr size_t kAc3SyncInfoBytes = 6;  // syncword, crc1, fscod and frmsizecod, bsid
// The longest syncframe: 640 kbit/s at 32 kHz.
inline constexpr size_t kAc3LargestFrameBytes = 3840;

struct Ac3SyncInfo {
    uint32_t sampleRate = 0;  // Hz
    uint32_t bitRate = 0;     // bit/s
    uint32_t frameBytes = 0;  // the whole syncframe
};

// NeedMore below kAc3SyncInfoBytes; Invalid without the syncword 0x0B77, for the reserved fscod,
// a frmsizecod beyond the table or a bsid above 10 (E-AC-3 and later, another syncframe).
ParseStatus ReadAc3SyncInfo(std::span<const uint8_t> bytes, Ac3SyncInfo& info);

// syncinfo and bsi up to lfeon lie within the first eight bytes whatever the coding mode.
inline constexpr size_t kAc3ChannelInfoBytes = 8;

struct Ac3ChannelInfo {
    uint8_t acmod = 0;   // audio coding mode
    bool lfeon = false;  // low frequency effects channel present
    // The full-bandwidth channels of acmod plus the LFE channel.
    int32_t channels() const;
};

// acmod and lfeon of the syncframe at bytes[0] (the mix levels between them skipped as acmod
// says): NeedMore below kAc3ChannelInfoBytes, Invalid without the syncword.
ParseStatus ReadAc3ChannelInfo(std::span<const uint8_t> bytes, Ac3ChannelInfo& info);

}  // namespace fmt
