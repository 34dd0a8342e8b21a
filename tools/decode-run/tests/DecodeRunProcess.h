// decode-run run as a process on streams ffmpeg makes: the ffmpeg call, and the events and pictures
// of a run read back from its lines, with the sound it played written by the SDL disk driver.
#pragma once

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "Subprocess.h"

namespace decoderun::test {

inline constexpr auto kProcessBound = std::chrono::seconds(60);

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline bool ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/ffmpeg", "-v", "error", "-y"});
    return testsupport::runProcess(args, kProcessBound).exitCode == 0;
}

struct RunOutcome {
    testsupport::ProcessResult result;
    std::vector<int64_t> frames;  // indices, in the order handed out
    std::vector<int> events;

    bool has(int code) const { return std::find(events.begin(), events.end(), code) != events.end(); }
};

// decode-run with `args`, its sound written to `played`.
inline RunOutcome decodeRun(const std::vector<std::string>& args, const std::string& played) {
    testsupport::ProcessOptions keepErrors;
    keepErrors.keepErrors = true;
    RunOutcome run;
    run.result =
        testsupport::runProcess(std::vector<std::string>{"/usr/bin/env", "SDL_AUDIODRIVER=disk",
                                                         "SDL_DISKAUDIOFILE=" + played, DECODE_RUN_FILE} +
                                    args,
                                kProcessBound, keepErrors);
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
