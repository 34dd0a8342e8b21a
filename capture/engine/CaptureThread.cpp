// The capture thread: every 200 ms it takes the bytes the device object's sink wrote into the
// rings since the last poll, has them detected and analysed, checks their integrity, feeds them
// to the preview callback behind a pre-roll and, while recording, cuts them into a chunk that it
// indexes and queues for the writer.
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
#include "SplitRules.h"
#include "StreamKind.h"
#include "TsChunkIndexer.h"
#include "TsFormatDetection.h"
#include "TsTimecodeReader.h"

namespace capture {

namespace {

constexpr uint32_t kTsPacket = 188;

}  // namespace

// What one poll read from the device object.
struct CCaptureEngine::PollPositions {
    int32_t type = STREAM_NONE;
    RingView video;
    RingView audio;
    int32_t videoWrite = 0;
    int32_t videoWrap = 0;       // read before the offset
    int32_t videoWrapAfter = 0;  // read after the offset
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
    m_AudioPhase = 0;
    m_NoDataPolls = 0;
    while (!self.stopRequested()) {
        const uint32_t started = m_Clock.milliseconds();
        Poll();
        const uint32_t taken = m_Clock.milliseconds() - started;
        if (self.waitForStop(taken < POLL_PERIOD_MS ? POLL_PERIOD_MS - taken : POLL_OVERRUN_PAUSE_MS)) break;
    }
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
            m_VideoWrapCount = 0;
            m_VideoReadLap = 0;
            m_AudioReadPos = 0;
            m_AudioWrapCount = 0;
            m_AudioPhase = 0;
            m_IdlePolls = 0;
        }
        pos.type = m_StreamType.load();
        pos.video = RingView{m_VideoRing.get(), m_VideoRingSize};
        pos.audio = RingView{m_AudioRing.get(), m_AudioRingSize};
        if (fmt::HasSeparateAudio(pos.type) && pos.audio.valid()) {
            pos.audioWrite = d.GetAudioWritePos();
            pos.audioWrap = d.GetAudioWrapCount();
        }
        // The sink moves the offset before it counts a wrap, so a count read before the offset
        // can only be older than the offset's lap, and one read after it only newer. The overrun
        // test takes whichever errs towards "no overrun".
        pos.videoWrap = d.GetVideoWrapCount();
        pos.videoWrite = d.GetVideoWritePos();
        pos.videoWrapAfter = d.GetVideoWrapCount();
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

void CCaptureEngine::Poll() {
    PollPositions pos;
    if (!ReadPositions(pos)) return;
    const uint32_t videoWrite = static_cast<uint32_t>(pos.videoWrite);
    if (m_AudioPhase == 0 || m_StatusEnabled.load() == 0) return EndPoll(pos, videoWrite);

    if (m_DiscardActive.load()) {
        if (m_Clock.wallSeconds() <= m_DiscardUntil.load()) return EndPoll(pos, videoWrite);
        m_DiscardActive.store(0);
    }
    IdleWatch(videoWrite);

    const bool newBytes = (m_VideoReadPos != 0 || videoWrite != 0) && pos.videoWrite >= 0 &&
                          videoWrite != m_VideoReadPos && videoWrite < pos.video.size;
    if (!newBytes) {
        OnNoData();
        return EndPoll(pos, videoWrite);
    }
    m_NoDataPolls = 0;
    if (RingOverrun(pos)) {
        // Bytes were lost before they could be read: what remains no longer joins up.
        plat::log(plat::LogLevel::Error, "capture", "the video ring was overrun; unread bytes were overwritten");
        OnIntegrityFailure();
        return EndPoll(pos, videoWrite);
    }

    NewBytes bytes(pos.video, m_VideoReadPos, videoWrite);
    switch (pos.type) {
        case STREAM_DV:
            if (!AnalyseDv(pos, bytes)) return EndPoll(pos, videoWrite);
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
    if (bytes.empty()) return EndPoll(pos, bytes.to());

    if (!CheckIntegrity(pos.type, bytes)) {
        OnIntegrityFailure();
        return EndPoll(pos, bytes.to());
    }
    // The hand-off below records what passed the checks in this poll, also when the preview feed
    // resets the detection on a pre-roll overflow.
    const bool detectedNow = detected();
    if (m_PreviewEnabled.load() == 1 && detectedNow) FeedPreview(pos.type, bytes, pos);
    if (m_Recording.load()) HandOffRecording(pos.type, detectedNow, bytes, pos);
    EndPoll(pos, bytes.to());
}

bool CCaptureEngine::RingOverrun(const PollPositions& pos) const {
    const int64_t size = pos.video.size;
    int64_t unread = (int64_t(pos.videoWrap) - m_VideoReadLap) * size + pos.videoWrite - int64_t(m_VideoReadPos);
    if (unread < 0) unread += size;  // a count or lap one off: never more unread than there is
    // A whole ring unread is lost too: the equal positions read as no new bytes.
    return unread >= size;
}

void CCaptureEngine::EndPoll(const PollPositions& pos, uint32_t videoEnd) {
    if (pos.videoWrite >= 0 && videoEnd == static_cast<uint32_t>(pos.videoWrite))
        m_VideoReadLap = pos.videoWrapAfter;  // caught up with the sink
    else if (videoEnd >= pos.video.size || videoEnd < m_VideoReadPos)
        ++m_VideoReadLap;
    m_VideoReadPos = videoEnd < pos.video.size ? videoEnd : 0;
    m_VideoWrapCount = pos.videoWrap;
    if (pos.audioPresent) {
        const auto audioEnd = static_cast<uint32_t>(pos.audioWrite);
        m_AudioReadPos = pos.audioWrite >= 0 && audioEnd < pos.audio.size ? audioEnd : 0;
        m_AudioWrapCount = pos.audioWrap;
    }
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
    if (m_NoDataPolls == NO_DATA_POLL_LIMIT && m_Split.framesRecorded.load() > 0) {
        StopRecording(STOP_STREAM_ERROR);
        m_NoDataPolls = NO_DATA_POLL_LIMIT + 1;  // once per silence
    }
}

// ---- analysis per stream kind ----

bool CCaptureEngine::AnalyseDv(const PollPositions& pos, NewBytes& bytes) {
    const bool haveDevice = m_Device.hasDevice();
    bool abnormalSpeed = false;
    bool alignFailed = false;
    bool detectedNow = false;
    bool noGeometry = false;
    std::optional<PackedTimecode> timecode;
    {
        std::lock_guard lock(m_AnalysisLock);
        const DifScratch scratch(m_BlockScratch.data(), fmt::DifBlock::kSize);
        const RingView& ring = pos.video;
        if (m_Format.detected == 0 &&
            DetectDvFormat(ring, bytes.from(), bytes.to(), m_Format, m_DvState, m_Notifier, scratch) &&
            haveDevice) {
            m_Format.detected = 1;
            detectedNow = true;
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
                abnormalSpeed = CheckDvPlaySpeed(ring, bytes.from(), bytes.to(), scratch);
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
    if (abnormalSpeed) {
        m_Notifier.postStatus(CAPN_PLAY_LEFT, 0);
        m_Notifier.postStatus(CAPN_PAUSED, 1);
        StopRecording(STOP_DECK);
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

bool CCaptureEngine::CheckIntegrity(int32_t type, const NewBytes& bytes) {
    const RingView& ring = bytes.ring();
    switch (type) {
        case STREAM_DV: {
            std::lock_guard lock(m_AnalysisLock);
            return CheckDvIntegrity(ring, bytes.from(), bytes.to(), m_DvGeometry,
                                    DifScratch(m_BlockScratch.data(), fmt::DifBlock::kSize));
        }
        case STREAM_MPEG2TS:
            return CheckTsSync(ring, bytes.from(), bytes.to());
        case STREAM_MJPEG: {
            // One poll's bytes are whole pictures: SOI first, EOI last.
            const uint32_t n = bytes.size();
            return n >= 4 && ring.at(bytes.from()) == fmt::kJpegMarkerPrefix &&
                   ring.at(ring.advance(bytes.from(), 1)) == fmt::kJpegSOI &&
                   ring.at(ring.advance(bytes.from(), n - 2)) == fmt::kJpegMarkerPrefix &&
                   ring.at(ring.advance(bytes.from(), n - 1)) == fmt::kJpegEOI;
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

void CCaptureEngine::FeedPreview(int32_t type, const NewBytes& bytes, const PollPositions& pos) {
    const std::vector<uint8_t> video = bytes.copy();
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

// ---- recording hand-off ----

void CCaptureEngine::HandOffRecording(int32_t type, bool detectedNow, const NewBytes& bytes,
                                      const PollPositions& pos) {
    if (!CheckDiskSpace()) return;
    if (!detectedNow) {
        if (m_Split.framesRecorded.load() > 0) StopRecording(STOP_STREAM_ERROR);
        ResetStreamState(0);
        {
            std::lock_guard lock(m_AnalysisLock);
            m_FormatScanLatch = 1;
        }
        m_Notifier.postStatus(CAPN_FRAMES_RECORDED, static_cast<int32_t>(m_Split.framesRecorded.load()));
        return;
    }
    if (type == STREAM_MJPEG && m_Writer.LargestCount() >= MOVIE_LENGTH_LIMIT)
        StopRecording(STOP_LENGTH_LIMIT);
    // A disk that failed or could not keep up ends the recording rather than losing data silently.
    if (m_Writer.Failed()) StopRecording(STOP_STREAM_ERROR);

    // DV and MPEG-2 TS bytes are whole frames and packets already (the analysis trimmed them).
    const std::vector<uint8_t> chunk = bytes.copy();
    {
        std::lock_guard lock(m_HandOffLock);
        // Only chunks that reach a file are indexed, so the index never describes bytes that were
        // dropped.
        if (m_Writer.IsFileOpen() && !chunk.empty()) {
            int32_t splitOffset = -1;
            if (type == STREAM_DV || type == STREAM_MPEG2TS) {
                TsIndexContext tsContext;
                if (type == STREAM_MPEG2TS) {
                    std::lock_guard analysis(m_AnalysisLock);
                    tsContext = {m_TsState.registration, m_TsState.videoPid, m_TsState.auxA1Pid,
                                 m_TsState.auxA2Pid};
                }
                const ChunkIndex index = type == STREAM_DV
                                             ? IndexDvChunk(m_IndexList, m_ChunkId, chunk)
                                             : IndexTsChunk(m_IndexList, m_ChunkId, chunk, tsContext);
                m_Split.framesRecorded += index.frames;
                splitOffset = index.splitOffset;
            }
            m_Writer.QueueVideo(static_cast<uint32_t>(chunk.size()), m_ChunkId, chunk.data());
            if (type == STREAM_DV || type == STREAM_MPEG2TS) {
                ApplySplitRules(m_IndexList, m_Split, *this, m_ChunkId, splitOffset);
            } else {
                if (pos.audioPresent) {
                    const std::vector<uint8_t> audio =
                        NewBytes(pos.audio, m_AudioReadPos, static_cast<uint32_t>(pos.audioWrite)).copy();
                    if (!audio.empty())
                        m_Writer.QueueAudio(static_cast<uint32_t>(audio.size()), m_ChunkId, audio.data());
                }
                m_Writer.Announce(m_ChunkId);
                m_Split.framesRecorded = m_Writer.IsMovie() ? m_Writer.VideoFrames() : 0;
            }
            PruneIndexList(m_IndexList, m_Split, m_Writer.LastWrittenVideoId());
        }
        ++m_ChunkId;
    }
    m_Notifier.postStatus(CAPN_FRAMES_RECORDED, static_cast<int32_t>(m_Split.framesRecorded.load()));
}

// ---- split sink: the index's decisions reach the writer ----

void CCaptureEngine::setSplitPoint(ChunkId chunkId, int32_t offset) {
    std::u16string next;
    BuildNextFileName(&next);
    m_Writer.SetSplitPoint(next, chunkId, offset);
}

void CCaptureEngine::announce(ChunkId chunkId) { m_Writer.Announce(chunkId); }

ChunkId CCaptureEngine::lastWrittenChunk() const { return m_Writer.LastWrittenVideoId(); }

}  // namespace capture
