// The file-type probe: which kind of file a stream or movie is, judged from its first bytes (DIF
// sequence headers, a JPEG SOI, TS sync bytes, AVS, SMPTE 421M, ASF, RIFF AVI, FLV, ISO base media
// boxes). The tests run in a fixed order and the first that matches decides; whatever matches none
// is taken for an MPEG system stream. The system-layer probe then tells which layer such a stream
// starts with (ISO/IEC 13818-1 transport, program and PES streams, and elementary streams).
#pragma once

#include <cstddef>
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

// The layer an MPEG system stream (or what is played as one) starts with: a transport stream of
// 188- or 192-byte packets, a program stream, a PES stream, an elementary stream known by its first
// start code or sync word, an ID3v2 tag before MPEG audio, or a RIFF file (AVI or other).
enum class MpegSystemLayer {
    Unknown,
    Ts,
    Ts192,
    Ps,
    Pes,
    Mpeg2Video,
    Mpeg4Video,
    H261,
    H263,
    H264,
    MpegAudio,
    Id3Tag,
    RiffAvi,
    RiffOther,
};

// How many bytes the system-layer probe looks through for MPEG-4 video start codes.
inline constexpr size_t kMpeg4ProbeBytes = 0x8000;
// Copies up to into.size() bytes from the start into `into`; the count copied (0 when none can be).
using FileStartCopy = std::function<size_t(std::span<uint8_t> into)>;

// Word and byte tests in a fixed order, then a search of the first 3072 bytes for a pack start code
// or sync bytes one packet apart. Unknown when a word it needs cannot be peeked.
MpegSystemLayer ProbeMpegSystemLayer(const FilePeek& peek, const FileStartCopy& start);

// An ID3v2 tag: its header, and the size of the body after it (a 28-bit syncsafe integer).
inline constexpr size_t kId3HeaderBytes = 10;
uint32_t Id3TagBodyBytes(std::span<const uint8_t, kId3HeaderBytes> header);

}  // namespace fmt
