// The audio render interface: takes decoded PCM from the player's audio thread, plays it and gives
// the player its clock (the presentation time of the sample heard now).
#pragma once

#include <cstdint>

#include "MediaReceiver.h"
#include "ModuleContext.h"
#include "StreamInfo.h"

namespace UMC {

enum AudioRenderType : int32_t {
    DSOUND_AUDIO_RENDER = 1,
    WINMM_AUDIO_RENDER = 2,
    NULL_AUDIO_RENDER = 5,
    FW_AUDIO_RENDER = 6,  // the file writer
};

class AudioRenderParams : public MediaReceiverParams {
    UMC_CLASS_IDENTITY(AudioRenderParams, MediaReceiverParams)
public:
    AudioStreamInfo info;                     // a copy of the player's audio stream information
    ModuleContext* pModuleContext = nullptr;  // the player's window context
    double dPlaySpeed = 1.0;                  // the player's play speed (the waveOut render applies it)
};

class AudioRender : public MediaReceiver {
    UMC_CLASS_IDENTITY(AudioRender, MediaReceiver)
public:
    ~AudioRender() override = default;

    Status Close() override { return UMC_OK; }
    Status Reset() override { return UMC_OK; }

    // Device specific: play one piece of data.
    virtual Status SendFrame(MediaData* in) = 0;
    virtual Status Pause(bool pause) = 0;
    // 0..1; returns the previous volume.
    virtual float SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    // The clock in seconds, -1 when there is none.
    virtual double GetTime() = 0;
    // How long the clock query inside the last GetTime took, in seconds.
    virtual double GetDelay() = 0;
    // Silence in place of the data (honoured by the sound render).
    virtual Status SetBlueBack(bool blueBack) = 0;
    // For the one producer that found no room in the input: waits up to `ms` for the render to
    // free some, to be reset or stopped. UMC_OK: there may be room; UMC_ERR_TIMEOUT: none came. A
    // render without that news answers UMC_ERR_NOT_IMPLEMENTED at once: the producer paces its own
    // retries.
    virtual Status WaitForRoom(uint32_t ms) { return UMC_ERR_NOT_IMPLEMENTED; }
    virtual Status SetParams(MediaReceiverParams* params, uint32_t trickFlag = 0) {
        return UMC_ERR_NOT_IMPLEMENTED;
    }
    virtual int32_t GetRenderType() = 0;
};

}  // namespace UMC
