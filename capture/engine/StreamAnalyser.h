// Stream analysis behind one interface, one implementation per stream kind: what a poll's new
// bytes say (format detection, frame alignment, play speed, time code), whether they are intact,
// and how much of them goes on to the preview and the recording. Analysers keep no state of
// their own: they work on the engine's analysis state and note what the program is to be told;
// the engine posts it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "DvAnalysisState.h"
#include "DvFrameGeometry.h"
#include "FormatFindings.h"
#include "RingReader.h"
#include "SharedTypes.h"
#include "StreamFormatState.h"
#include "TimecodeStore.h"
#include "TsDetectionState.h"
#include "TsPacket.h"

namespace capture {

// The engine's analysis state, guarded by its analysis lock while an analyser works on it.
struct AnalysisState {
    StreamFormatState& format;
    DvAnalysisState& dv;
    TsDetectionState& ts;
    TimecodeStore& timecode;
    DvFrameGeometry& dvGeometry;
    int32_t& dvAligned;
    int32_t& formatScanLatch;
    std::array<uint8_t, fmt::kTsPacketSize>& scratch;  // a DIF block or TS packet across the ring's end
    FormatFindings& found;
};

// What the engine knows beside the bytes.
struct AnalysisInput {
    bool haveDevice = false;    // a detection counts only with a device open
    bool readTimecode = false;  // the program wants time codes and the device gives none itself
    int32_t audioStatus = 0;    // AudioStatus of the separate audio input
};

struct AnalysisResult {
    bool passOn = true;        // false: the bytes go no further than the analysis
    bool detectedNow = false;  // the stream kind was recognised in this poll
    bool alignFailed = false;  // no DV frame start among the bytes
    // On abnormal play speed: the start of the first frame that shows it.
    std::optional<uint32_t> deckLeftAt;
    std::optional<PackedTimecode> timecode;
};

class StreamAnalyser {
public:
    virtual ~StreamAnalyser() = default;
    // Analyses the poll's bytes; may move their start (frame alignment) and end (whole units).
    virtual AnalysisResult analyse(AnalysisState& state, const AnalysisInput& input,
                                   NewBytes& bytes) const = 0;
    // The bytes' end moves back to the end of the last whole unit before the first that fails;
    // false when one failed.
    virtual bool checkIntegrity(AnalysisState& state, NewBytes& bytes) const = 0;
    // What checkIntegrity checks, for the log.
    virtual const char* integrityCheck() const = 0;
};

// The analyser of a stream type; nothing for a type without one.
const StreamAnalyser* AnalyserFor(int32_t streamType);

// The largest number of whole units from the bytes' start that pass the check as one span (the
// checks hold for a span only when they hold for each of its prefixes); all bytes when they pass.
// False when a unit failed.
template <class Intact>
bool KeepIntactUnits(NewBytes& bytes, uint32_t unit, Intact intact) {
    if (intact(bytes.from(), bytes.to())) return true;
    const RingView& ring = bytes.ring();
    uint32_t good = 0;
    uint32_t bad = unit ? bytes.size() / unit : 0;
    while (bad - good > 1) {
        const uint32_t middle = good + (bad - good) / 2;
        if (intact(bytes.from(), ring.advance(bytes.from(), middle * unit)))
            good = middle;
        else
            bad = middle;
    }
    bytes.keepUnits(good, unit);
    return false;
}

}  // namespace capture
