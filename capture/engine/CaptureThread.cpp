// The capture thread: every 200 ms it takes the bytes the device object's sink wrote into the
// rings since the last poll, has them detected and analysed, checks their integrity, feeds them
// to the preview callback behind a pre-roll and, while recording, cuts them into a chunk that it
// indexes and queues for the writer. A stop that is no fault drains the ring with one more poll.
#include <chrono>
#include <span>
#include <vector>

#include "CaptureEngine.h"
#include "DisplayTimecode.h"
#include "DvChunkIndexer.h"
#include "DvFormatDetection.h"
#include "DvFrameAlignment.h"
#include "DvIntegrity.h"
#include "DvPlaySpeed.h"
#include "DvTimecode.h"
#include "JpegSegment.h"
#include "Log.h"
#include "MessagePort.h"
#include "SplitRules.h"
#include "StreamKind.h"
#include "TsChunkIndexer.h"
#include "TsFormatDetection.h"
#include "TsTimecodeReader.h"

namespace capture {

namespace {

constexpr uint32_t kTsPacket = 188;

constexpr int kSinkReadTries = 3;

// The video sink's write offset and the total it wrote since its graph ran (wrap count times the
// ring size plus the offset). Nothing when its counters are out of range.
struct SinkTotal {
    uint32_t offset = 0;
    int64_t total = 0;
};

// The sink moves the offset before it counts a wrap, so the counters are read until no wrap was
// counted around the offset. An offset of 0 may still belong to the lap not yet counted: of the
// two totals the smaller one that is not behind what this thread took is the sink's.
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

// The largest number of whole units from the bytes' start that pass the check as one span (the
// checks hold for a span only when they hold for each of its prefixes).
template <class Intact>
uint32_t IntactUnits(const RingView& ring, uint32_t from, uint32_t units, uint32_t unit, Intact intact) {
    uint32_t good = 0;
    uint32_t bad = units;
    while (bad - good > 1) {
        const uint32_t middle = good + (bad - good) / 2;
        if (intact(from, ring.advance(from, middle * unit)))
            good = middle;
        else
            bad = middle;
    }
    return good;
}

// The start of the first whole frame whose own play speed is abnormal; the bytes' start when no
// single frame shows it.
uint32_t FirstAbnormalSpeedFrame(const RingView& ring, const auto& bytes, uint32_t frameBytes,
                                 DifScratch scratch) {
    for (uint32_t at = 0; frameBytes != 0 && at + frameBytes <= bytes.size(); at += frameBytes) {
        const uint32_t from = ring.advance(bytes.from(), at);
        if (CheckDvPlaySpeed(ring, from, ring.advance(from, frameBytes), scratch)) return from;
    }
    return bytes.from();
}

}  // namespace

// What one poll read from the device object.
struct CCaptureEngine::PollPositions {
    int32_t type = STREAM_NONE;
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
class CCaptureEngine::NewBytes {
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
    std::vector<uint8_t> copy() const {
        std::vector<uint8_t> bytes(size());
        if (!bytes.empty()) m_Ring.copy(m_From, static_cast<uint32_t>(bytes.size()), bytes.data());
        return bytes;
    }

