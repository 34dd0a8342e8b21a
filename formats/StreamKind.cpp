// Lookups in the table of stream kinds.
#include "StreamKind.h"

namespace fmt {

// Scans kStreamKinds in order; the first entry with this type wins, and the pointer refers into
// that static table.
const StreamKind* StreamKindOf(int32_t type) {
    for (const StreamKind& kind : kStreamKinds)
        if (kind.type == type) return &kind;
    return nullptr;
}

int32_t StreamMaskBit(int32_t type) {
    const StreamKind* kind = StreamKindOf(type);
    return kind ? kind->maskBit : 0;
}

bool HasSeparateAudio(int32_t type) {
    const StreamKind* kind = StreamKindOf(type);
    return kind && kind->separateAudio;
}

}  // namespace fmt
