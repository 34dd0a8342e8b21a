// Draws a texture onto a video device's back buffer, scaled by a transform (libswscale) and
// modulated by a tint colour, as a sprite of a 3D device would.
#pragma once

#include <cstdint>
#include <memory>

#include "Texture.h"
#include "VideoDevice.h"
#include "VideoExport.h"

struct SwsContext;

namespace plat {

class PLAT_VIDEO_API Sprite {
public:
    explicit Sprite(VideoDevice& device) : m_Device(device) {}
    ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    void setTransform(float scaleX, float scaleY) {
        m_ScaleX = scaleX;
        m_ScaleY = scaleY;
    }
    // Draws the texture at the origin, its size multiplied by the transform, clipped to the back
    // buffer. Each colour channel is multiplied by the tint's (0xFFFFFFFF leaves the picture as it
    // is, 0xFF000000 draws black). False when the scaler cannot be set up.
    bool draw(const Texture& texture, uint32_t tint);
    // The back-buffer rectangle at the origin that draw() would cover for this texture: its size
    // under the transform, clipped to the back buffer (0 x 0 when nothing is covered).
    struct Size {
        int32_t width = 0;
        int32_t height = 0;
    };
    Size coveredSize(const Texture& texture) const;
    // The texture's size under the transform, before clipping.
    Size drawnSize(const Texture& texture) const;
    // Whether draw() would copy the texture unscaled over exactly the whole back buffer.
    bool isIdentityFor(const Texture& texture) const;

private:
    bool scale(const Texture& texture, uint8_t* dst, size_t dstPitch, int32_t width, int32_t height);
    bool drawClipped(const Texture& texture, int32_t width, int32_t height);

    VideoDevice& m_Device;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    SwsContext* m_Scaler = nullptr;      // kept for the next draw of the same sizes
    std::unique_ptr<Texture> m_Scratch;  // a scaled picture larger than the back buffer
};

}  // namespace plat
