// The engine's own capture thread on the real clock while the device's ring fills at the stream's
// rate: it detects the stream, starts the preview behind the pre-roll without losing or repeating
// a byte, and its stop ends the thread within the bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "ConverterScript.h"
#include "EngineFixture.h"
#include "PreviewRecorder.h"
#include "StreamFixtures.h"
#include "TsStreamGenerator.h"
#include "Watchdog.h"

namespace capture::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kBound = 10'000;  // ms, for each wait on the engine's threads
constexpr uint64_t kHdvMuxRate = 25'000'000;
constexpr size_t kTsPacket = 188;
constexpr size_t kTsSlice = 160 * kTsPacket;  // about 10 ms at the HDV rate

// Writes a stream into the device's ring a slice at a time, each when the stream's rate makes it
// due, like a device's sink; until the stream ends or stop().
class PacedFeeder {
public:
    PacedFeeder(testsupport::FakePivrex& device, const std::vector<uint8_t>& stream, size_t slice,
                std::chrono::nanoseconds period)
        : m_Thread([this, &device, &stream, slice, period] {
              const auto begin = std::chrono::steady_clock::now();
              std::unique_lock lock(m_Mutex);
              for (size_t at = 0, n = 0; at < stream.size(); at += slice, ++n) {
                  if (m_Cond.wait_until(lock, begin + n * period, [this] { return m_Stop; })) return;
                  device.feed(std::span(stream).subspan(at, std::min(slice, stream.size() - at)));
              }
          }) {}
    ~PacedFeeder() { stop(); }
    void stop() {
        {
            std::lock_guard lock(m_Mutex);
            m_Stop = true;
        }
        m_Cond.notify_all();
        if (m_Thread.joinable()) m_Thread.join();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_Stop = false;  // guarded by m_Mutex
    std::thread m_Thread;
};

// The preview recorder, with a signal for a test waiting on the capture thread's calls.
struct PreviewSignal {
    static int Callback(const uint8_t* video, int videoLength, const uint8_t* audio, int audioLength,
                        int start) {
        const int answer = PreviewRecorder::Callback(video, videoLength, audio, audioLength, start);
        {
            std::lock_guard lock(s_Mutex);
            ++s_Calls;
        }
        s_Cond.notify_all();
        return answer;
    }
    static bool waitForCalls(size_t n, uint32_t ms) {
        std::unique_lock lock(s_Mutex);
        return s_Cond.wait_for(lock, std::chrono::milliseconds(ms), [n] { return s_Calls >= n; });
    }
    static void reset() {
        std::lock_guard lock(s_Mutex);
        s_Calls = 0;
    }

