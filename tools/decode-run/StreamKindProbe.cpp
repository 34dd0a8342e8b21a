/*
 * Maps a file's first bytes to a decoder stream kind: at most the probe's byte count is read, the
 * formats layer's file-type probe names a type, and a fixed table turns that type into a kind. A
 * file that cannot be opened, or a type not in the table, gives no kind.
 */
#include "StreamKindProbe.h"

#include <fstream>
#include <vector>

#include "FileTypeProbe.h"
#include "SharedTypes.h"

namespace decoderun {
namespace {

struct ProbedKind {
    fmt::FileType type;
    int kind;
};
// A transport stream and whatever the probe takes for an MPEG system stream are pushed alike.
constexpr ProbedKind kProbedKinds[] = {
    {fmt::FileType::Dv, DECODER_STREAM_DV},
    {fmt::FileType::MpegTs, DECODER_STREAM_MPEG2TS},
    {fmt::FileType::MpegSystem, DECODER_STREAM_MPEG2TS},
    {fmt::FileType::Mjpeg, DECODER_STREAM_MJPEG},
};

}  // namespace

std::optional<int> probeStreamKind(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::vector<uint8_t> start(fmt::kFileTypeProbeBytes);
    file.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    // A file shorter than the probe size shrinks the buffer to the bytes actually read.
    start.resize(static_cast<size_t>(file.gcount()));
    const fmt::FileType type = fmt::ProbeFileType(start);
    for (const ProbedKind& row : kProbedKinds)
        if (row.type == type) return row.kind;
    return std::nullopt;
}

}  // namespace decoderun
