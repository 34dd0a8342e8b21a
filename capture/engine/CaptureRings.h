// The video and audio ring memory the device object's sinks write into, and whether the sinks
// start writing at offset 0 again (a graph that was run or replaced). Every member is guarded by
// the device guard: callers hold it (DeviceGuard::Scope, or inside DeviceGuard::call).
//
// The memory is shared with each poll under way, so a capture thread left running after a bounded
// stop never reads freed memory.
#pragma once

#include <cstdint>
#include <memory>

#include "IPivrex.h"
#include "RingReader.h"
#include "TsPacket.h"

namespace capture {

// 30,801,920 bytes, about 9.9 s of 25 Mbit/s.
constexpr uint32_t VIDEO_RING_SIZE = 163'840 * fmt::kTsPacketSize;
constexpr uint32_t AUDIO_RING_SIZE = 1'920'000;

class CaptureRings {
public:
    // Each allocates its ring, zero-filled, unless it exists.
    void allocateVideo();
    void allocateAudio();
    // Both rings go; a poll under way keeps its share until it ends.
    void free();

    // Hands the rings to the sinks, before every run of the graph.
    void handTo(IPIVREX& device);
    // The sinks start at offset 0 again: the next poll reads from there.
    void markRestart() { m_Restart = true; }
    // True once after markRestart.
    bool takeRestart();
    bool restartPending() const { return m_Restart; }
    // The rings' memory and views into a poll; the audio ring only for a kind with separate audio.
    void viewInto(RingPoll& pos, bool separateAudio) const;

    const uint8_t* video() const { return m_Video.get(); }
    std::weak_ptr<const uint8_t[]> videoOwner() const { return m_Video; }

private:
    std::shared_ptr<uint8_t[]> m_Video;
    uint32_t m_VideoSize = 0;
    std::shared_ptr<uint8_t[]> m_Audio;
    uint32_t m_AudioSize = 0;
    bool m_Restart = false;
};

}  // namespace capture
