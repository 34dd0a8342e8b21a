// The player as the decoder object and its monitor rounds drive it. Each call takes the player's
// locks it needs itself: a caller holds none of them and is handed none. The pipeline's parts are
// reached only through these calls; each does nothing (or answers "absent") while the pipeline has
// no such part.
#pragma once

#include <cstdint>
#include <functional>

#include "Callbacks.h"
#include "Guid.h"
#include "PlayerSettings.h"
#include "PlayerStat.h"
#include "StreamDescription.h"
#include "UmcStatus.h"
#include "WindowHandle.h"

class DecoderPlayer {
public:
    virtual ~DecoderPlayer() = default;

    // Building, running and stopping.
    virtual UMC::Status Init(WindowHandle notify, uint32_t message, PlayerSettings* settings,
                             UMC::StreamDescription* description, const uint8_t* data, int32_t length,
                             const uint8_t* pcm, int32_t pcmLength) = 0;
    virtual UMC::Status SetImageBitsCallback(ImageBitsCallBackFunc callback) = 0;
    virtual UMC::Status SetSeparateAudio(bool separate) = 0;
    virtual UMC::Status SetAudioDevice(const GUID* device) = 0;
    virtual UMC::Status Start(int syncPriority, int audioPriority, int videoPriority) = 0;
    // Without blue back the preview keeps its last picture and sound level (a rebuild follows).
    virtual UMC::Status Stop(bool blueBack) = 0;
    virtual UMC::Status Resume() = 0;
    virtual UMC::Status Pause() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsStopped() = 0;
    virtual bool IsPipelineBuilt() const = 0;
    virtual bool GetStreamMode() const = 0;
    virtual void SetStreamMode(bool stream) = 0;
    // The presentation time from which the next live build shows its pictures and sound (the
    // older ones are decoded and dropped); negative: from the first.
    virtual void SetLiveShowFrom(double seconds) = 0;

    // The input. A push without a reader does nothing (0).
    virtual UMC::Status PushData(const uint8_t* data, int32_t length) = 0;
    virtual UMC::Status PushDataWithPcm(const uint8_t* data, int32_t length, const uint8_t* pcm,
                                        int32_t pcmLength) = 0;
    virtual bool HasReader() = 0;
    // The reader's size of the stream channel; 0 without a reader.
    virtual uint64_t GetReaderSize() = 0;
    // The reader's invalid-break flag, and the splitter's too when `splitterToo`.
    virtual void SetInvalidBreak(bool on, bool splitterToo) = 0;
    // A splitter still gathering what it needs to start is asked again.
    virtual void TickSplitter() = 0;

    // A live stream changed its program (PAT or PMT) or its picture size: the pipeline is to be
    // built anew from the data that follows, which begins at StreamChangeStart in the stream ring
    // (UMC::StructureChange::kUnknownStart when not known). Cleared by a teardown.
    virtual bool StreamChanged() const = 0;
    virtual uint64_t StreamChangeStart() const = 0;
    // Started threads that have handed out all they had to give.
    virtual bool PlayedOut() const = 0;

    // The play rate. `allow` decides, under the player's lock (so that changes from the API and
    // the monitor come one after the other), whether the rate goes from the current one to `rate`;
    // whether it did.
    virtual double GetRate() const = 0;
    virtual bool ChangePlaybackRate(double rate, PlayerSettings* settings,
                                    const std::function<bool(double current)>& allow) = 0;

    // Statistics and what the monitor reads.
    virtual UMC::Status GetStat(PlayerStat* out) = 0;
    // The level values as the level-meter callback left them, back into the statistics.
    virtual void PutLevel(uint16_t left, uint16_t right, uint8_t updated) = 0;
    virtual int32_t GetPictureWidth() const = 0;
    virtual int32_t GetPictureHeight() const = 0;
    // The system type of the pipeline built last.
    virtual int32_t GetSystemType() const = 0;
    // Runs `round` while the pipeline stays as it is; a build or teardown in progress is not
    // waited for: false, and `round` does not run.
    virtual bool WhileSettled(const std::function<void()>& round) = 0;

    // Picture and sound.
    // 1 when the state changed.
    virtual int SetBlueBack(bool on) = 0;
    virtual bool GetBlueBack() const = 0;
    virtual bool GetVSMode() const = 0;
    virtual void SetVSMode(bool on) = 0;
    virtual void RequestPeakFlush() = 0;
    virtual double GetAudioDelay() const = 0;
    virtual double GetUserOffset() const = 0;
    virtual void SetUserOffset(double seconds) = 0;
    // The volume the listener chose, with an audio render; 0 without one.
    virtual float GetRenderVolume() = 0;
    // With an audio render, the volume the listener chooses (blue back silences the render without
    // changing it); nothing without one.
    virtual void SetRenderVolume(float volume) = 0;
    virtual void SetFullWindowDraw(bool full) = 0;
    virtual void ResizeDisplay(const PlayerRect& display, const PlayerRect& range) = 0;
    // UMC_ERR_NOT_INITIALIZED without a video render.
    virtual UMC::Status ScreenShot(const char16_t* path) = 0;
    // Shows the preview surface with the sound at the volume it had when hidden, or hides it and
    // silences the sound; nothing without a video render or when the surface already is so.
    virtual void EnablePreview(bool enabled) = 0;

protected:
    DecoderPlayer() = default;
    DecoderPlayer(const DecoderPlayer&) = delete;
    DecoderPlayer& operator=(const DecoderPlayer&) = delete;
};
