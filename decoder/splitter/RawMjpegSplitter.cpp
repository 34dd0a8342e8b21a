// Raw Motion-JPEG splitter: picture size at Init, the reading round, the time stamps.
#include "RawMjpegSplitter.h"

#include <algorithm>
#include <span>

#include "JpegSegment.h"
#include "Log.h"
#include "MjpegPicture.h"

namespace UMC {

namespace {

constexpr const char* kLogComponent = "splitter";
constexpr const char* kName = "Motion-JPEG splitter";
// Room for a picture: 3 bytes a pixel, more than a 4:2:2 baseline picture takes but at the
// lowest compression.
constexpr uint64_t kBytesPerPixelBound = 3;

}  // namespace

RawMjpegSplitter::RawMjpegSplitter(plat::Clock& clock) : RawSplitter(clock) {}

// The reading thread calls into this class: it must end before the members go.
RawMjpegSplitter::~RawMjpegSplitter() { Close(); }

// About one second of pictures.
uint32_t RawMjpegSplitter::BufferSamples() const { return static_cast<uint32_t>(m_format.FrameRate + 0.5); }

Status RawMjpegSplitter::DiscoverLayout(StreamDescription* description) {
    const std::optional<DeclaredStreamFormat> format = CheckDeclaredStreamFormat(*description, kName);
    if (!format) return UMC_ERR_FAILED;
    // The window is peeked before the rings wrap (the common Init sequence switches them before
    // Run): a ring switched first counts the chunk already in it as nothing to peek. A window not
    // yet filled waits for more pushes; the peek took nothing.
    if (const Status found = FindPictureSize(); found != UMC_OK)
        return found == UMC_ERR_NOT_ENOUGH_DATA ? found : UMC_ERR_FAILED;

    // The reading takes pictures up to the larger of the declared and the found size; a later
    // picture of another size or a poorly compressible one is dropped by the reader, never
    // written past the buffer.
    const uint64_t declaredPixels = description->Width > 0 && description->Height > 0
                                        ? uint64_t(description->Width) * uint64_t(description->Height)
                                        : 0;
    const uint64_t foundPixels = uint64_t{m_Width} * m_Height;
    const uint64_t capacity = std::max(declaredPixels, foundPixels) * kBytesPerPixelBound;
    if (capacity == 0 || capacity > kMaxPictureBytes) {
        plat::log(plat::LogLevel::Error, kLogComponent,
                  "%s: picture %ux%u (declared %dx%d) gives %llu bytes, outside 1 .. %llu; refused", kName,
                  unsigned{m_Width}, unsigned{m_Height}, description->Width, description->Height,
                  static_cast<unsigned long long>(capacity),
                  static_cast<unsigned long long>(kMaxPictureBytes));
        return UMC_ERR_FAILED;
    }
    m_nTracks = kTrackCount;
    m_format = *format;
    m_pictureCapacity = static_cast<uint32_t>(capacity);
    m_period = PicturePcmPeriod(m_format, m_format.BytesPerSampleFrame());
    m_pTrackSize = {static_cast<uint32_t>(capacity + kPictureCompletionBytes), m_period.MaxBytes()};
    return UMC_OK;
}

Status RawMjpegSplitter::FindPictureSize() {
    const std::span<uint8_t> window = DiscoveryWindow();
    const Status status = m_cursor.PeekWindow(window.data());
    if (status == UMC_ERR_NOT_ENOUGH_DATA) {
        plat::log(plat::LogLevel::Info, kLogComponent, "%s: fewer than %u bytes so far; waiting for more",
                  kName, SourceCursor::kWindowBytes);
        return status;
    }
    if (status != UMC_OK) {
        plat::log(plat::LogLevel::Error, kLogComponent,
                  "%s: no window of %u bytes to find the picture size in (%d)", kName,
                  SourceCursor::kWindowBytes, status);
        return status;
    }
    const std::optional<PictureSize> size = SearchBaselinePictureSize(window);
    if (!size) {
        plat::log(plat::LogLevel::Error, kLogComponent, "%s: no SOI and SOF0 in the first %zu bytes", kName,
                  kPictureSizeSearchBytes);
        return UMC_ERR_FAILED;
    }
    m_Width = size->width;
    m_Height = size->height;
    return UMC_OK;
}

void RawMjpegSplitter::FillVideoInfo(VideoStreamInfo& info) const {
    info.Width = m_Width;
    info.Height = m_Height;
    info.ColorFormat = YUV422;
    info.FrameRate = m_format.FrameRate;
    info.CodingType = MJPEG_VIDEO;
}

void RawMjpegSplitter::FillAudioInfo(AudioStreamInfo& info) const { FillPcmStreamInfo(m_format, info); }

bool RawMjpegSplitter::PrepareReading() {
    if (!SourceIsPushed(kName)) return false;
    m_picture.assign(m_pictureCapacity, 0);
    m_pcm.assign(m_period.MaxBytes(), 0);
    m_period = PicturePcmPeriod(m_format, m_format.BytesPerSampleFrame());
    m_audioTime = m_videoTime = 0.0;
    m_pictureCounter = m_anchoredCounter = 0;
    m_chunkOwed = false;
    m_soundExpected = m_picturesExpected = true;
    m_waitingSince.reset();
    return true;
}

void RawMjpegSplitter::FinishReading() {
    m_picture.clear();
    m_pcm.clear();
}

// The PCM of one picture period, when the secondary channel has all of it. The first chunk after
// a picture sets the time of the next picture: the pictures follow the sound's clock.
bool RawMjpegSplitter::ReadPcm(MediaData* audio) {
    const PicturePcmPeriod::Chunk chunk = m_period.Next();
    if (chunk.bytes == 0) return false;
    uint32_t len = chunk.bytes;
    Status status;
    {
        std::lock_guard lock(m_ReaderLock);
        status = m_pDataReader->ReadWholeSecond(m_pcm.data(), &len);
    }
    if (status != UMC_OK || len != chunk.bytes) return false;
    m_period.Commit(chunk);
    if (m_pictureCounter != m_anchoredCounter) {
        m_videoTime = m_audioTime;
        m_anchoredCounter = m_pictureCounter;
    }
    FillSlot(audio, m_pcm.data(), len, m_audioTime);
    const double bytesPerSecond = double(m_format.SamplesPerSec) * m_format.BytesPerSampleFrame();
    m_audioTime += len / bytesPerSecond;
    return true;
}

bool RawMjpegSplitter::ReadPicture(MediaData* video) {
    int32_t length = 0;
    Status status;
    {
        std::lock_guard lock(m_ReaderLock);
        status = m_pDataReader->ReadWholeFrame(fmt::kJpegSoiMarker.data(), fmt::kJpegEoiMarker.data(),
                                               m_picture.data(), &length, m_pictureCapacity);
    }
    if (status != UMC_OK || length <= 0 || static_cast<uint32_t>(length) > m_pictureCapacity) return false;
    if (video) {
        const std::span<uint8_t> slot(video->GetDataPointer(), video->GetBufferSize());
        const size_t size =
            CompleteMjpegPicture(std::span<const uint8_t>(m_picture.data(), size_t(length)), slot);
        if (size > 0) video->SetDataSize(size);
        video->SetTime(m_videoTime, kTimeUnknown);
    }
    m_videoTime += 1.0 / m_format.FrameRate;
    ++m_pictureCounter;
    return true;
}

bool RawMjpegSplitter::WaitedTooLong() {
    const uint32_t now = m_clock.milliseconds();
    if (!m_waitingSince) m_waitingSince = now;
    return now - *m_waitingSince >= kPartnerWaitMs;
}

RawSplitter::RoundResult RawMjpegSplitter::ReadRound(MediaData* video, MediaData* audio) {
    // Each reader call takes the lock on its own, so the pushes get in between: a picture whose
    // bytes were pushed may be read before its PCM has landed. Reading them in pairs keeps every
    // picture on the clock of its own chunk.
    if (!m_chunkOwed && ReadPcm(audio)) {
        m_chunkOwed = m_picturesExpected;
        m_soundExpected = true;
        m_waitingSince.reset();
    }
    // A picture is read once its chunk is; without sound (or with nobody taking it, its track let
    // go), or while the pictures have stayed away, whenever it comes.
    bool pictureDue = m_chunkOwed || !m_soundExpected || !m_picturesExpected || !audio;
    if (!pictureDue && WaitedTooLong()) {
        plat::log(plat::LogLevel::Info, kLogComponent, "%s: no sound for %u ms; pictures go on alone", kName,
                  kPartnerWaitMs);
        m_soundExpected = false;
        m_waitingSince.reset();
        pictureDue = true;
    }
    if (!pictureDue) return RoundResult::Continue;
    if (ReadPicture(video)) {
        m_chunkOwed = false;
        m_picturesExpected = true;
        m_waitingSince.reset();
    } else if (m_chunkOwed && WaitedTooLong()) {
        plat::log(plat::LogLevel::Info, kLogComponent, "%s: no picture for %u ms; sound goes on alone", kName,
                  kPartnerWaitMs);
        m_chunkOwed = m_picturesExpected = false;
        m_waitingSince.reset();
    }
    return RoundResult::Continue;
}

void RawMjpegSplitter::ClearLayout() {
    m_nTracks = 0;
    m_Width = m_Height = 0;
    m_format = {};
    m_pictureCapacity = 0;
    m_period = {};
}

}  // namespace UMC
