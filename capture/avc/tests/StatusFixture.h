// Test fixture for the status thread: the converter fixture plus an engine stand-in.
#pragma once

#include <atomic>

#include "ConverterFixture.h"
#include "FakeClock.h"
#include "StatusThread.h"

namespace capture::avc::test {

// Stands in for the engine: flags a test sets, actions it counts. Stopping a recording posts
// CAPN_RECORDING_STOPPED as the engine does, so its place among the deck notifications shows.
class FakeHost : public StatusHost {
public:
    explicit FakeHost(const CaptureNotifier& notifier) : m_Notifier(notifier) {}
    int32_t videoBus() const override { return bus.load(); }
    bool statusEnabled() const override { return enabled.load(); }
    int32_t streamType() const override { return stream.load(); }
    bool recording() const override { return isRecording.load(); }
    void resetStreamState(int notify) override {
        ++resets;
        lastResetNotify.store(notify);
    }
    void stopRecording(StopReason reason) override {
        if (isRecording.exchange(false)) m_Notifier.postStatus(CAPN_RECORDING_STOPPED, reason);
    }
    void restartPreview() override { ++previewRestarts; }

    std::atomic<int32_t> bus{BUS_AVC};
    std::atomic<bool> enabled{true};
    std::atomic<int32_t> stream{STREAM_DV};
    std::atomic<bool> isRecording{false};
    std::atomic<int> resets{0};
    std::atomic<int> lastResetNotify{-1};
    std::atomic<int> previewRestarts{0};

private:
    const CaptureNotifier& m_Notifier;
};

class StatusFixture : public ConverterFixture {
public:
    void SetUp() override {
        ConverterFixture::SetUp();
        status.setDeviceMode(DEVICE_MODE_VCR);  // as CaptureInitialize leaves it for a deck
    }
    std::vector<PackedTimecode> timecodes() const {
        std::vector<PackedTimecode> out;
        for (const auto& [w, l] : window.statuses(WM_CAPTURE_TIMECODE))
            out.push_back(static_cast<PackedTimecode>(l));
        return out;
    }

    FakeHost host{notifier};
    plat::FakeClock clock;
    StatusThread status{host, guard, converter, deck, notifier, clock};
};

}  // namespace capture::avc::test
