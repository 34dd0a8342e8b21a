// A picture in memory as the video device draws it: X8R8G8B8 pixels (bytes B, G, R, X), rows
// `pitch()` bytes apart. The pitch is the texture's own (rows are padded to an alignment), so a
// writer must use the pitch that lock() reports, never width x 4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "PageBuffer.h"
#include "VideoExport.h"

namespace plat {

class PLAT_VIDEO_API Texture {
public:
    // Rows start on this many bytes, as the scaler's vector code wants them.
    static constexpr size_t kRowAlignment = 64;

    struct LockedRect {
        uint8_t* bits = nullptr;  // null when the lock failed
        size_t pitch = 0;
    };

    // Null for a size of 0 or less, or when the memory is not there. The pixels start zeroed.
    static std::unique_ptr<Texture> create(int32_t width, int32_t height);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int32_t width() const { return m_Width; }
    int32_t height() const { return m_Height; }
    size_t pitch() const { return m_Pitch; }
    size_t sizeBytes() const { return m_Pitch * static_cast<size_t>(m_Height); }

    // Fails (null bits) while already locked.
    LockedRect lock();
    // False when it was not locked.
    bool unlock();
    bool isLocked() const { return m_Locked; }

    // For drawing and saving; the caller keeps writers away (the render's ring does).
    uint8_t* bits() const { return m_Pages.data(); }

    // Every pixel this colour (0xXXRRGGBB).
    void fill(uint32_t colour);
    // Every pixel outside the top-left `width` x `height` rectangle this colour: what a picture drawn
    // there leaves uncovered.
    void fillAround(int32_t width, int32_t height, uint32_t colour);

private:
    Texture(int32_t width, int32_t height, size_t pitch, PageBuffer pages)
        : m_Width(width), m_Height(height), m_Pitch(pitch), m_Pages(std::move(pages)) {}

    int32_t m_Width;
    int32_t m_Height;
    size_t m_Pitch;
    PageBuffer m_Pages;
    bool m_Locked = false;
};

}  // namespace plat
