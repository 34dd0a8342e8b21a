// The file-type probe: which splitter a file needs, judged from its first bytes by the formats
// layer's probe.
#include <cstdint>

#include "FileTypeProbe.h"
#include "ReaderPeek.h"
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

}  // namespace

SystemStreamType Splitter::GetStreamType(DataReader* reader) {
    if (!reader) return UNDEF_STREAM;
    reader->Reset();
    const fmt::FileType type = fmt::ProbeFileType(PeekThrough(*reader));
    for (const SplitterOfFileType& row : kSplitterOfFileType)
        if (row.type == type) return row.stream;
    return UNDEF_STREAM;
}

}  // namespace UMC
