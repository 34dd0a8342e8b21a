// Fuzzes the DV analysis on arbitrary bytes in a small ring with fuzzed read and end positions,
// and checks that bytes wrapping at the ring's end give the same results as the same bytes in
// one piece.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DisplayTimecode.h"
#include "DvFormatDetection.h"
#include "DvFrameAlignment.h"
#include "DvIntegrity.h"
#include "DvPlaySpeed.h"
#include "DvTimecode.h"
#include "FormatFindings.h"

namespace {

struct Outcome {
    bool detected = false;
    capture::StreamFormatState format;
    bool announcedKnown = false;
    std::optional<uint32_t> frameStart;  // relative to the read position
    uint32_t wholeFramesBytes = 0;
    bool continuity = false;
    bool headers = false;
    bool abnormalSpeed = false;
    PackedTimecode timecode = 0;
};

Outcome Analyse(const capture::RingView& ring, uint32_t read, uint32_t end,
                const capture::DvFrameGeometry& geometry) {
    capture::FormatFindings found;
    std::array<uint8_t, 80> scratchBytes{};
    capture::DifScratch scratch{scratchBytes};
    Outcome o;
    capture::DvAnalysisState state;
    o.detected = capture::DetectDvFormat(ring, read, end, o.format, state, found, scratch);
    capture::StreamFormatState announced;
    capture::AnnounceDvFormat(ring, read, end, announced, state, found, scratch);
    o.announcedKnown = announced.formatCode != -1;
    if (auto start = capture::FindDvFrameStart(ring, read, end, scratch))
        o.frameStart = ring.distance(read, *start);
    o.wholeFramesBytes = ring.distance(read, capture::DvWholeFramesEnd(ring, read, end, geometry));
    o.continuity = capture::CheckDvContinuity(ring, read, end, geometry, scratch);
    o.headers = capture::CheckDvFrameHeaders(ring, read, end, geometry);
    capture::CheckDvIntegrity(ring, read, end, geometry, scratch);
    o.abnormalSpeed = capture::CheckDvPlaySpeed(ring, read, end, scratch);
    capture::TimecodeStore store;
    capture::ReadDvTimecode(ring, read, end, store, scratch);
    o.timecode = capture::GetDisplayTimecode(store);
    return o;
}

bool Same(const Outcome& a, const Outcome& b) {
    return a.detected == b.detected && a.format.width == b.format.width &&
           a.format.height == b.format.height && a.format.aspect == b.format.aspect &&
           a.format.frameRate == b.format.frameRate && a.format.formatCode == b.format.formatCode &&
           a.announcedKnown == b.announcedKnown && a.frameStart == b.frameStart &&
           a.wholeFramesBytes == b.wholeFramesBytes && a.continuity == b.continuity &&
           a.headers == b.headers && a.abnormalSpeed == b.abnormalSpeed && a.timecode == b.timecode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    // Header: ring size, read and end positions (each may also be out of range), video system.
    const uint32_t ringSize = 1 + (uint32_t(data[0]) << 8 | data[1]) % 40'000;
    const uint32_t read = (uint32_t(data[2]) << 8 | data[3]) % (ringSize + 2);
    const uint32_t end = (uint32_t(data[4]) << 8 | data[5]) % (ringSize + 2);
    const capture::DvFrameGeometry geometry = capture::DvFrameGeometry::fromVideoSystem(data[6] % 3);
    data += 7;
    size -= 7;

    // The ring repeats the input; equal bytes at the same stream offsets in a ring that holds
    // them in one piece.
    std::vector<uint8_t> memory(ringSize, 0);
    for (uint32_t i = 0; i < ringSize && size; ++i) memory[i] = data[i % size];
    const capture::RingView ring{memory.data(), ringSize};
    const Outcome wrapped = Analyse(ring, read, end, geometry);

    if (read < ringSize && end < ringSize) {
        const uint32_t bytes = ring.distance(read, end);
        std::vector<uint8_t> linearMemory(bytes + 1, 0);
        ring.copy(read, bytes, linearMemory.data());
        const capture::RingView linear{linearMemory.data(), bytes + 1};
        const Outcome flat = Analyse(linear, 0, bytes, geometry);
        // The frame-header test is made only on bytes in one piece, so its result may differ.
        Outcome a = wrapped, b = flat;
        a.headers = b.headers = false;
        // A frame ring smaller than one block holds no blocks: a linear copy of its bytes might.
        if (ringSize >= 80 && !Same(a, b)) std::abort();
    }
    return 0;
}
