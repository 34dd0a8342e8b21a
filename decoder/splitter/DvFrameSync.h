// Frame sync of a raw DV stream (IEC 61834-2 DIF frames, 525/60 and 625/50): the search for the
// first frame and its system in a look-ahead window, the AAUX source pack of a frame's first DIF
// sequence, and the header check and resynchronisation of the reading loop. Every read is
// bounded by the span it is given: bytes beyond it count as no match.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "DifBlock.h"
#include "DvProfile.h"

namespace UMC {

// ID of the header block of DIF sequence 0: where a frame begins.
inline constexpr const auto& kDvFrameHeaderId = fmt::kDifFrameHeaderId;

// Offsets searched for the first frame: below the larger frame size.
inline constexpr size_t kDvSearchOffsets = fmt::kDvMaxFrameBytes;

// Channels of a 50 Mb/s frame.
inline constexpr uint32_t kDv50Channels = 2;

struct DvFrameStart {
    size_t offset = 0;
    const fmt::DvProfile* profile = nullptr;
    // 2 for a 50 Mb/s frame (SMPTE 314M): the profile's DIF sequences twice, those of the second
    // channel marked by the FSC bit of their header blocks.
    uint32_t channels = 1;
    size_t frameBytes() const { return size_t(profile->frameBytes) * channels; }
};

// The first offset below kDvSearchOffsets where the first seven blocks of a frame lie (header,
// two subcode, three VAUX, audio, DIF sequence 0), checked against the header of DIF sequence 1
// one sequence further, with the system from the frame size after which the header of the next
// frame (or, at 50 Mb/s, of the frame's second channel) follows. Candidates that fail a check are
// passed over; nothing when none passes.
std::optional<DvFrameStart> FindDvFrameStart(std::span<const uint8_t> window);

// The first AAUX source pack (0x50) in the nine audio blocks of the DIF sequence the span starts
// with.
std::optional<fmt::DifPack> FindAauxSourcePack(std::span<const uint8_t> sequence);

// Whether the bytes at offset are the ID of a frame's header block.
bool IsDvFrameHeaderAt(std::span<const uint8_t> bytes, size_t offset);

// Resynchronisation: the first offset j >= 3 with j < size - 3 where a frame's header block ID
// starts.
std::optional<size_t> FindDvResync(std::span<const uint8_t> peeked);

}  // namespace UMC
