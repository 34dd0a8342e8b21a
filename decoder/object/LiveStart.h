// Where a live preview starts in the first chunk it is built from. The capture side collects a
// pre-roll before its first push (8,000,000 bytes of DV, 2.2 s; 3,850,240 bytes of transport
// stream, 1.2 s of HDV); a preview that played it from its first byte would stay that far behind
// the time code for good, since the play speed takes back at most 1% of the time played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace decoder {

// About one push of the capture side: how much of an older first chunk the preview keeps.
constexpr int64_t kLiveStartNs = 200'000'000;

struct LiveStart {
    size_t offset = 0;       // where in the chunk the fresh pipeline is built from; 0 takes it whole
    double showFrom = -1.0;  // the first presentation time shown, in seconds; negative: the first
};

// Where a fresh pipeline of `systemType` starts in `chunk`:
// - DV that starts on a frame: its newest whole frames of about kLiveStartNs (at least two, which
//   the splitter's frame search needs), all shown.
// - MPEG-2 TS of whole packets: the newest place where decoding can begin (the last PAT before a
//   sequence header) that lies at least kLiveStartNs of program clock before the chunk's last PCR.
//   A group of pictures is decoded from its start, which may lie a whole group further back; what
//   is shown begins with the first time stamp sent after the PCR kLiveStartNs before the last one
//   when the group began at least half of kLiveStartNs before that PCR.
// Any other chunk, or one in which no such place is found, is taken whole and shown from its start.
LiveStart LiveStartOf(int32_t systemType, std::span<const uint8_t> chunk);

}  // namespace decoder
