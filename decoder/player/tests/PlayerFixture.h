// A player built from the fake pipeline, with the rings a stream build needs and a window that
// records the decoder events.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "AVSync.h"
#include "DecoderEvent.h"
#include "FakeClock.h"
#include "FakePipeline.h"
#include "PlayerTestValues.h"
#include "RecordingWindow.h"
#include "StreamRingBuffer.h"

namespace player::test {

constexpr int32_t kDvSystemType = UMC::RAW_DV_STREAM;

struct PlayerFixture {
    // By default the fake pipeline has both streams, a small video and stereo PCM.
    explicit PlayerFixture(FakeFactories::Shape shape = {true, true, SmallVideo(), StereoPcm()}) {
        auto made = std::make_unique<FakeFactories>(journal, std::move(shape));
        // The raw pointer is taken before the unique_ptr moves into the player, which then owns
        // the factories.
        factories = made.get();
        player = std::make_unique<AVSync>(std::move(made), clock);
        // A ring of 1 << 20 = 1048576 bytes; the slot holds the raw pointer, and the player
        // reaches it through `settings`.
        streamRing.store(UMC::StreamRingBuffer::Create(1 << 20).release());
        settings.ppStreamRing = &streamRing;
        settings.SystemType = kDvSystemType;
        settings.OutputColorFormat = UMC::RGB32;
        settings.AudioRenderType = 1;
        settings.VideoRenderType = 7;
    }
    // The player is dropped first, so it is finished with the ring before the fixture takes the
    // ring back with exchange and deletes it.
    ~PlayerFixture() {
        player.reset();
        delete streamRing.exchange(nullptr);
    }

    // Init passes the fixture's window and event message, the settings, and a four-byte first
    // chunk.
    UMC::Status Init() {
        static const uint8_t first[] = {1, 2, 3, 4};
        return player->Init(window.handle(), kEventMessage, &settings, nullptr, first, sizeof first, nullptr,
                            0);
    }
    // Only the events posted with kEventMessage are returned, as (code, value) pairs in arrival
    // order.
    std::vector<std::pair<int32_t, int32_t>> Events() const { return window.statuses(kEventMessage); }
    std::vector<int32_t> EventCodes() const {
        std::vector<int32_t> codes;
        for (const auto& [code, value] : Events()) codes.push_back(code);
        return codes;
    }

    Journal journal;
    plat::FakeClock clock;
    plat::RecordingWindow window;
    FakeFactories* factories = nullptr;  // owned by the player
    std::unique_ptr<AVSync> player;
    UMC::StreamRingSlot streamRing{nullptr};
    PlayerSettings settings;
};

}  // namespace player::test
