// The player inside the decoder object: builds the media pipeline for a pushed stream or a file,
// runs it on three threads (video decode, A/V sync and render, audio), keeps the statistics the
// monitor thread reads, switches the blue-back state and posts the decoder events.
//
// Threads: Init, Start, Stop, Pause, Resume, the pushes and the calls on the pipeline's parts run
// on API threads and take the player mutex themselves; no caller is handed it. The monitor thread
// copies the statistics (GetStat, PutLevel: under the statistics lock) and reaches the pipeline's
// parts only inside WhileSettled (which holds the player mutex by try-lock, so a build or teardown
// is never waited for). The player's own threads run between Start and Stop; Stop joins them
// before it deletes a part. SetBlueBack runs on the video thread and on API threads (serialised by
// the blue-back lock). The threads run the loops of VideoDecodeLoop, SyncRenderLoop and
// AudioPlayLoop over the built pipeline; they wait for the splitter's, the renders' and each
// other's news, and a stop wakes every wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "AudioRender.h"
#include "Callbacks.h"
#include "Clock.h"
#include "DataReader.h"
#include "DecoderPlayer.h"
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

class AVSync : public DecoderPlayer, private player::ThreadHost {
public:
    // Stop waits this long for each thread; every wait inside them watches the stop flag.
    static constexpr std::chrono::milliseconds kThreadStopBound{10000};

    explicit AVSync(std::unique_ptr<PlayerFactories> factories = std::make_unique<PlayerFactories>(),
                    plat::Clock& clock = plat::systemClock());
    ~AVSync() override;

    UMC::Status Init(WindowHandle notify, uint32_t message, PlayerSettings* settings,
                     UMC::StreamDescription* description, const uint8_t* data, int32_t length,
                     const uint8_t* pcm, int32_t pcmLength) override;
    UMC::Status SetImageBitsCallback(ImageBitsCallBackFunc callback) override;
    UMC::Status SetSeparateAudio(bool separate) override;
    UMC::Status SetAudioDevice(const GUID* device) override;
    UMC::Status Start(int syncPriority, int audioPriority, int videoPriority) override;
    UMC::Status Stop(bool blueBack = true) override;
    UMC::Status GetStat(PlayerStat* out) override;
    UMC::Status Step();
    UMC::Status Resume() override;
    UMC::Status Pause() override;
    bool IsPlaying() override;
    bool IsStopped() override;

    // 1 when the state changed.
    int SetBlueBack(bool on) override;
    UMC::Status SetPlaybackRate(double rate, PlayerSettings* settings);
    bool ChangePlaybackRate(double rate, PlayerSettings* settings,
                            const std::function<bool(double current)>& allow) override;
    void SetLiveShowFrom(double seconds) override;
    double GetLiveShowFrom() const;
    UMC::Status PushData(const uint8_t* data, int32_t length) override;
    UMC::Status PushDataWithPcm(const uint8_t* data, int32_t length, const uint8_t* pcm,
                                int32_t pcmLength) override;

    bool StreamChanged() const override { return m_StreamChanged.IsMarked(); }
    uint64_t StreamChangeStart() const override { return m_StreamChanged.Start(); }
    // Every picture of a video that ended (or no pictures to give), and every sound of a track that
    // ended.
    bool PlayedOut() const override {
        return (m_Flags.videoDone.load() || m_Flags.videoEnded.load()) &&
               (!m_Pipeline.hasAudioTrack || m_Flags.audioDone.load());
    }
    bool GetStreamMode() const override { return m_bStreamMode.load(); }
    void SetStreamMode(bool stream) override { m_bStreamMode.store(stream); }
    bool IsPipelineBuilt() const override { return m_bPipelineBuilt.load(); }
    bool GetBlueBack() const override { return m_bBlueBack.load(); }
    bool GetVSMode() const override { return m_bVSMode.load(); }
    void SetVSMode(bool on) override { m_bVSMode.store(on); }
    void RequestPeakFlush() override { m_LevelPeaks.RequestFlush(); }
    bool GetPeakFlushRequest() const { return m_LevelPeaks.FlushRequested(); }
    double GetRate() const override { return m_Rate.load(); }
    double GetAudioDelay() const override { return m_LevelPeaks.AudioDelay(); }
    double GetUserOffset() const override { return m_LevelPeaks.UserOffset(); }
    void SetUserOffset(double seconds) override { m_LevelPeaks.SetUserOffset(seconds); }
    float GetVolumeAtStart() const { return m_VolumeAtStart.load(); }
    int32_t GetPictureWidth() const override { return m_PictureWidth.load(); }
    int32_t GetPictureHeight() const override { return m_PictureHeight.load(); }
    int32_t GetSystemType() const override;
    void PutLevel(uint16_t left, uint16_t right, uint8_t updated) override;
    bool WhileSettled(const std::function<void()>& round) override;

    // The pipeline's parts. Each takes the player mutex; each answers as "absent" while the
    // pipeline has no such part.
    bool HasReader() override;
    uint64_t GetReaderSize() override;
    void SetInvalidBreak(bool on, bool splitterToo) override;
    void TickSplitter() override;
    float GetRenderVolume() override;
    void SetRenderVolume(float volume) override;
    void SetFullWindowDraw(bool full) override;
    void ResizeDisplay(const PlayerRect& display, const PlayerRect& range) override;
    UMC::Status ScreenShot(const char16_t* path) override;
    void EnablePreview(bool enabled) override;

    // For the player's own tests, which watch the parts it built.
    UMC::DataReader* GetReader() { return m_Pipeline.reader.get(); }
    bool HasSplitter() { return m_Pipeline.splitter != nullptr; }
    bool HasAudioRender() { return m_Pipeline.audioRender.load() != nullptr; }
    bool HasVideoRender() { return m_Pipeline.videoRender != nullptr; }
    // The volume the listener chose; blue back silences the render without changing it.
    float GetAudioVolume();
    void SetAudioVolume(float volume);

private:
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

    mutable std::recursive_mutex m_Mutex;  // the player mutex
    WindowHandle m_hNotify = nullptr;      // player mutex
    uint32_t m_uMessage = 0;               // player mutex
    PlayerSettings m_Settings;             // copied at Init; player mutex
    double m_PendingShowFrom = -1.0;       // for the next build; player mutex
    player::Pipeline m_Pipeline;           // player mutex; read by the threads while they run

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
