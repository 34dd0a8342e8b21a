// Integrity of the DV frames of a poll: unbroken DIF sequence numbering and a frame header at
// every frame start.
#pragma once

#include <cstdint>

#include "DifBlockWalker.h"
#include "DvFrameGeometry.h"
#include "RingView.h"

namespace capture {

// From read (a frame start) in strides of one DIF sequence: every stride that lands on a header
// block must carry the next sequence number (0 again after the frame's last). Strides that land on
// another block are not tested; neither is the last stride of the bytes. False when a number is
// out of order or the geometry is unknown.
bool CheckDvContinuity(const RingView& ring, uint32_t read, uint32_t end, const DvFrameGeometry& geometry,
                       DifScratch scratch);

// Every frame start from read, one frame apart, that has 3 bytes before end begins with the ID of
// block 0 of DIF sequence 0 (1F 07 00). False on a mismatch or an unknown geometry.
bool CheckDvFrameHeaders(const RingView& ring, uint32_t read, uint32_t end, const DvFrameGeometry& geometry);

// The integrity test of a poll's whole frames: continuity, and the frame headers when the bytes
// do not cross the ring's end.
bool CheckDvIntegrity(const RingView& ring, uint32_t read, uint32_t end, const DvFrameGeometry& geometry,
                      DifScratch scratch);

}  // namespace capture
