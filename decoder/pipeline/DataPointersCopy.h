// The pass-through post-processing stage: hands the decoded picture on by reference (planes,
// pitches and the handle that keeps its memory), for a player that wants the decoder's own format.
#pragma once

#include "BaseCodec.h"

namespace UMC {

class DataPointersCopy : public BaseCodec {
    UMC_CLASS_IDENTITY(DataPointersCopy, BaseCodec)
public:
    // UMC_OK; UMC_ERR_NULL_PTR when either is missing or not video data.
    Status GetFrame(MediaData* in, MediaData* out, int32_t hint) override;
};

}  // namespace UMC
