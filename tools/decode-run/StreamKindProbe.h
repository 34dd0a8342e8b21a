// The stream kind of a file as the file-type probe of the formats layer judges it from its first
// bytes, as the decoder library judges a file it plays.
#pragma once

#include <optional>
#include <string>

namespace decoderun {

// DECODER_STREAM_DV, DECODER_STREAM_MPEG2TS or DECODER_STREAM_MJPEG; nothing when the file cannot
// be read or is of no kind a stream is pushed as.
std::optional<int> probeStreamKind(const std::string& path);

}  // namespace decoderun
