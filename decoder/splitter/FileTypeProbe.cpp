// The file-type probe: which splitter a file needs, judged from its first bytes by the formats
// layer's probe.
#include <array>
#include <cstdint>
#include <optional>

#include "FileTypeProbe.h"
#include "Splitter.h"

namespace UMC {

namespace {

struct SplitterOfFileType {
    fmt::FileType type;
    SystemStreamType stream;
};
constexpr SplitterOfFileType kSplitterOfFileType[] = {
    {fmt::FileType::Dv, RAW_DV_STREAM},
    {fmt::FileType::Mjpeg, RAW_MJPEG_STREAM},
    {fmt::FileType::MpegTs, MPEG_SYSTEM_STREAM},
    {fmt::FileType::Avs, AVS_STREAM},
    {fmt::FileType::Vc1, SMPTE421M_STREAM},
    {fmt::FileType::Asf, ASF_STREAM},
    {fmt::FileType::Avi, AVI_STREAM},
    {fmt::FileType::Flv, FLV_STREAM},
    {fmt::FileType::Mp4, MP4_STREAM},
    {fmt::FileType::MpegSystem, MPEG_SYSTEM_STREAM},
};

// Peeks at a file through the reader; a peek that does not deliver every byte asked for fails.
std::optional<uint32_t> Peek(DataReader& reader, int32_t offset, int32_t size) {
    std::array<uint8_t, 4> bytes{};
    if (size < 1 || size > 4) return std::nullopt;
    uint32_t len = static_cast<uint32_t>(size);
    if (reader.PeekData(bytes.data(), &len, offset) != UMC_OK || len != static_cast<uint32_t>(size))
        return std::nullopt;
    uint32_t value = 0;
    for (int32_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

SystemStreamType Splitter::GetStreamType(DataReader* reader) {
    if (!reader) return UNDEF_STREAM;
    reader->Reset();
    const fmt::FileType type =
        fmt::ProbeFileType([reader](int32_t offset, int32_t size) { return Peek(*reader, offset, size); });
    for (const SplitterOfFileType& row : kSplitterOfFileType)
        if (row.type == type) return row.stream;
    return UNDEF_STREAM;
}

}  // namespace UMC
