// The values the player tests hand the player and the decoder context: the message their events
// come with, and the sound render they ask for.
#pragma once

#include <cstdint>

namespace player::test {

constexpr uint32_t kEventMessage = 0x8003;
constexpr int kSoundRender = 1;

}  // namespace player::test
