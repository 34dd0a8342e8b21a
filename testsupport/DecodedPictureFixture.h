// A decoded picture as a video decoder hands it on: its planes in one block that the picture keeps
// alive (as a decoder's reference-counted frame), rows padded as FFmpeg pads them, samples set by a
// function of the position. Header only: the tests that use it link the media kit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "MediaData.h"

namespace testsupport {

struct DecodedPicture {
    // Sample of plane `plane` (0 luma, 1 Cb, 2 Cr; a packed picture has plane 0 only) at column x of
    // that plane's row y.
    using Sample = std::function<uint8_t(int32_t plane, int32_t x, int32_t y)>;

    static constexpr size_t kRowAlignment = 64;
    static constexpr size_t kSlack = 256;

    UMC::VideoData video;

    DecodedPicture(int32_t width, int32_t height, UMC::ColorFormat format, const Sample& sample,
                   bool keptAlive = true) {
        UMC::VideoData layout;
        layout.Init(width, height, format);
        auto block = std::make_shared<std::vector<uint8_t>>(layout.GetMappingSize(kRowAlignment) + kSlack);
        layout.SetBuffer(block->data(), block->size(), kRowAlignment);
        video.Init(width, height, format);
        video.SetBufferPointer(block->data(), block->size(), keptAlive ? block : nullptr);
        for (int32_t i = 0; i < layout.GetNumPlanes(); ++i) {
            const UMC::VideoData::Plane& p = layout.GetPlane(i);
            video.SetPlanePointer(p.pPlane, i);
            video.SetPlanePitch(p.nPitch, i);
            for (int32_t y = 0; y < p.nHeight; ++y)
                for (int32_t x = 0; x < p.nWidth; ++x) p.pPlane[y * p.nPitch + x] = sample(i, x, y);
        }
        if (!keptAlive) m_block = block;
    }

private:
    std::shared_ptr<std::vector<uint8_t>> m_block;  // held here when the picture does not keep it
};

}  // namespace testsupport
