/*
 * Converts PCM in any layout of the table below, keyed by libavcodec codec id, into interleaved
 * 16-bit samples. Init copies the layout and stream info, marking the output as PCM_AUDIO at 16
 * bits. GetFrame converts as many whole sample frames as both buffers allow through fmt::PcmToS16
 * and moves the input pointer past what it used. Output times come from a running clock that
 * restarts at each new input time. A zero m_Layout.bytes means Init has not yet succeeded.
 */
#include "PcmLayoutDecoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace UMC {
namespace {

constexpr int32_t kOutBits = 16;

struct PcmLayoutRow {
    AVCodecID codec;
    fmt::PcmLayout layout;
};

using fmt::PcmCoding;
// Each row gives bytes per sample, whether the bytes are big-endian, and the coding.
constexpr PcmLayoutRow kLayouts[] = {
    {AV_CODEC_ID_PCM_S16BE, {2, true, PcmCoding::Signed}},
    {AV_CODEC_ID_PCM_U16LE, {2, false, PcmCoding::Unsigned}},
    {AV_CODEC_ID_PCM_U16BE, {2, true, PcmCoding::Unsigned}},
    {AV_CODEC_ID_PCM_S8, {1, false, PcmCoding::Signed}},
    {AV_CODEC_ID_PCM_U8, {1, false, PcmCoding::Unsigned}},
    {AV_CODEC_ID_PCM_S24LE, {3, false, PcmCoding::Signed}},
    {AV_CODEC_ID_PCM_S24BE, {3, true, PcmCoding::Signed}},
    {AV_CODEC_ID_PCM_U24LE, {3, false, PcmCoding::Unsigned}},
    {AV_CODEC_ID_PCM_U24BE, {3, true, PcmCoding::Unsigned}},
    {AV_CODEC_ID_PCM_S32LE, {4, false, PcmCoding::Signed}},
    {AV_CODEC_ID_PCM_S32BE, {4, true, PcmCoding::Signed}},
    {AV_CODEC_ID_PCM_U32LE, {4, false, PcmCoding::Unsigned}},
    {AV_CODEC_ID_PCM_U32BE, {4, true, PcmCoding::Unsigned}},
    {AV_CODEC_ID_PCM_S64LE, {8, false, PcmCoding::Signed}},
    {AV_CODEC_ID_PCM_S64BE, {8, true, PcmCoding::Signed}},
    {AV_CODEC_ID_PCM_F32LE, {4, false, PcmCoding::Float}},
    {AV_CODEC_ID_PCM_F32BE, {4, true, PcmCoding::Float}},
    {AV_CODEC_ID_PCM_F64LE, {8, false, PcmCoding::Float}},
    {AV_CODEC_ID_PCM_F64BE, {8, true, PcmCoding::Float}},
    {AV_CODEC_ID_PCM_ALAW, {1, false, PcmCoding::ALaw}},
    {AV_CODEC_ID_PCM_MULAW, {1, false, PcmCoding::MuLaw}},
};

// A linear search of the table that returns null for any id not in it.
const fmt::PcmLayout* LayoutOf(int32_t codecId) {
    for (const PcmLayoutRow& row : kLayouts)
        if (row.codec == codecId) return &row.layout;
    return nullptr;
}

}  // namespace

bool PcmLayoutDecoder::Converts(int32_t codecId) { return LayoutOf(codecId) != nullptr; }

int32_t PcmLayoutDecoder::SourceBitsPerSample(int32_t codecId) {
    const fmt::PcmLayout* layout = LayoutOf(codecId);
    // For example, S24BE with 3 bytes gives 24.
    return layout ? layout->bytes * 8 : 0;
}

Status PcmLayoutDecoder::Init(BaseCodecParams* params) {
    auto* p = KitCast<AudioCodecParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    const fmt::PcmLayout* layout = LayoutOf(p->m_info.CodingSubtype);
    // Checked before anything is stored, so a failed Init leaves any earlier layout in place.
    if (!layout || p->m_info.Channels <= 0) return UMC_ERR_UNSUPPORTED;
    m_Layout = *layout;
    m_info = p->m_info;
    m_info.CodingType = PCM_AUDIO;
    m_info.BitsPerSample = kOutBits;
    // Reset clears the clock, so the first output takes its time from the first timed input.
    return Reset();
}

Status PcmLayoutDecoder::GetInfo(BaseCodecParams* info) {
    auto* p = KitCast<AudioCodecParams>(info);
    if (!p) return UMC_ERR_NULL_PTR;
    if (m_Layout.bytes == 0) return UMC_ERR_NOT_INITIALIZED;
    p->m_info = m_info;
    return UMC_OK;
}

Status PcmLayoutDecoder::Reset() {
    m_dFedTime = m_dNextTime = kTimeUnknown;
    return UMC_OK;
}

Status PcmLayoutDecoder::GetFrame(MediaData* in, MediaData* out, int32_t) {
    if (m_Layout.bytes == 0) return UMC_ERR_NOT_INITIALIZED;
    if (!out) return UMC_ERR_NULL_PTR;
    if (!in) return UMC_ERR_END_OF_STREAM;
    const size_t channels = static_cast<size_t>(m_info.Channels);
    // For example, 2 channels of 24-bit input give an input frame of 6 bytes and an output frame
    // of 4.
    const size_t inFrame = channels * m_Layout.bytes, outFrame = channels * sizeof(int16_t);
    if (!in->GetDataPointer() || in->GetDataSize() < inFrame) return UMC_ERR_NOT_ENOUGH_DATA;
    size_t room = 0;
    // Room runs from the data pointer to the buffer end; an output with no data pointer has room 0
    // and gets UMC_ERR_NOT_ENOUGH_BUFFER.
    if (out->GetDataPointer())
        room = out->GetBufferSize() - static_cast<size_t>(out->GetDataPointer() - out->GetBufferPointer());
    // 100 input bytes at 6 per frame and 64 bytes of room at 4 per frame give min(16, 16) = 16
    // frames; the 4 bytes left stay in the input.
    const size_t frames = std::min(in->GetDataSize() / inFrame, room / outFrame);
    if (frames == 0) return UMC_ERR_NOT_ENOUGH_BUFFER;
    // A time goes with the first bytes it came with; the rest of that input follows on.
    if (in->GetTime() >= 0.0 && in->GetTime() != m_dFedTime) m_dFedTime = m_dNextTime = in->GetTime();
    // With no time seen yet, counting starts at 0.
    if (m_dNextTime < 0.0) m_dNextTime = 0.0;
    const auto* from = static_cast<const uint8_t*>(in->GetDataPointer());
    auto* to = reinterpret_cast<int16_t*>(out->GetDataPointer());
    fmt::PcmToS16(m_Layout, {from, frames * inFrame}, {to, frames * channels});
    in->MoveDataPointer(frames * inFrame);
    out->SetDataSize(frames * outFrame);
    // The max with 1 keeps a zero rate from dividing by zero; 16 frames at 48000 Hz move the clock
    // on by 1/3000 s.
    const double end = m_dNextTime + static_cast<double>(frames) / std::max(m_info.SamplesPerSec, 1);
    out->SetTime(m_dNextTime, end);
    out->SetFrameType(AUDIO_FRAME);
    // Only an AudioData output gets the stream info.
    if (auto* audio = KitCast<AudioData>(out)) audio->m_info = m_info;
    m_dNextTime = end;
    return UMC_OK;
}

}  // namespace UMC
