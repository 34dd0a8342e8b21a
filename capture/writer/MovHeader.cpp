// Movie header of the QuickTime File Format: atom sizes and serialisation. All numbers are
// big-endian; every atom size includes its 8-byte header.
#include "MovHeader.h"

#include <array>
#include <cmath>
#include <string_view>

#include "BigEndianBuffer.h"
#include "SharedTypes.h"

namespace capture {
namespace {

// Fixed atom sizes.
constexpr uint32_t kMvhdSize = 108;
constexpr uint32_t kTkhdSize = 92;
constexpr uint32_t kAptSize = 20;  // clef, prof, enof
// Three aperture atoms under an 8-byte header: 8 + 3 x 20 = 68.
constexpr uint32_t kTaptSize = 8 + 3 * kAptSize;
constexpr uint32_t kElstSize = 28;
constexpr uint32_t kEdtsSize = 8 + kElstSize;
constexpr uint32_t kMdhdSize = 32;
constexpr uint32_t kHdlrSize = 34;
constexpr uint32_t kVmhdSize = 20;
constexpr uint32_t kSmhdSize = 16;
constexpr uint32_t kDrefSize = 28;
constexpr uint32_t kVideoStsdSize = 118;
constexpr uint32_t kVideoSampleDescSize = 102;
constexpr uint32_t kSoundStsdSize = 68;
constexpr uint32_t kSoundSampleDescSize = 52;
constexpr uint32_t kTableHeader = 16;  // header, version/flags, entry count
constexpr uint32_t kStszHeader = 20;   // header, version/flags, sample size, count
// Sizes are counted with this one entry so that UpdateAtomSizes agrees with what Stts writes.
constexpr uint32_t kSttsEntries = 1;   // one entry per track when serialised
static_assert(kTaptSize == 68 && kEdtsSize == 36);
// An stsd holds exactly one sample description after its 16-byte table header.
static_assert(kVideoStsdSize == kTableHeader + kVideoSampleDescSize);
static_assert(kSoundStsdSize == kTableHeader + kSoundSampleDescSize);

constexpr uint32_t kFixedOne = 0x00010000;  // 1.0 in 16.16
constexpr uint32_t kMatrixW = 0x40000000;   // 1.0 in 2.30

struct PixelAspectRow {
    int32_t wide;
    int32_t height;
    uint32_t a;  // 16.16
};
// Looked up by MovPixelAspect on the 16:9 flag and the picture height; `a` becomes the matrix's
// horizontal scale.
constexpr std::array<PixelAspectRow, 4> kPixelAspects{{
    {1, 480, 77642},
    {1, 576, 93207},
    {0, 480, 58254},
    {0, 576, 69905},
}};

// 16 bytes plus 4 or 8 per entry, taken from the same vector that ChunkOffsets writes: 10 entries
// take 56 bytes as stco and 96 as co64.
uint32_t ChunkOffsetTableSize(const MovTrackTables& t, bool use64) {
    return use64 ? kTableHeader + 8 * static_cast<uint32_t>(t.co64.size())
                 : kTableHeader + 4 * static_cast<uint32_t>(t.stco.size());
}

// Nine 32-bit values (36 bytes): `a` scales x, y stays at 1.0, and w is 1.0 in 2.30.
void Matrix(BigEndianBuffer& b, uint32_t a) {
    for (uint32_t v : {a, 0u, 0u, 0u, kFixedOne, 0u, 0u, 0u, kMatrixW}) b.u32(v);
}

// The 12 bytes written here are included in size.
void FullAtom(BigEndianBuffer& b, uint32_t size, std::string_view type, uint32_t versionAndFlags) {
    b.atom(size, type);
    b.u32(versionAndFlags);
}

void Tkhd(BigEndianBuffer& b, uint32_t created, uint32_t trackId, uint32_t duration, uint16_t volume,
          uint32_t matrixA, uint32_t width, uint32_t height) {
    // Flags 0x0F mark the track as enabled, in movie, in preview and in poster; the fields below
    // add up to the 92 bytes of kTkhdSize.
    FullAtom(b, kTkhdSize, "tkhd", 0x00000F);
    b.u32(created);
    b.u32(created);
    b.u32(trackId);
    b.u32(0);
    b.u32(duration);
    b.zeros(8);
    b.u16(0);  // layer
    b.u16(0);  // alternate group
    b.u16(volume);
    b.u16(0);
    Matrix(b, matrixA);
    // Width and height go out as 16.16 fixed point, so 720 becomes 720 << 16.
    b.u32(width << 16);
    b.u32(height << 16);
}

// One edit covers the whole duration, from media time 0 at rate 1.0.
void Edts(BigEndianBuffer& b, uint32_t duration) {
    b.atom(kEdtsSize, "edts");
    FullAtom(b, kElstSize, "elst", 0);
    b.u32(1);
    b.u32(duration);
    b.u32(0);  // media time
    b.u32(kFixedOne);
}

// duration is in units of timeScale: video frames x 100, or sound sample frames.
void Mdhd(BigEndianBuffer& b, uint32_t created, uint32_t timeScale, uint32_t duration) {
    FullAtom(b, kMdhdSize, "mdhd", 0);
    b.u32(created);
    b.u32(created);
    b.u32(timeScale);
    b.u32(duration);
    b.u16(0);  // language
    b.u16(0);  // quality
}

void Hdlr(BigEndianBuffer& b, std::string_view componentType, std::string_view subtype) {
    FullAtom(b, kHdlrSize, "hdlr", 0);
    b.fourcc(componentType);
    b.fourcc(subtype);
    b.u32(0);    // manufacturer
    b.u32(0);    // flags
    b.u32(0);    // flags mask
    b.zeros(2);  // empty name
}

// dref (12) plus entry count (4) plus one 12-byte alis entry make 28, inside the 8-byte dinf
// header.
void Dinf(BigEndianBuffer& b) {
    b.atom(8 + kDrefSize, "dinf");
    FullAtom(b, kDrefSize, "dref", 0);
    b.u32(1);
    FullAtom(b, 12, "alis", 1);  // the media data are in this file
}

// A single (count, delta) entry means every sample lasts delta units.
void Stts(BigEndianBuffer& b, uint32_t size, uint32_t count, uint32_t delta) {
    FullAtom(b, size, "stts", 0);
    b.u32(kSttsEntries);
    b.u32(count);
    b.u32(delta);
}

// 12 bytes per entry, which is how UpdateAtomSizes counts them.
void Stsc(BigEndianBuffer& b, uint32_t size, const std::vector<StscEntry>& entries) {
    FullAtom(b, size, "stsc", 0);
    b.u32(static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries) {
        b.u32(e.firstChunk);
        b.u32(e.samplesPerChunk);
        b.u32(e.descriptionId);
    }
}

// use64 picks the table; co64 holds every offset while stco stops growing at the switch, so after
// it only the 64-bit table is complete.
void ChunkOffsets(BigEndianBuffer& b, uint32_t size, const MovTrackTables& t, bool use64) {
    if (use64) {
        FullAtom(b, size, "co64", 0);
        b.u32(static_cast<uint32_t>(t.co64.size()));
        for (uint64_t o : t.co64) b.u64(o);
    } else {
        FullAtom(b, size, "stco", 0);
        b.u32(static_cast<uint32_t>(t.stco.size()));
        for (uint32_t o : t.stco) b.u32(o);
    }
}

// A length byte, the name and zero padding fill 32 bytes for a name of up to 31 characters: "Photo
// - JPEG" is 1 + 12 + 19.
void CountedName(BigEndianBuffer& b, std::string_view name) {
    b.u8(static_cast<uint8_t>(name.size()));
    for (char c : name) b.u8(static_cast<uint8_t>(c));
    b.zeros(31 - name.size());
}

}  // namespace

// With no matching row (any other height or flag), the scale is 1.0.
uint32_t MovPixelAspect(int32_t height, int32_t wide) {
    for (const auto& row : kPixelAspects)
        if (row.wide == wide && row.height == height) return row.a;
    return kFixedOne;
}

void CMovHeader::InitMovieHeader(const StreamFormatRecord& format, int32_t streamType, int32_t wide,
                                 uint32_t creationTime) {
    m_StreamType = streamType;
    m_Created = creationTime;
    // Frames per second x 100, truncated: 25 fps gives 2500 and 29.97 gives 2997.
    m_TimeScale = static_cast<uint32_t>(std::trunc(format.FrameRate * kMovUnitsPerFrame));
    m_Width = static_cast<uint32_t>(format.Width);
    m_Height = static_cast<uint32_t>(format.Height);
    m_AspectA = MovPixelAspect(format.Height, wide);
    m_SampleRate = static_cast<uint32_t>(format.SamplesPerSec);
    m_Channels = static_cast<uint16_t>(format.Channels);
    m_BitsPerSample = static_cast<uint16_t>(format.BitsPerSample);
    m_VideoFrames = 0;
    m_AudioSamples = 0;
    // A new recording starts with 32-bit chunk offsets and empty tables, so the sizes computed
    // next are those of an empty movie.
    m_Use64 = false;
    FreeMovieTables();
    UpdateAtomSizes();
}

void CMovHeader::SetDurations(uint32_t videoFrames, uint32_t audioSamples) {
    m_VideoFrames = videoFrames;
    m_AudioSamples = audioSamples;
}

void CMovHeader::FreeMovieTables() {
    video = MovTrackTables{};
    sound = MovTrackTables{};
}

// Sizes are built bottom-up, each container being 8 bytes plus its children. With empty tables the
// video stbl is 8 + 118 + 24 + 16 + 20 + 16 = 202 and its trak 578; the sound trak, with no tapt,
// is 456; moov is 8 + 108 + 578 + 456 = 1150.
void CMovHeader::UpdateAtomSizes() {
    auto track = [&](MovTrackSizes& s, const MovTrackTables& t, bool isVideo) {
        s.tkhd = kTkhdSize;
        s.tapt = isVideo ? kTaptSize : 0;
        s.edts = kEdtsSize;
        s.mdhd = kMdhdSize;
        s.hdlr = kHdlrSize;
        s.dataHandler = kHdlrSize;
        s.mediaHeader = isVideo ? kVmhdSize : kSmhdSize;
        s.dref = kDrefSize;
        s.dinf = s.dref + 8;
        s.stsd = isVideo ? kVideoStsdSize : kSoundStsdSize;
        s.stts = kTableHeader + 8 * kSttsEntries;
        s.stsc = kTableHeader + 12 * static_cast<uint32_t>(t.stsc.size());
        s.stsz = kStszHeader + 4 * static_cast<uint32_t>(t.stsz.size());
        s.chunkOffsets = ChunkOffsetTableSize(t, m_Use64);
        s.stbl = 8 + s.stsd + s.stts + s.stsc + s.stsz + s.chunkOffsets;
        s.minf = 8 + s.mediaHeader + s.dataHandler + s.dinf + s.stbl;
        s.mdia = 8 + s.mdhd + s.hdlr + s.minf;
        s.trak = 8 + s.tkhd + s.tapt + s.edts + s.mdia;
    };
    track(m_Sizes.video, video, true);
    track(m_Sizes.sound, sound, false);
    m_Sizes.mvhd = kMvhdSize;
    m_Sizes.moov = 8 + m_Sizes.mvhd + m_Sizes.video.trak + m_Sizes.sound.trak;
}

std::vector<uint8_t> CMovHeader::Serialize() {
    // Sizes are recomputed from the current tables, so each atom size written below matches the
    // bytes that follow it.
    UpdateAtomSizes();
    // Measured in time-scale units: 250 frames at 25 fps give 25000 units of a 2500 scale, which
    // is 10 seconds.
    const uint32_t movieDuration = m_VideoFrames * kMovUnitsPerFrame;
    const MovAtomSizes& z = m_Sizes;
    BigEndianBuffer b;
    b.reserve(z.moov);

    b.atom(z.moov, "moov");
    FullAtom(b, z.mvhd, "mvhd", 0);
    b.u32(m_Created);
    b.u32(m_Created);
    b.u32(m_TimeScale);
    b.u32(movieDuration);
    b.u32(kFixedOne);  // preferred rate
    b.u16(0x0100);     // preferred volume
    b.zeros(10);
    Matrix(b, kFixedOne);
    b.zeros(6 * 4);  // preview time/duration, poster time, selection time/duration, current time
    // Track IDs 1 (video) and 2 (sound) are taken.
    b.u32(3);        // next track ID

    // Video track.
    const MovTrackSizes& v = z.video;
    b.atom(v.trak, "trak");
    Tkhd(b, m_Created, 1, movieDuration, 0, m_AspectA, m_Width, m_Height);
    b.atom(v.tapt, "tapt");
    // Each aperture atom holds the picture width and height in 16.16.
    for (std::string_view type : {"clef", "prof", "enof"}) {
        FullAtom(b, kAptSize, type, 0);
        b.u32(m_Width << 16);
        b.u32(m_Height << 16);
    }
    Edts(b, movieDuration);
    b.atom(v.mdia, "mdia");
    Mdhd(b, m_Created, m_TimeScale, movieDuration);
    Hdlr(b, "mhlr", "vide");
    b.atom(v.minf, "minf");
    FullAtom(b, kVmhdSize, "vmhd", 1);
    b.u16(0x40);  // graphics mode: dither copy
    for (int i = 0; i < 3; ++i) b.u16(0x8000);
    Hdlr(b, "dhlr", "alis");
    Dinf(b);
    b.atom(v.stbl, "stbl");
    FullAtom(b, v.stsd, "stsd", 0);
    b.u32(1);
    // A YUV422 stream gets the 'yuvs' description, and every other stream type gets 'jpeg'.
    const bool isYuv = m_StreamType == STREAM_YUV422;
    // 'yuvs' is QuickTime's name for 8-bit 4:2:2 as Y0 Cb Y1 Cr, the bytes of a YUY2 picture;
    // players know it, where a 'yuy2' entry leaves them without a pixel layout.
    b.atom(kVideoSampleDescSize, isYuv ? "yuvs" : "jpeg");
    b.zeros(6);
    b.u16(1);    // data reference index
    b.u16(1);    // version
    b.u16(1);    // revision level
    b.u32(0);    // vendor
    b.u32(0);    // temporal quality
    b.u32(512);  // spatial quality
    b.u16(static_cast<uint16_t>(m_Width));
    b.u16(static_cast<uint16_t>(m_Height));
    b.u32(0x00480000);  // 72 dpi
    b.u32(0x00480000);
    b.u32(0);  // data size
    b.u16(1);  // frame count
    CountedName(b, isYuv ? "YUV422" : "Photo - JPEG");
    b.u16(24);      // depth
    b.u16(0xFFFF);  // colour table ID -1: none
    b.atom(12, "gama");
    b.u32(0x00023333);  // 2.2
    // The four zero bytes end the description at its 102 bytes.
    b.zeros(4);
    // Each video frame lasts 100 units, which is one frame at the fps x 100 time scale.
    Stts(b, v.stts, m_VideoFrames, kMovUnitsPerFrame);
    Stsc(b, v.stsc, video.stsc);
    FullAtom(b, v.stsz, "stsz", 0);
    b.u32(0);  // every frame has its own size
    b.u32(static_cast<uint32_t>(video.stsz.size()));
    for (uint32_t s : video.stsz) b.u32(s);
    ChunkOffsets(b, v.chunkOffsets, video, m_Use64);

    // Sound track.
    const MovTrackSizes& s = z.sound;
    // 16-bit sound gives 2; CMovieFile opens only with 16-bit sound.
    const uint16_t bytesPerSample = static_cast<uint16_t>(m_BitsPerSample / 8);
    b.atom(s.trak, "trak");
    // The sound track gets volume 1.0 in 8.8, the identity matrix, and no width or height.
    Tkhd(b, m_Created, 2, movieDuration, 0x0100, kFixedOne, 0, 0);
    Edts(b, movieDuration);
    b.atom(s.mdia, "mdia");
    // The sound media's time scale is the sample rate, so its duration counts sample frames.
    Mdhd(b, m_Created, m_SampleRate, m_AudioSamples);
    Hdlr(b, "mhlr", "soun");
    b.atom(s.minf, "minf");
    FullAtom(b, kSmhdSize, "smhd", 0);
    b.u16(0);  // balance
    b.u16(0);
    Hdlr(b, "dhlr", "alis");
    Dinf(b);
    b.atom(s.stbl, "stbl");
    FullAtom(b, s.stsd, "stsd", 0);
    b.u32(1);
    b.atom(kSoundSampleDescSize, "sowt");
    b.zeros(6);
    b.u16(1);  // data reference index
    b.u16(1);  // version 1: the four packet fields follow
    b.u16(0);  // revision
    b.u32(0);  // vendor
    b.u16(m_Channels);
    b.u16(m_BitsPerSample);
    b.u16(0xFFFF);  // compression ID -1
    b.u16(0);       // packet size
    // Written as 16.16 fixed point, so the rate must stay at or below kMovMaxSoundRate.
    b.u32(m_SampleRate << 16);
    b.u32(1);  // samples per packet
    // Bytes per packet, per frame and per sample: 2, 4 and 2 for 16-bit stereo.
    b.u32(bytesPerSample);
    b.u32(static_cast<uint32_t>(bytesPerSample) * m_Channels);  // bytes per frame
    b.u32(bytesPerSample);
    // Each sample frame lasts one unit of the sample-rate time scale.
    Stts(b, s.stts, m_AudioSamples, 1);
    Stsc(b, s.stsc, sound.stsc);
    FullAtom(b, s.stsz, "stsz", 0);
    b.u32(1);  // every sample is one unit
    // Only the count is written: with a sample size of 1, no per-sample entries follow.
    b.u32(m_AudioSamples);
    ChunkOffsets(b, s.chunkOffsets, sound, m_Use64);
    return b.take();
}

}  // namespace capture
