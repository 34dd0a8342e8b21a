#include "ContainerIndex.h"

#include <memory>
#include <numeric>

extern "C" {
#include <libavformat/avformat.h>
}

#include "AvHandles.h"
#include "AvcNalFraming.h"
#include "DvProfile.h"
#include "Log.h"
#include "MediaData.h"
#include "ReaderIoContext.h"

namespace UMC {

namespace {

constexpr const char* kLogComponent = "splitter";

constexpr uint8_t kAvcConfigurationVersion = 1;
constexpr int32_t kPcmBits = 16;
constexpr uint32_t kStereoMask = 3;
// MPEG-2 audio (ISO/IEC 13818-3) has the half sampling rates; its stream types follow MPEG-1's.
constexpr int kLowestMpeg1Rate = 32000;
constexpr int32_t kMpeg2AudioOffset = MPEG2_AUDIO - MPEG1_AUDIO;

struct FormatContextClose {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextClose>;

double SecondsOf(int64_t ts, AVRational base) { return ts == AV_NOPTS_VALUE ? -1.0 : ts * av_q2d(base); }

double RateOf(AVRational r) { return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0; }

const ContainerTrackKind* KindOf(const AVCodecParameters& par, std::span<const ContainerTagKind> tags) {
    for (const ContainerTagKind& row : tags)
        if (row.tag == par.codec_tag) return &row.kind;
    if (par.codec_id == AV_CODEC_ID_RAWVIDEO)
        return par.format == AV_PIX_FMT_YUYV422 ? &PackedYuy2Kind() : nullptr;
    return FindContainerTrackKind(par.codec_id);
}

std::span<const uint8_t> ExtradataOf(const AVCodecParameters& par) {
    if (!par.extradata || par.extradata_size <= 0) return {};
    return {par.extradata, static_cast<size_t>(par.extradata_size)};
}

double StreamDuration(const AVStream& st, const AVFormatContext& ctx) {
    if (st.duration != AV_NOPTS_VALUE && st.duration > 0) return SecondsOf(st.duration, st.time_base);
    return ctx.duration > 0 ? static_cast<double>(ctx.duration) / AV_TIME_BASE : -1.0;
}

VideoStreamInfo VideoInfoOf(const AVStream& st, const AVFormatContext& ctx, const ContainerTrackKind& kind) {
    const AVCodecParameters& par = *st.codecpar;
    VideoStreamInfo info;
    info.Width = par.width;
    info.Height = par.height;
    info.ColorFormat = kind.colorFormat;
    info.CodingType = kind.codingType;
    info.FrameRate = RateOf(st.avg_frame_rate) > 0 ? RateOf(st.avg_frame_rate) : RateOf(st.r_frame_rate);
    info.Duration = StreamDuration(st, ctx);
    info.BitRate = static_cast<int32_t>(std::min<int64_t>(par.bit_rate, INT32_MAX));
    if (par.sample_aspect_ratio.num > 0 && par.sample_aspect_ratio.den > 0 && par.width > 0 &&
        par.height > 0) {
        const int64_t x = int64_t{par.width} * par.sample_aspect_ratio.num;
        const int64_t y = int64_t{par.height} * par.sample_aspect_ratio.den;
        const int64_t g = std::gcd(x, y);
        info.AspectRatioX = static_cast<int32_t>(x / g);
        info.AspectRatioY = static_cast<int32_t>(y / g);
    }
    return info;
}

AudioStreamInfo AudioInfoOf(const AVStream& st, const AVFormatContext& ctx, const ContainerTrackKind& kind) {
    const AVCodecParameters& par = *st.codecpar;
    AudioStreamInfo info;
    info.Channels = par.ch_layout.nb_channels;
    info.SamplesPerSec = par.sample_rate;
    // The decoders give 16-bit samples, the PCM tracks are 16-bit.
    info.BitsPerSample = kPcmBits;
    info.CodingType = kind.codingType;
    if (kind.trackType == TRACK_MPEGA && par.sample_rate > 0 && par.sample_rate < kLowestMpeg1Rate)
        info.CodingType += kMpeg2AudioOffset;
    info.BitRate = par.bit_rate > 0 ? static_cast<int32_t>(std::min<int64_t>(par.bit_rate, INT32_MAX))
                                    : info.SamplesPerSec * info.Channels * info.BitsPerSample;
    info.ChannelMask = par.ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                           ? static_cast<uint32_t>(par.ch_layout.u.mask)
                       : info.Channels == 2 ? kStereoMask
                                            : 0;
    info.Duration = StreamDuration(st, ctx);
    // PCM in another layout than 16-bit little-endian is converted by the player: it names the layout.
    if (kind.trackType == TRACK_PCM) info.CodingSubtype = par.codec_id;
    return info;
}

// The track of a stream, without its entries; false for a stream nothing here can play.
bool DescribeTrack(const AVStream& st, const AVFormatContext& ctx, std::span<const ContainerTagKind> tags,
                   ContainerTrack& track) {
    const AVCodecParameters& par = *st.codecpar;
    const ContainerTrackKind* kind = KindOf(par, tags);
    if (!kind) {
        // Said, not passed over in silence: the file may play without it.
        if (par.codec_type == AVMEDIA_TYPE_AUDIO || par.codec_type == AVMEDIA_TYPE_VIDEO)
            plat::log(plat::LogLevel::Warn, kLogComponent,
                      "%s track %d (%s) is not played: no decoder for it here",
                      par.codec_type == AVMEDIA_TYPE_AUDIO ? "the sound" : "the picture", st.index,
                      avcodec_get_name(par.codec_id));
        return false;
    }
    track.trackType = kind->trackType;
    const std::span<const uint8_t> extradata = ExtradataOf(par);
    switch (kind->trackType) {
        case TRACK_H264:
            // Samples in the byte-stream form already carry no length prefixes to replace.
            if (extradata.empty() || extradata[0] != kAvcConfigurationVersion) return false;
            track.decoderSpecific = fmt::AvcParameterSetsAnnexB(extradata);
            break;
        case TRACK_AAC:
            track.aac = fmt::ParseAudioSpecificConfig(extradata);
            if (!track.aac) return false;
            track.decoderSpecific.assign(extradata.begin(), extradata.end());
            break;
        default:
            track.decoderSpecific.assign(extradata.begin(), extradata.end());
            break;
    }
    if (IsVideoTrack(kind->trackType))
        track.info = VideoInfoOf(st, ctx, *kind);
    else
        track.info = AudioInfoOf(st, ctx, *kind);
    return true;
}

// A DV track's data rate, told by the size of its first frame.
void ClassifyDv(ContainerTrack& track) {
    if (track.trackType != TRACK_DVSD || track.entries.empty()) return;
    auto& info = std::get<VideoStreamInfo>(track.info);
    switch (fmt::DvDataRateOfFrameBytes(track.entries.front().size).megabits) {
        case 100:
            track.trackType = TRACK_DVHD;
            info.CodingType = DIGITAL_VIDEO_HD;
            break;
        case 50:
            track.trackType = TRACK_DV50;
            info.CodingType = DIGITAL_VIDEO_50;
            break;
        default:
            break;
    }
}

// libavformat puts an encoder's priming (and what an edit list leaves out) before the presentation's
// start, at times below 0: the player does not play that sound.
void MarkPresentationStart(ContainerTrack& track) {
    auto* info = std::get_if<AudioStreamInfo>(&track.info);
    if (info && !track.entries.empty() && track.entries.front().Time() < 0.0) info->PlayFrom = 0.0;
}

// A stream that says no rate has one picture per time-base tick between its first and last.
void FillFrameRate(ContainerTrack& track) {
    auto* info = std::get_if<VideoStreamInfo>(&track.info);
    if (!info || info->FrameRate > 0 || track.entries.size() < 2) return;
    const double span = track.entries.back().Time() - track.entries.front().Time();
    if (span > 0) info->FrameRate = static_cast<double>(track.entries.size() - 1) / span;
}

}  // namespace

Status BuildContainerIndex(DataReader& reader, std::mutex& readerLock, const char* formatName,
                           std::span<const ContainerTagKind> tags, ContainerLayout& layout) {
    layout = {};
    ReaderIoContext io(reader, readerLock);
    AVFormatContext* raw = avformat_alloc_context();
    if (!io.Get() || !raw) {
        avformat_free_context(raw);
        return UMC_ERR_ALLOC;
    }
    raw->pb = io.Get();
    // The packets are the container's samples as stored: no parser may cut or join them, so that
    // each one's position and size name bytes in the file.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    if (avformat_open_input(&raw, nullptr, av_find_input_format(formatName), nullptr) < 0) {
        plat::log(plat::LogLevel::Error, kLogComponent, "%s: the file's headers cannot be read", formatName);
        return UMC_ERR_INVALID_STREAM;
    }
    FormatContextPtr ctx(raw);
    // Some sample entries leave the picture size or the sound layout to the stream itself.
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0)
        plat::log(plat::LogLevel::Info, kLogComponent, "%s: the streams' parameters are not all known",
                  formatName);