  private:
    RingView m_Ring;
    uint32_t m_From;
    uint32_t m_To;
};

void CCaptureEngine::CaptureThreadBody(plat::WorkerThread& self) {
    {
        std::lock_guard lock(m_PollLock);
        m_AudioPhase = 0;
        m_NoDataPolls = 0;
    }
    while (!self.stopRequested()) {
        const uint32_t started = m_Clock.milliseconds();
        Poll();
        const uint32_t taken = m_Clock.milliseconds() - started;
        if (self.waitForStop(taken < POLL_PERIOD_MS ? POLL_PERIOD_MS - taken : POLL_OVERRUN_PAUSE_MS)) break;
    }
}

void CCaptureEngine::Poll() {
    std::lock_guard lock(m_PollLock);
    PollLocked(PollMode::Live);
}

void CCaptureEngine::Drain() {
    std::unique_lock lock(m_PollLock, std::try_to_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DRAIN_WAIT_MS);
    while (!lock.owns_lock()) {
        // A poll under way may be sending to this thread's window: keep handling sent messages.
        plat::dispatchSentMessages();
        if (std::chrono::steady_clock::now() >= deadline) {
            plat::log(plat::LogLevel::Warn, "capture",
                      "the capture thread did not finish its poll; the recording stops without the ring's "
                      "last bytes");
            return;
        }
        {
            std::unique_lock ended(m_PollEndLock);
            m_PollEnded.wait_for(ended, std::chrono::milliseconds(10));
        }
        lock.try_lock();
    }
    PollLocked(PollMode::Drain);
}

void CCaptureEngine::PollLocked(PollMode mode) {
    // Marks the thread running the poll, so a stop from inside it does not drain again,
    // and wakes a stopper waiting to drain when it ends.
    struct PollOwner {
        explicit PollOwner(CCaptureEngine& engine) : m_Engine(engine) {
            m_Engine.m_PollThread.store(std::this_thread::get_id());
        }
        ~PollOwner() {
            m_Engine.m_PollThread.store(std::thread::id{});
            m_Engine.m_PollEnded.notify_all();
        }
        CCaptureEngine& m_Engine;
    } owner(*this);

    const bool live = mode == PollMode::Live;
    PollPositions pos;
    if (!ReadPositions(pos)) return;
    if (m_AudioPhase == 0 || m_StatusEnabled.load() == 0) return EndPollCaughtUp(pos);

    if (m_DiscardActive.load()) {
        if (m_Clock.wallSeconds() <= m_DiscardUntil.load()) return EndPollCaughtUp(pos);
        m_DiscardActive.store(0);
    }
    const uint32_t videoWrite = static_cast<uint32_t>(pos.videoWrite);
    if (live) IdleWatch(videoWrite);

    // Counted in absolute bytes: a sink a whole ring or more ahead leaves the positions equal or
    // anywhere, also at the first poll after the graph ran.
    const int64_t unread = Unread(pos);
    if (unread >= pos.video.size) return OnRingOverrun(pos);
    if (unread == 0) {
        if (live) OnNoData();
        return EndPollCaughtUp(pos);
    }
    m_NoDataPolls = 0;

    NewBytes bytes(pos.video, m_VideoReadPos, videoWrite);
    std::optional<uint32_t> deckLeftAt;
    switch (pos.type) {
        case STREAM_DV:
            if (!AnalyseDv(pos, bytes, deckLeftAt)) return EndPoll(pos, videoWrite);
            break;
        case STREAM_MPEG2TS:
            AnalyseTs(pos, bytes);
            break;
        case STREAM_YUV422:
        case STREAM_MJPEG:
            AnnounceUsbStream(pos.type);
            break;
        default:
            return EndPoll(pos, videoWrite);
    }
    // The poll takes the whole units; a fault below shortens only what is passed on.
    const uint32_t pollEnd = bytes.to();
    if (bytes.empty()) return EndPoll(pos, pollEnd);

    const bool intact = CheckIntegrity(pos.type, bytes);
    // The hand-off below records what passed the checks in this poll, also when the preview feed
    // resets the detection on a pre-roll overflow.
    const bool detectedNow = detected();
    const bool preview = live && intact && m_PreviewEnabled.load() == 1 && detectedNow;
    if (!bytes.empty() && (preview || isRecording())) {
        std::vector<uint8_t> video = bytes.copy();
        if (SinkOverwroteTaken(pos)) return OnRingOverrun(pos);
        if (preview) FeedPreview(pos.type, video, pos);
        // Frames after a play-speed fault are shown, never recorded.
        const size_t recorded = deckLeftAt ? pos.video.distance(bytes.from(), *deckLeftAt) : video.size();
        if (isRecording()) {
            video.resize(std::min(recorded, video.size()));
            std::vector<uint8_t> audio;
            if (pos.audioPresent)
                audio = NewBytes(pos.audio, m_AudioReadPos, static_cast<uint32_t>(pos.audioWrite)).copy();
            m_Recorder.HandOff(pos.type, detectedNow, std::move(video), audio);
        }
    }
    if (!intact) OnIntegrityFailure();
    if (deckLeftAt) StopRecording(STOP_DECK);
    EndPoll(pos, pollEnd);
}

bool CCaptureEngine::SinkOverwroteTaken(const PollPositions& pos) {
    std::optional<SinkTotal> sink;
    DeviceCall([&](IPIVREX& d) {
        if (!m_RingRestart) sink = ReadSinkTotal(d, pos.video.size, m_VideoTaken);
    });
    // Writing the byte a ring after the first one taken overwrote it.
    return sink && sink->total - m_VideoTaken > int64_t{pos.video.size};
}

bool CCaptureEngine::ReadPositions(PollPositions& pos) {
    bool graph = false;
    DeviceCall([&](IPIVREX& d) {
        if (d.HasGraph() != 1) return;
        graph = true;
        if (m_RingRestart) {
            // A new or re-run graph: its sink writes from offset 0 again.
            m_RingRestart = false;
            m_VideoReadPos = 0;
            m_VideoTaken = 0;
            m_AudioReadPos = 0;
            m_AudioWrapCount = 0;
            m_AudioPhase = 0;
            m_IdlePolls = 0;
        }
        pos.type = m_StreamType.load();
        pos.videoMemory = m_VideoRing;
        pos.audioMemory = m_AudioRing;
        pos.video = RingView{m_VideoRing.get(), m_VideoRingSize};
        pos.audio = RingView{m_AudioRing.get(), m_AudioRingSize};
        if (fmt::HasSeparateAudio(pos.type) && pos.audio.valid()) {
            pos.audioWrite = d.GetAudioWritePos();
            pos.audioWrap = d.GetAudioWrapCount();
        }
        if (!pos.video.valid()) return;
        // Counters out of range bring no video in this poll.
        const SinkTotal sink =
            ReadSinkTotal(d, pos.video.size, m_VideoTaken).value_or(SinkTotal{m_VideoReadPos, m_VideoTaken});
        pos.videoWrite = static_cast<int32_t>(sink.offset);
        pos.videoWritten = sink.total;
    });
    if (!graph || !pos.video.valid()) return false;

    if (fmt::HasSeparateAudio(pos.type)) {
        pos.audioPresent = pos.audio.valid();
        // A position outside the ring brings no audio in this poll.
        if (pos.audioWrite < 0 || static_cast<uint32_t>(pos.audioWrite) >= pos.audio.size)
            pos.audioWrite = static_cast<int32_t>(m_AudioReadPos);
        if (pos.audioPresent && pos.audioWrite != 0) {
            if (m_AudioPhase == 0) {
                m_AudioReadPos = static_cast<uint32_t>(pos.audioWrite);
                m_AudioWrapCount = pos.audioWrap;
                m_AudioPhase = 1;
            } else if (m_AudioPhase == 1 && (static_cast<uint32_t>(pos.audioWrite) != m_AudioReadPos ||
                                             pos.audioWrap != m_AudioWrapCount)) {
                m_AudioPhase = 2;
            }
        }
    } else {
        m_AudioPhase = 2;
    }
    return true;
}

int64_t CCaptureEngine::Unread(const PollPositions& pos) const { return pos.videoWritten - m_VideoTaken; }

void CCaptureEngine::OnRingOverrun(const PollPositions& pos) {
    // Bytes were lost before they could be taken: what remains no longer joins up. What was
    // taken before stays recorded.
    plat::log(plat::LogLevel::Error, "capture", "the video ring was overrun; unread bytes were overwritten");
    OnIntegrityFailure();
    {
        // Reading goes on from the sink's position, which may lie inside a frame.
        std::lock_guard lock(m_AnalysisLock);
        m_DvAligned = 0;
    }
    EndPollCaughtUp(pos);
}

void CCaptureEngine::EndPoll(const PollPositions& pos, uint32_t videoEnd) {
    m_VideoTaken += pos.video.distance(m_VideoReadPos, videoEnd);
    m_VideoReadPos = videoEnd;
    if (pos.audioPresent) {
        const auto audioEnd = static_cast<uint32_t>(pos.audioWrite);
        m_AudioReadPos = pos.audioWrite >= 0 && audioEnd < pos.audio.size ? audioEnd : 0;
        m_AudioWrapCount = pos.audioWrap;
    }
}

void CCaptureEngine::EndPollCaughtUp(const PollPositions& pos) {
    EndPoll(pos, static_cast<uint32_t>(pos.videoWrite));
    m_VideoTaken = pos.videoWritten;
}

void CCaptureEngine::IdleWatch(uint32_t writePos) {
    if (m_Converter.model() != MODEL_KESSA) return;
    if (m_VideoReadPos != 0 || writePos != 0) {
        m_IdlePolls = 0;
        return;
    }
    if (m_IdlePolls > KESSA_IDLE_POLLS) return;
    if (m_IdlePolls == KESSA_IDLE_POLLS) {
        // A converter without input: tell the program which input it is waiting on.
        const int32_t input = m_Converter.readChannel(TCH_FN02);
        const int32_t state = m_Converter.readChannel(TCH_FN25);
        if (input == 0 && (state == 0 || state == 1)) m_Notifier.postStatus(CAPN_NO_INPUT_HINT, 3);
        if (input == 1 && (state == 4 || state == 5)) m_Notifier.postStatus(CAPN_NO_INPUT_HINT, 4);
    }
    ++m_IdlePolls;
}

void CCaptureEngine::OnNoData() {
    if (m_StatusThread.deckOffPlay() || m_VideoBus.load() == BUS_USB) return;
    if (m_NoDataPolls < NO_DATA_POLL_LIMIT) ++m_NoDataPolls;
    if (m_NoDataPolls == NO_DATA_POLL_LIMIT && framesRecorded() > 0) {
        StopRecording(STOP_STREAM_ERROR);
        m_NoDataPolls = NO_DATA_POLL_LIMIT + 1;  // once per silence
    }
}

// ---- analysis per stream kind ----

bool CCaptureEngine::AnalyseDv(const PollPositions& pos, NewBytes& bytes,
                               std::optional<uint32_t>& deckLeftAt) {
    const bool haveDevice = m_Device.hasDevice();
    bool alignFailed = false;
    bool detectedNow = false;
    bool noGeometry = false;
    std::optional<PackedTimecode> timecode;
    {
        std::lock_guard lock(m_AnalysisLock);
        const DifScratch scratch(m_BlockScratch.data(), fmt::DifBlock::kSize);
        const RingView& ring = pos.video;
        if (m_Format.detected == 0 &&
            DetectDvFormat(ring, bytes.from(), bytes.to(), m_Format, m_DvState, m_Notifier, scratch)) {
            // A known frame size follows the stream: another device or a tape that changes its
            // video system would fail every integrity test with the old one.
            if (m_DvGeometry.valid())
                m_DvGeometry = DvFrameGeometry::fromVideoSystem(m_Format.height == 576 ? 1 : 0);
            if (haveDevice) {
                m_Format.detected = 1;
                detectedNow = true;
            }
        }
        if (m_FormatScanLatch == 0)
            AnnounceDvFormat(ring, bytes.from(), bytes.to(), m_Format, m_DvState, m_Notifier, scratch);
        // Frame work needs the frame size, which the device's video system gives; until it is known
        // the bytes are only analysed.
        noGeometry = !m_DvGeometry.valid();
        if (!noGeometry && m_DvAligned == 0) {
            if (const std::optional<uint32_t> start =
                    FindDvFrameStart(ring, bytes.from(), bytes.to(), scratch)) {
                bytes.startAt(*start);
                m_DvAligned = 1;
            } else {
                alignFailed = true;
            }
        }
        if (!noGeometry && !alignFailed) {
            bytes.trimToUnits(m_DvGeometry.bytes);
            if (!bytes.empty()) {
                if (CheckDvPlaySpeed(ring, bytes.from(), bytes.to(), scratch))
                    deckLeftAt = FirstAbnormalSpeedFrame(ring, bytes, m_DvGeometry.bytes, scratch);
                if (m_Notifier.timecodeMessage() != 0 && !m_StatusThread.deviceTimecode()) {
                    ReadDvTimecode(ring, bytes.from(), bytes.to(), m_Timecode, scratch);
                    timecode = GetDisplayTimecode(m_Timecode);
                }
            }
        }
    }
    if (detectedNow) m_Notifier.postStatus(CAPN_STREAM_DETECTED, STREAM_DV);
    if (noGeometry) return false;
    if (alignFailed) {
        m_Notifier.postStatus(CAPN_DV_ALIGN_FAILED, 0);
        return false;
    }
    if (deckLeftAt) {
        // The recording stops after the frames before it were handed off.
        m_Notifier.postStatus(CAPN_PLAY_LEFT, 0);
        m_Notifier.postStatus(CAPN_PAUSED, 1);
    }
    if (timecode) m_Notifier.postTimecode(*timecode);
    return true;
}

void CCaptureEngine::AnalyseTs(const PollPositions& pos, NewBytes& bytes) {
    // Whole packets only: a partial packet stays in the ring for the next poll, for the preview as
    // for the recording.
    bytes.trimToUnits(kTsPacket);
    const bool haveDevice = m_Device.hasDevice();
    bool detectedNow = false;
    std::optional<PackedTimecode> timecode;
    {
        std::lock_guard lock(m_AnalysisLock);
        const TsScratch scratch(m_BlockScratch);
        if (m_Format.detected == 0 &&
            DetectTsFormat(pos.video, bytes.from(), bytes.to(), m_TsState, m_Format, m_Notifier, scratch) &&
            haveDevice) {
            m_Format.detected = 1;
            detectedNow = true;
        }
        if (m_Notifier.timecodeMessage() != 0 && !m_StatusThread.deviceTimecode()) {
            ReadTsTimecode(pos.video, bytes.from(), bytes.to(), m_TsState, m_Timecode, scratch);
            timecode = GetDisplayTimecode(m_Timecode);
        }
    }
    if (detectedNow) m_Notifier.postStatus(CAPN_STREAM_DETECTED, STREAM_MPEG2TS);
    if (timecode) m_Notifier.postTimecode(*timecode);
}

void CCaptureEngine::AnnounceUsbStream(int32_t type) {
    const int32_t code = type == STREAM_YUV422 ? FORMAT_YUV422 : FORMAT_MJPEG;
    {
        std::lock_guard lock(m_AnalysisLock);
        if (m_Format.detected != 0) return;
        m_Format.detected = 1;
        m_Format.formatCode = code;
    }
    m_Notifier.postStatus(CAPN_FORMAT, code);
    m_Notifier.postStatus(CAPN_AUDIO_STATUS, m_AudioStatus.load());
    m_Notifier.postStatus(CAPN_STREAM_DETECTED, type);
}

// ---- integrity ----

bool CCaptureEngine::CheckIntegrity(int32_t type, NewBytes& bytes) {
    const RingView& ring = bytes.ring();
    // Whole frames or packets before a fault are good and kept.
    const auto keepIntactUnits = [&](uint32_t unit, auto intact) {
        if (intact(bytes.from(), bytes.to())) return true;
        bytes.keepUnits(unit ? IntactUnits(ring, bytes.from(), bytes.size() / unit, unit, intact) : 0, unit);
        return false;
    };
    switch (type) {
        case STREAM_DV: {
            std::lock_guard lock(m_AnalysisLock);
            const DifScratch scratch(m_BlockScratch.data(), fmt::DifBlock::kSize);
            return keepIntactUnits(m_DvGeometry.bytes, [&](uint32_t from, uint32_t to) {
                return CheckDvIntegrity(ring, from, to, m_DvGeometry, scratch);
            });
        }
        case STREAM_MPEG2TS:
            return keepIntactUnits(kTsPacket,
                                   [&](uint32_t from, uint32_t to) { return CheckTsSync(ring, from, to); });
        case STREAM_MJPEG: {
            // One poll's bytes are whole pictures: SOI first, EOI last.
            const uint32_t n = bytes.size();
            const bool whole = n >= 4 && ring.at(bytes.from()) == fmt::kJpegMarkerPrefix &&
                               ring.at(ring.advance(bytes.from(), 1)) == fmt::kJpegSOI &&
                               ring.at(ring.advance(bytes.from(), n - 2)) == fmt::kJpegMarkerPrefix &&
                               ring.at(ring.advance(bytes.from(), n - 1)) == fmt::kJpegEOI;
            if (!whole) bytes.endAt(bytes.from());
            return whole;
        }
        default:
            return true;
    }
}

void CCaptureEngine::OnIntegrityFailure() {
    StopRecording(STOP_STREAM_ERROR);
    if (m_Device.hasDevice()) ResetStreamState(0);
    {
        std::lock_guard lock(m_AnalysisLock);
        m_FormatScanLatch = 1;
        m_Format.detected = 0;
    }
    m_Preroll.restart();
}

// ---- detection reset ----

int CCaptureEngine::ResetStreamState(int notify) {
    bool wasDetected = false;
    {
        std::lock_guard lock(m_AnalysisLock);
        wasDetected = m_Format.detected == 1;
        m_Format.reset();
        m_TsState.reset();
        m_DvState.reset();
        m_DvAligned = 0;
        m_FormatScanLatch = 0;
    }
    m_Preroll.restart();
    m_StatusThread.clearDeckOffPlay();
    if (notify == 1) m_Notifier.postStatus(CAPN_DETECTION_RESET, RESET_REQUESTED);
    if (!wasDetected) return 0;
    if (notify == 0) m_Notifier.postStatus(CAPN_DETECTION_RESET, RESET_STREAM_LOST);
    return 1;
}

// ---- preview ----

void CCaptureEngine::FeedPreview(int32_t type, const std::vector<uint8_t>& video, const PollPositions& pos) {
    std::vector<uint8_t> audio;
    if (pos.audioPresent)
        audio = NewBytes(pos.audio, m_AudioReadPos, static_cast<uint32_t>(pos.audioWrite)).copy();
    const PrerollFeed::Result result =
        m_Preroll.feed(m_PreviewCallback.load(), video, audio, fmt::HasSeparateAudio(type));
    if (result == PrerollFeed::Result::Overflow) {
        ResetStreamState(0);
        m_Notifier.postStatus(CAPN_DETECTION_RESET, RESET_PREROLL_OVERFLOW);
    }
}

}  // namespace capture
