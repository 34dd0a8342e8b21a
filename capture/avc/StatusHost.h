// What the status thread needs of the engine that owns it: flags it reads once per poll and the
// engine actions a deck transition triggers. Every method is called on the status thread, with
// no lock of the status thread or the device guard held.
#pragma once

#include <cstdint>

#include "CaptureNotify.h"

namespace capture::avc {

class StatusHost {
public:
    virtual ~StatusHost() = default;

    virtual int32_t videoBus() const = 0;    // BusType of the video device
    virtual bool statusEnabled() const = 0;  // CaptureSetDeviceStatusEnabled
    virtual int32_t streamType() const = 0;  // StreamType of the open video device
    virtual bool recording() const = 0;      // a recording is armed or open
    // ResetStreamState with the notify value given (0: CAPN_DETECTION_RESET 2 only when a stream
    // was detected).
    virtual void resetStreamState(int notify) = 0;
    // StopRecording: stops a running recording and posts CAPN_RECORDING_STOPPED with the reason.
    virtual void stopRecording(StopReason reason) = 0;
    // Clears m_PreviewStarted and both pre-roll fills, so the preview collects a new pre-roll.
    virtual void restartPreview() = 0;
};

}  // namespace capture::avc
