// Tapes, capture-run trials and the slice check (see CaptureRunTape.h).
#include "CaptureRunTape.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TsStreamGenerator.h"

namespace bench {
namespace {

constexpr size_t DV_FRAME_625 = 144'000;
constexpr size_t TS_PACKET = 188;
constexpr int HDV_GOP_LENGTH = 15;
constexpr uint64_t HDV_MUX_RATE = 25'000'000;
// The key that finds a recording's start in the tape: long enough to be unique among an HDV
// stream's runs of null packets.
constexpr size_t START_KEY_BYTES = 2048 * TS_PACKET;
constexpr size_t COMPARE_BLOCK = 1 << 20;
constexpr size_t MISALIGNED_KEY_BYTES = 4096;

std::string programFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

bool readAll(const std::string& path, std::vector<char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !bytes.empty();
}

}  // namespace

std::optional<std::string> makeTape(Tape& tape, const std::string& id, const std::string& folder,
                                    int seconds) {
    // Integer division rounds down to whole GOPs: at 60 s, 1,800,000 / 1001 = 1798 pictures, and
    // 1798 / 15 = 119 GOPs.
    const int hdvGops = seconds * 30000 / 1001 / HDV_GOP_LENGTH;  // 60 s: 60.06 s at 29.97
    tape.id = id;
    // The DV tape is made by ffmpeg from a test pattern and a sine tone with the pal-dv target;
    // any nonzero exit is reported with the log's path.
    if (id == "dv") {
        tape.name = "DV 625/50";
        tape.kind = "dv";
        tape.extension = ".dv";
        tape.dvgrabFormat = "raw";
        tape.unit = DV_FRAME_625;
        tape.seconds = seconds;
        tape.path = folder + "/tape.dv";
        const std::string log = folder + "/ffmpeg.log";
        const MeasuredRun made =
            runMeasured({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc=size=720x576:rate=25", "-f", "lavfi", "-i", "sine=r=48000", "-t",
                         std::to_string(seconds), "-target", "pal-dv", tape.path},
                        log, {}, std::chrono::minutes(5));
        if (made.exitCode != 0) return "ffmpeg could not make the DV tape (see " + log + ")";
    } else if (id == "hdv") {
        tape.name = "HDV 1080i";
        tape.kind = "hdv";
        tape.extension = ".m2t";
        tape.dvgrabFormat = "hdv";
        tape.unit = TS_PACKET;
        // The playing time comes from the whole GOPs actually generated, e.g. 119 * 15 * 1001 /
        // 30000 ≈ 59.56 s, not from `seconds`.
        tape.seconds = hdvGops * HDV_GOP_LENGTH * 1001 / 30000.0;
        tape.path = folder + "/tape.m2t";
        streamgen::TsStreamOptions options;
        options.preset = "1080i60";
        options.gops = hdvGops;
        options.gopLength = HDV_GOP_LENGTH;
        options.muxRate = HDV_MUX_RATE;  // null packets up to the HDV rate
        const auto stream = streamgen::TsStreamGenerator(options).generate();
        std::ofstream out(tape.path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        // The stream state is checked after the write, so a failed open or write and an empty
        // stream both end here.
        if (stream.empty() || !out) return "the HDV tape could not be written";
    } else {
        return "no tape named " + id;
    }
    // Both tapes are read back from the file, so `tape.bytes` holds exactly what the camera
    // simulator will play.
    if (!readAll(tape.path, tape.bytes)) return "cannot read " + tape.path;
    return std::nullopt;
}

CaptureRunResult runCaptureRun(const Tape& tape, double speed, bool loop, double seconds,
                               const std::string& recording, const std::string& folder) {
    const std::string ini = folder + "/camera-" + tape.id + ".ini";
    // The simulator file tells capture-run's camera which tape to play, at what speed and whether
    // to loop; it is rewritten on every trial.
    std::ofstream(ini) << "[Camera]\nBus=avc\nKind=" << tape.kind << "\nAvc=camera\nSource=" << tape.path
                       << "\nSpeed=" << speed << "\nLoop=" << (loop ? 1 : 0) << "\n";
    const std::string log = folder + "/capture-run.log";
    CaptureRunResult r;
    // The time bound is the recording time plus 60 s of slack, e.g. 60 s gives 120,000 ms.
    r.run = runMeasured({programFolder() + "/capture-run", "--sim", ini, "--record", recording, "--seconds",
                         std::to_string(seconds)},
                        log, {}, std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000) + 60'000));
    // The log is read whatever the exit code, so a failed run still returns its output for `has`
    // checks.
    std::ifstream in(log);
    r.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

SliceCheck checkLoopedSlice(const Tape& tape, const std::string& recording) {
    SliceCheck check;
    std::ifstream rec(recording, std::ios::binary);
    // A missing recording returns bytes 0, matched 0 and startFound false.
    if (!rec) return check;
    std::error_code ignored;
    check.bytes = static_cast<size_t>(std::filesystem::file_size(recording, ignored));
    const std::vector<char>& source = tape.bytes;
    // The block is 1 MiB (larger than the 385,024-byte TS key) unless the recording is smaller.
    std::vector<char> block(std::min(check.bytes, std::max(COMPARE_BLOCK, START_KEY_BYTES)));
    // One DV frame is unique in a tape; TS packets need a run long enough to pass the null packets.
    size_t key = std::min({check.bytes, tape.unit > TS_PACKET ? tape.unit : START_KEY_BYTES, source.size()});
    // Rounding down to whole units makes a recording shorter than one unit give a key of 0 and
    // return unchecked.
    key -= key % tape.unit;
    if (key == 0 || !rec.read(block.data(), static_cast<std::streamsize>(key))) return check;

    size_t offset = 0;
    // Only unit boundaries of the tape are tried, so a recording that starts mid-unit finds no
    // match here.
    for (; offset + key <= source.size(); offset += tape.unit)
        if (std::memcmp(source.data() + offset, block.data(), key) == 0) break;
    // Without an aligned match, up to 4096 leading bytes are searched at any byte offset; a hit at
    // 144,100 in a DV tape gives startIntoUnit 100.
    if (offset + key > source.size()) {
        const auto at =
            std::search(source.begin(), source.end(), block.begin(),
                        block.begin() + static_cast<ptrdiff_t>(std::min(key, MISALIGNED_KEY_BYTES)));
        if (at != source.end()) check.startIntoUnit = static_cast<size_t>(at - source.begin()) % tape.unit;
        return check;
    }
    check.startFound = true;

    // Compare from the recording's start, the key included.
    rec.clear();
    rec.seekg(0);
    size_t at = offset;
    while (check.matched < check.bytes) {
        const size_t n = std::min(block.size(), check.bytes - check.matched);
        // A short read ends the loop with matched below bytes, so exact() is false.
        if (!rec.read(block.data(), static_cast<std::streamsize>(n))) break;
        for (size_t i = 0; i < n;) {
            // Each run stops at the tape's end and `at` wraps to 0: with a 1000-byte tape, at 900
            // and n 300, runs of 100 then 200 follow.
            const size_t run = std::min(n - i, source.size() - at);
            const auto* a = block.data() + i;
            const auto* b = source.data() + at;
            const auto mismatch = std::mismatch(a, a + run, b);
            const size_t same = static_cast<size_t>(mismatch.first - a);
            check.matched += same;
            // The first differing byte ends the check; matched counts only the bytes before it.
            if (same < run) return check;
            i += run;
            at = (at + run) % source.size();
        }
    }
    return check;
}

}  // namespace bench
