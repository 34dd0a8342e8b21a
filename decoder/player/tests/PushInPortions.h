// Hands a tape to the decoder object as the capture side does, a portion at a time. A fresh
// pipeline keeps only the newest 200 ms of the first chunk it is built from (a live preview starts
// near the time code), so a test that wants every picture shown does not push the tape at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "DecoderContext.h"

namespace player::test {

// Whether every portion was taken.
inline bool PushInPortions(decoder::DecoderContext& context, std::span<const uint8_t> tape, size_t portion) {
    for (size_t at = 0; at < tape.size(); at += portion) {
        const size_t length = std::min(portion, tape.size() - at);
        if (context.SetStream(tape.data() + at, static_cast<int>(length), nullptr, 0) != 1) return false;
    }
    return true;
}

}  // namespace player::test
