// decode-run and ffmpeg as processes for the tests that compare what the library plays with
// ffmpeg's decode of the same stream or file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "DecodeRunFixture.h"
#include "Subprocess.h"

namespace decoderun::test {

constexpr auto kRunBound = std::chrono::seconds(60);

inline bool ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/ffmpeg", "-v", "error", "-y"});
    return testsupport::runProcess(args, kRunBound).exitCode == 0;
}

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ffmpeg's decode of picture `index` of `input` (its options and path), as RGB.
inline std::vector<uint8_t> referencePicture(const std::vector<std::string>& input, int index,
                                             const std::string& out) {
    const std::string filter = "select=eq(n\\," + std::to_string(index) + "),format=rgb24";
    EXPECT_TRUE(
        ffmpeg(input + std::vector<std::string>{"-vf", filter, "-frames:v", "1", "-f", "rawvideo", out}));
    return readBytes(out);
}

// The PSNR of a PPM picture of width x height against RGB bytes; -1 when the PPM is not one.
inline double ppmPsnr(const std::string& ppm, const std::vector<uint8_t>& rgb, int width, int height) {
    const std::vector<uint8_t> ours = readBytes(ppm);
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const size_t pixels = size_t(width) * height * 3;
    if (ours.size() != header.size() + pixels || rgb.size() != pixels ||
        std::string(ours.begin(), ours.begin() + ptrdiff_t(header.size())) != header)
        return -1;
    return psnr(ours.data() + header.size(), rgb.data(), pixels);
}

struct RunOutcome {
    testsupport::ProcessResult result;
    std::vector<int64_t> frames;  // indices, in the order handed out
    std::vector<int> events;
    size_t skipped = 0;  // pictures the player skipped as late

    bool has(int code) const { return std::find(events.begin(), events.end(), code) != events.end(); }
};

// `endWhen`, when given, is asked with the output so far; the first time it holds, the run is
// ended as Ctrl-C ends it.
inline RunOutcome decodeRun(const std::vector<std::string>& args, const std::string& played,
                            std::function<bool(const std::string& output)> endWhen = {}) {
    testsupport::ProcessOptions options;
    options.keepErrors = true;
    options.signalWhen = std::move(endWhen);
    options.signal = SIGINT;
    RunOutcome run;
    run.result = testsupport::runProcess(
        std::vector<std::string>{"/usr/bin/env", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + played,
                                 kLogLevelForSkips, DECODE_RUN_FILE} +
            args,
        kRunBound, options);
    run.skipped = picturesSkippedAsLate(run.result.errors);
    std::istringstream lines(run.result.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        int64_t number = 0;
        words >> word >> number;
        if (word == "frame") run.frames.push_back(number);
        if (word == "event") run.events.push_back(int(number));
    }
    return run;
}

}  // namespace decoderun::test
