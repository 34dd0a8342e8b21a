// An engine on the fake device object, a recording window and a fake clock, without its threads
// unless a test asks for them: tests run the capture poll themselves.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "CaptureEngine.h"
#include "ConverterScript.h"
#include "FakeClock.h"
#include "FakePivrex.h"
#include "RecordingWindow.h"
#include "Utf16.h"

namespace capture::test {

constexpr uint32_t kStatusMsg = WM_CAPTURE_STATUS;
constexpr uint32_t kTimecodeMsg = WM_CAPTURE_TIMECODE;
constexpr int kAllKinds = STREAMMASK_MPEG2TS | STREAMMASK_DV | STREAMMASK_YUV422 | STREAMMASK_MJPEG;

using Statuses = std::vector<std::pair<int32_t, int32_t>>;

inline DeviceRecord makeRecord(const char16_t* name, int32_t bus, int32_t type) {
    DeviceRecord r{};
    plat::copyBounded(r.FriendlyName, DEVICE_NAME_CHARS, name);
    r.Bus = bus;
    r.FormatType = type;
    return r;
}

// A folder of its own below the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Path = std::filesystem::temp_directory_path() /
                 ("capture_engine_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                  std::to_string(::getpid()));
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    std::string path() const { return m_Path.string(); }
    std::u16string path16() const { return plat::fromUtf8(m_Path.string()); }
    std::string file(const std::string& name) const { return (m_Path / name).string(); }

private:
    std::filesystem::path m_Path;
};

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        device.setDeleteOnLastRelease(false);
        engine = makeEngine(false);
    }
    void TearDown() override {
        if (engine) engine->End();
    }

    std::unique_ptr<CCaptureEngine> makeEngine(bool threads) {
        EngineEnvironment env;
        env.createDevice = [this](IPIVREX** out) {
            device.AddRef();
            *out = &device;
            return S_OK;
        };
        env.clock = &clock;
        env.freeBytes = [this](const std::string& folder) {
            queriedFolders.push_back(folder);
            if (duringFreeSpaceQuery) duringFreeSpaceQuery();
            return freeBytes;
        };
        env.pause = [](uint32_t) {};
        env.threads = threads;
        // The writer's stop and its drain at close wait in real time: on a loaded machine writing a
        // test's megabytes can take longer than the product's bounds, and no engine test is about
        // those bounds.
        env.writer.stopBoundMs = 30'000;
        env.writer.closeDrainMs = 30'000;
        env.writer.fileSystem = writerFileSystem;
        return std::make_unique<CCaptureEngine>(std::move(env));
    }

    // CaptureCreate and CaptureInitialize for a device of a kind on a bus, behind a converter of
    // the model given.
    void open(int32_t type, int32_t bus = BUS_AVC, bool initialize = true, int model = MODEL_NONE) {
        if (initialize) scriptConverter(device, model);
        device.setVideoFormatType(type);
        video = makeRecord(u"Camcorder", bus, type);
        audio = makeRecord(u"Audio In", BUS_OTHER, STREAM_PCM);
        ASSERT_EQ(engine->Create(window.handle(), kAllKinds, &video, &audio, kStatusMsg), 1);
        engine->Start(nullptr, 0);
        if (initialize) {
            ASSERT_EQ(engine->Initialize(), 1);
        }
        window.clear();
        device.clearCalls();
    }

    // CaptureCreate of a USB video device with its audio input of 16-bit stereo PCM. The
    // records know only the video device's bus and picture; the set-up fills in the rest.
    void createUsb(int32_t type, int32_t width = 720, int32_t height = 480, double rate = 29.97) {
        device.setVideoFormatType(type);
        device.setAudioFormat(GUID_NULL, 2, 48000, 16);
        device.setAudioProbeResult(audioProbe);
        video = makeRecord(u"USB Video", BUS_USB, STREAM_NONE);
        video.Width = width;
        video.Height = height;
        video.FrameRate = rate;
        audio = makeRecord(u"USB Audio", BUS_OTHER, STREAM_NONE);
        ASSERT_EQ(engine->Create(window.handle(), kAllKinds, &video, &audio, kStatusMsg), 1);
    }

    // Bytes written by the sink, then one poll.
    void feedAndPoll(std::span<const uint8_t> bytes) {
        device.feed(bytes);
        engine->Poll();
    }

    // True while a descriptor of this process refers to the file: the writer holds a recording
    // file open from its opening to its close.
    static bool heldOpen(const std::u16string& path) {
        std::error_code error;
        const std::filesystem::path file = std::filesystem::weakly_canonical(plat::toUtf8(path), error);
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(entry.path(), unreadable) == file) return true;
        }
        return false;
    }

    Statuses statuses() const { return window.statuses(kStatusMsg); }
    // The WM_COPYDATA texts sent so far: (code, text).
    std::vector<std::pair<uint64_t, std::u16string>> texts() const {
        std::vector<std::pair<uint64_t, std::u16string>> out;
        for (const auto& m : window.messages())
            if (m.message == WM_COPYDATA) out.emplace_back(m.copyDataCode, m.text);
        return out;
    }
    bool posted(int32_t code, int32_t value) const {
        for (const auto& s : statuses())
            if (s.first == code && s.second == value) return true;
        return false;
    }
    size_t count(int32_t code) const {
        size_t n = 0;
        for (const auto& s : statuses()) n += s.first == code;
        return n;
    }

    testsupport::FakePivrex device;
    plat::RecordingWindow window;
    plat::FakeClock clock{0, 1'700'000'000};
    std::optional<uint64_t> freeBytes = uint64_t(500) << 30;
    // The recording files' layer for engines made after it is set (null: real files).
    WriterFileSystem* writerFileSystem = nullptr;
    std::vector<std::string> queriedFolders;
    // Runs inside the free-space query, e.g. to stop a recording while the guard is under way.
    std::function<void()> duringFreeSpaceQuery;
    int audioProbe = AUDIO_PCM_READY;  // what a USB device's audio input answers
    DeviceRecord video{};
    DeviceRecord audio{};
    std::unique_ptr<CCaptureEngine> engine;
};

}  // namespace capture::test
