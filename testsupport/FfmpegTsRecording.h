// A recording made by the ffmpeg program at test time: MPEG-2 pictures of its test source and a
// stereo tone as an MPEG-2 transport stream. Recordings written one after the other make a stream
// that changes, as a tape holding several does.
#pragma once

#include <string>
#include <vector>

#include "FfmpegLavfiRecording.h"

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
    FfmpegLavfiRecording recording;
    recording.picture = "testsrc2";
    recording.size = r.size;
    recording.rate = std::to_string(r.rate);
    recording.tone = r.audioCodec.empty() ? 0 : r.tone;  // pictures only
    recording.seconds = std::to_string(r.seconds);
    recording.videoBitrate = "8M";
    recording.audioCodec = r.audioCodec;
    if (!r.audioCodec.empty()) {
        recording.channels = 2;
        recording.audioBitrate = "192k";
    }
    if (r.interlaced) recording.options = {"-flags", "+ilme+ildct"};
    recording.options.insert(recording.options.end(), r.muxer.begin(), r.muxer.end());
    return makeFfmpegLavfiRecording(recording, path);
}

// The muxer options that move a recording to other PIDs (video 0x200, PMT 0x1100) and program 7.
inline const std::vector<std::string> kOtherProgram = {
    "-mpegts_start_pid", "0x200", "-mpegts_pmt_start_pid", "0x1100", "-mpegts_service_id", "7"};

}  // namespace testsupport
