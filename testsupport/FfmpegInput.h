// FFmpeg's demuxers as independent readers in tests: a file opened with a named demuxer, closed
// when the handle goes. Tests that include this link libavformat.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace testsupport {

struct AvInputClose {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputClose>;

// The file opened with the demuxer `format` (e.g. "dv", "mpegts"); null when it cannot be.
inline AvInputPtr openAvInput(const std::string& path, const char* format) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), av_find_input_format(format), nullptr) != 0) return nullptr;
    return AvInputPtr(raw);
}

}  // namespace testsupport
