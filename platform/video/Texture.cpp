#include "Texture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace plat {

std::unique_ptr<Texture> Texture::create(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t pitch = (rowBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    const size_t size = pitch * static_cast<size_t>(height);
    // Fresh pages from the system are zero already and cost nothing until written: a render's
    // picture ring of multi-megabyte textures is neither zero-filled nor faulted in at once, and a
    // texture never drawn into (the blank picture, an unused back buffer) never takes memory.
    PageBuffer pages(size);
    if (!pages) return nullptr;
    return std::unique_ptr<Texture>(new (std::nothrow) Texture(width, height, pitch, std::move(pages)));
}

Texture::~Texture() = default;

Texture::LockedRect Texture::lock() {
    if (m_Locked) return {};
    m_Locked = true;
    return {bits(), m_Pitch};
}

bool Texture::unlock() {
    if (!m_Locked) return false;
    m_Locked = false;
    return true;
}

void Texture::fill(uint32_t colour) {
    auto* row = reinterpret_cast<uint32_t*>(bits());
    std::fill_n(row, m_Width, colour);
    for (int32_t y = 1; y < m_Height; ++y)
        std::memcpy(bits() + static_cast<size_t>(y) * m_Pitch, bits(), static_cast<size_t>(m_Width) * 4);
}

void Texture::fillAround(int32_t width, int32_t height, uint32_t colour) {
    const int32_t keptWidth = std::clamp(width, 0, m_Width);
    const int32_t keptHeight = std::clamp(height, 0, m_Height);
    for (int32_t y = 0; y < m_Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bits() + static_cast<size_t>(y) * m_Pitch);
        const int32_t from = y < keptHeight ? keptWidth : 0;
        std::fill(row + from, row + m_Width, colour);
    }
}

}  // namespace plat
