// Analysis of an MPEG-2 transport stream: whole packets, format detection, time code, and the
// sync byte of each packet.
#pragma once

#include "StreamAnalyser.h"

namespace capture {

class TsStreamAnalyser final : public StreamAnalyser {
public:
    AnalysisResult analyse(AnalysisState& state, const AnalysisInput& input, NewBytes& bytes) const override;
    bool checkIntegrity(AnalysisState& state, NewBytes& bytes) const override;
    const char* integrityCheck() const override { return "sync byte of each packet"; }
};

}  // namespace capture
