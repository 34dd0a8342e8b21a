// Synthetic HDV and MPEG-2 transport streams.
#include "TsStreamGenerator.h"

#include <algorithm>

#include "Mpeg2VideoHeaders.h"
#include "PesHeader.h"
#include "PsiSection.h"
#include "StreamFile.h"
#include "TsAudioEncoder.h"
#include "TsHdvAux.h"
#include "TsPacketWriter.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace streamgen {

namespace {

using fmt::kAudioStreamId;
using fmt::kExtensionStartCode;
using fmt::kGroupStartCode;
using fmt::kPatTableId;
using fmt::kPmtTableId;
using fmt::kVideoStreamId;

// Passed to writeSection as the PAT's table id extension, which is where a PAT carries its
// transport_stream_id.
constexpr uint16_t kTransportStreamId = 1;
// Tag of the descriptor that PmtBody builds: tag, length 4, then the four ASCII letters of the
// registration.
constexpr uint8_t kRegistrationDescriptor = 0x05;
constexpr uint8_t kStreamTypeVideo = fmt::kStreamTypeMpeg2Video;
constexpr uint8_t kStreamTypeAudio = fmt::kStreamTypeMpegAudio;
constexpr uint8_t kStreamTypeAuxA0 = fmt::kStreamTypeHdvAuxA0;
constexpr uint8_t kStreamTypeAuxA1 = fmt::kStreamTypeHdvAuxA1;
constexpr uint8_t kStreamTypeAuxA2 = fmt::kStreamTypeHdvAuxA2;

constexpr uint64_t kStartDelay90 = 27000;  // first DTS 0.3 s after the first packet
constexpr uint64_t kPsiInterval90 = 9000;  // PAT and PMT every 100 ms
// Ticks of the 90 kHz PES clock per Layer II frame. The product is taken before the division so
// that little is lost to truncation; for example, 1152 samples at 48 kHz would give 2160.
constexpr uint64_t kAudioFrame90 = kPesClockHz * TsAudioEncoder::kFrameSamples / TsAudioEncoder::kSampleRate;

// Compared with the upper four bits of the byte that follows an extension start code.
constexpr uint8_t kPictureCodingExtension = fmt::EXT_PICTURE_CODING;
constexpr uint8_t kRepeatFirstField = 0x02;  // fourth byte of the picture coding extension

// Rounds the picture rate to the nearest integer: 30000/1001 gives (30000 + 500) / 1001 = 30,
// 60000/1001 gives 60, and 25/1 stays 25.
int RoundedRate(const TsVideoPreset& p) { return (p.rateNum + p.rateDen / 2) / p.rateDen; }
// Time codes count at most 30 frames a second; at 50 and 60 pictures a second two pictures share one.
int TimecodeRate(const TsVideoPreset& p) {
    const int r = RoundedRate(p);
    // For example, 60 pictures a second gives 30 and 50 gives 25, while 24, 25 and 30 stay as they
    // are.
    return r > 30 ? r / 2 : r;
}

int DefaultGopLength(const TsVideoPreset& p) {
    const int r = RoundedRate(p);
    // Six pictures above 30 a second and twelve at 25. Every other rate, 24 included, gets
    // fifteen.
    return r > 30 ? 6 : r == 25 ? 12 : 15;
}

// The four bytes after a group_of_pictures start code: time_code, closed_gop, broken_link.
uint32_t GopTimeCodeBits(const DvTimecode& tc, uint32_t keep) {
    // Bit layout: drop_frame at bit 31 (left 0), hours at 30..26, minutes at 25..20, the marker at
    // 19, seconds at 18..13 and frames at 12..7. The low 7 bits come from `keep`, so the encoder's
    // closed_gop and broken_link survive.
    constexpr uint32_t kMarker = 1u << 19;
    return uint32_t(tc.hours) << 26 | uint32_t(tc.minutes) << 20 | kMarker | uint32_t(tc.seconds) << 13 |
           uint32_t(tc.frames) << 7 | (keep & 0x7F);
}

// Reverses GopTimeCodeBits field by field; the drop_frame, marker and low 7 bits are dropped.
DvTimecode GopTimeCode(uint32_t bits) {
    return {static_cast<int>(bits >> 26 & 0x1F), static_cast<int>(bits >> 20 & 0x3F),
            static_cast<int>(bits >> 13 & 0x3F), static_cast<int>(bits >> 7 & 0x3F)};
}

// Each entry is 4 bytes: a 16-bit program number, then three reserved bits set to one over a
// 13-bit PID. Program 0 is the network PID entry.
std::vector<uint8_t> PatBody(bool nitEntry) {
    std::vector<uint8_t> b;
    auto entry = [&](uint16_t program, uint16_t pid) {
        b.insert(b.end(), {static_cast<uint8_t>(program >> 8), static_cast<uint8_t>(program),
                           static_cast<uint8_t>(0xE0 | pid >> 8), static_cast<uint8_t>(pid)});
    };
    if (nitEntry) entry(0, TsPids::kNit);
    entry(kTsProgramNumber, TsPids::kPmt);
    return b;
}

// Layout: PCR_PID, program_info_length (four reserved bits set), the optional registration
// descriptor, then one 5-byte entry per elementary stream with an empty ES_info loop (0xF0 0x00).
std::vector<uint8_t> PmtBody(const TsStreamOptions& o) {
    std::vector<uint8_t> info;
    if (o.registration != TsRegistration::None) {
        const char* id = o.registration == TsRegistration::Tshv ? "TSHV" : "MTRM";
        info = {kRegistrationDescriptor, 4, uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3])};
    }
    // The video PID doubles as the PCR PID.
    std::vector<uint8_t> b = {
        static_cast<uint8_t>(0xE0 | TsPids::kVideo >> 8), static_cast<uint8_t>(TsPids::kVideo),
        static_cast<uint8_t>(0xF0 | info.size() >> 8), static_cast<uint8_t>(info.size())};
    b.insert(b.end(), info.begin(), info.end());
    auto stream = [&](uint8_t type, uint16_t pid) {
        b.insert(b.end(),
                 {type, static_cast<uint8_t>(0xE0 | pid >> 8), static_cast<uint8_t>(pid), 0xF0, 0x00});
    };
    stream(kStreamTypeVideo, TsPids::kVideo);
    if (o.audio) stream(kStreamTypeAudio, TsPids::kAudio);
    // TSHV programs list both A0 and A1, while MTRM programs list only A2; with no registration,
    // only video and audio appear.
    if (o.registration == TsRegistration::Tshv) {
        stream(kStreamTypeAuxA0, TsPids::kAuxA0);
        stream(kStreamTypeAuxA1, TsPids::kAuxA1);
    } else if (o.registration == TsRegistration::Mtrm) {
        stream(kStreamTypeAuxA2, TsPids::kAuxA2);
    }
    return b;
}

