// Pre-roll collection and the start hand-shake with the preview callback.
#include "PrerollFeed.h"

#include <cstring>

#include "SharedTypes.h"
#include "TsPacket.h"

namespace capture {

// DV gets half the TS-packet count of the default; Motion-JPEG gets a fixed byte count instead.
uint32_t VideoPrerollSize(int32_t streamType) {
    switch (streamType) {
        case STREAM_DV:
            return 20'480 * fmt::kTsPacketSize;
        case STREAM_MJPEG:
            return 8'000'000;
        default:
            return 40'960 * fmt::kTsPacketSize;  // MPEG-2 TS, YUV and unknown
    }
}

void PrerollFeed::ensureBuffers(int32_t streamType) {
    std::lock_guard lock(m_Mutex);
    // Both buffers are freed together, so both are missing or neither; existing ones are kept
    // when only the stream type changed.
    if (m_Buffers) return;
    // The sizes follow the stream type at allocation; a later type change keeps them until
    // freeBuffers().
    m_Buffers = std::make_shared<Buffers>(VideoPrerollSize(streamType), AUDIO_PREROLL_SIZE);
}

void PrerollFeed::freeBuffers() {
    std::lock_guard lock(m_Mutex);
    m_Buffers.reset();
}

// A copy of the pointer is returned, so the caller keeps the buffers alive after the lock is let
// go; without buffers the capacity and fill getters give 0.
std::shared_ptr<PrerollFeed::Buffers> PrerollFeed::current() const {
    std::lock_guard lock(m_Mutex);
    return m_Buffers;
}

uint32_t PrerollFeed::videoCapacity() const {
    auto b = current();
    return b ? b->video.size : 0;
}
uint32_t PrerollFeed::audioCapacity() const {
    auto b = current();
    return b ? b->audio.size : 0;
}
uint32_t PrerollFeed::videoFill() const {
    auto b = current();
    return b ? b->videoFill : 0;
}
uint32_t PrerollFeed::audioFill() const {
    auto b = current();
    return b ? b->audioFill : 0;
}

PrerollFeed::Result PrerollFeed::feed(PreviewCallBackFunc callback, std::span<const uint8_t> video,
                                      std::span<const uint8_t> audio, bool withAudio) {
    // The buffers stay alive for this call even if the program's thread replaces them meanwhile.
    const std::shared_ptr<Buffers> buffers = current();
    // Without buffers the poll's bytes are neither collected nor previewed.
    if (!buffers) return Result::Fed;
    Buffers& b = *buffers;
    // The exchange clears the request, so one restart() resets once, before this poll's bytes are
    // used.
    if (m_RestartPending.exchange(false)) {
        m_Started = false;
        b.videoFill = 0;
        b.audioFill = 0;
    }
    const int n = static_cast<int>(video.size());
    const int m = static_cast<int>(audio.size());
    const uint8_t* a = withAudio && m > 0 ? audio.data() : nullptr;
    if (m_Started) {
        // The last argument 0 marks an ordinary poll; its return value is not looked at.
        if (callback) callback(video.data(), n, a, withAudio ? m : 0, 0);
        return Result::Fed;
    }
    // With separate audio, room is judged by the audio buffer, so the video buffer is checked
    // here: video size 100, fill 90, 10 new bytes gives 100 >= 100, so the video fill restarts at
    // 0 while the audio fill stays.
    if (withAudio && uint64_t(b.videoFill) + video.size() >= b.video.size) {
        b.videoFill = 0;
        return Result::Overflow;
    }
    collectOrStart(b, callback, video, audio, withAudio);
    return Result::Fed;
}

void PrerollFeed::collectOrStart(Buffers& b, PreviewCallBackFunc callback, std::span<const uint8_t> video,
                                 std::span<const uint8_t> audio, bool withAudio) {
    // Room is strictly less than the size: a poll that would fill the buffer exactly is not
    // copied, and it triggers the start call instead.
    const bool room = withAudio ? uint64_t(b.audioFill) + audio.size() < b.audio.size
                                : uint64_t(b.videoFill) + video.size() < b.video.size;
    if (room) {
        if (!video.empty()) std::memcpy(b.video.data() + b.videoFill, video.data(), video.size());
        b.videoFill += static_cast<uint32_t>(video.size());
        if (withAudio) {
            if (!audio.empty()) std::memcpy(b.audio.data() + b.audioFill, audio.data(), audio.size());
            b.audioFill += static_cast<uint32_t>(audio.size());
        }
        return;
    }
    const uint32_t gate = withAudio ? b.audioFill : b.videoFill;
    // With no callback or nothing collected, this poll's bytes are dropped and collecting goes on
    // next poll.
    if (!callback || gate == 0) return;
    const int accepted = withAudio ? callback(b.video.data(), static_cast<int>(b.videoFill), b.audio.data(),
                                              static_cast<int>(b.audioFill), 1)
                                   : callback(b.video.data(), static_cast<int>(b.videoFill), nullptr, 0, 1);
    // Only a return of 1 starts the preview; the poll that triggered it was not collected, so it
    // follows at once as an ordinary call.
    if (accepted == 1) {
        m_Started = true;
        callback(video.data(), static_cast<int>(video.size()), withAudio ? audio.data() : nullptr,
                 withAudio ? static_cast<int>(audio.size()) : 0, 0);
        return;
    }
    // Refused: drop the pre-roll with this poll's bytes and collect anew.
    b.videoFill = 0;
    b.audioFill = 0;
}

}  // namespace capture
