// A player whose pipeline is a real stream reader over the decoder object's rings and recorded
// stand-ins for the splitter and the renders, so the decoder object's rules can be watched. It
// answers as the real player does without those parts: a stop tears the reader down, a rate is
// kept, blue back cannot be switched without renders.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "DecoderPlayer.h"
#include "LevelPeakQueue.h"
#include "LocalReaderContext.h"
#include "ModuleContext.h"
#include "PlayerStatBlock.h"
#include "StreamReader.h"
#include "StructureChange.h"

namespace decoder::test {

// Engine-side calls change the flags and the reader, and tests read public counters and steer the
// fake through setters. pipelineLock guards the reader and the show-from time; the flags that are
// polled are atomics.
class FakePlayer : public DecoderPlayer {
public:
    UMC::Status Init(WindowHandle, uint32_t, PlayerSettings* settings, UMC::StreamDescription* description,
                     const uint8_t* data, int32_t length, const uint8_t* pcm, int32_t pcmLength) override {
        std::lock_guard lock(pipelineLock);
        // The inputs are recorded before failInit is checked, so a failed Init still counts and
        // logs.
        ++inits;
        initHadDescription = description != nullptr;
        initHadReaderContext = settings->pReaderContext != nullptr;
        // Only a LocalReaderContext adds a start position; other contexts add nothing here.
        if (const auto* file = UMC::KitCast<UMC::LocalReaderContext>(settings->pReaderContext))
            fileStarts.push_back(file->m_uStart);
        const auto* window = UMC::KitCast<UMC::WindowContext>(settings->pModuleContext);
        // A module context that is not a WindowContext records false.
        filesAppended.push_back(window && window->m_bAppendToFiles);
        // Returns before any state changes: m_Settings, the reader, and the built and stopped
        // flags stay as they were.
        if (failInit) return UMC::UMC_ERR_FAILED;
        m_Settings = *settings;
        auto reader = std::make_unique<UMC::StreamReader>();
        UMC::StreamReaderParams params;
        params.m_ppStreamRing = settings->ppStreamRing;
        // The PCM ring is handed to the reader only when PCM data comes with the first chunk.
        params.m_ppPcmRing = pcm ? settings->ppPcmRing : nullptr;
        if (reader->Init(&params) != UMC::UMC_OK) return UMC::UMC_ERR_FAILED;
        reader->SetRingMode(true);
        // The splitter factory puts the first chunk into the rings.
        if (data && (pcm ? reader->PutBoth(data, length, pcm, pcmLength) : reader->PutData(data, length)) !=
                        UMC::UMC_OK)
            return UMC::UMC_ERR_FAILED;
        m_Reader = std::move(reader);
        // Built mirrors the stream mode at Init, so an Init in non-stream mode leaves
        // IsPipelineBuilt false.
        m_Built.store(GetStreamMode());
        m_Stopped.store(false);
        return UMC::UMC_OK;
    }
    UMC::Status SetImageBitsCallback(ImageBitsCallBackFunc) override { return UMC::UMC_OK; }
    UMC::Status SetSeparateAudio(bool) override { return UMC::UMC_OK; }
    UMC::Status SetAudioDevice(const GUID*) override { return UMC::UMC_OK; }
    UMC::Status Start(int, int, int) override {
        // Touches neither the reader nor the lock; IsPlaying turns true here.
        ++starts;
        threadsAlive = true;
        return UMC::UMC_OK;
    }
    // As the real player's teardown: the reader gives up waiting, closes and goes.
    UMC::Status Stop(bool = true) override {
        // The counter and IsPlaying change before the lock is taken, so a test holding
        // pipelineLock sees them at once while the teardown waits.
        ++stops;
        threadsAlive = false;
        std::lock_guard lock(pipelineLock);
        if (m_Reader) {
            m_Reader->SetInvalidBreak(true);
            m_Reader->Close();
            m_Reader.reset();
        }
        m_Stopped.store(true);
        m_Built.store(false);
        // Clears the structure-change mark and level peaks, so StreamChanged reads false after a
        // stop.
        m_StreamChanged.Clear();
        m_LevelPeaks.Clear();
        return UMC::UMC_OK;
    }
    UMC::Status Resume() override { return UMC::UMC_OK; }
    UMC::Status Pause() override { return pauseResult; }
    bool IsPlaying() override { return threadsAlive; }
    bool IsStopped() override { return m_Stopped.load(); }
    bool IsPipelineBuilt() const override { return m_Built.load(); }
    bool GetStreamMode() const override { return m_StreamMode.load(); }
    void SetStreamMode(bool stream) override { m_StreamMode.store(stream); }
    void SetLiveShowFrom(double seconds) override {
        std::lock_guard lock(pipelineLock);
        m_ShowFrom = seconds;
    }
    // Returns -1 until SetLiveShowFrom has been called.
    double GetLiveShowFrom() {
        std::lock_guard lock(pipelineLock);
        return m_ShowFrom;
    }

