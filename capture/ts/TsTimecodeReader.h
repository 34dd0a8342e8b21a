// The source time code of an MPEG-2 transport stream, by its HDV registration: the TSHV 'D' pack,
// the MTRM 0x13 pack of the DVPK packets, or the group_of_pictures header of the video
// (ISO/IEC 13818-2, 6.3.8) for streams without a registration.
#pragma once

#include <cstdint>

#include "RingView.h"
#include "TimecodeStore.h"
#include "TsDetectionState.h"
#include "TsPacket.h"
#include "TsRing.h"

namespace capture {

// Walks the packets from readPos to endPos and stops at the first one whose reader returns true;
// updates the store and returns a copy. Another registration reads nothing.
TimecodeStore ReadTsTimecode(const RingView& ring, uint32_t readPos, uint32_t endPos,
                             const TsDetectionState& ts, TimecodeStore& store, TsScratch scratch);

// TSHV: any packet not on aux A1 marks the time code unknown; an adaptation-only packet on it is
// passed by. The first auxiliary PES whose 'D' pack carries a time code gives it; a 'D' pack that
// runs past the packet, or none at all, marks it unknown. A field coded all ones zeroes the four
// fields without a result.
bool ParseTshvTimecode(const fmt::TsPacket& packet, int32_t auxA1Pid, TimecodeStore& store);

// MTRM: an adaptation-only packet on aux A2 whose packs include 0x13: stores its fields; known
// when hours, minutes and seconds are in range.
bool ParseMtrmTimecode(const fmt::TsPacket& packet, int32_t auxA2Pid, TimecodeStore& store);

// No registration: the first group_of_pictures header in a video packet; all-ones time_code
// bytes mark the time code unknown.
bool ParseGopTimecode(const fmt::TsPacket& packet, int32_t videoPid, TimecodeStore& store);

}  // namespace capture
