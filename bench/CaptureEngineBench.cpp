// Throughput of the capture engine on generated DV and HDV streams: each poll's bytes (200 ms of
// stream) are analysed, checked, indexed, queued and written to a file as in a live capture, but
// as fast as the machine allows. Reported per run: "x_realtime", how many times faster than the
// stream plays, and "cpu_ms_per_s", the process CPU time (capture and writer threads) spent per
// second of stream.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CaptureEngine.h"
#include "DvStreamGenerator.h"
#include "FakePivrex.h"
#include "MessagePort.h"
#include "TsStreamGenerator.h"
#include "Utf16.h"

namespace {

struct StreamCase {
    int32_t type;
    std::vector<uint8_t> bytes;
    size_t bytesPerPoll;  // 200 ms of stream, in whole frames or packets
    double seconds;       // playing time of the stream
};

const StreamCase& dvCase() {
    static const StreamCase c = [] {
        streamgen::DvStreamOptions options;
        options.frames = 250;  // 10 s of 625/50
        StreamCase s{STREAM_DV, streamgen::DvStreamGenerator(options).generate(), 5 * 144'000, 10.0};
        return s;
    }();
    return c;
}

const StreamCase& hdvCase() {
    static const StreamCase c = [] {
        streamgen::TsStreamOptions options;
        options.preset = "1080i60";
        options.gops = 10;
        options.gopLength = 15;        // 150 pictures: 5 s at 29.97
        options.muxRate = 25'000'000;  // padded to the HDV rate with null packets
        StreamCase s{STREAM_MPEG2TS, streamgen::TsStreamGenerator(options).generate(), 0, 150 / 29.97};
        s.bytesPerPoll = static_cast<size_t>(s.bytes.size() / s.seconds / 5) / 188 * 188;
        return s;
    }();
    return c;
}

// An engine on the fake device object, without its threads: the benchmark runs the polls.
class BenchEngine {
public:
    explicit BenchEngine(int32_t type) {
        m_Device.setDeleteOnLastRelease(false);
        m_Device.setVideoFormatType(type);
        m_Device.setVideoSystem(1);
        m_Device.setRawFailures(testsupport::FakePivrex::ALWAYS);  // no converter
        capture::EngineEnvironment env;
        env.createDevice = [this](IPIVREX** out) {
            m_Device.AddRef();
            *out = &m_Device;
            return S_OK;
        };
        env.threads = false;
        env.pause = [](uint32_t) {};
        m_Engine = std::make_unique<capture::CCaptureEngine>(std::move(env));
        DeviceRecord video{};
        video.Bus = BUS_AVC;
        m_Engine->Create(m_Window->handle(), 0xF, &video, nullptr, 0);
        m_Engine->Initialize();
        m_Engine->SetFreeSpaceLimit(0, 0);  // a small temporary folder must not stop the run
    }
    ~BenchEngine() { m_Engine->End(); }

    // One whole recording of the stream; true when it recorded frames.
    bool record(const StreamCase& stream, const std::string& path) {
        if (!m_Engine->SaveStart(plat::fromUtf8(path).c_str(), nullptr, nullptr, 0)) return false;
        for (size_t at = 0; at < stream.bytes.size(); at += stream.bytesPerPoll) {
            const size_t n = std::min(stream.bytesPerPoll, stream.bytes.size() - at);
            m_Device.feed(std::span(stream.bytes).subspan(at, n));
            m_Engine->Poll();
        }
        return m_Engine->SaveEnd() == 1 && m_Engine->framesRecorded() > 0;
    }

private:
    // The program's window: takes the file names the engine sends and forgets them.
    std::shared_ptr<plat::MessagePort> m_Window = plat::MessagePort::create(
        plat::MessagePort::Kind::Direct, [](const plat::Message&) { return int64_t{0}; });
    testsupport::FakePivrex m_Device;
    std::unique_ptr<capture::CCaptureEngine> m_Engine;
};

void recordStream(benchmark::State& state, const StreamCase& stream) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("capture_engine_bench_" + std::to_string(::getpid()) + ".rec"))
                                 .string();
    BenchEngine engine(stream.type);
    double wall = 0;
    double cpu = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        if (!engine.record(stream, path)) {
            state.SkipWithError("the recording failed");
            break;
        }
        cpu += double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        ++runs;
        std::filesystem::remove(path);
    }
    if (runs == 0 || wall <= 0) return;
    state.counters["x_realtime"] = stream.seconds * runs / wall;
    state.counters["cpu_ms_per_s"] = cpu * 1000 / (stream.seconds * runs);
    state.SetBytesProcessed(static_cast<int64_t>(stream.bytes.size()) * runs);
}

void BM_RecordDv(benchmark::State& state) { recordStream(state, dvCase()); }
void BM_RecordHdv(benchmark::State& state) { recordStream(state, hdvCase()); }

BENCHMARK(BM_RecordDv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordHdv)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
