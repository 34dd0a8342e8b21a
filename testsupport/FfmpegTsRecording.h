// A recording made by the ffmpeg program at test time: MPEG-2 pictures of its test source and a
// stereo tone as an MPEG-2 transport stream. Recordings written one after the other make a stream
// that changes, as a tape holding several does.
#pragma once

#include <string>
#include <vector>

#include "Subprocess.h"

namespace testsupport {

struct FfmpegTsRecording {
    std::string size;  // WxH
    int rate = 25;     // pictures a second
    // Empty for a recording of pictures only.
    std::string audioCodec = "mp2";
    bool interlaced = false;
    int tone = 440;  // Hz
    int seconds = 2;
    std::vector<std::string> muxer;  // more output options (PIDs, table versions, aspect)
};

// ffmpeg's exit code for writing `r` to `path`.
inline int makeFfmpegTsRecording(const FfmpegTsRecording& r, const std::string& path) {
    std::vector<std::string> argv = {"/usr/bin/ffmpeg",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=size=" + r.size + ":rate=" + std::to_string(r.rate)};
    if (!r.audioCodec.empty())
        argv.insert(argv.end(),
                    {"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(r.tone) + ":sample_rate=48000"});
    argv.insert(argv.end(), {"-t", std::to_string(r.seconds), "-c:v", "mpeg2video", "-b:v", "8M"});
    if (!r.audioCodec.empty()) argv.insert(argv.end(), {"-c:a", r.audioCodec, "-ac", "2", "-b:a", "192k"});
    if (r.interlaced) argv.insert(argv.end(), {"-flags", "+ilme+ildct"});
    argv.insert(argv.end(), r.muxer.begin(), r.muxer.end());
    argv.insert(argv.end(), {"-f", "mpegts", path});
    return runProcess(argv, std::chrono::seconds(120)).exitCode;
}

// The muxer options that move a recording to other PIDs (video 0x200, PMT 0x1100) and program 7.
inline const std::vector<std::string> kOtherProgram = {
    "-mpegts_start_pid", "0x200", "-mpegts_pmt_start_pid", "0x1100", "-mpegts_service_id", "7"};

}  // namespace testsupport
