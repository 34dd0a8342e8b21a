// The player inside the decoder object: builds the media pipeline for a pushed stream or a file,
// runs it on three threads (video decode, A/V sync and render, audio), keeps the statistics the
// monitor thread reads, switches the blue-back state and posts the decoder events.
//
// Threads: Init, Start, Stop, Pause, Resume and the pushes run on API threads and hold the player
// mutex. The monitor thread copies the statistics (GetStat, PutLevel: under the statistics lock)
// and reaches the pipeline's parts only while it holds the player mutex (by try-lock, so a build
// or teardown is never waited for). The player's own threads run between Start and Stop; Stop
// joins them before it deletes a part. SetBlueBack runs on the video thread and on API threads
// (serialised by the blue-back lock). The threads run the loops of VideoDecodeLoop, SyncRenderLoop
// and AudioPlayLoop over the built pipeline; they wait for the splitter's, the renders' and each
// other's news, and a stop wakes every wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "AudioRender.h"
#include "Callbacks.h"
#include "Clock.h"
#include "DataReader.h"
#include "Guid.h"
#include "LevelPeakQueue.h"
#include "Pipeline.h"
#include "PlayerFactories.h"
#include "PlayerLoop.h"
#include "PlayerSettings.h"
#include "PlayerStat.h"
#include "PlayerStatBlock.h"
#include "Splitter.h"
#include "StreamDescription.h"
#include "StructureChange.h"
#include "UmcStatus.h"
#include "VideoRender.h"
#include "WindowHandle.h"
#include "WorkerThread.h"

class AVSync : private player::ThreadHost {
public:
    // Stop waits this long for each thread; every wait inside them watches the stop flag.
    static constexpr std::chrono::milliseconds kThreadStopBound{10000};

    explicit AVSync(std::unique_ptr<PlayerFactories> factories = std::make_unique<PlayerFactories>(),
                    plat::Clock& clock = plat::systemClock());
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
    // Without blue back the preview keeps its last picture and sound level (a rebuild follows).
    virtual UMC::Status Stop(bool blueBack = true);
    virtual UMC::Status GetStat(PlayerStat* out);
    virtual UMC::Status Step();
    virtual UMC::Status Resume();
    virtual UMC::Status Pause();
    virtual bool IsPlaying();
    virtual bool IsStopped();

    // 1 when the state changed.
    int SetBlueBack(bool on) override;
    virtual UMC::Status SetPlaybackRate(double rate, PlayerSettings* settings);
    // The presentation time from which the next live build shows its pictures and sound (the
    // older ones are decoded and dropped); negative: from the first. Player mutex.
    void SetLiveShowFrom(double seconds) { m_PendingShowFrom = seconds; }
    double GetLiveShowFrom() const { return m_PendingShowFrom; }
    // Into the reader under the player mutex; 0 (nothing done) without a reader.
    UMC::Status PushData(const uint8_t* data, int32_t length);
    UMC::Status PushDataWithPcm(const uint8_t* data, int32_t length, const uint8_t* pcm, int32_t pcmLength);

    std::recursive_mutex& Mutex() { return m_Mutex; }

