// Packed YUV splitter: the layout from the declared format, the reading round, the time stamps.
#include "PackedPixelSplitter.h"

#include "Log.h"

namespace UMC {

namespace {

constexpr const char* kLogComponent = "splitter";
constexpr const char* kName = "packed YUV splitter";
constexpr int32_t kPcmChannels = 2;  // the PCM pushed beside the pictures is always stereo
constexpr uint32_t kBitsPerByte = 8;

}  // namespace

PackedPixelSplitter::PackedPixelSplitter(plat::Clock& clock) : RawSplitter(clock) {}

// The reading thread calls into this class: it must end before the members go.
PackedPixelSplitter::~PackedPixelSplitter() { Close(); }

Status PackedPixelSplitter::DiscoverLayout(StreamDescription* description) {
    const std::optional<DeclaredStreamFormat> format = CheckDeclaredStreamFormat(*description, kName);
    if (!format) return UMC_ERR_FAILED;
    // Y0 Cb Y1 Cr: pixels come in pairs.
    if (description->Width <= 0 || description->Height <= 0 || description->Width % 2 != 0) {
        plat::log(plat::LogLevel::Error, kLogComponent,
                  "%s: declared picture %dx%d is not a positive size of even width; refused", kName,
                  description->Width, description->Height);
        return UMC_ERR_FAILED;
    }
    m_nTracks = kTrackCount;
    m_Width = static_cast<uint16_t>(description->Width);
    m_Height = static_cast<uint16_t>(description->Height);
    m_format = *format;
    m_period = PicturePcmPeriod(m_format, BytesPerSampleFrame());
    m_pTrackSize = {PictureBytes(), m_period.MaxBytes()};
    return UMC_OK;
}

void PackedPixelSplitter::FillVideoInfo(VideoStreamInfo& info) const {
    info.Width = m_Width;
    info.Height = m_Height;
    info.ColorFormat = YUY2;
    info.FrameRate = m_format.FrameRate;
    info.CodingType = UNCOMPRESSED_VIDEO;
}

void PackedPixelSplitter::FillAudioInfo(AudioStreamInfo& info) const { FillPcmStreamInfo(m_format, info); }

uint32_t PackedPixelSplitter::BytesPerSampleFrame() const {
    return static_cast<uint32_t>(m_format.BitsPerSample) / kBitsPerByte * kPcmChannels;
}

bool PackedPixelSplitter::PrepareReading() {
    if (!SourceIsPushed(kName)) return false;
    m_picture.assign(m_pTrackSize[kVideoTrack], 0);
    m_pcm.assign(m_pTrackSize[kAudioTrack], 0);
    m_period = PicturePcmPeriod(m_format, BytesPerSampleFrame());
    m_pictureCounter = 0;
    return true;
}

void PackedPixelSplitter::FinishReading() {
    m_picture.clear();
    m_pcm.clear();
}

RawSplitter::RoundResult PackedPixelSplitter::ReadRound(MediaData* video, MediaData* audio) {
    const PicturePcmPeriod::Chunk chunk = m_period.Next();
    uint32_t pictureLen = PictureBytes();
    uint32_t pcmLen = chunk.bytes;
    Status status;
    {
        std::lock_guard lock(m_ReaderLock);
        status = m_pDataReader->ReadWholeBoth(m_picture.data(), &pictureLen, m_pcm.data(), &pcmLen);
    }
    // Nothing is taken unless the whole picture is there (and its PCM, when PCM is pushed).
    if (status != UMC_OK || pictureLen != PictureBytes()) return RoundResult::Continue;
    const double t = static_cast<double>(m_pictureCounter) / m_format.FrameRate;
    FillSlot(video, m_picture.data(), pictureLen, t);
    // A stream pushed without PCM gives pictures alone.
    if (pcmLen == chunk.bytes) {
        m_period.Commit(chunk);
        FillSlot(audio, m_pcm.data(), pcmLen,
                 t + static_cast<double>(chunk.extraFrames) / m_format.SamplesPerSec);
    }
    ++m_pictureCounter;
    return RoundResult::Continue;
}

void PackedPixelSplitter::ClearLayout() {
    m_nTracks = 0;
    m_Width = m_Height = 0;
    m_format = {};
    m_period = {};
}

}  // namespace UMC
