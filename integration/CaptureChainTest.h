// The fixture of the integration tests: a capture chain, a folder for sources and recordings, DV and
// HDV streams from tools/streamgen, and devices that are stepped (they send nothing until the test
// grants units), so that each test decides what reaches the engine and when.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureChain.h"
#include "DvStreamGenerator.h"
#include "StreamBytes.h"
#include "TempFolder.h"
#include "TsStreamGenerator.h"
#include "Utf16.h"
#include "Watchdog.h"

namespace integration {

using plat::devices::sim::SimAvcRole;
using plat::devices::sim::SimBus;
using plat::devices::sim::SimDevice;
using plat::devices::sim::SimDeviceConfig;
using plat::devices::sim::SimKind;

constexpr auto WAIT = std::chrono::seconds(15);
constexpr uint32_t STEP_TIMEOUT_MS = 15'000;

inline std::vector<uint8_t> dvStream(streamgen::DvSystem system, int64_t frames, int64_t takeFrames = 0) {
    streamgen::DvStreamOptions options;
    options.system = system;
    options.frames = frames;
    options.takeFrames = takeFrames;
    return streamgen::DvStreamGenerator(options).generate();
}

inline size_t dvFrameSize(streamgen::DvSystem system) { return streamgen::DvLayout::frameSize(system); }

class CaptureChainTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.valid()); }

    // A stepped device on the AV/C bus that replays `bytes` as fast as it is stepped.
    std::shared_ptr<SimDevice> addDevice(const std::string& name, SimKind kind, SimAvcRole avc,
                                         const std::vector<uint8_t>& bytes, bool loop = false) {
        SimDeviceConfig config;
        config.section = config.name = name;
        config.bus = SimBus::Avc;
        config.kind = kind;
        config.avc = avc;
        config.speed = 0;
        config.loop = loop;
        config.source = folder.file(name + ".source");
        EXPECT_TRUE(writeFileBytes(config.source, bytes));
        std::string error;
        auto device = chain.addDevice(config, &error);
        EXPECT_TRUE(device) << error;
        if (device) device->setStepped(true);
        return device;
    }

    // Opens the device in a new session; false (with a test failure) when it cannot be opened.
    bool open(const std::shared_ptr<SimDevice>& device, std::optional<uint64_t> freeSpaceLimit = {}) {
        std::string error;
        const bool opened = device && chain.open(*device, freeSpaceLimit, error);
        EXPECT_TRUE(opened) << error;
        return opened;
    }

    bool waitFor(std::string_view line) { return chain.waitFor(line, WAIT); }

    // Steps n units out of the device, then waits until the engine reports `recorded` frames in all.
    bool sendAndRecord(SimDevice& device, uint64_t n, int64_t recorded) {
        return device.step(n, STEP_TIMEOUT_MS) && waitFor("status 36 " + std::to_string(recorded));
    }
    // The user's stop: true once the library has reported the recording stopped.
    bool stopByUser() { return chain.session().stopRecording() && waitFor("status 29 1"); }

    // The lines hold these one after the other (others may come between). An entry ending in '*'
    // matches every line that starts with what comes before the '*'.
    testing::AssertionResult inOrder(std::initializer_list<std::string> expected) const {
        size_t at = 0;
        for (const std::string& e : expected) {
            const bool prefix = !e.empty() && e.back() == '*';
            const size_t found =
                chain.find(prefix ? std::string_view(e).substr(0, e.size() - 1) : e, at, prefix);
            if (found == CaptureChain::npos) {
                std::string all;
                for (const auto& line : chain.lines())
                    if (line.rfind("timecode", 0) != 0) all += "\n  " + line;
                return testing::AssertionFailure() << "\"" << e << "\" not found in order; lines:" << all;
            }
            at = found + 1;
        }
        return testing::AssertionSuccess();
    }

    std::vector<uint8_t> fileBytes(const std::string& path) {
        auto bytes = readFileBytes(path);
        EXPECT_TRUE(bytes) << path;
        return bytes.value_or(std::vector<uint8_t>{});
    }

    static std::u16string u16(const std::string& text) { return plat::fromUtf8(text); }
    static std::vector<uint8_t> part(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
        return {bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(to)};
    }

    testsupport::Watchdog watchdog{std::chrono::seconds(180)};
    TempFolder folder;
    CaptureChain chain{"integration"};
};

}  // namespace integration
