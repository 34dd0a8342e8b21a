/*
 * Passes a decoded picture on by copy-assigning the input VideoData onto the output VideoData.
 */
#include "DataPointersCopy.h"

namespace UMC {

Status DataPointersCopy::GetFrame(MediaData* in, MediaData* out, int32_t) {
    auto* picture = KitCast<VideoData>(in);
    auto* target = KitCast<VideoData>(out);
    if (!picture || !target) return UMC_ERR_NULL_PTR;
    *target = *picture;
    return UMC_OK;
}

}  // namespace UMC
