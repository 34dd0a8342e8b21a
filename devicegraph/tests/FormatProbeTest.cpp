/*
 * Tests the format probe. RecognizeVideoType maps a media type and its format block to a stream
 * kind, and reads the picture size only from a whole header. ProbeVideoFormat and ProbeAudioFormat
 * pick a pin and a type from a filter's output pins. It also covers frame rates from the average
 * time per frame, bus kinds from device paths, format-mask tests and the two-way deck mode table.
 * A filter whose pins offer fixed type lists stands in for a device.
 */
#include "FormatProbe.h"

#include <gtest/gtest.h>

#include <cmath>

#include "DeckModeTable.h"
#include "MediaType.h"
#include "SharedTypes.h"

using namespace pivrex;
using namespace plat::devices;

namespace {

// A filter whose pins offer scripted types.
class OfferingFilter : public Filter {
public:
    // Accepts any type, so only the offered list and its order matter to the probe.
    struct OfferPin : Pin {
        OfferPin(Filter& f, PinDirection d, std::vector<MediaType> t)
            : Pin(f, d, u"p"), types(std::move(t)) {}
        std::vector<MediaType> mediaTypes() const override { return types; }
        HRESULT checkMediaType(const MediaType&) const override { return S_OK; }
        std::vector<MediaType> types;
    };
    void add(PinDirection d, std::vector<MediaType> types) {
        m_Pins.push_back(std::make_unique<OfferPin>(*this, d, types));
    }
    std::vector<Pin*> pins() override {
        std::vector<Pin*> out;
        for (auto& p : m_Pins) out.push_back(p.get());
        return out;
    }
    std::vector<std::unique_ptr<OfferPin>> m_Pins;
};

// resize truncates a block or zero-pads it: 87 and 111 bytes are one byte short of a whole header,
// and 200 is longer than one.
std::vector<uint8_t> sized(std::vector<uint8_t> block, size_t size) {
    block.resize(size);
    return block;
}

TEST(FormatProbe, RecognisesTypesByTheirFormatBlocks) {
    // The tests expect 333667 as the average time per frame to read as 29.97.
    const VideoInfo hd{1440, 1080, 333667, 0, 16, 4, 3};
    const auto vih = makeVideoInfoHeader(hd);
    const auto vih2 = makeVideoInfoHeader2(hd);
    struct Case {
        const char* name;
        MediaType type;
        int32_t expected;
        bool sizeRead;
    };
    // DV is recognised with or without a block, but its size is read only from at least 88 bytes
    // of VideoInfo. YUY2 needs 112 or more bytes of VideoInfo2 to be recognised at all, and MJPG
    // needs a non-empty VideoInfo2 block. The plain 188-byte transport and PCM give -1.
    const Case cases[] = {
        {"HDV stride",
         {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE, FORMAT_None, {}},
         STREAM_MPEG2TS,
         false},
        {"plain 188-byte TS", {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, FORMAT_None, {}}, -1, false},
        {"DV without a block", {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_None, {}}, STREAM_DV, false},
        {"DV, 88-byte VIH", {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, vih}, STREAM_DV, true},
        {"DV, 87-byte VIH",
         {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, sized(vih, 87)},
         STREAM_DV,
         false},
        {"YUY2, 112-byte VIH2",
         {MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, vih2},
         STREAM_YUV422,
         true},
        {"YUY2, 111-byte VIH2",
         {MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, sized(vih2, 111)},
         -1,
         false},
        {"YUY2 with VIH", {MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, vih}, -1, false},
        {"MJPG, longer VIH2",
         {MEDIATYPE_Video, MEDIASUBTYPE_MJPG, FORMAT_VideoInfo2, sized(vih2, 200)},
         STREAM_MJPEG,
         true},
        {"MJPG without a block", {MEDIATYPE_Video, MEDIASUBTYPE_MJPG, FORMAT_VideoInfo2, {}}, -1, false},
        {"PCM is no video", {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {}}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoProbe probe = RecognizeVideoType(c.type);
        EXPECT_EQ(probe.type, c.expected);
        EXPECT_EQ(probe.width.has_value(), c.sizeRead);
        if (c.sizeRead) {
            EXPECT_EQ(*probe.width, 1440);
            EXPECT_EQ(*probe.height, 1080);
            EXPECT_EQ(*probe.frameRate, 29.97);
        }
        // The stride flag is set only for the stride transport subtype.
        EXPECT_EQ(probe.stride, c.expected == STREAM_MPEG2TS);
    }
}

TEST(FormatProbe, TakesTheFirstRecognisedTypeOfTheFirstOutputPin) {
    const auto vih2 = makeVideoInfoHeader2({640, 480, 400000, 0, 16, 4, 3});
    const MediaType mjpgVih{MEDIATYPE_Video, MEDIASUBTYPE_MJPG, FORMAT_VideoInfo, makeVideoInfoHeader({})};
    const MediaType yuy2{MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, vih2};
    const MediaType dv{MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_None, {}};
    OfferingFilter filter;
    filter.add(PinDirection::Input, {dv});        // input pins are not probed
    filter.add(PinDirection::Output, {mjpgVih});  // nothing recognised here
    // Within this pin the unrecognised MJPG-with-VideoInfo type is skipped and YUY2 is taken
    // before DV; the DV on the next pin is never reached.
    filter.add(PinDirection::Output, {mjpgVih, yuy2, dv});
    filter.add(PinDirection::Output, {dv});
    const VideoProbe probe = ProbeVideoFormat(filter);
    EXPECT_EQ(probe.type, STREAM_YUV422);
    EXPECT_EQ(probe.pin, filter.m_Pins[2].get());
    EXPECT_TRUE(probe.mediaType.sameKind(yuy2));
    // An average time per frame of 400000 gives 25.
    EXPECT_EQ(*probe.frameRate, 25.0);

    OfferingFilter audio;
    const MediaType pcmShort{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
                             sized(makeWaveFormatEx({1, 2, 48000, 16}), 17)};
    const MediaType pcm{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
                        makeWaveFormatEx({1, 2, 44100, 16})};
    audio.add(PinDirection::Output, {dv});
    // The 17-byte block on the first PCM type does not stop that type from being chosen; only its
    // format is left empty.
    audio.add(PinDirection::Output, {pcmShort, pcm});
    const AudioProbe found = ProbeAudioFormat(audio);
    EXPECT_EQ(found.result, 0);
    EXPECT_EQ(found.pin, audio.m_Pins[1].get());
    EXPECT_FALSE(found.format);  // PCM whatever the block; its format only from a whole WAVEFORMATEX
    // No output pin of the video filter offers audio, so the result is -1.
    EXPECT_EQ(ProbeAudioFormat(filter).result, -1);
}

TEST(FormatProbe, FrameRatesBusesAndMasks) {
    struct Rate {
        int64_t avgTimePerFrame;
        double fps;  // 0: not determined
    };
    // Values near a standard rate give the exact nominal rate: plain division of 1e7 by 417083 is
    // about 23.97604, yet the result is within 1e-8 of 23.976. 333000 is near no standard rate and
    // keeps the plain quotient. Zero and negative times give no rate.
    const Rate rates[] = {{417083, 23.976},      {416667, 24}, {400000, 25},    {333667, 29.97},
                          {333333, 30},          {200000, 50}, {166833, 59.94}, {166667, 60},
                          {333000, 30.03003003}, {0, 0},       {-400000, 0}};
    for (const Rate& r : rates) {
        const auto fps = FrameRateOfAvgTimePerFrame(r.avgTimePerFrame);
        if (r.fps == 0) {
            EXPECT_FALSE(fps) << r.avgTimePerFrame;
        } else {
            ASSERT_TRUE(fps) << r.avgTimePerFrame;
            EXPECT_NEAR(*fps, r.fps, 1e-8) << r.avgTimePerFrame;
        }
    }

    struct Bus {
        const char16_t* path;
        int32_t bus;
    };
    // The prefix test is case-sensitive: "avc#" and "usb#" are matched, but "AVC#", a prefix
    // without '#', and an empty path fall to BUS_OTHER.
    const Bus buses[] = {{u"\\\\?\\avc#unit#1", BUS_AVC}, {u"\\\\?\\usb#vid_1#2", BUS_USB},
                         {u"\\\\?\\AVC#unit", BUS_OTHER}, {u"\\\\?\\pci#x", BUS_OTHER},
                         {u"\\\\?\\av", BUS_OTHER},       {u"", BUS_OTHER}};
    for (const Bus& b : buses) EXPECT_EQ(BusOfDevicePath(b.path), b.bus);

    // Read together, these give DV on mask bit 2, MPEG-2 TS on bit 1, YUV 4:2:2 on bit 4 and
    // Motion-JPEG on bit 8; -1 matches no mask, not even 15.
    EXPECT_TRUE(FormatInMask(STREAM_DV, 2));
    EXPECT_FALSE(FormatInMask(STREAM_MPEG2TS, 2));
    EXPECT_TRUE(FormatInMask(STREAM_MPEG2TS, 3));
    EXPECT_TRUE(FormatInMask(STREAM_YUV422, 4));
    EXPECT_TRUE(FormatInMask(STREAM_MJPEG, 8));
    EXPECT_FALSE(FormatInMask(-1, 15));
}

TEST(DeckModeTable, MapsBothWays) {
    for (const auto& row : DECK_MODES) {
        // Rows not marked written are checked one way only, because their deck code reads back as
        // another mode.
        if (row.written) {
            EXPECT_EQ(TransportModeOfDeckCode(row.deckCode), row.mode);
        }
        EXPECT_EQ(DeckCodeOfTransportMode(row.mode), row.deckCode);  // what is written reads back
    }
    // THAW writes as DECK_PLAY, and DECK_PAUSE reads back as FREEZE, so these pairs do not
    // round-trip.
    EXPECT_EQ(DeckCodeOfTransportMode(ED_MODE_THAW), DECK_PLAY);
    EXPECT_EQ(TransportModeOfDeckCode(DECK_PAUSE), ED_MODE_FREEZE);
    // Some values have no mapping in either direction: RECORD_STROBE has no deck code, and neither
    // 3 nor DECK_STATUS_UNKNOWN has a mode.
    EXPECT_FALSE(DeckCodeOfTransportMode(ED_MODE_RECORD_STROBE));
    EXPECT_FALSE(TransportModeOfDeckCode(3));
    EXPECT_FALSE(TransportModeOfDeckCode(DECK_STATUS_UNKNOWN));
}

}  // namespace