    static inline std::mutex s_Mutex;
    static inline std::condition_variable s_Cond;
    static inline size_t s_Calls = 0;  // guarded by s_Mutex
};

// Whether `part` is `whole`'s bytes from a multiple of `unit` on.
bool isAlignedSlice(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& part, size_t unit) {
    for (size_t at = 0; at + part.size() <= whole.size(); at += unit)
        if (std::equal(part.begin(), part.end(), whole.begin() + static_cast<std::ptrdiff_t>(at)))
            return true;
    return false;
}

// 2 s of 525/60 DV, a frame every 1/29.97 s.
std::vector<uint8_t> dv525() {
    streamgen::DvStreamOptions options;
    options.system = streamgen::DvSystem::System525_60;
    return dvStream(60, options);
}

// 1 s of 1080i HDV padded to the HDV rate, played three times over: the pre-roll alone holds
// about 2.5 s of it, and a longer stream would take longer to encode than to play.
std::vector<uint8_t> hdv1080i() {
    streamgen::TsStreamOptions options;
    options.preset = "1080i60";
    options.gops = 2;
    options.muxRate = kHdvMuxRate;
    std::string error;
    const std::vector<uint8_t> once = streamgen::TsStreamGenerator(options).generate(&error);
    EXPECT_FALSE(once.empty()) << error;
    std::vector<uint8_t> stream;
    for (int i = 0; i < 3; ++i) stream.insert(stream.end(), once.begin(), once.end());
    return stream;
}

struct RateCase {
    const char* name;
    int32_t type;
    std::vector<uint8_t> (*stream)();
    size_t slice;  // bytes the sink writes at once
    std::chrono::nanoseconds period;
    size_t unit;  // what the capture thread hands on whole: a frame, a packet
};

constexpr auto kDv525Period = std::chrono::duration_cast<std::chrono::nanoseconds>(
    std::chrono::duration<int64_t, std::ratio<1001, 30'000>>(1));

const RateCase kCases[] = {
    {"Dv525", STREAM_DV, dv525, kDv525Frame, kDv525Period, kDv525Frame},
    {"Hdv1080i", STREAM_MPEG2TS, hdv1080i, kTsSlice,
     std::chrono::nanoseconds(kTsSlice * 8 * 1'000'000'000 / kHdvMuxRate), kTsPacket},
};

void PrintTo(const RateCase& c, std::ostream* out) { *out << c.name; }

class RealTimeRunTest : public EngineFixture, public ::testing::WithParamInterface<RateCase> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        PreviewSignal::reset();
        EngineEnvironment env;
        env.createDevice = [this](IPIVREX** out) {
            device.AddRef();
            *out = &device;
            return S_OK;
        };
        env.freeBytes = [this](const std::string&) { return freeBytes; };
        env.pause = [](uint32_t) {};
        env.threads = true;  // and the system clock: the capture thread paces its own polls
        engine = std::make_unique<CCaptureEngine>(std::move(env));
    }
    // CaptureCreate, CaptureStart with the preview and CaptureInitialize, which starts the threads.
    void openThreaded(const RateCase& c) {
        scriptConverter(device, MODEL_NONE);
        device.setVideoFormatType(c.type);
        device.setVideoSystem(0);  // 525/60, for DV
        video = makeRecord(u"Camcorder", BUS_AVC, c.type);
        audio = makeRecord(u"Audio In", BUS_OTHER, STREAM_PCM);
        ASSERT_EQ(engine->Create(window.handle(), kAllKinds, &video, &audio, kStatusMsg), 1);
        ASSERT_EQ(engine->Start(&PreviewSignal::Callback, kTimecodeMsg), 1);
        ASSERT_EQ(engine->Initialize(), 1);
        ASSERT_TRUE(engine->threadsRunning());
    }

    PreviewRecorder recorder;
};

TEST_P(RealTimeRunTest, DetectsPreviewsAndStopsWithinTheBound) {
    testsupport::Watchdog watchdog(60s);
    const RateCase& c = GetParam();
    const std::vector<uint8_t> stream = c.stream();
    ASSERT_FALSE(stream.empty());
    openThreaded(c);
    {
        PacedFeeder feeder(device, stream, c.slice, c.period);
        EXPECT_TRUE(window.waitFor(
            [&](const std::vector<plat::RecordedMessage>& ms) {
                for (const auto& m : ms)
                    if (m.message == kStatusMsg && m.wParam == CAPN_STREAM_DETECTED && m.lParam == c.type)
                        return true;
                return false;
            },
            kBound));
        // The start call with the pre-roll, the rest of its poll's bytes, and a later poll's.
        EXPECT_TRUE(PreviewSignal::waitForCalls(3, kBound));
        // While the sink still writes.
        EXPECT_TRUE(engine->StopThreads());
        EXPECT_FALSE(engine->threadsRunning());
    }
    EXPECT_EQ(count(CAPN_STREAM_DETECTED), 1u);

    const std::vector<PreviewCall> calls = recorder.calls();
    ASSERT_GE(calls.size(), 3u);
    std::vector<uint8_t> previewed;
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].start, i == 0 ? 1 : 0);
        EXPECT_FALSE(calls[i].video.empty());
        previewed.insert(previewed.end(), calls[i].video.begin(), calls[i].video.end());
    }
    EXPECT_TRUE(isAlignedSlice(stream, previewed, c.unit))
        << previewed.size() << " bytes previewed are not one run of the stream's";
}

INSTANTIATE_TEST_SUITE_P(Streams, RealTimeRunTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RateCase>& test) { return test.param.name; });

}  // namespace
}  // namespace capture::test
