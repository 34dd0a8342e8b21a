// Finding DV frames in the ring: the first frame start (the header block of DIF sequence 0) and
// the end of the last whole frame.
#pragma once

#include <cstdint>
#include <optional>

#include "DifBlockWalker.h"
#include "DvFrameGeometry.h"
#include "RingView.h"

namespace capture {

// Position of the first whole block from read towards end that is the header block of DIF
// sequence 0; nothing when there is none.
std::optional<uint32_t> FindDvFrameStart(const RingView& ring, uint32_t read, uint32_t end,
                                         DifScratch scratch);

// The end position shortened to a whole number of frames after read (read itself when the bytes
// hold no whole frame or the geometry is unknown).
uint32_t DvWholeFramesEnd(const RingView& ring, uint32_t read, uint32_t end, const DvFrameGeometry& geometry);

}  // namespace capture
