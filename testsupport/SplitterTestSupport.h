// Helpers of the threaded splitter tests: a clock that moves on every reading, waiting for the
// next sample with content, a raw splitter with a chosen wait for pushes, and a raw splitter whose
// rounds a test scripts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Clock.h"
#include "RawSplitter.h"
#include "SampleNews.h"

namespace UMC::test {

// Every reading of the milliseconds moves the clock on by one: a wait bounded by this clock ends
// after as many readings, without sleeping.
class SteppingClock : public plat::Clock {
public:
    explicit SteppingClock(uint32_t stepMs = 1) : m_stepMs(stepMs) {}
    uint32_t milliseconds() const override { return m_ms.fetch_add(m_stepMs) + m_stepMs; }
    int64_t nanoseconds() const override { return int64_t{m_ms.load()} * 1'000'000; }
    int64_t wallSeconds() const override { return 1'700'000'000; }

private:
    const uint32_t m_stepMs;
    mutable std::atomic<uint32_t> m_ms{0};
};

// The next sample of a track that has content, skipping the empty rounds; the status when the
// track ends or fails.
inline Status NextFilled(Splitter& splitter, uint32_t track, MediaData& data) {
    for (;;) {
        const Status status = splitter.GetNextData(&data, track);
        if (status == UMC_OK && data.GetDataSize() > 0) return UMC_OK;
        if (status != UMC_OK && status != UMC_ERR_NOT_ENOUGH_DATA) return status;
        testsupport::AwaitSampleNews(splitter, track);
    }
}

// The next sample of a track, empty or not.
inline Status NextSample(Splitter& splitter, uint32_t track, MediaData& data) {
    for (;;) {
        const Status status = splitter.GetNextData(&data, track);
        if (status != UMC_ERR_NOT_ENOUGH_DATA) return status;
        testsupport::AwaitSampleNews(splitter, track);
    }
}

// A look at the next sample of a track, once there is one.
inline Status CheckNext(Splitter& splitter, uint32_t track, MediaData& data) {
    for (;;) {
        const Status status = splitter.CheckNextData(&data, track);
        if (status != UMC_ERR_NOT_ENOUGH_DATA) return status;
        testsupport::AwaitSampleNews(splitter, track);
    }
}

inline std::vector<uint8_t> BytesOf(const MediaData& data) {
    return {data.GetDataPointer(), data.GetDataPointer() + data.GetDataSize()};
}

// A raw splitter whose reading thread waits at most `ms` for a push after a round that found
// nothing: short for tests that count empty rounds, long for tests that show what ends the wait.
template <class Raw>
class IdleWaitSplitter : public Raw {
public:
    template <class... Args>
    explicit IdleWaitSplitter(uint32_t ms, Args&&... args) : Raw(std::forward<Args>(args)...) {
        this->m_idleRoundWaitMs = ms;
    }
    // The reading thread calls into this class: it ends before this class's part goes.
    ~IdleWaitSplitter() override { this->Close(); }
};

// A raw splitter with 16-byte video and 4-byte audio samples. Each round first delivers the next
// scripted sample (an empty one is a round without output); then, with the script used up, 16
// bytes of the reader when it has them (the audio sample is their first 4), or nothing. With
// blockingReads its rounds wait in the retrying read instead, until data comes or the reader is
// stopped.
class ScriptedSplitter : public RawSplitter {
public:
    static constexpr uint32_t kVideoBytes = 16;
    static constexpr uint32_t kAudioBytes = 4;

    explicit ScriptedSplitter(plat::Clock& clock, std::deque<std::vector<uint8_t>> script = {},
                              bool blockingReads = false, bool discoveryFails = false)
        : RawSplitter(clock),
          m_script(std::move(script)),
          m_blockingReads(blockingReads),
          m_discoveryFails(discoveryFails) {}
    ~ScriptedSplitter() override { Close(); }

    bool Running() const { return !m_bStop.load(); }

protected:
    SystemStreamType SystemType() const override { return RAW_DV_STREAM; }
    Status DiscoverLayout(StreamDescription*) override {
        m_pTrackSize = {kVideoBytes, kAudioBytes};
        return m_discoveryFails ? UMC_ERR_FAILED : UMC_OK;
    }
    uint32_t VideoTrackType() const override { return TRACK_YUV; }
    void FillVideoInfo(VideoStreamInfo& info) const override {
        info.Width = 4;
        info.Height = 2;
    }
    void FillAudioInfo(AudioStreamInfo& info) const override { info.SamplesPerSec = 48000; }
    RoundResult ReadRound(MediaData* video, MediaData* audio) override {
        std::vector<uint8_t> bytes;
        bool scripted = false;
        {
            std::lock_guard lock(m_scriptLock);
            if (!m_script.empty()) {
                bytes = std::move(m_script.front());
                m_script.pop_front();
                scripted = true;
            }
        }
        if (!scripted) {
            std::lock_guard lock(m_ReaderLock);
            uint32_t len = kVideoBytes;
            bytes.resize(kVideoBytes);
            Status status = UMC_ERR_NOT_ENOUGH_DATA;
            if (m_blockingReads)
                status = DataReader::ReadWithRetry(m_pDataReader, bytes.data(), &len, m_clock);
            else if (m_pDataReader->GetAvailable(PRIMARY_CHANNEL) >= kVideoBytes)
                status = m_pDataReader->ReadData(bytes.data(), &len);
            if (status != UMC_OK) bytes.clear();
        }
        if (bytes.empty()) return RoundResult::Continue;
        const double t = m_round++;
        FillSlot(video, bytes.data(), bytes.size(), t);
        FillSlot(audio, bytes.data(), std::min<size_t>(bytes.size(), kAudioBytes), t);
        return RoundResult::Continue;
    }

private:
    std::mutex m_scriptLock;
    std::deque<std::vector<uint8_t>> m_script;  // guarded by m_scriptLock
    const bool m_blockingReads;
    const bool m_discoveryFails;
    int m_round = 0;  // the reading thread's
};

}  // namespace UMC::test
