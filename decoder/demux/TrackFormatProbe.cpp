/*
 * Fills the format fields a track's program map leaves open from the track's first bytes. The
 * audio helpers try every byte offset until a frame header parses. The video reader jumps from one
 * sequence header start code to the next. AwaitsSequenceHeader and AnnouncesOtherPictureSize
 * compare against what the video reader filled in, to tell a track that cannot be sized yet from
 * one whose picture size changed.
 */
#include "TrackFormatProbe.h"

#include "Ac3SyncInfo.h"
#include "FrameRate.h"
#include "Mpeg2VideoHeaders.h"
#include "MpegAudioHeader.h"
#include "StartCode.h"

namespace UMC {

namespace {

constexpr int32_t kDecodedBits = 16;
constexpr size_t kMpegHeaderSize = 4;

bool DescribeMpegAudio(std::span<const uint8_t> payload, AudioStreamInfo& info) {
    // Each offset is tried because the payload need not begin on a frame. A payload shorter than
    // the 4-byte header returns false without reading.
    for (size_t i = 0; i + kMpegHeaderSize <= payload.size(); ++i) {
        fmt::MpegAudioFrameHeader header;
        if (fmt::ReadMpegAudioFrameHeader(payload.subspan(i, kMpegHeaderSize), header) !=
            fmt::ParseStatus::Ok)
            continue;
        info.Channels = header.channels();
        info.SamplesPerSec = static_cast<int32_t>(header.samplingFrequency);
        info.BitRate = static_cast<int32_t>(header.bitRate);
        info.BitsPerSample = kDecodedBits;
        return true;
    }
    return false;
}

bool DescribeAc3(std::span<const uint8_t> payload, AudioStreamInfo& info) {
    // The sync info and the channel info must both parse at the same offset, or the scan moves one
    // byte on.
    for (size_t i = 0; i + fmt::kAc3ChannelInfoBytes <= payload.size(); ++i) {
        fmt::Ac3SyncInfo sync;
        fmt::Ac3ChannelInfo channels;
        if (fmt::ReadAc3SyncInfo(payload.subspan(i), sync) != fmt::ParseStatus::Ok ||
            fmt::ReadAc3ChannelInfo(payload.subspan(i), channels) != fmt::ParseStatus::Ok)
            continue;
        info.Channels = channels.channels();
        info.SamplesPerSec = static_cast<int32_t>(sync.sampleRate);
        info.BitRate = static_cast<int32_t>(sync.bitRate);
        info.BitsPerSample = kDecodedBits;
        return true;
    }
    return false;
}

}  // namespace

// The first sequence header with a picture size, read up to frame_rate_code.
bool DescribeVideoFromPayload(std::span<const uint8_t> payload, VideoStreamInfo& info) {
    for (size_t at = fmt::FindStartCode(payload, 0, fmt::kSequenceHeaderCode); at != fmt::kNoStartCode;
         at = fmt::FindStartCode(payload, at + 1, fmt::kSequenceHeaderCode)) {
        fmt::SequenceHeader header;
        // A header whose format cannot be read ends the search with false; later start codes are
        // not tried.
        if (fmt::ParseSequencePictureFormat(payload.subspan(at), header) != fmt::ParseStatus::Ok)
            return false;
        // A header giving a zero width or height is passed over, and the search resumes one byte
        // after its start code.
        if (header.horizontalSize == 0 || header.verticalSize == 0) continue;
        info.Width = header.horizontalSize;
        info.Height = header.verticalSize;
        // A rate already known is kept. An unknown rate code leaves 0.
        if (info.FrameRate <= 0) {
            const fmt::FrameRate* rate = fmt::FrameRateOfCode(header.frameRateCode);
            info.FrameRate = rate ? rate->rate : 0.0;
        }
        return true;
    }
    return false;
}

bool DescribeAudioFromPayload(std::span<const uint8_t> payload, AudioStreamInfo& info) {
    // MPEG audio is matched by either coding bit; AC-3 needs an exact match. Any other coding
    // leaves info untouched and returns false.
    if (info.CodingType & (MPEG1_AUDIO | MPEG2_AUDIO)) return DescribeMpegAudio(payload, info);
    if (info.CodingType == AC3_AUDIO) return DescribeAc3(payload, info);
    return false;
}

bool AwaitsSequenceHeader(const VideoStreamInfo& info) {
    const bool mpeg = info.CodingType == MPEG1_VIDEO || info.CodingType == MPEG2_VIDEO;
    return mpeg && (info.Width <= 0 || info.Height <= 0);
}

bool AnnouncesOtherPictureSize(std::span<const uint8_t> payload, const VideoStreamInfo& info) {
    const bool mpeg = info.CodingType == MPEG1_VIDEO || info.CodingType == MPEG2_VIDEO;
    if (!mpeg || info.Width <= 0 || info.Height <= 0) return false;
    // Works on a copy so `info` is never changed. For example, 720x576 described and a 1440x1080
    // header gives true, while the same size or no header gives false.
    VideoStreamInfo announced = info;
    return DescribeVideoFromPayload(payload, announced) &&
           (announced.Width != info.Width || announced.Height != info.Height);
}

}  // namespace UMC
