// Analysis of a DV stream: format detection from the VAUX and AAUX packs, frame alignment, whole
// frames, play speed, time code, and the integrity of each frame.
#pragma once

#include "StreamAnalyser.h"

namespace capture {

class DvStreamAnalyser final : public StreamAnalyser {
public:
    AnalysisResult analyse(AnalysisState& state, const AnalysisInput& input, NewBytes& bytes) const override;
    bool checkIntegrity(AnalysisState& state, NewBytes& bytes) const override;
    const char* integrityCheck() const override { return "DIF sequence continuity and frame headers"; }
};

}  // namespace capture
