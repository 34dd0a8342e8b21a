// The demuxer's detection of the system type: which parser the bytes at the reader's position need,
// as the formats layer's system-layer probe tells it.
#include <array>

#include "Demuxer.h"
#include "ReaderPeek.h"

namespace UMC {

namespace {

struct SystemTypeOfLayer {
    fmt::MpegSystemLayer layer;
    Mpeg2SystemType type;
};
// AC-3 and MPEG audio both play through the MPEG audio path; a tagged file once its tag is skipped.
constexpr SystemTypeOfLayer kSystemTypeOfLayer[] = {
    {fmt::MpegSystemLayer::Ts, SYSTEM_MPEG2_TS},
    {fmt::MpegSystemLayer::Ts192, SYSTEM_MPEG2_TS_192},
    {fmt::MpegSystemLayer::Ps, SYSTEM_MPEG2_PS},
    {fmt::MpegSystemLayer::Pes, SYSTEM_MPEG2_PES},
    {fmt::MpegSystemLayer::Mpeg2Video, SYSTEM_MPEG2_VIDEO},
    {fmt::MpegSystemLayer::Mpeg4Video, SYSTEM_MPEG4_VIDEO},
    {fmt::MpegSystemLayer::H261, SYSTEM_H261},
    {fmt::MpegSystemLayer::H263, SYSTEM_H263},
    {fmt::MpegSystemLayer::H264, SYSTEM_H264},
    {fmt::MpegSystemLayer::MpegAudio, SYSTEM_MPEG1_AUDIO},
    {fmt::MpegSystemLayer::Id3Tag, SYSTEM_MPEG1_AUDIO},
    {fmt::MpegSystemLayer::RiffAvi, SYSTEM_AVI},
    {fmt::MpegSystemLayer::RiffOther, SYSTEM_WAVE},
};

// An ID3v2 tag before MPEG audio: the reader moves past it (header and body).
bool SkipId3Tag(DataReader& reader) {
    std::array<uint8_t, fmt::kId3HeaderBytes> header{};
    uint32_t length = header.size();
    if (reader.ReadData(header.data(), &length) != UMC_OK || length != header.size()) return false;
    return reader.MovePosition(fmt::Id3TagBodyBytes(header), PRIMARY_CHANNEL) == UMC_OK;
}

}  // namespace

int32_t Demuxer::DetectSystemType(DataReader* reader) {
    if (!reader) return SYSTEM_UNKNOWN;
    const fmt::MpegSystemLayer layer =
        fmt::ProbeMpegSystemLayer(PeekThrough(*reader), StartCopyThrough(*reader));
    if (layer == fmt::MpegSystemLayer::Id3Tag && !SkipId3Tag(*reader)) return SYSTEM_UNKNOWN;
    for (const SystemTypeOfLayer& row : kSystemTypeOfLayer)
        if (row.layer == layer) return row.type;
    return SYSTEM_UNKNOWN;
}

}  // namespace UMC
