/*
 * Builds the one video track of an elementary stream file. The shared index builder cuts the
 * pictures and collects the headers in front of the first picture. The subclass's ParseSequence
 * supplies size and rate from those headers. Each picture is then timed at its position divided by
 * the rate.
 */
#include "ElementarySplitter.h"

#include "ColorFormat.h"

namespace UMC {

namespace {

constexpr size_t kStartCodeSize = 4;

}  // namespace

Status ElementarySplitter::BuildLayout(ContainerLayout& layout) {
    ElementaryLayout stream;
    const Status status = BuildElementaryIndex(*m_pReader, m_ReaderLock, Format(), stream);
    if (status != UMC_OK) return status;
    std::optional<Sequence> sequence;
    // The headers begin with a 4-byte start code, so only the bytes after it are parsed; headers
    // no longer than the code give no sequence.
    if (stream.headers.size() > kStartCodeSize)
        sequence = ParseSequence(std::span<const uint8_t>(stream.headers).subspan(kStartCodeSize));

    VideoStreamInfo info;
    info.CodingType = CodingType();
    info.ColorFormat = YUV420;
    info.FrameRate = sequence && sequence->frameRate > 0 ? sequence->frameRate : kDefaultFrameRate;
    if (sequence) {
        info.Width = sequence->width;
        info.Height = sequence->height;
    }
    // Presentation and decode times are the same, index over rate: at 25 pictures a second,
    // picture 50 sits at 2.0 s, and 250 pictures last 10 s.
    for (size_t i = 0; i < stream.entries.size(); ++i)
        stream.entries[i].pts = stream.entries[i].dts = static_cast<double>(i) / info.FrameRate;
    info.Duration = static_cast<double>(stream.entries.size()) / info.FrameRate;

    ContainerTrack track;
    track.trackType = TrackType();
    track.info = info;
    track.decoderSpecific = std::move(stream.headers);
    track.entries = std::move(stream.entries);
    layout.duration = info.Duration;
    layout.tracks.push_back(std::move(track));
    return UMC_OK;
}

}  // namespace UMC
