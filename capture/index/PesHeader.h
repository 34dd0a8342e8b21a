// The start of a PES packet header (ISO/IEC 13818-1, 2.4.3.6) as the index reads it: the
// decoding time stamp of a video PES.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace capture {

// bytes begin at the packet_start_code_prefix (00 00 01 stream_id). The DTS when PTS_DTS_flags
// are '11' and the whole DTS field lies inside bytes; else nothing.
std::optional<uint64_t> PesDecodingTimeStamp(std::span<const uint8_t> bytes);

}  // namespace capture