    UMC::Status PushData(const uint8_t* data, int32_t length) override {
        std::lock_guard lock(pipelineLock);
        // Without a reader, the data is dropped and UMC_OK returned.
        return m_Reader ? m_Reader->PutData(data, length) : UMC::UMC_OK;
    }
    UMC::Status PushDataWithPcm(const uint8_t* data, int32_t length, const uint8_t* pcm,
                                int32_t pcmLength) override {
        std::lock_guard lock(pipelineLock);
        return m_Reader ? m_Reader->PutBoth(data, length, pcm, pcmLength) : UMC::UMC_OK;
    }
    bool HasReader() override {
        std::lock_guard lock(pipelineLock);
        return m_Reader != nullptr;
    }
    uint64_t GetReaderSize() override {
        std::lock_guard lock(pipelineLock);
        return m_Reader ? m_Reader->GetSize(UMC::PRIMARY_CHANNEL) : 0;
    }
    // Unlocked raw pointer; Stop invalidates it.
    UMC::DataReader* GetReader() { return m_Reader.get(); }
    void SetInvalidBreak(bool on, bool splitterToo) override {
        std::lock_guard lock(pipelineLock);
        if (m_Reader) m_Reader->SetInvalidBreak(on);
        // The splitter flag is recorded only when `splitter` is set.
        if (splitterToo && splitter) splitterInvalidBreak = on;
    }
    void TickSplitter() override {
        if (splitter) ++ticks;
    }

    bool StreamChanged() const override { return m_StreamChanged.IsMarked(); }
    uint64_t StreamChangeStart() const override { return m_StreamChanged.Start(); }
    bool PlayedOut() const override { return m_VideoEnded.load(); }

    double GetRate() const override { return m_Rate.load(); }
    bool ChangePlaybackRate(double rate, PlayerSettings* settings,
                            const std::function<bool(double current)>& allow) override {
        std::lock_guard lock(pipelineLock);
        // `allow` sees the current rate; a refusal leaves the rate and `rates` unchanged.
        if (allow && !allow(m_Rate.load())) return false;
        SetPlaybackRate(rate, settings);
        return true;
    }
    void SetPlaybackRate(double rate, PlayerSettings*) {
        // Every applied rate is appended, so `rates` is the history of changes.
        rates.push_back(rate);
        m_Rate.store(rate);
    }

