/*
 * Keeps a decoded picture and its hint until its RGB32 pixels are needed, then either converts it
 * once into the buffer or scales it straight from the planes.
 */
#include "DeferredPicture.h"

namespace UMC {

bool DeferredPicture::CanWait(const VideoData& decoded, int32_t width, int32_t height) {
    return decoded.GetKeepAlive() != nullptr && decoded.GetWidth() == width &&
           decoded.GetHeight() == height && ScaledRgbConversion::Takes(decoded);
}

void DeferredPicture::Clear() {
    m_decoded.Close();
    m_bWaiting = false;
}

bool DeferredPicture::Set(const VideoData& decoded, int32_t hint, int32_t width, int32_t height) {
    // Clear comes first, so a refused picture leaves nothing waiting and the previous frame is
    // closed.
    Clear();
    if (!CanWait(decoded, width, height)) return false;
    m_decoded = decoded;
    m_iHint = hint;
    m_bWaiting = true;
    return true;
}

bool DeferredPicture::Resolve(ColorSpaceConversion& conversion, uint8_t* bits, size_t pitch) {
    if (!m_bWaiting) return true;
    VideoData rgb;
    Status status = rgb.Init(m_decoded.GetWidth(), m_decoded.GetHeight(), RGB32);
    if (status == UMC_OK) status = rgb.SetSurface(bits, pitch);
    if (status == UMC_OK) status = conversion.GetFrame(&m_decoded, &rgb, m_iHint);
    // Cleared whatever the status, so a failed conversion is not retried and the kept frame is
    // closed.
    Clear();
    return status == UMC_OK;
}

bool DeferredPicture::Scale(ScaledRgbConversion& scaler, uint8_t* bgrx, size_t pitch, int32_t width,
                            int32_t height) const {
    return m_bWaiting && scaler.Convert(m_decoded, m_iHint, bgrx, pitch, width, height);
}

}  // namespace UMC
