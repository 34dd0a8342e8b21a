/*
 * Draws a texture onto the device's back buffer. draw sizes the picture by the transform and
 * scales it into the back buffer, or into a scratch texture when it is larger than the back
 * buffer. It then applies the tint to the covered area. The scaler context and scratch texture are
 * kept between draws and replaced only when the sizes change.
 */
#include "Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace plat {
namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kUntinted = 0xFFFFFFFFu;

// Multiplies each colour channel of a width x height region by the tint's; the pixels come out
// opaque. No scaler call does this.
void modulate(uint8_t* bits, size_t pitch, int32_t width, int32_t height, uint32_t tint) {
    // The tint's red, green and blue are all 0xFF, whatever its top byte, so the pixels are left
    // as they are.
    if ((tint | kOpaque) == kUntinted) return;
    const uint32_t tb = tint & 0xFF, tg = (tint >> 8) & 0xFF, tr = (tint >> 16) & 0xFF;
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * pitch);
        // Red, green and blue are all 0: the region becomes opaque black without reading it; draw
        // skips scaling in this case.
        if ((tint & ~kOpaque) == 0) {
            std::fill_n(row, width, kOpaque);
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            // Each channel is scaled by tint/255 and rounded down; for example, 200 under a
            // channel tint of 128 gives 25600 / 255 = 100.
            row[x] = kOpaque | (((p >> 16) & 0xFF) * tr / 255) << 16 | (((p >> 8) & 0xFF) * tg / 255) << 8 |
                     ((p & 0xFF) * tb / 255);
        }
    }
}

}  // namespace

Sprite::~Sprite() { sws_freeContext(m_Scaler); }

bool Sprite::scale(const Texture& texture, uint8_t* dst, size_t dstPitch, int32_t width, int32_t height) {
    // At the same size no scaler is needed, only the copy that sets the fourth byte.
    if (width == texture.width() && height == texture.height()) {
        copyOpaqueRows(dst, dstPitch, texture.bits(), texture.pitch(), width, height);
        return true;
    }
    // The cached context is reused when sizes and formats match the previous call.
    m_Scaler = sws_getCachedContext(m_Scaler, texture.width(), texture.height(), AV_PIX_FMT_BGR0, width,
                                    height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_Scaler) return false;
    const uint8_t* src[4] = {texture.bits(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {static_cast<int>(texture.pitch()), 0, 0, 0};
    uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(dstPitch), 0, 0, 0};
    // Success only when the scaler reports every destination row written.
    return sws_scale(m_Scaler, src, srcStride, 0, texture.height(), dstPlanes, dstStride) == height;
}

// A picture larger than the back buffer is scaled whole into a scratch texture and its visible part
// copied, so that the clipped picture is the same as if the back buffer were larger.
bool Sprite::drawClipped(const Texture& texture, int32_t width, int32_t height) {
    // The scratch texture is reused while the drawn size stays the same.
    if (!m_Scratch || m_Scratch->width() != width || m_Scratch->height() != height) {
        m_Scratch = Texture::create(width, height);
        if (!m_Scratch) return false;
    }
    if (!scale(texture, m_Scratch->bits(), m_Scratch->pitch(), width, height)) return false;
    Texture& back = m_Device.backBuffer();
    // Only the part inside the back buffer is copied; for example, 120x80 into 100x50 copies 50
    // rows of 400 bytes.
    const int32_t rows = std::min(height, back.height());
    const size_t rowBytes = static_cast<size_t>(std::min(width, back.width())) * 4;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(back.bits() + static_cast<size_t>(y) * back.pitch(),
                    m_Scratch->bits() + static_cast<size_t>(y) * m_Scratch->pitch(), rowBytes);
    return true;
}

Sprite::Size Sprite::drawnSize(const Texture& texture) const {
    // lround rounds halves away from zero; for example, a width of 3 at scale 0.5 gives 2.
    return {static_cast<int32_t>(std::lround(static_cast<double>(texture.width()) * m_ScaleX)),
            static_cast<int32_t>(std::lround(static_cast<double>(texture.height()) * m_ScaleY))};
}

Sprite::Size Sprite::coveredSize(const Texture& texture) const {
    const Size drawn = drawnSize(texture);
    // A zero or negative size under the transform covers nothing.
    if (drawn.width <= 0 || drawn.height <= 0) return {};
    return {std::min(drawn.width, m_Device.backBuffer().width()),
            std::min(drawn.height, m_Device.backBuffer().height())};
}

bool Sprite::isIdentityFor(const Texture& texture) const {
    const Size drawn = drawnSize(texture);
    const Texture& back = m_Device.backBuffer();
    // Both the transform and the texture must match the back buffer's size exactly.
    return drawn.width == texture.width() && drawn.height == texture.height() &&
           drawn.width == back.width() && drawn.height == back.height();
}

bool Sprite::draw(const Texture& texture, uint32_t tint) {
    const auto [width, height] = drawnSize(texture);
    // Nothing is covered, so the back buffer is left untouched and the draw still succeeds.
    if (width <= 0 || height <= 0) return true;  // nothing covered
    Texture& back = m_Device.backBuffer();
    const bool fits = width <= back.width() && height <= back.height();
    // A tint with no colour skips scaling, since modulate paints the area black anyway.
    if ((tint & ~kOpaque) != 0) {
        const bool drawn = fits ? scale(texture, back.bits(), back.pitch(), width, height)
                                : drawClipped(texture, width, height);
        if (!drawn) return false;
    }
    // The tint is applied only to the clipped area the picture covers.
    modulate(back.bits(), back.pitch(), std::min(width, back.width()), std::min(height, back.height()), tint);
    return true;
}

}  // namespace plat
