// Tells the program what a poll's analysis found: the format values the parsers noted, in the
// order they met them, then whether the stream was recognised, a lost frame alignment, the deck
// leaving play, and the time code. The engine's only way from analysis to the program's window.
#pragma once

#include "CaptureNotifier.h"
#include "FormatFindings.h"
#include "StreamAnalyser.h"

namespace capture {

class FormatAnnouncer {
public:
    explicit FormatAnnouncer(const CaptureNotifier& notifier) : m_Notifier(notifier) {}

    // Posts and forgets the findings, then the outcome of analysing a stream of streamType.
    void announce(FormatFindings& found, const AnalysisResult& result, int32_t streamType) const;

private:
    const CaptureNotifier& m_Notifier;
};

}  // namespace capture
