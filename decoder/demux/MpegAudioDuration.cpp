// Elementary MPEG audio duration: frame walk over ISO/IEC 11172-3 / 13818-3 headers.
#include "MpegAudioDuration.h"

#include <array>
#include <cstdint>
#include <vector>

#include "MpegAudioHeader.h"

namespace UMC {

namespace {
constexpr uint32_t kSearchBlock = 16384;
constexpr uint32_t kHeaderSize = 4;

// Peeks exactly `length` bytes at `offset` from the reader's position. An offset above INT32_MAX
// cannot be passed to PeekData, and a short peek counts as a failure; both give false.
bool Peek(DataReader& reader, uint8_t* dst, uint32_t length, uint64_t offset) {
    if (offset > INT32_MAX) return false;
    uint32_t got = length;
    return reader.PeekData(dst, &got, static_cast<int32_t>(offset)) == UMC_OK && got == length;
}

bool HeaderAt(DataReader& reader, uint64_t offset, fmt::MpegAudioFrameHeader& header) {
    std::array<uint8_t, kHeaderSize> bytes{};
    return Peek(reader, bytes.data(), kHeaderSize, offset) &&
           fmt::ReadMpegAudioFrameHeader(bytes, header) == fmt::ParseStatus::Ok;
}

bool SameKind(const fmt::MpegAudioFrameHeader& a, const fmt::MpegAudioFrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.samplingFrequency == b.samplingFrequency;
}
}  // namespace

double MeasureMpegAudioDuration(DataReader& reader) {
    const uint64_t size = reader.GetSize(PRIMARY_CHANNEL);
    const uint64_t start = reader.GetPosition(PRIMARY_CHANNEL);
    const uint64_t left = size > start ? size - start : 0;
    // Peeks reach at most this far; offsets are 32-bit.
    const uint64_t end = std::min<uint64_t>(left, INT32_MAX);

    std::vector<uint8_t> block(kSearchBlock + kHeaderSize);
    fmt::MpegAudioFrameHeader first;
    uint64_t found = end;
    // Blocks start every kSearchBlock bytes but hold kHeaderSize bytes more, so a header starting
    // at a block's last search index is still read whole. The loop stops once `found` leaves its
    // `end` sentinel.
    for (uint64_t base = 0; base < end && found == end; base += kSearchBlock) {
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(block.size(), end - base));
        if (!Peek(reader, block.data(), length, base)) break;
        for (uint32_t i = 0; i + kHeaderSize <= length && i < kSearchBlock; ++i) {
            fmt::MpegAudioFrameHeader next;
            // `first` is overwritten by each candidate, so after the break it holds the header at
            // `found`. A candidate counts only when a header of the same kind sits exactly one
            // frameLength later.
            if (fmt::ReadMpegAudioFrameHeader(std::span(block.data() + i, kHeaderSize), first) !=
                    fmt::ParseStatus::Ok ||
                !HeaderAt(reader, base + i + first.frameLength, next) || !SameKind(first, next))
                continue;
            found = base + i;
            break;
        }
    }
    if (found == end) return -1.0;

    uint64_t frames = 0;
    uint64_t at = found;
    fmt::MpegAudioFrameHeader header;
    // Every frame length is at least one byte (bit-rate index 0 is refused), so the walk ends.
    while (at + kHeaderSize <= end && HeaderAt(reader, at, header) && SameKind(first, header)) {
        ++frames;
        at += header.frameLength;
    }
    // For example, 1000 frames of 1152 samples at 44100 Hz give about 26.12 seconds. A frame whose
    // header fits before `end` is counted even if its body runs past `end`.
    return static_cast<double>(frames) * first.samplesPerFrame / first.samplingFrequency;
}

}  // namespace UMC
