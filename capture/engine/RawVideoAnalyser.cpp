// YUV and Motion-JPEG analysis of one poll's bytes.
#include "RawVideoAnalyser.h"

#include "JpegSegment.h"

namespace capture {

AnalysisResult RawVideoAnalyser::analyse(AnalysisState& s, const AnalysisInput& input, NewBytes&) const {
    AnalysisResult result;
    // The format is set on the first poll only; later polls give an empty result.
    if (s.format.detected != 0) return result;
    // Any type other than STREAM_YUV422 is taken as Motion-JPEG.
    const int32_t code = m_StreamType == STREAM_YUV422 ? FORMAT_YUV422 : FORMAT_MJPEG;
    s.format.detected = 1;
    s.format.formatCode = code;
    s.found.add(CAPN_FORMAT, code);
    s.found.add(CAPN_AUDIO_STATUS, input.audioStatus);
    result.detectedNow = true;
    return result;
}

bool RawVideoAnalyser::checkIntegrity(AnalysisState&, NewBytes& bytes) const {
    // YUV bytes always pass.
    if (m_StreamType != STREAM_MJPEG) return true;
    // One poll's bytes are whole pictures: SOI first, EOI last.
    const RingView& ring = bytes.ring();
    const uint32_t n = bytes.size();
    // At least 4 bytes keep the SOI and EOI marker pairs apart; advance() steps around the ring's
    // wrap.
    const bool whole = n >= 4 && ring.at(bytes.from()) == fmt::kJpegMarkerPrefix &&
                       ring.at(ring.advance(bytes.from(), 1)) == fmt::kJpegSOI &&
                       ring.at(ring.advance(bytes.from(), n - 2)) == fmt::kJpegMarkerPrefix &&
                       ring.at(ring.advance(bytes.from(), n - 1)) == fmt::kJpegEOI;
    // Ending the bytes at their start drops the whole poll.
    if (!whole) bytes.endAt(bytes.from());
    return whole;
}

}  // namespace capture