    std::vector<int> trackOf(ctx->nb_streams, -1);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream& st = *ctx->streams[i];
        ContainerTrack track;
        if (!DescribeTrack(st, *ctx, tags, track)) {
            st.discard = AVDISCARD_ALL;
            continue;
        }
        trackOf[i] = static_cast<int>(layout.tracks.size());
        layout.tracks.push_back(std::move(track));
    }

    const AvPacketPtr packet(av_packet_alloc());
    if (!packet) return UMC_ERR_ALLOC;
    for (;;) {
        AVPacket* pkt = packet.get();
        if (av_read_frame(ctx.get(), pkt) < 0) break;
        const int track = pkt->stream_index >= 0 && pkt->stream_index < static_cast<int>(trackOf.size())
                              ? trackOf[pkt->stream_index]
                              : -1;
        // A packet without a position cannot be read again through the input.
        if (track >= 0 && pkt->pos >= 0 && pkt->size > 0) {
            const AVRational base = ctx->streams[pkt->stream_index]->time_base;
            IndexEntry entry;
            entry.offset = static_cast<uint64_t>(pkt->pos);
            entry.size = static_cast<uint32_t>(pkt->size);
            entry.dts = SecondsOf(pkt->dts, base);
            entry.pts = pkt->pts != AV_NOPTS_VALUE ? SecondsOf(pkt->pts, base) : entry.dts;
            const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            const bool video = IsVideoTrack(layout.tracks[track].trackType);
            entry.frameType = key ? TrackIndex::kKeyFrameType : video ? P_PICTURE : NONE_PICTURE;
            layout.tracks[track].entries.push_back(entry);
        }
        av_packet_unref(pkt);
    }
    layout.duration = ctx->duration > 0 ? static_cast<double>(ctx->duration) / AV_TIME_BASE : -1.0;

    std::erase_if(layout.tracks, [](const ContainerTrack& t) { return t.entries.empty(); });
    for (ContainerTrack& track : layout.tracks) {
        ClassifyDv(track);
        FillFrameRate(track);
        MarkPresentationStart(track);
    }
    if (layout.tracks.empty()) {
        plat::log(plat::LogLevel::Error, kLogComponent, "%s: no track with a sample this system plays",
                  formatName);
        return UMC_ERR_INVALID_STREAM;
    }
    return UMC_OK;
}

}  // namespace UMC