// Start codes of one coded picture up to its first slice: offsets of 00 00 01 xx.
template <class Fn>
void ForEachHeaderStartCode(std::vector<uint8_t>& data, Fn&& fn) {
    // Scans byte by byte, so `fn` receives the offset of the first 00 of every 00 00 01 xx. Since
    // `data` is not const, `fn` may patch the header in place.
    for (size_t i = 0; i + 4 <= data.size(); ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const uint8_t code = data[i + 3];
        // Slice start codes run from 0x01 to 0xAF. The first one ends the headers, so no slice
        // data is ever touched.
        if (code >= 0x01 && code <= 0xAF) return;  // slices follow
        fn(i, code);
    }
}

// Unit of the multiplex: what goes out when.
struct MuxUnit {
    // The enum order is the tie-break in generate's sort: at equal send times, PSI goes out before
    // video and video before audio.
    enum Kind { Psi = 0, Video = 1, Audio = 2 } kind;
    // Send time in 90 kHz ticks counted from the first packet, without kStartDelay90.
    uint64_t send90;
    // Index into the decode-order pictures for Video, the audio frame number for Audio, and unused
    // for Psi.
    size_t index;
};

}  // namespace

// Checks in order and reports the first problem found. The preset comes first because the time
// code checks need its rate. A gopLength of 0 is accepted and means the default.
const char* TsOptionsProblem(const TsStreamOptions& o) {
    const TsVideoPreset* preset = FindTsVideoPreset(o.preset);
    if (!preset) return "unknown video preset";
    if (o.packetSize != kTsPacketBytes && o.packetSize != kTsSourcePacketBytes)
        return "packets are 188 or 192 bytes";
    if (o.gops < 1 || o.gopLength < 0 || o.gopLength > 60) return "GOP count or length out of range";
    if (o.pulldown < 0 || o.pulldown > 7) return "pulldown kind is 3 bits";
    // For example, 720p60 checks frames against 30, and 1080i50 checks them against 25.
    const int tcRate = TimecodeRate(*preset);
    if (!IsValidTimecode(o.timecode, tcRate))
        return "time code out of range (frames below the preset's 24, 25 or 30 a second)";
    if (!IsValidDateTime(o.recDateTime)) return "recording date/time out of range (years 2000..2099)";
    for (const TsJump& j : o.jumps) {
        // Only negative GOPs are rejected; a jump past the last GOP never matches in ValueAt, so
        // it has no effect.
        if (j.gop < 0) return "jump GOP must not be negative";
        if (j.timecode && !IsValidTimecode(*j.timecode, tcRate))
            return "jump time code out of range (frames below the preset's 24, 25 or 30 a second)";
        if (j.recDateTime && !IsValidDateTime(*j.recDateTime)) return "jump recording date/time out of range";
    }
    return nullptr;
}

