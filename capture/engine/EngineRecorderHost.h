// What the engine answers its recorder: the stream kind and format a recording is made of, the
// analysis restarts a recording start or a lost stream needs, the TS index's PIDs, and the drain
// of the ring before a stop that is no fault. Called on the recorder's threads (Recorder.h).
#pragma once

#include <cstdint>

#include "CaptureSettings.h"
#include "CaptureThread.h"
#include "Recorder.h"
#include "StreamAnalysisState.h"

namespace capture {

class CCaptureEngine;

class EngineRecorderHost final : public RecorderHost {
public:
    EngineRecorderHost(CCaptureEngine& engine, const CaptureSettings& settings, StreamAnalysisState& analysis,
                       CaptureThread& captureThread)
        : m_Engine(engine), m_Settings(settings), m_Analysis(analysis), m_CaptureThread(captureThread) {}

    int32_t streamType() const override { return m_Settings.streamType.load(); }
    int32_t streamMask() const override { return m_Settings.streamMask.load(); }
    StreamFormatRecord streamFormat() override { return m_Settings.streamFormat(); }
    void rescanFormat() override { m_Analysis.rescanFormat(); }
    void restartDvAlignment() override { m_Analysis.restartDvAlignment(); }
    void onStreamLost() override;
    TsIndexContext tsIndexContext() override { return m_Analysis.tsIndexContext(); }
    void drainBeforeStop() override { m_CaptureThread.drain(); }

private:
    CCaptureEngine& m_Engine;
    const CaptureSettings& m_Settings;
    StreamAnalysisState& m_Analysis;
    CaptureThread& m_CaptureThread;
};

}  // namespace capture
