// MPEG-2 TS analysis of one poll's bytes (ISO/IEC 13818-1 packets).
#include "TsStreamAnalyser.h"

#include "DisplayTimecode.h"
#include "Log.h"
#include "TsFormatDetection.h"
#include "TsPacket.h"
#include "TsTimecodeReader.h"

namespace capture {

namespace {

// A PAT was read but its program's PMT does not yet list the streams the registration needs:
// said once per detection run, as a stream may carry such a PMT for good.
void LogPmtIncomplete(TsDetectionState& ts) {
    if (!ts.patFound || ts.pmtComplete || ts.pmtIncompleteLogged || ts.registration == REGISTRATION_UNKNOWN)
        return;
    ts.pmtIncompleteLogged = true;
    plat::log(plat::LogLevel::Info, "capture",
              "[ts] PMT on PID 0x%x (registration 0x%08x) is still incomplete: video 0x%x audio 0x%x "
              "aux A0 0x%x A1 0x%x A2 0x%x; detection waits for a later PMT",
              ts.pmtPid, ts.registration, ts.videoPid, ts.audioPid, ts.auxA0Pid, ts.auxA1Pid, ts.auxA2Pid);
}

}  // namespace

AnalysisResult TsStreamAnalyser::analyse(AnalysisState& s, const AnalysisInput& input,
                                         NewBytes& bytes) const {
    // Whole packets only: a partial packet stays in the ring for the next poll, for the preview as
    // for the recording.
    bytes.trimToUnits(fmt::kTsPacketSize);
    AnalysisResult result;
    const TsScratch scratch(s.scratch);
    if (s.format.detected == 0 &&
        DetectTsFormat(bytes.ring(), bytes.from(), bytes.to(), s.ts, s.format, s.found, scratch) &&
        input.haveDevice) {
        s.format.detected = 1;
        result.detectedNow = true;
    }
    LogPmtIncomplete(s.ts);
    if (input.readTimecode) {
        ReadTsTimecode(bytes.ring(), bytes.from(), bytes.to(), s.ts, s.timecode, scratch);
        result.timecode = GetDisplayTimecode(s.timecode);
    }
    return result;
}

bool TsStreamAnalyser::checkIntegrity(AnalysisState&, NewBytes& bytes) const {
    return KeepIntactUnits(bytes, fmt::kTsPacketSize,
                           [&](uint32_t from, uint32_t to) { return CheckTsSync(bytes.ring(), from, to); });
}

}  // namespace capture
