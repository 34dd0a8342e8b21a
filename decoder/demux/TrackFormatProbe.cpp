#include "TrackFormatProbe.h"

#include <array>

#include "Ac3SyncInfo.h"
#include "FrameRate.h"
#include "MpegAudioHeader.h"

namespace UMC {

namespace {

constexpr int32_t kDecodedBits = 16;
constexpr size_t kMpegHeaderSize = 4;
constexpr size_t kAc3HeaderSize = 8;

bool DescribeMpegAudio(std::span<const uint8_t> payload, AudioStreamInfo& info) {
    for (size_t i = 0; i + kMpegHeaderSize <= payload.size(); ++i) {
        fmt::MpegAudioFrameHeader header;
        if (payload[i] != 0xFF || fmt::ReadMpegAudioFrameHeader(payload.subspan(i, kMpegHeaderSize),
                                                                header) != fmt::ParseStatus::Ok)
            continue;
        const bool mono = (payload[i + 3] >> 6) == 3;
        info.Channels = mono ? 1 : 2;
        info.SamplesPerSec = static_cast<int32_t>(header.samplingFrequency);
        info.BitRate = static_cast<int32_t>(header.bitRate);
        info.BitsPerSample = kDecodedBits;
        return true;
    }
    return false;
}

// ATSC A/52 syncinfo and the start of the bit stream information.
bool DescribeAc3(std::span<const uint8_t> payload, AudioStreamInfo& info) {
    constexpr std::array<int32_t, 8> kChannelsOfMode = {2, 1, 2, 3, 3, 4, 4, 5};
    for (size_t i = 0; i + kAc3HeaderSize <= payload.size(); ++i) {
        fmt::Ac3SyncInfo sync;
        if (payload[i] != 0x0B || fmt::ReadAc3SyncInfo(payload.subspan(i), sync) != fmt::ParseStatus::Ok)
            continue;
        // acmod (3 bits), the mix levels its mode carries (2 bits each), then lfeon.
        const uint16_t bits = static_cast<uint16_t>(payload[i + 6] << 8 | payload[i + 7]);
        const uint8_t acmod = bits >> 13;
        int position = 13;
        if ((acmod & 1) && acmod != 1) position -= 2;
        if (acmod & 4) position -= 2;
        if (acmod == 2) position -= 2;
        const bool lfe = (bits >> (position - 1)) & 1;
        info.Channels = kChannelsOfMode[acmod] + (lfe ? 1 : 0);
        info.SamplesPerSec = static_cast<int32_t>(sync.sampleRate);
        info.BitRate = static_cast<int32_t>(sync.bitRate);
        info.BitsPerSample = kDecodedBits;
        return true;
    }
    return false;
}

double FrameRateOfCode(uint8_t code) {
    for (const fmt::FrameRate& row : fmt::kFrameRates)
        if (row.code == code) return row.rate;
    return 0.0;
}

}  // namespace

bool DescribeVideoFromPayload(std::span<const uint8_t> payload, VideoStreamInfo& info) {
    constexpr size_t kSequenceHeaderSize = 8;
    for (size_t i = 0; i + kSequenceHeaderSize <= payload.size(); ++i) {
        if (payload[i] != 0 || payload[i + 1] != 0 || payload[i + 2] != 1 || payload[i + 3] != 0xB3) continue;
        const int32_t width = payload[i + 4] << 4 | payload[i + 5] >> 4;
        const int32_t height = (payload[i + 5] & 0x0F) << 8 | payload[i + 6];
        if (width == 0 || height == 0) continue;
        info.Width = width;
        info.Height = height;
        if (info.FrameRate <= 0) info.FrameRate = FrameRateOfCode(payload[i + 7] & 0x0F);
        return true;
    }
    return false;
}

bool DescribeAudioFromPayload(std::span<const uint8_t> payload, AudioStreamInfo& info) {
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
    VideoStreamInfo announced = info;
    return DescribeVideoFromPayload(payload, announced) &&
           (announced.Width != info.Width || announced.Height != info.Height);
}

}  // namespace UMC
