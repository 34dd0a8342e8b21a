// The kit's video decoder interface: a codec that turns compressed pictures into pictures in
// display order, with the skip calls the player uses to catch up with the audio clock.
#pragma once

#include <cstdint>

#include "BaseCodec.h"

namespace UMC {

class VideoDecoder : public BaseCodec {
    UMC_CLASS_IDENTITY(VideoDecoder, BaseCodec)
public:
    // Forgets the pictures asked to be skipped and not yet skipped.
    virtual Status ResetSkipCount() { return UMC_ERR_NOT_IMPLEMENTED; }
    // Asks to drop the next `count` pictures instead of handing them out.
    virtual Status SkipVideoFrame(int32_t count) { return UMC_ERR_NOT_IMPLEMENTED; }
    // Pictures dropped so far on request.
    virtual uint32_t GetNumOfSkippedFrames() { return 0; }
};

}  // namespace UMC
