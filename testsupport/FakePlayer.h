// A player whose pipeline is a real stream reader over the decoder object's rings and recorded
// stand-ins for the splitter and the renders, so the decoder object's rules can be watched.
#pragma once

#include <vector>

#include "AVSync.h"
#include "LocalReaderContext.h"
#include "ModuleContext.h"
#include "StreamReader.h"

namespace decoder::test {

class FakePlayer : public AVSync {
public:
    UMC::Status Init(WindowHandle, uint32_t, PlayerSettings* settings, UMC::StreamDescription* description,
                     const uint8_t* data, int32_t length, const uint8_t* pcm, int32_t pcmLength) override {
        std::lock_guard lock(m_Mutex);
        ++inits;
        initHadDescription = description != nullptr;
        initHadReaderContext = settings->pReaderContext != nullptr;
        if (const auto* file = UMC::KitCast<UMC::LocalReaderContext>(settings->pReaderContext))
            fileStarts.push_back(file->m_uStart);
        const auto* window = UMC::KitCast<UMC::WindowContext>(settings->pModuleContext);
        filesAppended.push_back(window && window->m_bAppendToFiles);
        if (failInit) return UMC::UMC_ERR_FAILED;
        m_Settings = *settings;
        auto reader = std::make_unique<UMC::StreamReader>();
        UMC::StreamReaderParams params;
        params.m_ppStreamRing = settings->ppStreamRing;
        params.m_ppPcmRing = pcm ? settings->ppPcmRing : nullptr;
        if (reader->Init(&params) != UMC::UMC_OK) return UMC::UMC_ERR_FAILED;
        reader->SetRingMode(true);
        // The splitter factory puts the first chunk into the rings.
        if (data && (pcm ? reader->PutBoth(data, length, pcm, pcmLength) : reader->PutData(data, length)) !=
                        UMC::UMC_OK)
            return UMC::UMC_ERR_FAILED;
        m_Pipeline.reader = std::move(reader);
        m_bPipelineBuilt.store(GetStreamMode());
        m_Flags.stop.store(false);
        return UMC::UMC_OK;
    }
    UMC::Status Start(int, int, int) override {
        ++starts;
        threadsAlive = true;
        return UMC::UMC_OK;
    }
    UMC::Status Stop(bool blueBack = true) override {
        ++stops;
        threadsAlive = false;
        return AVSync::Stop(blueBack);
    }
    UMC::Status Pause() override { return pauseResult; }
    UMC::Status Resume() override { return UMC::UMC_OK; }
    bool IsPlaying() override { return threadsAlive; }
    UMC::Status SetPlaybackRate(double rate, PlayerSettings* settings) override {
        rates.push_back(rate);
        return AVSync::SetPlaybackRate(rate, settings);
    }

    bool HasSplitter() override { return splitter; }
    void SetSplitterInvalidBreak(bool on) override { splitterInvalidBreak = on; }
    void TickSplitter() override { ++ticks; }
    bool HasAudioRender() override { return audioRender; }
    float GetAudioVolume() override { return volume; }
    void SetAudioVolume(float v) override { volume = v; }
    bool HasVideoRender() override { return videoRender; }

    void SetStat(const PlayerStat& stat) {
        m_Stat.Update([&](PlayerStat& s) { s = stat; });
    }
    void SetBlueBackState(bool on) { m_bBlueBack.store(on); }
    void SetSystemType(int32_t type) { m_Settings.SystemType = type; }
    void SetStopped(bool stopped) { m_Flags.stop.store(stopped); }
    void ChangeStream(uint64_t start = UMC::StructureChange::kUnknownStart) { m_StreamChanged.Mark(start); }
    void PlayOut() { m_Flags.videoEnded.store(true); }
    void MarkBuilt() {
        m_bPipelineBuilt.store(true);
        m_Flags.stop.store(false);
    }

    int inits = 0, starts = 0, stops = 0, ticks = 0;
    bool initHadDescription = false, initHadReaderContext = false;
    bool failInit = false, threadsAlive = false;
    bool splitter = false, splitterInvalidBreak = false, audioRender = false, videoRender = false;
    UMC::Status pauseResult = UMC::UMC_OK;
    float volume = 1.0f;
    std::vector<double> rates;
    std::vector<uint64_t> fileStarts;  // of the builds for a file: where its reader starts
    std::vector<bool> filesAppended;   // of each build: the file writers were to append
};

}  // namespace decoder::test
