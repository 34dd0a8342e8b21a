// Test fixture: a fake device object with a small simulated converter behind its raw AV/C
// pass-through, a recording window, and the converter and deck control under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AvcVendorFrame.h"
#include "CaptureNotifier.h"
#include "ConverterControl.h"
#include "DeckControl.h"
#include "DeviceGuard.h"
#include "FakePivrex.h"
#include "RecordingWindow.h"
#include "SharedTypes.h"

namespace capture::avc::test {

// Answers vendor frames the way a converter does: the model query, the firmware version, status
// reads from its registers, settings writes into them, and the deck frames.
struct SimConverter {
    int model = MODEL_KESSA;
    std::string firmware = "1.2.3";
    std::map<uint8_t, uint8_t> settings;               // page 0 functions
    std::map<uint8_t, uint8_t> status;                 // page 1 one-byte functions
    std::pair<uint8_t, uint8_t> deck{0xC4, 0x60};      // stop
    bool deckEchoes = true;                            // a deck command is answered with the command itself
    uint8_t deviceMode[4] = {0x20, 0xFF, 0xFF, 0xFF};  // tape recorder subunit
    uint8_t timecode[4] = {0x12, 0x34, 0x56, 0x01};    // frames, seconds, minutes, hours
    std::vector<std::pair<uint8_t, uint8_t>> writes;   // (function, data) of every CONTROL frame

    int answer(uint8_t* f, int* length) {
        const bool control = f[fmt::VF_CTYPE] == 0x00;
        f[fmt::VF_CTYPE] = control ? fmt::AVC_RESPONSE_ACCEPTED : fmt::AVC_RESPONSE_STABLE;
        if (*length == fmt::VF_LENGTH_MODEL_QUERY) {
            f[fmt::VF_RESERVED] = static_cast<uint8_t>(model >> 8);
            f[fmt::VF_MODEL] = static_cast<uint8_t>(model);
            return S_OK;
        }
        const uint8_t fn = f[fmt::VF_FUNCTION];
        uint8_t* data = f + fmt::VF_DATA;
        if (control) {
            writes.emplace_back(fn, data[0]);
            if (fn == 0x30) {
                if (deckEchoes)
                    deck = {data[0], data[1]};
                else
                    data[1] ^= 0x01;
            } else if (fn != 0x2F && fn != 0x3F) {
                settings[fn] = data[0];
            }
            return S_OK;
        }
        if (f[fmt::VF_PAGE] == fmt::VENDOR_PAGE_STATUS) {
            switch (fn) {
                case 0x00:
                    for (size_t i = 0; i < 5; ++i) data[i] = i < firmware.size() ? firmware[i] : 0;
                    return S_OK;
                case 0x15:
                    data[0] = deck.first;
                    data[1] = deck.second;
                    return S_OK;
                case 0x70:
                    for (size_t i = 0; i < 4; ++i) data[i] = deviceMode[i];
                    return S_OK;
                case 0x08:
                    for (size_t i = 0; i < 4; ++i) data[i] = timecode[i];
                    return S_OK;
                default:
                    data[0] = status[fn];
                    return S_OK;
            }
        }
        data[0] = settings[fn];
        return S_OK;
    }
};

class ConverterFixture : public ::testing::Test {
public:
    void SetUp() override {
        notifier.setWindow(window.handle(), WM_CAPTURE_STATUS);
        notifier.setTimecodeMessage(WM_CAPTURE_TIMECODE);
        fake.SetNotifyWindow(window.handle());
        fake.SetFormatMask(STREAMMASK_MPEG2TS | STREAMMASK_DV);
        DeviceRecord record{};
        ASSERT_EQ(fake.OpenVideoDevice(&record), S_OK);
        guard.exchange(&fake);
        fake.setRawHandler([this](uint8_t* f, int* length) { return sim.answer(f, length); });
    }
    void TearDown() override { guard.exchange(nullptr); }

    // Runs the converter's start-up against the simulated model and forgets what it sent.
    void initialize(int model) {
        sim.model = model;
        converter.InitializeConverter();
        fake.clearCalls();
        window.clear();
        sim.writes.clear();
    }

    // Every raw frame sent since the last clear, as sent.
    std::vector<std::vector<uint8_t>> sentFrames() const {
        std::vector<std::vector<uint8_t>> frames;
        for (const auto& call : fake.calls())
            if (call.name == "SendRawCommand") frames.push_back(call.frame);
        return frames;
    }
    std::vector<std::pair<int32_t, int32_t>> statuses() const { return window.statuses(WM_CAPTURE_STATUS); }

    plat::RecordingWindow window;
    CaptureNotifier notifier;
    testsupport::FakePivrex fake;
    DeviceGuard guard;
    SimConverter sim;
    std::vector<uint32_t> pauses;
    ConverterControl converter{guard, notifier, [this](uint32_t ms) { pauses.push_back(ms); }};
    DeckControl deck{guard, converter};
};

}  // namespace capture::avc::test