TsStreamGenerator::TsStreamGenerator(TsStreamOptions options, std::string* error)
    : m_Options(std::move(options)) {
    // On failure, m_Preset stays nullptr, which makes valid() false, and m_GopLength stays 0.
    if (const char* why = TsOptionsProblem(m_Options)) {
        if (error) *error = why;
        return;
    }
    m_Preset = FindTsVideoPreset(m_Options.preset);
    m_GopLength = m_Options.gopLength > 0 ? m_Options.gopLength : DefaultGopLength(*m_Preset);
}

namespace {

// The value in force at picture n: the start value or that of the last jump at or before n, and
// the picture from which it counts.
template <class T>
std::pair<T, int64_t> ValueAt(const T& start, const std::vector<TsJump>& jumps,
                              std::optional<T> TsJump::*field, int gopLength, int64_t n) {
    // A jump wins when its picture is at or after the current value's start, so among jumps at one
    // GOP the last listed wins. Jumps without this field are skipped, which means a time code jump
    // does not restart the counting of the date.
    std::pair<T, int64_t> value{start, 0};
    for (const TsJump& j : jumps) {
        // Widened before the multiplication so that a large GOP number cannot overflow int.
        const int64_t at = int64_t{j.gop} * gopLength;
        if ((j.*field) && at <= n && at >= value.second) value = {*(j.*field), at};
    }
    return value;
}

}  // namespace

DvTimecode TsStreamGenerator::timecodeOf(int64_t n) const {
    const int rate = RoundedRate(*m_Preset);
    const int tcRate = TimecodeRate(*m_Preset);
    const auto [base, from] = ValueAt(m_Options.timecode, m_Options.jumps, &TsJump::timecode, m_GopLength, n);
    // Pictures since the base are scaled to time code frames and rounded down. At 60 pictures a
    // second with a time code rate of 30, picture 3 after the base is 3 × 30 / 60 = 1 frame on, so
    // pictures 2 and 3 share a time code.
    return TimecodeFromCount(TimecodeToCount(base, tcRate) + (n - from) * tcRate / rate, tcRate);
}

DvDateTime TsStreamGenerator::recDateTimeOf(int64_t n) const {
    const auto [base, from] =
        ValueAt(m_Options.recDateTime, m_Options.jumps, &TsJump::recDateTime, m_GopLength, n);
    // Whole seconds at the rounded rate: at 25 a second, picture 49 after the base adds 1 s. At
    // 29.97 the date counts 30 pictures per second.
    return CivilDateTime(CivilSeconds(base) + (n - from) / RoundedRate(*m_Preset));
}

