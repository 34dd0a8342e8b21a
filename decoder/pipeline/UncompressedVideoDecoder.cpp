/*
 * Turns samples that each hold one packed YUY2 picture into pictures. Init checks the stream type
 * and allocates an owned picture of the stream's size. GetFrame copies the sample into that
 * picture, then either hands it to the post-processing stage given at Init or assigns it to the
 * output. Close, which Init also calls, frees the picture and clears the stored size.
 */
#include "UncompressedVideoDecoder.h"

#include <cstring>

namespace UMC {

namespace {
constexpr int32_t kYuy2BytesPerPixel = 2;
}

Status UncompressedVideoDecoder::Init(BaseCodecParams* params) {
    auto* p = KitCast<VideoDecoderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    // Checked before Close, so a wrong type leaves an already running decoder untouched.
    if (p->m_info.CodingType != UNCOMPRESSED_VIDEO) return UMC_ERR_UNSUPPORTED;
    Close();
    if (m_picture.Init(p->m_info.Width, p->m_info.Height, YUY2) != UMC_OK || m_picture.Alloc() != UMC_OK)
        return UMC_ERR_INIT;
    m_info = p->m_info;
    m_info.ColorFormat = YUY2;
    m_pPostProcessing = p->m_pPostProcessing;
    return UMC_OK;
}

Status UncompressedVideoDecoder::GetFrame(MediaData* in, MediaData* out, int32_t) {
    if (!in) return UMC_ERR_END_OF_STREAM;
    // Close zeroes the width, so this catches use before Init or after Close.
    if (m_info.Width <= 0) return UMC_ERR_NOT_INITIALIZED;
    if (!out) return UMC_ERR_NULL_PTR;
    // Two bytes per pixel: an 8x4 picture has 16-byte rows and 64 bytes in all.
    const size_t row = static_cast<size_t>(m_info.Width) * kYuy2BytesPerPixel;
    const size_t bytes = row * static_cast<size_t>(m_info.Height);
    const size_t available = in->GetDataSize();
    const uint8_t* source = in->GetDataPointer();
    // The sample is consumed before the size check, so a short sample is dropped rather than kept
    // for another try.
    in->MoveDataPointer(available);
    if (available < bytes || !source) return UMC_ERR_FAILED;

    const VideoData::Plane& plane = m_picture.GetPlane(0);
    // The sample is tightly packed but the plane has its own pitch, so each row is copied
    // separately.
    for (int32_t y = 0; y < m_info.Height; ++y)
        std::memcpy(plane.pPlane + static_cast<size_t>(y) * plane.nPitch, source + y * row, row);
    m_picture.SetTime(in->GetTime());
    if (m_pPostProcessing) {
        const Status status = m_pPostProcessing->GetFrame(&m_picture, out, kMatrixBT601);
        out->SetTime(in->GetTime());
        return status;
    }
    auto* picture = KitCast<VideoData>(out);
    if (!picture) return UMC_ERR_NULL_PTR;
    *picture = m_picture;
    return UMC_OK;
}

Status UncompressedVideoDecoder::GetInfo(BaseCodecParams* info) {
    auto* p = KitCast<VideoDecoderParams>(info);
    if (!p) return UMC_ERR_NULL_PTR;
    p->m_info = m_info;
    return UMC_OK;
}

Status UncompressedVideoDecoder::Close() {
    m_picture.Close();
    m_info = VideoStreamInfo{};
    m_pPostProcessing = nullptr;
    return UMC_OK;
}

}  // namespace UMC
