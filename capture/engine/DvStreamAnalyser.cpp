// DV analysis of one poll's bytes (IEC 61834 DIF sequences).
#include "DvStreamAnalyser.h"

#include "DisplayTimecode.h"
#include "DvFormatDetection.h"
#include "DvFrameAlignment.h"
#include "DvIntegrity.h"
#include "DvPlaySpeed.h"
#include "DvTimecode.h"

namespace capture {

namespace {

DifScratch ScratchOf(AnalysisState& s) { return DifScratch(s.scratch.data(), fmt::DifBlock::kSize); }

// The start of the first whole frame whose own play speed is abnormal; the bytes' start when no
// single frame shows it.
uint32_t FirstAbnormalSpeedFrame(const NewBytes& bytes, uint32_t frameBytes, DifScratch scratch) {
    const RingView& ring = bytes.ring();
    for (uint32_t at = 0; frameBytes != 0 && at + frameBytes <= bytes.size(); at += frameBytes) {
        const uint32_t from = ring.advance(bytes.from(), at);
        if (CheckDvPlaySpeed(ring, from, ring.advance(from, frameBytes), scratch)) return from;
    }
    return bytes.from();
}

}  // namespace

AnalysisResult DvStreamAnalyser::analyse(AnalysisState& s, const AnalysisInput& input,
                                         NewBytes& bytes) const {
    AnalysisResult result;
    const DifScratch scratch = ScratchOf(s);
    const RingView& ring = bytes.ring();
    if (s.format.detected == 0 &&
        DetectDvFormat(ring, bytes.from(), bytes.to(), s.format, s.dv, s.found, scratch)) {
        // The frame size follows the stream: another device, a tape that changes its video system,
        // or a DV device nobody asked for its video system would otherwise never pass a frame on.
        s.dvGeometry = DvFrameGeometry::fromVideoSystem(s.format.height == 576 ? 1 : 0);
        if (input.haveDevice) {
            s.format.detected = 1;
            result.detectedNow = true;
        }
    }
    if (s.formatScanLatch == 0)
        AnnounceDvFormat(ring, bytes.from(), bytes.to(), s.format, s.dv, s.found, scratch);
    // Frame work needs the frame size, which the device's video system gives; until it is known
    // the bytes are only analysed.
    if (!s.dvGeometry.valid()) {
        result.passOn = false;
        return result;
    }
    if (s.dvAligned == 0) {
        const std::optional<uint32_t> start = FindDvFrameStart(ring, bytes.from(), bytes.to(), scratch);
        if (!start) {
            result.alignFailed = true;
            result.passOn = false;
            return result;
        }
        bytes.startAt(*start);
        s.dvAligned = 1;
    }
    bytes.trimToUnits(s.dvGeometry.bytes);
    if (bytes.empty()) return result;
    if (CheckDvPlaySpeed(ring, bytes.from(), bytes.to(), scratch))
        result.deckLeftAt = FirstAbnormalSpeedFrame(bytes, s.dvGeometry.bytes, scratch);
    if (input.readTimecode) {
        ReadDvTimecode(ring, bytes.from(), bytes.to(), s.timecode, scratch);
        result.timecode = GetDisplayTimecode(s.timecode);
    }
    return result;
}

bool DvStreamAnalyser::checkIntegrity(AnalysisState& s, NewBytes& bytes) const {
    const DifScratch scratch = ScratchOf(s);
    return KeepIntactUnits(bytes, s.dvGeometry.bytes, [&](uint32_t from, uint32_t to) {
        return CheckDvIntegrity(bytes.ring(), from, to, s.dvGeometry, scratch);
    });
}

}  // namespace capture
