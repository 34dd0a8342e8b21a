// Raw DV splitter: frame sync, audio format, reading loop with resynchronisation.
#include "RawDVSplitter.h"

#include <algorithm>
#include <memory>
#include <span>

#include "DvAudio.h"
#include "DvFrameSync.h"

namespace UMC {

namespace {

constexpr uint32_t kDvTracks = 2;
constexpr double kFrameRate525 = 29.97;
constexpr double kFrameRate625 = 25.0;
constexpr int32_t kPcmChannels = 2;
constexpr int32_t kPcmBits = 16;
constexpr int32_t kPcmBitsPerSecondPerHz = kPcmChannels * kPcmBits;
constexpr uint32_t kFrontLeftRight = 3;
constexpr double kMicrosecondsPerSecond = 1e6;
// Frames searched at the start for an AAUX source pack before the stream is taken as silent.
constexpr uint32_t kFramesSearchedForSound = 10;

}  // namespace

RawDVSplitter::RawDVSplitter(plat::Clock& clock) : RawSplitter(clock) {}

// The reading thread calls into this class: it must end before the members go.
RawDVSplitter::~RawDVSplitter() { Close(); }

Status RawDVSplitter::DiscoverLayout(StreamDescription*) {
    // A pushed stream that has not brought enough frames yet is searched again with the next push.
    if (const Status found = FindFrameSync(); found != UMC_OK)
        return found == UMC_ERR_NOT_ENOUGH_DATA ? found : UMC_ERR_FAILED;
    m_pTrackSize = {m_uiFrameSize, m_uiFrameSize};
    return UMC_OK;
}

void RawDVSplitter::TakeLayout(const DvFrameStart& start) {
    const fmt::DvProfile& profile = *start.profile;
    m_uiFrameSize = static_cast<uint32_t>(start.frameBytes());
    m_uiChannels = start.channels;
    m_uiFrameDuration = static_cast<uint32_t>((profile.frameNs + 500) / 1000);
    m_Width = static_cast<int32_t>(profile.pictureWidth);
    m_Height = static_cast<int32_t>(profile.pictureHeight);
    m_b625_50 = profile.system == fmt::DvSystem::System625_50 ? 1 : 0;
    m_nTracks = kDvTracks;
}

Status RawDVSplitter::FindFrameSync() {
    const std::span<uint8_t> window = DiscoveryWindow();
    bool passedOverForSound = false;
    for (;;) {
        Status status = m_cursor.PeekWindow(window.data());
        // Bytes judged to hold no frame stay consumed: the next chunk is searched from after them
        // instead of the damaged head being put back and judged again. Frames passed over for want
        // of an audio format stay consumed too, and a pushed stream goes on with that search when
        // more has come.
        if (status != UMC_OK)
            return passedOverForSound && status == UMC_ERR_NOT_ENOUGH_DATA ? status : UMC_ERR_FAILED;
        const std::optional<DvFrameStart> start = FindDvFrameStart(window);
        if (!start) {
            // No frame opens at any searched offset (a dropout or noise at the start of a tape):
            // the search goes on after them.
            status = m_cursor.SkipBytes(window.data(), static_cast<uint32_t>(kDvSearchOffsets));
            if (status != UMC_OK) return UMC_ERR_FAILED;
            continue;
        }
        const auto pack = FindAauxSourcePack(
            std::span<const uint8_t>(window).subspan(start->offset, fmt::kDifSequenceBytes));
        if (!pack) {
            // A stream whose first frames carry no audio format has no sound: its pictures play
            // from here. Before that a frame without one is passed over, as at the start of a tape
            // whose first frames lack it. The reader's position counts the frames passed over in
            // earlier searches of a pushed stream too.
            const uint64_t at = m_cursor.Position() + start->offset;
            if (at >= uint64_t{kFramesSearchedForSound} * start->frameBytes()) {
                TakeLayout(*start);
                m_AudioSampleRate = 0;
                m_AudioQuantisation = 0;
                return UMC_OK;
            }
            status = m_cursor.SkipBytes(window.data(), static_cast<uint32_t>(start->frameBytes()));
            if (status != UMC_OK) return status;
            passedOverForSound = true;
            continue;
        }
        TakeLayout(*start);
        const fmt::AauxSourceFields fields = fmt::DecodeAauxSourceFields(*pack);
        m_StereoMode = fields.stereoMode;
        m_ChannelsPerBlock = fields.chn;
        m_AudioMode = fields.audioMode;
        const fmt::DvAudioRate* rate = fmt::DvAudioRateOfSmp(fields.smp);
        m_AudioSampleRate = rate ? rate->rate : 0;
        m_AudioQuantisation = fmt::DvQuantisationBits(fields.qu);
        return UMC_OK;
    }
}

void RawDVSplitter::FillVideoInfo(VideoStreamInfo& info) const {
    info.Width = m_Width;
    info.Height = m_Height;
    const bool dv50 = m_uiChannels == kDv50Channels;
    info.ColorFormat = dv50 ? YUV422 : YUV420;
    info.FrameRate = m_b625_50 ? kFrameRate625 : kFrameRate525;
    info.CodingType = dv50 ? DIGITAL_VIDEO_50 : DIGITAL_VIDEO_SD;
}

void RawDVSplitter::FillAudioInfo(AudioStreamInfo& info) const {
    info.Channels = kPcmChannels;
    info.SamplesPerSec = m_AudioSampleRate;
    info.BitRate = m_AudioSampleRate * kPcmBitsPerSecondPerHz;
    info.BitsPerSample = kPcmBits;  // 12-bit sources are expanded
    info.CodingType = PCM_AUDIO;
    info.ChannelMask = kFrontLeftRight;
}

bool RawDVSplitter::PrepareReading() {
    m_frame.assign(m_uiFrameSize + kDvFrameHeaderId.size(), 0);
    m_frameCounter = 0;
    return true;
}

void RawDVSplitter::FinishReading() { m_frame.clear(); }

bool RawDVSplitter::ReadFrame(bool& sourceEnded) {
    DataReader& reader = *m_pDataReader;
    const uint32_t frameSize = m_uiFrameSize;
    const uint32_t peekSize = static_cast<uint32_t>(m_frame.size());
    std::lock_guard lock(m_ReaderLock);
    // A file reader counts nothing as available: what is left of the file is.
    uint64_t available = 0;
    if (m_bLive) {
        available = reader.GetAvailable(PRIMARY_CHANNEL);
    } else {
        const uint64_t size = reader.GetSize(PRIMARY_CHANNEL);
        const uint64_t position = reader.GetPosition(PRIMARY_CHANNEL);
        available = size > position ? size - position : 0;
    }
    if (available < frameSize) {
        // The end of a file: nothing more will come, and a tail shorter than a frame is none.
        if (!m_bLive) sourceEnded = true;
        return false;
    }

    uint32_t len = peekSize;
    const Status peek = reader.PeekData(m_frame.data(), &len, 0);
    // Too short for the next frame's header: the frame alone (a pushed stream's last one so far).
    if (peek == UMC_ERR_NOT_ENOUGH_DATA && m_bLive && available <= peekSize) return ReadLoneFrame();
    // A refused peek leaves len and the buffer as they were: only its status tells. A file
    // reader near its end delivers what is left with UMC_ERR_END_OF_STREAM.
    if (peek != UMC_OK && peek != UMC_ERR_END_OF_STREAM) return false;
    len = std::min(len, peekSize);
    const std::span<const uint8_t> peeked(m_frame.data(), len);
    if (peek == UMC_OK && len == peekSize && IsDvFrameHeaderAt(peeked, 0) &&
        IsDvFrameHeaderAt(peeked, frameSize)) {
        uint32_t n = frameSize;
        return DataReader::ReadWithRetry(&reader, m_frame.data(), &n, m_clock) == UMC_OK && n == frameSize;
    }
    if (SkipToResync(peeked)) return false;
    uint32_t n = frameSize;
    return DataReader::ReadWithRetry(&reader, m_frame.data(), &n, m_clock) == UMC_OK && n == frameSize;
}

bool RawDVSplitter::SkipToResync(std::span<const uint8_t> peeked) {
    const std::optional<size_t> j = FindDvResync(peeked);
    if (!j) return false;
    // Skip to the next frame; it is read in a later round.
    uint32_t n = static_cast<uint32_t>(*j);
    DataReader::ReadWithRetry(m_pDataReader, m_frame.data(), &n, m_clock);
    return true;
}

// Without the next header the frame's end cannot be confirmed, but a DV frame has a fixed size: a
// frame that starts with its header and holds no other is whole. The peek leaves out the last
// byte, which a pushed stream's ring gives only to a read of the whole frame.
bool RawDVSplitter::ReadLoneFrame() {
    DataReader& reader = *m_pDataReader;
    const uint32_t frameSize = m_uiFrameSize;
    uint32_t len = frameSize - 1;
    if (reader.PeekData(m_frame.data(), &len, 0) != UMC_OK || len != frameSize - 1) return false;
    const std::span<const uint8_t> peeked(m_frame.data(), len);
    // Anything else waits for more data, which the rules for a longer peek then judge.
    if (SkipToResync(peeked) || !IsDvFrameHeaderAt(peeked, 0)) return false;
    uint32_t n = frameSize;
    return reader.ReadWhole(m_frame.data(), &n) == UMC_OK && n == frameSize;
}

RawSplitter::RoundResult RawDVSplitter::ReadRound(MediaData* video, MediaData* audio) {
    const double t = static_cast<double>(m_frameCounter) * m_uiFrameDuration / kMicrosecondsPerSecond;
    bool sourceEnded = false;
    if (!ReadFrame(sourceEnded)) return sourceEnded ? RoundResult::SourceEnded : RoundResult::Continue;
    const std::span<const uint8_t> frame(m_frame.data(), m_uiFrameSize);
    if (audio) {
        const DvAudioFormat format{m_b625_50 ? fmt::DvSystem::System625_50 : fmt::DvSystem::System525_60,
                                   m_AudioSampleRate, m_AudioQuantisation, m_ChannelsPerBlock};
        const size_t bytes = m_audio.Extract(frame, format);
        if (bytes > 0) FillSlot(audio, m_audio.Output(), bytes, t);
    }
    FillSlot(video, frame.data(), frame.size(), t);
    ++m_frameCounter;
    return RoundResult::Continue;
}

void RawDVSplitter::ClearLayout() {
    m_uiFrameDuration = 0;
    m_nTracks = 0;
    m_Width = m_Height = 0;
    m_b625_50 = 0;
    m_uiFrameSize = 0;
    m_uiChannels = 0;
    m_AudioSampleRate = m_AudioQuantisation = 0;
    m_StereoMode = m_ChannelsPerBlock = m_AudioMode = 0;
}

}  // namespace UMC