    UMC::Status GetStat(PlayerStat* out) override {
        if (!out) return UMC::UMC_ERR_NULL_PTR;
        *out = m_Stat.Get();
        return UMC::UMC_OK;
    }
    void PutLevel(uint16_t left, uint16_t right, uint8_t updated) override {
        // Only the level fields change; the rest of the stat block keeps what SetStat put there.
        m_Stat.Update([&](PlayerStat& s) {
            s.LeftPeak = left;
            s.RightPeak = right;
            s.LevelUpdated = updated;
        });
    }
    int32_t GetPictureWidth() const override { return 0; }
    int32_t GetPictureHeight() const override { return 0; }
    int32_t GetSystemType() const override { return m_Settings.SystemType; }
    // Held by the test, the lock stands for a build or teardown in progress.
    bool WhileSettled(const std::function<void()>& round) override {
        // try_to_lock returns false without running `round` while another thread holds
        // pipelineLock. The mutex is recursive, so the thread already owning it still gets in.
        std::unique_lock lock(pipelineLock, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        round();
        return true;
    }

    // Without renders blue back cannot be switched.
    int SetBlueBack(bool) override { return 0; }
    bool GetBlueBack() const override { return m_BlueBack.load(); }
    bool GetVSMode() const override { return m_VSMode.load(); }
    void SetVSMode(bool on) override { m_VSMode.store(on); }
    void RequestPeakFlush() override { m_LevelPeaks.RequestFlush(); }
    bool GetPeakFlushRequest() const { return m_LevelPeaks.FlushRequested(); }
    double GetAudioDelay() const override { return m_LevelPeaks.AudioDelay(); }
    double GetUserOffset() const override { return m_LevelPeaks.UserOffset(); }
    void SetUserOffset(double seconds) override { m_LevelPeaks.SetUserOffset(seconds); }
    // Reads 0 without an audio render, and SetRenderVolume then leaves `volume` alone.
    float GetRenderVolume() override { return audioRender ? volume : 0.0f; }
    void SetRenderVolume(float v) override {
        if (audioRender) volume = v;
    }
    void SetFullWindowDraw(bool) override {}
    void ResizeDisplay(const PlayerRect&, const PlayerRect&) override {}
    UMC::Status ScreenShot(const char16_t*) override { return UMC::UMC_ERR_NOT_INITIALIZED; }
    void EnablePreview(bool) override {}

    void SetStat(const PlayerStat& stat) {
        m_Stat.Update([&](PlayerStat& s) { s = stat; });
    }
    void SetBlueBackState(bool on) { m_BlueBack.store(on); }
    void SetSystemType(int32_t type) { m_Settings.SystemType = type; }
    void SetStopped(bool stopped) { m_Stopped.store(stopped); }
    void ChangeStream(uint64_t start = UMC::StructureChange::kUnknownStart) { m_StreamChanged.Mark(start); }
    void PlayOut() { m_VideoEnded.store(true); }
    // Marks the pipeline built without going through Init or creating a reader.
    void MarkBuilt() {
        m_Built.store(true);
        m_Stopped.store(false);
    }

    std::recursive_mutex pipelineLock;  // stands for the real player's mutex
    // Plain ints, changed without pipelineLock by Start, Stop and TickSplitter.
    int inits = 0, starts = 0, stops = 0, ticks = 0;
    bool initHadDescription = false, initHadReaderContext = false;
    bool failInit = false, threadsAlive = false;
    bool splitter = false, splitterInvalidBreak = false, audioRender = false;
    UMC::Status pauseResult = UMC::UMC_OK;
    float volume = 1.0f;
    std::vector<double> rates;
    std::vector<uint64_t> fileStarts;  // of the builds for a file: where its reader starts

    // Receives a value on every Init, including failed ones.
    std::vector<bool> filesAppended;  // of each build: the file writers were to append

private:
    PlayerSettings m_Settings;
    std::unique_ptr<UMC::StreamReader> m_Reader;
    double m_ShowFrom = -1.0;
    std::atomic<bool> m_Stopped{true};
    std::atomic<bool> m_Built{false};
    std::atomic<bool> m_StreamMode{true};
    std::atomic<bool> m_BlueBack{false};
    std::atomic<bool> m_VSMode{false};
    std::atomic<bool> m_VideoEnded{false};
    // Starts at 1.0; only SetPlaybackRate changes it.
    std::atomic<double> m_Rate{1.0};
    UMC::StructureChange m_StreamChanged;
    player::StatBlock m_Stat;
    player::LevelPeakQueue m_LevelPeaks;
};

}  // namespace decoder::test
