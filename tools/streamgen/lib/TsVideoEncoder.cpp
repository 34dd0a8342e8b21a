// The test picture through libavcodec's MPEG-2 video encoder.
#include "TsVideoEncoder.h"

#include <array>

#include "TestPattern.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace streamgen {

namespace {

constexpr int kMainProfile = 4;
constexpr int kHighLevel = 4;
constexpr int kHigh1440Level = 6;
constexpr int kMainLevel = 8;
// These nominal rates reach the sequence header through rc_max_rate, not through the average that
// is encoded.
constexpr int64_t kHdv1080Rate = 25000000;
constexpr int64_t kHdv720Rate = 19700000;

// The sample aspects give the display shapes: 1440 × 4/3 = 1920, so 1440×1080 shows as 16:9; 720 ×
// 8/9 = 640, so 480i60 shows as 4:3; 1280×720 and 1920×1080 use square samples. The array size
// must equal the number of entries.
constexpr std::array<TsVideoPreset, 12> kPresets = {{
    {"1080i60", 1440, 1080, 30000, 1001, true, kMainProfile, kHigh1440Level, 4, 3, kHdv1080Rate},
    {"1080i50", 1440, 1080, 25, 1, true, kMainProfile, kHigh1440Level, 4, 3, kHdv1080Rate},
    {"1080p30", 1440, 1080, 30000, 1001, false, kMainProfile, kHigh1440Level, 4, 3, kHdv1080Rate},
    {"1080p25", 1440, 1080, 25, 1, false, kMainProfile, kHigh1440Level, 4, 3, kHdv1080Rate},
    {"1080p24", 1440, 1080, 24000, 1001, false, kMainProfile, kHigh1440Level, 4, 3, kHdv1080Rate},
    {"720p60", 1280, 720, 60000, 1001, false, kMainProfile, kHigh1440Level, 1, 1, kHdv720Rate},
    {"720p50", 1280, 720, 50, 1, false, kMainProfile, kHigh1440Level, 1, 1, kHdv720Rate},
    {"720p30", 1280, 720, 30000, 1001, false, kMainProfile, kHigh1440Level, 1, 1, kHdv720Rate},
    {"720p25", 1280, 720, 25, 1, false, kMainProfile, kHigh1440Level, 1, 1, kHdv720Rate},
    {"720p24", 1280, 720, 24000, 1001, false, kMainProfile, kHigh1440Level, 1, 1, kHdv720Rate},
    {"1920i60", 1920, 1080, 30000, 1001, true, kMainProfile, kHighLevel, 1, 1, kHdv1080Rate},
    {"480i60", 720, 480, 30000, 1001, true, kMainProfile, kMainLevel, 8, 9, 8000000},
}};

// Used only when a GOP holds more than two pictures; shorter GOPs get no B pictures.
constexpr int kMaxBFrames = 2;
constexpr int kVbvBufferBits = 9781248;  // the largest VBV buffer that MP@H-14 allows

}  // namespace

std::span<const TsVideoPreset> TsVideoPresets() { return kPresets; }

// Matches the exact name with a linear search. The returned pointer points into the static table,
// so it never dangles.
const TsVideoPreset* FindTsVideoPreset(std::string_view name) {
    for (const auto& p : kPresets) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

TsVideoEncoder::TsVideoEncoder(const TsVideoPreset& preset, int gopLength, int64_t encodeBitRate,
                               std::string* error)
    : m_Preset(preset) {
    if (!m_Codec.allocate(AV_CODEC_ID_MPEG2VIDEO, "MPEG-2 video", error)) return;
    AVCodecContext* c = m_Codec.context.get();
    c->width = preset.width;
    c->height = preset.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // A time base of one picture period makes pts a display index, and the packets' pts and dts
    // come back in picture periods. The generator's pes90 relies on this.
    c->time_base = AVRational{preset.rateDen, preset.rateNum};
    c->framerate = AVRational{preset.rateNum, preset.rateDen};
    c->sample_aspect_ratio = AVRational{preset.sarNum, preset.sarDen};
    c->gop_size = gopLength;
    c->max_b_frames = gopLength > kMaxBFrames ? kMaxBFrames : 0;
    c->bit_rate = encodeBitRate;
    // The sequence header carries the maximum rate: the nominal one of the format.
    c->rc_max_rate = preset.nominalBitRate;
    c->rc_buffer_size = kVbvBufferBits;
    c->profile = preset.profile;
    c->level = preset.level;
    c->thread_count = 1;
    // Closed GOPs decode without the previous GOP; the generator keeps the closed_gop bit when it
    // rewrites the time code.
    c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    if (preset.interlaced) c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    // The test picture never changes, so a motion search would find nothing.
    av_opt_set(c->priv_data, "motion_est", "zero", 0);
    av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);  // GOPs only by length
    // Together with sc_threshold and the gop_size, this keeps every GOP exactly gopLength pictures
    // long.
    av_opt_set(c->priv_data, "mpv_flags", "+strict_gop", 0);
    if (!m_Codec.open("the MPEG-2 video encoder refused the settings", error)) return;

    if (!m_Codec.allocatePicture(error)) return;
    AVFrame* f = m_Codec.frame.get();
    // Copied into a plain int array, which is the form fillPlanar takes for strides.
    const int strides[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
    // The test picture is drawn once here; encode re-sends the same content each time.
    TestPicture::fillPlanar(f->data, strides, c->width, c->height, 1, 1);
    f->interlaced_frame = preset.interlaced ? 1 : 0;
    f->top_field_first = preset.interlaced ? 1 : 0;
}

bool TsVideoEncoder::encode(int64_t index, std::vector<TsEncodedPicture>& out) {
    AVFrame* f = m_Codec.frame.get();
    // The encoder keeps a reference to the frame it was given: hand it a fresh one each time.
    if (av_frame_make_writable(f) < 0) return false;
    // The display index; with the time base above, it is also the time in picture periods.
    f->pts = index;
    if (avcodec_send_frame(m_Codec.context.get(), f) < 0) return false;
    return drain(out);
}

bool TsVideoEncoder::flush(std::vector<TsEncodedPicture>& out) {
    // A null frame starts draining, and drain then collects what the encoder still holds.
    if (avcodec_send_frame(m_Codec.context.get(), nullptr) < 0) return false;
    return drain(out);
}

// Runs until the encoder wants input (EAGAIN) or has nothing left (EOF); both count as success.
bool TsVideoEncoder::drain(std::vector<TsEncodedPicture>& out) {
    AVPacket* packet = m_Codec.packet.get();
    for (;;) {
        const int r = avcodec_receive_packet(m_Codec.context.get(), packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        TsEncodedPicture p;
        // Copied out because the same packet is refilled on the next receive.
        p.data.assign(packet->data, packet->data + packet->size);
        p.pts = packet->pts;
        p.dts = packet->dts;
        p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        out.push_back(std::move(p));
        // Must be released before the next avcodec_receive_packet reuses the packet.
        av_packet_unref(packet);
    }
}

}  // namespace streamgen
