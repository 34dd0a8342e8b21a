// Analysis of the USB kinds, uncompressed YUV and Motion-JPEG: the stream type is the format, and
// a Motion-JPEG poll must hold whole pictures.
#pragma once

#include "StreamAnalyser.h"

namespace capture {

class RawVideoAnalyser final : public StreamAnalyser {
public:
    explicit RawVideoAnalyser(int32_t streamType) : m_StreamType(streamType) {}
    AnalysisResult analyse(AnalysisState& state, const AnalysisInput& input, NewBytes& bytes) const override;
    bool checkIntegrity(AnalysisState& state, NewBytes& bytes) const override;
    const char* integrityCheck() const override { return "whole JPEG pictures (SOI first, EOI last)"; }

private:
    int32_t m_StreamType;
};

}  // namespace capture
