// Posting an analysis outcome to the program's window.
#include "FormatAnnouncer.h"

namespace capture {

void FormatAnnouncer::announce(FormatFindings& found, const AnalysisResult& result,
                               int32_t streamType) const {
    for (const auto& [code, value] : found.all())
        m_Notifier.postStatus(static_cast<CaptureNotify>(code), value);
    found.clear();
    if (result.detectedNow) m_Notifier.postStatus(CAPN_STREAM_DETECTED, streamType);
    if (result.alignFailed) m_Notifier.postStatus(CAPN_DV_ALIGN_FAILED, 0);
    if (result.deckLeftAt) {
        // The recording stops after the frames before it were handed off.
        m_Notifier.postStatus(CAPN_PLAY_LEFT, 0);
        m_Notifier.postStatus(CAPN_PAUSED, 1);
    }
    if (result.timecode) m_Notifier.postTimecode(*result.timecode);
}

}  // namespace capture
