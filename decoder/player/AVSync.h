// The player inside the decoder object: builds the media pipeline for a pushed stream or a file,
// runs it, keeps the statistics the monitor thread reads, and posts the decoder events.
//
// Threads: Init, Start, Stop, Pause, Resume and the pushes run on API threads and hold the player
// mutex. The monitor thread copies the statistics (GetStat, PutLevel: under the statistics lock)
// and reaches the pipeline's parts only while it holds the player mutex (by try-lock, so a build
// or teardown is never waited for). The flags below are atomics because the monitor thread and
// the player's threads read them without the mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Callbacks.h"
#include "DataReader.h"
#include "Guid.h"
#include "PlayerSettings.h"
#include "PlayerStat.h"
#include "StreamDescription.h"
#include "UmcStatus.h"
#include "WindowHandle.h"

class AVSync {
public:
    AVSync() = default;
    virtual ~AVSync();
    AVSync(const AVSync&) = delete;
    AVSync& operator=(const AVSync&) = delete;

    virtual UMC::Status Init(WindowHandle notify, uint32_t message, PlayerSettings* settings,
                             UMC::StreamDescription* description, const uint8_t* data, int32_t length,
                             const uint8_t* pcm, int32_t pcmLength);
    virtual UMC::Status SetImageBitsCallback(ImageBitsCallBackFunc callback);
    virtual UMC::Status SetSeparateAudio(bool separate);
    virtual UMC::Status SetAudioDevice(const GUID* device);
    virtual UMC::Status Start(int syncPriority, int audioPriority, int videoPriority);
    virtual UMC::Status Stop();
    virtual UMC::Status GetStat(PlayerStat* out);
    virtual UMC::Status Step();
    virtual UMC::Status Resume();
    virtual UMC::Status Pause();
    virtual bool IsPlaying();
    virtual bool IsStopped();

    // 1 when the state changed.
    virtual int SetBlueBack(bool on);
    virtual UMC::Status SetPlaybackRate(double rate, PlayerSettings* settings);
    // Into the reader under the player mutex; 0 (nothing done) without a reader.
    UMC::Status PushData(const uint8_t* data, int32_t length);
    UMC::Status PushDataWithPcm(const uint8_t* data, int32_t length, const uint8_t* pcm, int32_t pcmLength);

    std::recursive_mutex& Mutex() { return m_Mutex; }

    bool GetStreamMode() const { return m_bStreamMode.load(); }
    void SetStreamMode(bool stream) { m_bStreamMode.store(stream); }
    bool IsPipelineBuilt() const { return m_bPipelineBuilt.load(); }
    bool GetBlueBack() const { return m_bBlueBack.load(); }
    bool GetVSMode() const { return m_bVSMode.load(); }
    void SetVSMode(bool on) { m_bVSMode.store(on); }
    void RequestPeakFlush() { m_bPeakFlush.store(true); }
    bool GetPeakFlushRequest() const { return m_bPeakFlush.load(); }
    double GetRate() const { return m_Rate.load(); }
    double GetAudioDelay() const { return m_AudioDelay.load(); }
    double GetUserOffset() const { return m_UserOffset.load(); }
    void SetUserOffset(double seconds) { m_UserOffset.store(seconds); }
    float GetVolumeAtStart() const { return m_VolumeAtStart.load(); }
    void SetVolumeAtStart(float volume) { m_VolumeAtStart.store(volume); }
    int32_t GetPictureWidth() const { return m_PictureWidth.load(); }
    int32_t GetPictureHeight() const { return m_PictureHeight.load(); }
    // The system type of the pipeline built last (its settings copy). Player mutex.
    int32_t GetSystemType() const { return m_Settings.SystemType; }
    // The level values as the level-meter callback left them, back into the statistics block.
    void PutLevel(uint16_t left, uint16_t right, uint8_t updated);

    // The pipeline's parts as the decoder object reaches them (player mutex held). Each answers as
    // "absent" while the pipeline has no such part.
    UMC::DataReader* GetReader() { return m_pReader.get(); }
    virtual bool HasSplitter() { return false; }
    virtual void SetSplitterInvalidBreak(bool on) {}
    virtual void TickSplitter() {}
    virtual bool HasAudioRender() { return false; }
    virtual float GetAudioVolume() { return 0.0f; }
    virtual void SetAudioVolume(float volume) {}
    virtual bool HasVideoRender() { return false; }
    virtual void SetFullWindowDraw(bool full) {}
    virtual void ResizeDisplay(const PlayerRect& display, const PlayerRect& range) {}
    virtual UMC::Status ScreenShot(const char16_t* path) { return UMC::UMC_ERR_NOT_INITIALIZED; }
    virtual bool IsSurfaceShown() { return false; }
    virtual void ShowSurface() {}
    virtual void HideSurface() {}

protected:
    std::recursive_mutex m_Mutex;                // the player mutex
    WindowHandle m_hNotify = nullptr;            // player mutex
    uint32_t m_uMessage = 0;                     // player mutex
    PlayerSettings m_Settings;                   // copied at Init; player mutex
    std::unique_ptr<UMC::DataReader> m_pReader;  // player mutex

    std::atomic<bool> m_bStreamMode{true};
    std::atomic<bool> m_bPipelineBuilt{false};
    std::atomic<bool> m_bSeparateAudio{false};
    std::atomic<bool> m_bBlueBack{false};
    std::atomic<bool> m_bVSMode{false};
    std::atomic<bool> m_bPeakFlush{false};
    std::atomic<bool> m_bStop{true};
    std::atomic<double> m_Rate{1.0};
    std::atomic<double> m_AudioDelay{0.0};
    std::atomic<double> m_UserOffset{0.0};
    std::atomic<float> m_VolumeAtStart{1.0f};
    std::atomic<int32_t> m_PictureWidth{0};
    std::atomic<int32_t> m_PictureHeight{0};
    std::atomic<ImageBitsCallBackFunc> m_pfnImageBits{nullptr};
    std::atomic<const GUID*> m_pAudioDevice{nullptr};

    std::mutex m_StatLock;  // guards m_Stat only; taken last
    PlayerStat m_Stat;
};
