// Reading the device object's rings by positions, laps and absolute byte counts.
#include "RingReader.h"

namespace capture {

namespace {
constexpr int kSinkReadTries = 3;
}  // namespace

// The sink moves the offset before it counts a wrap, so the counters are read until no wrap was
// counted around the offset. An offset of 0 may still belong to the lap not yet counted: of the
// two totals the smaller one that is not behind what was taken is the sink's.
std::optional<SinkTotal> ReadSinkTotal(IPIVREX& d, uint32_t size, int64_t taken) {
    int32_t wrapBefore = 0;
    int32_t offset = 0;
    int32_t wrapAfter = 0;
    for (int attempt = 0; attempt < kSinkReadTries; ++attempt) {
        wrapBefore = d.GetVideoWrapCount();
        offset = d.GetVideoWritePos();
        wrapAfter = d.GetVideoWrapCount();
        if (wrapBefore == wrapAfter) break;
    }
    if (offset < 0 || static_cast<uint32_t>(offset) >= size || wrapBefore < 0 || wrapAfter < wrapBefore)
        return std::nullopt;
    const int64_t early = int64_t(wrapBefore) * size + offset;
    const int64_t late = int64_t(wrapAfter) * size + offset;
    int64_t total = early;
    if (total < taken) total = late;
    if (total < taken && offset == 0) total = late + size;
    return SinkTotal{static_cast<uint32_t>(offset), total};
}

void RingReader::restart() {
    m_VideoReadPos = 0;
    m_VideoTaken = 0;
    m_AudioReadPos = 0;
    m_AudioWrapCount = 0;
    m_AudioPhase = AudioPhase::Unprimed;
}

void RingReader::readDevice(IPIVREX& d, RingPoll& pos) const {
    if (pos.audio.valid()) {
        pos.audioWrite = d.GetAudioWritePos();
        pos.audioWrap = d.GetAudioWrapCount();
    }
    if (!pos.video.valid()) return;
    // Counters out of range bring no video in this poll.
    const SinkTotal sink =
        ReadSinkTotal(d, pos.video.size, m_VideoTaken).value_or(SinkTotal{m_VideoReadPos, m_VideoTaken});
    pos.videoWrite = static_cast<int32_t>(sink.offset);
    pos.videoWritten = sink.total;
}

void RingReader::primeAudio(RingPoll& pos, bool separateAudio) {
    if (!separateAudio) {
        m_AudioPhase = AudioPhase::Flowing;
        return;
    }
    pos.audioPresent = pos.audio.valid();
    // A position outside the ring brings no audio in this poll.
    if (pos.audioWrite < 0 || static_cast<uint32_t>(pos.audioWrite) >= pos.audio.size)
        pos.audioWrite = static_cast<int32_t>(m_AudioReadPos);
    if (!pos.audioPresent || pos.audioWrite == 0) return;
    if (m_AudioPhase == AudioPhase::Unprimed) {
        m_AudioReadPos = static_cast<uint32_t>(pos.audioWrite);
        m_AudioWrapCount = pos.audioWrap;
        m_AudioPhase = AudioPhase::Primed;
    } else if (m_AudioPhase == AudioPhase::Primed &&
               (static_cast<uint32_t>(pos.audioWrite) != m_AudioReadPos ||
                pos.audioWrap != m_AudioWrapCount)) {
        m_AudioPhase = AudioPhase::Flowing;
    }
}

std::optional<int64_t> RingReader::unreadNow(IPIVREX& d, const RingPoll& pos) const {
    const std::optional<SinkTotal> sink = ReadSinkTotal(d, pos.video.size, m_VideoTaken);
    if (!sink) return std::nullopt;
    return sink->total - m_VideoTaken;
}

void RingReader::endPoll(const RingPoll& pos, uint32_t videoEnd) {
    m_VideoTaken += pos.video.distance(m_VideoReadPos, videoEnd);
    m_VideoReadPos = videoEnd;
    if (pos.audioPresent) {
        const auto audioEnd = static_cast<uint32_t>(pos.audioWrite);
        m_AudioReadPos = pos.audioWrite >= 0 && audioEnd < pos.audio.size ? audioEnd : 0;
        m_AudioWrapCount = pos.audioWrap;
    }
}

void RingReader::endPollCaughtUp(const RingPoll& pos) {
    endPoll(pos, static_cast<uint32_t>(pos.videoWrite));
    m_VideoTaken = pos.videoWritten;
}

}  // namespace capture
