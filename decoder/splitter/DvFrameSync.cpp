// DV frame search and resynchronisation (IEC 61834-2 DIF block IDs).
#include "DvFrameSync.h"

#include <algorithm>
#include <cstring>

#include "DvAudio.h"

namespace UMC {

namespace {

using fmt::DifBlock;
using fmt::DifSection;

constexpr uint8_t kIdSectionMask = DifBlock::kIdSctMask;
constexpr uint8_t kIdHeaderSectionMask = DifBlock::kIdSctReservedMask;
constexpr uint8_t kIdHeaderSection = DifBlock::kIdHeaderSctReserved;
constexpr uint8_t kIdSequenceMask = DifBlock::kIdDseqMask;
constexpr uint8_t kIdFscBit = DifBlock::kIdFscBit;

// The blocks a frame begins with.
constexpr std::array<DifSection, 7> kFrameOpening{
    DifSection::Header, DifSection::Subcode, DifSection::Subcode, DifSection::Vaux,
    DifSection::Vaux,   DifSection::Vaux,    DifSection::Audio};

// The three ID bytes at offset, or nothing when they are not all inside the span.
const uint8_t* IdAt(std::span<const uint8_t> bytes, size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < kDvFrameHeaderId.size()) return nullptr;
    return bytes.data() + offset;
}

bool OpensFrame(std::span<const uint8_t> window, size_t i) {
    for (size_t b = 0; b < kFrameOpening.size(); ++b) {
        const uint8_t* id = IdAt(window, i + b * DifBlock::kSize);
        const int section = static_cast<uint8_t>(kFrameOpening[b]) << DifBlock::kIdSctShift;
        if (!id || (id[0] & kIdSectionMask) != section) return false;
    }
    const uint8_t* id = IdAt(window, i);
    return (id[1] & kIdSequenceMask) == 0;
}

// The header block of DIF sequence `sequence` at offset.
bool IsHeaderOfSequence(std::span<const uint8_t> window, size_t offset, uint8_t sequence) {
    const uint8_t* id = IdAt(window, offset);
    return id && (id[0] & kIdHeaderSectionMask) == kIdHeaderSection &&
           (id[1] & kIdSequenceMask) == (sequence << DifBlock::kIdDseqShift) && id[2] == 0;
}

}  // namespace

std::optional<DvFrameStart> FindDvFrameStart(std::span<const uint8_t> window) {
    const size_t end = std::min(kDvSearchOffsets, window.size());
    for (size_t i = 0; i < end; ++i) {
        // The header block's section first: it rules out nearly every offset at once.
        if ((window[i] & kIdHeaderSectionMask) != kIdHeaderSection || !OpensFrame(window, i)) continue;
        // A candidate whose frame was damaged (a slip, a dropout) is passed over: a later frame in
        // the window may still open the stream.
        const uint8_t* id = IdAt(window, i);
        if ((id[0] & kIdHeaderSectionMask) != kIdHeaderSection || id[2] != 0 ||
            !IsHeaderOfSequence(window, i + fmt::kDifSequenceBytes, 1))
            continue;
        for (const fmt::DvProfile& profile : fmt::kDvProfiles) {
            const size_t next = i + profile.frameBytes;
            if (!IsHeaderOfSequence(window, next, 0)) continue;
            const bool secondChannel = (window[next + 1] & kIdFscBit) != 0;
            return DvFrameStart{i, &profile, secondChannel ? kDv50Channels : 1};
        }
    }
    return std::nullopt;
}

std::optional<fmt::DifPack> FindAauxSourcePack(std::span<const uint8_t> sequence) {
    for (size_t k = 0; k < fmt::kDvAudioBlocksPerSequence; ++k) {
        const size_t block = fmt::DvAudioBlockOffset(k);
        if (sequence.size() < block + DifBlock::kSize) break;
        const DifBlock audio(sequence.subspan(block).first<DifBlock::kSize>());
        if (audio.aauxPack().pc0() == fmt::kPackAauxSource) return audio.aauxPack();
    }
    return std::nullopt;
}

bool IsDvFrameHeaderAt(std::span<const uint8_t> bytes, size_t offset) {
    // Byte by byte rather than through memcmp: the resynchronisation asks this at every offset.
    const uint8_t* id = IdAt(bytes, offset);
    return id && id[0] == kDvFrameHeaderId[0] && id[1] == kDvFrameHeaderId[1] && id[2] == kDvFrameHeaderId[2];
}

std::optional<size_t> FindDvResync(std::span<const uint8_t> peeked) {
    constexpr size_t kFirst = kDvFrameHeaderId.size();
    // Only the header ID's first byte is looked for at every offset (memchr), the rest where it
    // stands.
    for (size_t j = kFirst; j + kDvFrameHeaderId.size() < peeked.size(); ++j) {
        const size_t last = peeked.size() - kDvFrameHeaderId.size();
        const void* found = std::memchr(peeked.data() + j, kDvFrameHeaderId[0], last - j);
        if (!found) break;
        j = static_cast<size_t>(static_cast<const uint8_t*>(found) - peeked.data());
        if (IsDvFrameHeaderAt(peeked, j)) return j;
    }
    return std::nullopt;
}

}  // namespace UMC
