// What the engine answers its status thread: the settings it reads once per poll, and the
// detection reset, recording stop and preview restart a deck transition triggers. Called on the
// status thread.
#pragma once

#include <cstdint>

#include "CaptureSettings.h"
#include "PrerollFeed.h"
#include "Recorder.h"
#include "StatusHost.h"

namespace capture {

class CCaptureEngine;

class EngineStatusHost final : public avc::StatusHost {
public:
    EngineStatusHost(CCaptureEngine& engine, const CaptureSettings& settings, const Recorder& recorder,
                     PrerollFeed& preroll)
        : m_Engine(engine), m_Settings(settings), m_Recorder(recorder), m_Preroll(preroll) {}

    int32_t videoBus() const override { return m_Settings.videoBus.load(); }
    bool statusEnabled() const override { return m_Settings.statusEnabled.load() == 1; }
    int32_t streamType() const override { return m_Settings.streamType.load(); }
    bool recording() const override { return m_Recorder.isRecording(); }
    void resetStreamState(int notify) override;
    void stopRecording(StopReason reason) override;
    void restartPreview() override { m_Preroll.restart(); }

private:
    CCaptureEngine& m_Engine;
    const CaptureSettings& m_Settings;
    const Recorder& m_Recorder;
    PrerollFeed& m_Preroll;
};

}  // namespace capture
