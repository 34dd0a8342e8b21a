// The file-type probe: which kind of file a stream or movie is, judged from its first bytes (DIF
// sequence headers, a JPEG SOI, TS sync bytes, AVS, SMPTE 421M, ASF, RIFF AVI, FLV, ISO base media
// boxes). The tests run in a fixed order and the first that matches decides; whatever matches none
// is taken for an MPEG system stream.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace fmt {

enum class FileType { Unknown, Dv, Mjpeg, MpegTs, Avs, Vc1, Asf, Avi, Flv, Mp4, MpegSystem };

// The longest start a probe reads: up to the header of the third DIF sequence of a DV frame.
inline constexpr int32_t kFileTypeProbeBytes = 24004;

// Reads `size` bytes (1 to 4) at `offset` from the start as a big-endian number; nothing when
// fewer are present.
using FilePeek = std::function<std::optional<uint32_t>(int32_t offset, int32_t size)>;

// Unknown when the start is too short to judge.
FileType ProbeFileType(const FilePeek& peek);
// Over the first bytes of a file (kFileTypeProbeBytes or all of a shorter one).
FileType ProbeFileType(std::span<const uint8_t> start);

}  // namespace fmt
