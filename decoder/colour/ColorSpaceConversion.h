// The colour-conversion step of the post-processing chain: one decoded picture into another
// format, usually RGB32 for the video render. Only GetFrame has behaviour of its own.
#pragma once

#include <cstdint>

#include "BaseCodec.h"
#include "ColorConversionSws.h"

namespace UMC {

class ColorSpaceConversion : public BaseCodec {
    UMC_CLASS_IDENTITY(ColorSpaceConversion, BaseCodec)
public:
    ColorSpaceConversion() = default;
    ~ColorSpaceConversion() override = default;

    // Converts `in` into the format, planes and pitches `out` describes. hint 1 converts 4:2:0 to
    // RGB32 with BT.709 weights and luma as it is, hint 2 with BT.709 studio range; any other hint,
    // and every other pair, uses BT.601 studio range.
    // UMC_OK; UMC_ERR_NULL_PTR (either is missing or not video data); UMC_ERR_INVALID_PARAMS
    // (sizes differ, a plane is missing or shorter than its row, or a kernel failed);
    // UMC_ERR_UNSUPPORTED (a copy would widen samples); UMC_ERR_NOT_IMPLEMENTED (pair not supported).
    Status GetFrame(MediaData* in, MediaData* out, int32_t hint) override;

private:
    SwsPictureConverter m_sws;  // the standard pairs; its scaler context is kept between pictures
};

}  // namespace UMC