std::vector<uint8_t> TsStreamGenerator::generate(std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::vector<uint8_t>{};
    };
    // An invalid generator has no preset, so nothing below can run.
    if (!valid()) return fail("invalid options");
    const TsVideoPreset& preset = *m_Preset;
    const TsStreamOptions& o = m_Options;

    // Pictures in decode order, with their GOP time codes and repeat_first_field set as asked.
    TsVideoEncoder video(preset, m_GopLength, o.encodeBitRate, error);
    // The encoder's constructor has already filled *error.
    if (!video.valid()) return {};
    std::vector<TsEncodedPicture> pictures;
    // Display indices run from 0 to count − 1. encode may give back fewer pictures than it takes
    // while B pictures wait, and flush returns the rest.
    const int64_t count = int64_t{o.gops} * m_GopLength;
    for (int64_t i = 0; i < count; ++i) {
        if (!video.encode(i, pictures)) return fail("the MPEG-2 video encoder failed");
    }
    if (!video.flush(pictures)) return fail("the MPEG-2 video encoder failed");
    // The encoder's GOP time code is read back as a display index at the rounded rate. For
    // example, with 15-picture GOPs, 00:00:00:15 becomes 15, and timecodeOf(15) supplies the value
    // to write.
    const int rate = RoundedRate(preset);
    for (TsEncodedPicture& p : pictures) {
        ForEachHeaderStartCode(p.data, [&](size_t at, uint8_t code) {
            // The 4 start code bytes and the 4 time code bytes must all lie inside the picture.
            if (code == kGroupStartCode && at + 8 <= p.data.size()) {
                uint8_t* v = &p.data[at + 4];
                const uint32_t old = uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | v[3];
                // The encoder counts the GOP's first picture from 00:00:00:00.
                const int64_t first = TimecodeToCount(GopTimeCode(old), rate);
                uint32_t bits = old;
                // AllOnes overwrites closed_gop and broken_link as well. Value keeps them, and any
                // other mode leaves the encoder's bytes as they were.
                if (o.timecodeMode == DvPackMode::AllOnes)
                    bits = 0xFFFFFFFFu;
                else if (o.timecodeMode == DvPackMode::Value)
                    bits = GopTimeCodeBits(timecodeOf(first), old);
                // Written back big-endian, matching the way `old` was read.
                for (int k = 0; k < 4; ++k) v[k] = static_cast<uint8_t>(bits >> (24 - 8 * k));
            } else if (code == kExtensionStartCode && at + 9 <= p.data.size() &&
                       p.data[at + 4] >> 4 == kPictureCodingExtension && o.repeatFirstField) {
                // The fourth byte of the extension, counting from the byte after the start code;
                // at + 9 <= size guarantees it exists.
                p.data[at + 7] |= kRepeatFirstField;
            }
        });
    }

    // One picture period in seconds, e.g. 1001/30000 for 1080i60.
    const AVRational frameTime{preset.rateDen, preset.rateNum};
    auto to90 = [&](int64_t frames) {
        // av_rescale_q rounds to the nearest tick. A 1080i60 picture is exactly 3003 ticks, and a
        // 720p60 picture (1501.5) rounds to 1502.
        return static_cast<uint64_t>(av_rescale_q(frames, frameTime, {1, 90000}));
    };
    // The first picture decodes at kStartDelay90 (its DTS is -1 with B pictures).
    auto pes90 = [&](int64_t frames) { return kStartDelay90 + to90(frames + 1); };
    // pes90 adds one picture so that the first DTS of −1 maps to kStartDelay90. At 1080i60,
    // firstPts = 27000 + 3003 = 30003.
    const uint64_t firstPts = pes90(0);
    // The time just after the last displayed picture, which bounds the audio and the PSI.
    const uint64_t end90 = pes90(count);

    std::vector<MuxUnit> units;
    // A picture is sent kStartDelay90 before its DTS, so the first picture in decode order is sent
    // at 0.
    for (size_t i = 0; i < pictures.size(); ++i)
        units.push_back({MuxUnit::Video, pes90(pictures[i].dts) - kStartDelay90, i});
    size_t audioFrames = 0;
    if (o.audio) {
        // Enough whole frames to cover firstPts up to end90, rounded up. For example, with 30
        // pictures at 1080i60 the span is 90090 ticks, which at 2160 a frame needs 42 frames.
        audioFrames = static_cast<size_t>((end90 - firstPts + kAudioFrame90 - 1) / kAudioFrame90);
        // Frame j is sent at j frames and presented at firstPts + j frames, so every audio frame
        // leads its PTS by firstPts.
        for (size_t j = 0; j < audioFrames; ++j) units.push_back({MuxUnit::Audio, j * kAudioFrame90, j});
    }
    // PSI starts at 0, so with the sort's tie-break a PAT and a PMT are the stream's first
    // packets; they repeat every 100 ms until the last picture's send window.
    for (uint64_t t = 0; t < end90 - kStartDelay90; t += kPsiInterval90)
        units.push_back({MuxUnit::Psi, t, 0});
    // The sort is stable, so units of the same kind and time keep their insertion order: pictures
    // in decode order, audio frames by number.
    std::stable_sort(units.begin(), units.end(), [](const MuxUnit& a, const MuxUnit& b) {
        return a.send90 != b.send90 ? a.send90 < b.send90 : a.kind < b.kind;
    });

    TsAudioEncoder audio(o.audioBitRate, error);
    // The audio encoder is built even without audio, but its validity only matters when audio is
    // on.
    if (o.audio && !audio.valid()) return {};
    const std::vector<uint8_t> pat = PatBody(o.nitEntry);
    const std::vector<uint8_t> pmt = PmtBody(o);
    // When progressive is unset, it follows the preset's scan.
    const uint8_t videoFlags = TshvVideoFlags(o.pulldown, o.progressive.value_or(!preset.interlaced));

    TsPacketWriter w(o.packetSize);
    w.setMuxRate(o.muxRate);
    for (const MuxUnit& u : units) {
        // Converts 90 kHz ticks to system clock ticks; a ratio of 27 MHz to 90 kHz would turn a
        // send time of 9000 into 2,700,000.
        const uint64_t send27 = u.send90 * (kSystemClockHz / kPesClockHz);
        // With a mux rate, null packets fill the time until the writer reaches the unit's send
        // time. Without one, the arrival time is simply set to it.
        if (o.muxRate) {
            while (w.nextArrivalTime() < send27) w.writeNull();
        } else {
            w.setArrivalTime(send27);
        }
        switch (u.kind) {
            case MuxUnit::Psi:
                // The PAT goes on PID 0, then the PMT on its own PID, both in every PSI unit.
                w.writeSection(0, kPatTableId, kTransportStreamId, pat);
                w.writeSection(TsPids::kPmt, kPmtTableId, kTsProgramNumber, pmt);
                break;
            case MuxUnit::Video: {
                const TsEncodedPicture& p = pictures[u.index];
                const uint64_t dts = pes90(p.dts);
                w.writePes(TsPids::kVideo, BuildPes(kVideoStreamId, pes90(p.pts), dts, p.data),
                           w.nextArrivalTime());
                // Time code and date follow the display index (pts), not the decode order, so a B
                // picture carries its own display time.
                const DvTimePackValues values{timecodeOf(p.pts), o.timecodeMode, recDateTimeOf(p.pts),
                                              o.recDateTimeMode};
                // TSHV gets an auxiliary PES on A1 stamped with the picture's DTS, MTRM gets
                // private data on A2, and with no registration nothing follows the picture.
                if (o.registration == TsRegistration::Tshv)
                    w.writePes(TsPids::kAuxA1, BuildTshvAuxPes(dts, videoFlags, values, o.hPackCode));
                else if (o.registration == TsRegistration::Mtrm)
                    w.writePrivateData(TsPids::kAuxA2, BuildDvpkPrivateData(values));
                break;
            }
            case MuxUnit::Audio: {
                // Frames are encoded on demand in multiplex order; an empty frame means the
                // encoder failed.
                const std::vector<uint8_t> frame = audio.nextFrame();
                if (frame.empty()) return fail("the Layer II encoder failed");
                w.writePes(TsPids::kAudio,
                           BuildPes(kAudioStreamId, firstPts + u.index * kAudioFrame90, std::nullopt, frame));
                break;
            }
        }
    }
    return std::move(w.output());
}

bool WriteTsFile(const TsStreamOptions& options, const std::string& path, std::string* error) {
    TsStreamGenerator generator(options, error);
    if (!generator.valid()) return false;
    const std::vector<uint8_t> stream = generator.generate(error);
    // An empty stream counts as a failure, and in that case the file is never written.
    return !stream.empty() && WriteStreamFile(path, stream, error);
}

}  // namespace streamgen
