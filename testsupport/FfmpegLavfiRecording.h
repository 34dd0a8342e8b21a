// A recording made by the ffmpeg program at test time from its own sources: a test picture and a
// tone, encoded and written in the container asked for.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "Subprocess.h"

namespace testsupport {

// Settings left empty (or 0) are not given: ffmpeg then chooses (the format from the path's ending).
struct FfmpegLavfiRecording {
    std::string picture = "testsrc";  // the picture source (testsrc, testsrc2); none when empty
    std::string size = "352x288";     // WxH
    std::string rate = "25";          // pictures a second, or a fraction (30000/1001)
    int tone = 440;                   // Hz, at 48 kHz; no sound when 0
    std::string sound;                // a lavfi sound source in place of the tone, when given
    std::string seconds = "1";
    std::string videoCodec = "mpeg2video";
    std::string videoBitrate;
    std::string audioCodec = "mp2";
    int channels = 0;  // the tone is mono
    std::string audioBitrate;
    std::vector<std::string> options;  // more output options (stream maps, interlacing, the muxer's)
    std::string format = "mpegts";
};

inline std::vector<std::string> ffmpegLavfiCommand(const FfmpegLavfiRecording& r, const std::string& path) {
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-v", "error", "-y"};
    if (!r.picture.empty())
        argv.insert(argv.end(), {"-f", "lavfi", "-i", r.picture + "=size=" + r.size + ":rate=" + r.rate});
    if (!r.sound.empty())
        argv.insert(argv.end(), {"-f", "lavfi", "-i", r.sound});
    else if (r.tone > 0)
        argv.insert(argv.end(),
                    {"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(r.tone) + ":sample_rate=48000"});
    argv.insert(argv.end(), {"-t", r.seconds});
    const std::pair<const char*, std::string> settings[] = {
        {"-c:v", r.videoCodec},   {"-b:v", r.videoBitrate},
        {"-c:a", r.audioCodec},   {"-ac", r.channels > 0 ? std::to_string(r.channels) : std::string()},
        {"-b:a", r.audioBitrate},
    };
    for (const auto& [flag, value] : settings)
        if (!value.empty()) argv.insert(argv.end(), {flag, value});
    argv.insert(argv.end(), r.options.begin(), r.options.end());
    if (!r.format.empty()) argv.insert(argv.end(), {"-f", r.format});
    argv.push_back(path);
    return argv;
}

// ffmpeg's exit code for writing `r` to `path`.
inline int makeFfmpegLavfiRecording(const FfmpegLavfiRecording& r, const std::string& path) {
    return runProcess(ffmpegLavfiCommand(r, path), std::chrono::seconds(120)).exitCode;
}

}  // namespace testsupport
