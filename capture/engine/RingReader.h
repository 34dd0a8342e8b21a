// The capture thread's reader of the device object's rings: where it read up to, the absolute
// byte counts that tell an overrun however far the sink ran ahead, the audio ring's priming, and
// each poll's new bytes. Capture thread only (one poll at a time under the engine's poll lock).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "IPivrex.h"
#include "RingView.h"

namespace capture {

// What one poll read from the device object.
struct RingPoll {
    int32_t type = 0;  // StreamType
    // The rings' memory, held for the poll.
    std::shared_ptr<const uint8_t[]> videoMemory;
    std::shared_ptr<const uint8_t[]> audioMemory;
    RingView video;
    RingView audio;
    int32_t videoWrite = 0;
    int64_t videoWritten = 0;  // the sink's total since its graph ran
    int32_t audioWrite = 0;
    int32_t audioWrap = 0;
    bool audioPresent = false;
};

// This poll's bytes of a ring: from a read position up to an end position, wrapping.
class NewBytes {
public:
    NewBytes(const RingView& ring, uint32_t from, uint32_t to) : m_Ring(ring), m_From(from), m_To(to) {}
    const RingView& ring() const { return m_Ring; }
    uint32_t from() const { return m_From; }
    uint32_t to() const { return m_To; }
    uint32_t size() const { return m_Ring.valid() ? m_Ring.distance(m_From, m_To) : 0; }
    bool empty() const { return size() == 0; }
    bool wraps() const { return m_To < m_From; }
    void startAt(uint32_t from) { m_From = from; }
    void endAt(uint32_t to) { m_To = to; }
    void keepUnits(uint32_t count, uint32_t unit) { m_To = m_Ring.advance(m_From, count * unit); }
    // Keeps only whole units; the rest stays in the ring for the next poll.
    void trimToUnits(uint32_t unit) {
        const uint32_t n = size();
        m_To = m_Ring.advance(m_From, n - n % unit);
    }
    // Replaces out's contents with the bytes, read through the ring memory's loads (the sink may
    // be writing over them; the caller checks its counters afterwards). A reused buffer is not
    // allocated again.
    void copyInto(std::vector<uint8_t>& out) const {
        const uint32_t n = size();
        out.resize(n);
        if (n != 0) m_Ring.copy(m_From, n, out.data());
    }
    std::vector<uint8_t> copy() const {
        std::vector<uint8_t> bytes;
        copyInto(bytes);
        return bytes;
    }

private:
    RingView m_Ring;
    uint32_t m_From;
    uint32_t m_To;
};

// The video sink's write offset and the total it wrote since its graph ran (wrap count times the
// ring size plus the offset).
struct SinkTotal {
    uint32_t offset = 0;
    int64_t total = 0;
};

// Reads the sink's counters consistently; nothing when they are out of range. `taken` is what the
// reader took so far, which tells an offset of 0 at a lap not yet counted from one counted.
std::optional<SinkTotal> ReadSinkTotal(IPIVREX& device, uint32_t ringSize, int64_t taken);

class RingReader {
public:
    // A new or re-run graph: its sinks write from offset 0 again.
    void restart();
    // The capture thread starts: the audio ring is primed anew.
    void restartAudio() { m_AudioPhase = AudioPhase::Unprimed; }

    // With the device guard held: the sinks' positions into pos (whose rings are set).
    void readDevice(IPIVREX& device, RingPoll& pos) const;
    // After readDevice: primes the audio ring from the first position it reports.
    void primeAudio(RingPoll& pos, bool separateAudio);
    // The audio ring was primed (or the kind has no separate audio): polls may take bytes.
    bool audioPrimed() const { return m_AudioPhase != AudioPhase::Unprimed; }

    // Bytes the sink wrote that were not taken; a ring or more means some were lost.
    int64_t unread(const RingPoll& pos) const { return pos.videoWritten - m_VideoTaken; }
    // Bytes the sink wrote that were not taken, counted anew after the poll read: more than a ring
    // means it wrote over the bytes the poll read. Nothing when its counters are out of range.
    std::optional<int64_t> unreadNow(IPIVREX& device, const RingPoll& pos) const;

    NewBytes newVideo(const RingPoll& pos) const {
        return NewBytes(pos.video, m_VideoReadPos, static_cast<uint32_t>(pos.videoWrite));
    }
    NewBytes newAudio(const RingPoll& pos) const {
        return NewBytes(pos.audio, m_AudioReadPos, static_cast<uint32_t>(pos.audioWrite));
    }

    // The poll took the video bytes up to videoEnd (from the read position, less than a ring on).
    void endPoll(const RingPoll& pos, uint32_t videoEnd);
    // The poll skips every byte the sink wrote.
    void endPollCaughtUp(const RingPoll& pos);

    uint32_t videoReadPos() const { return m_VideoReadPos; }
    int64_t taken() const { return m_VideoTaken; }

private:
    enum class AudioPhase { Unprimed, Primed, Flowing };

    uint32_t m_VideoReadPos = 0;
    int64_t m_VideoTaken = 0;  // bytes taken since the graph ran; the sink's total is compared with it
    uint32_t m_AudioReadPos = 0;
    int32_t m_AudioWrapCount = 0;
    AudioPhase m_AudioPhase = AudioPhase::Unprimed;
};

}  // namespace capture