    // A live stream changed its program (PAT or PMT) or its picture size: this pipeline can no
    // longer play it and is to be built anew from the data that follows. Cleared by a teardown.
    bool StreamChanged() const { return m_StreamChanged.IsMarked(); }
    // Where in the stream ring (a read position) the changed stream's new data begins;
    // UMC::StructureChange::kUnknownStart when not known.
    uint64_t StreamChangeStart() const { return m_StreamChanged.Start(); }
    // Started threads that have handed out all they had to give: every picture of a video that
    // ended (or no pictures to give), and every sound of a track that ended.
    bool PlayedOut() const {
        return (m_Flags.videoDone.load() || m_Flags.videoEnded.load()) &&
               (!m_Pipeline.hasAudioTrack || m_Flags.audioDone.load());
    }
    bool GetStreamMode() const { return m_bStreamMode.load(); }
    void SetStreamMode(bool stream) { m_bStreamMode.store(stream); }
    bool IsPipelineBuilt() const { return m_bPipelineBuilt.load(); }
    bool GetBlueBack() const override { return m_bBlueBack.load(); }
    bool GetVSMode() const { return m_bVSMode.load(); }
    void SetVSMode(bool on) { m_bVSMode.store(on); }
    void RequestPeakFlush() { m_LevelPeaks.RequestFlush(); }
    bool GetPeakFlushRequest() const { return m_LevelPeaks.FlushRequested(); }
    double GetRate() const { return m_Rate.load(); }
    double GetAudioDelay() const { return m_LevelPeaks.AudioDelay(); }
    double GetUserOffset() const { return m_LevelPeaks.UserOffset(); }
    void SetUserOffset(double seconds) { m_LevelPeaks.SetUserOffset(seconds); }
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
    UMC::DataReader* GetReader() { return m_Pipeline.reader.get(); }
    virtual bool HasSplitter() { return m_Pipeline.splitter != nullptr; }
    virtual void SetSplitterInvalidBreak(bool on);
    virtual void TickSplitter();
    virtual bool HasAudioRender() { return m_Pipeline.audioRender.load() != nullptr; }
    // The volume the listener chose; blue back silences the render without changing it.
    virtual float GetAudioVolume();
    virtual void SetAudioVolume(float volume);
    virtual bool HasVideoRender() { return m_Pipeline.videoRender != nullptr; }
    virtual void SetFullWindowDraw(bool full);
    virtual void ResizeDisplay(const PlayerRect& display, const PlayerRect& range);
    virtual UMC::Status ScreenShot(const char16_t* path);
    virtual bool IsSurfaceShown();
    virtual void ShowSurface();
    virtual void HideSurface();

protected:
    // Everything a build created goes, threads first; safe at any stage and twice. Player mutex.
    // `blueBack`: blue back goes on once the video thread has ended (a stop).
    void TearDown(bool blueBack = false);
    void JoinThreads(bool blueBack);
    void PostEvent(int32_t code, intptr_t value = 0) override;
    void ClearStat() { m_Stat.Clear(); }
    template <class Update>
    void UpdateStat(Update update) {
        m_Stat.Update(update);
    }

    std::recursive_mutex m_Mutex;      // the player mutex
    WindowHandle m_hNotify = nullptr;  // player mutex
    uint32_t m_uMessage = 0;           // player mutex
    PlayerSettings m_Settings;         // copied at Init; player mutex
    double m_PendingShowFrom = -1.0;   // for the next build; player mutex
    player::Pipeline m_Pipeline;       // player mutex; read by the threads while they run

    std::atomic<bool> m_bStreamMode{true};
    std::atomic<bool> m_bPipelineBuilt{false};
    std::atomic<bool> m_bSeparateAudio{false};
    std::atomic<bool> m_bBlueBack{false};
    std::atomic<bool> m_bVSMode{false};
    std::atomic<double> m_Rate{1.0};
    std::atomic<float> m_VolumeAtStart{1.0f};
    std::atomic<int32_t> m_PictureWidth{0};
    std::atomic<int32_t> m_PictureHeight{0};
    std::atomic<ImageBitsCallBackFunc> m_pfnImageBits{nullptr};
    std::atomic<const GUID*> m_pAudioDevice{nullptr};

    // Set by the demuxing thread (a new PAT or PMT) or the video thread (a new picture size).
    UMC::StructureChange m_StreamChanged;
    player::ThreadFlags m_Flags;
    player::StatBlock m_Stat;

private:
    UMC::Status BuildPipeline(UMC::StreamDescription* description, const uint8_t* data, int32_t length,
                              const uint8_t* pcm, int32_t pcmLength);
    UMC::Status BuildAudio();
    UMC::Status BuildVideo();
    player::ThreadContext ThreadContextOf() { return {m_Pipeline, m_Flags, m_Stat, *this, m_Clock}; }

    plat::Clock& m_Clock;
    std::unique_ptr<PlayerFactories> m_pFactories;

    // The rate the render plays (the speed included); it paces the audio thread.
    std::atomic<int32_t> m_nPlayedRate{0};

    std::unique_ptr<plat::WorkerThread> m_pVideoThread;  // player mutex
    std::unique_ptr<plat::WorkerThread> m_pAudioThread;  // player mutex
    std::unique_ptr<plat::WorkerThread> m_pSyncThread;   // player mutex

    std::mutex m_BlueBackLock;            // one blue-back change at a time; guards m_CurrentVolume
    float m_CurrentVolume = 1.0f;         // the volume the listener chose (blue back keeps it)
    player::LevelPeakQueue m_LevelPeaks;  // the audio thread's, cleared by a teardown
};
