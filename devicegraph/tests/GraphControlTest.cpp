// The capture graph against scripted devices: what the probe, the connection and the listing do
// with types and answers no simulated device gives.
#include <gtest/gtest.h>

#include <functional>

#include "DeviceCategory.h"
#include "FormatBlock.h"
#include "GraphControl.h"
#include "IPivrex.h"
#include "SharedTypes.h"
#include "Utf16.h"

using namespace pivrex;
using namespace plat::devices;

namespace {

// A capture filter with one output pin offering scripted types.
class ScriptedSource : public Filter {
public:
    // The pin holds a reference to this filter, which is fully built by the time the pin is used.
    explicit ScriptedSource(std::vector<MediaType> types) : m_Pin(*this, std::move(types)) {}
    std::vector<Pin*> pins() override { return {&m_Pin}; }
    Pin* pin() { return &m_Pin; }

private:
    struct OutPin : Pin {
        OutPin(Filter& f, std::vector<MediaType> t)
            : Pin(f, PinDirection::Output, u"out"), types(std::move(t)) {}
        std::vector<MediaType> mediaTypes() const override { return types; }
        // A connection succeeds only with a type of a kind the pin offers, so the test sees which
        // type was actually used.
        HRESULT checkMediaType(const MediaType& t) const override {
            for (const auto& o : types)
                if (o.sameKind(t)) return S_OK;
            return E_FAIL;
        }
        std::vector<MediaType> types;
    } m_Pin;
};

// puts counts putMode calls, so a test can tell that a refused deck mode never reached the device.
class ScriptedTransport : public Transport {
public:
    int32_t mode = ED_MODE_PLAY;
    int puts = 0;
    HRESULT getMode(int32_t* m) override {
        *m = mode;
        return S_OK;
    }
    HRESULT putMode(int32_t m) override {
        ++puts;
        mode = m;
        return S_OK;
    }

protected:
    // Every AVC transaction fails, so raw commands cannot succeed on this transport.
    AvcOutcome avcTransaction(std::span<const uint8_t>, std::span<uint8_t>, size_t*) override {
        return AvcOutcome::Failed;
    }
};

class ScriptedTimecode : public TimecodeReader {
public:
    // Records the flags the graph asked with and writes a fixed frame value, so the test can check
    // that it is passed through unchanged.
    HRESULT getTimecode(TimecodeSample* s) override {
        flags = s->dwFlags;
        s->dwFrames = 0x01020304;
        return S_OK;
    }
    uint32_t flags = 0;
};

struct ScriptedDevice {
    std::u16string name, path;
    std::shared_ptr<ScriptedSource> filter;
    std::shared_ptr<ScriptedTransport> transport;
    std::shared_ptr<ScriptedTimecode> timecode;
};

// The filter is always given; transport and timecodeReader return E_NOINTERFACE when the device
// has none.
class ScriptedInstance : public DeviceInstance {
public:
    explicit ScriptedInstance(ScriptedDevice d) : m_Device(std::move(d)) {}
    HRESULT filter(std::shared_ptr<Filter>* out) override {
        *out = m_Device.filter;
        return S_OK;
    }
    HRESULT transport(std::shared_ptr<Transport>* out) override {
        if (!m_Device.transport) return E_NOINTERFACE;
        *out = m_Device.transport;
        return S_OK;
    }
    HRESULT timecodeReader(std::shared_ptr<TimecodeReader>* out) override {
        if (!m_Device.timecode) return E_NOINTERFACE;
        *out = m_Device.timecode;
        return S_OK;
    }

private:
    ScriptedDevice m_Device;
};

class GraphControlTest : public testing::Test {
protected:
    void SetUp() override {
        ProviderDescriptor d;
        d.id = "scripted";
        d.capabilities = PROVIDER_VIDEO;
        // Devices are listed only for the video input category, and the deviceId is the index into
        // devices that create looks up with at.
        d.enumerate = [this](const GUID& category) {
            std::vector<DeviceEntry> entries;
            if (category != CLSID_VideoInputDeviceCategory) return entries;
            for (size_t i = 0; i < devices.size(); ++i) {
                DeviceEntry e;
                e.deviceId = i;
                e.friendlyName = devices[i].name;
                e.devicePath = devices[i].path;
                entries.push_back(e);
            }
            return entries;
        };
        d.create = [this](const DeviceEntry& e, std::shared_ptr<DeviceInstance>* out) {
            // onBind runs before each instance is made, so a test can add devices while the graph
            // is binding or listing.
            if (onBind) onBind();
            *out = std::make_shared<ScriptedInstance>(devices.at(e.deviceId));
            return S_OK;
        };
        // Registered for each test and removed by its id in TearDown, so no devices carry over
        // between tests.
        ProviderRegistry::instance().add(d);
    }
    void TearDown() override { ProviderRegistry::instance().remove("scripted"); }

    ScriptedDevice& addDevice(std::u16string name, std::u16string path, std::vector<MediaType> types) {
        // A new device has no transport and no timecode reader; tests add them.
        devices.push_back({std::move(name), std::move(path),
                           std::make_shared<ScriptedSource>(std::move(types)), nullptr, nullptr});
        return devices.back();
    }

    std::vector<ScriptedDevice> devices;
    std::function<void()> onBind;
};

// Turns a fixed-size name field into a string for comparison.
std::u16string text16(const char16_t (&field)[DEVICE_NAME_CHARS]) {
    return std::u16string(plat::fixedText(field, DEVICE_NAME_CHARS));
}

// DV with no format block, which the probe recognises anyway.
const MediaType DV{MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_None, {}};

TEST_F(GraphControlTest, ConnectsWithTheTypeTheProbeRecognised) {
    const MediaType mjpgVih{MEDIATYPE_Video, MEDIASUBTYPE_MJPG, FORMAT_VideoInfo,
                            makeVideoInfoHeader({640, 480, 333667})};
    const MediaType yuy2Vih2{MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2,
                             makeVideoInfoHeader2({640, 480, 333667, 0, 16, 4, 3})};
    // MJPG with a VideoInfo block is offered first, but the probe does not recognise it, so YUY2
    // is chosen although the mask allows both.
    ScriptedDevice& usb = addDevice(u"Grabber", u"\\\\?\\usb#grabber", {mjpgVih, yuy2Vih2});
    CGraphControl graph;
    DeviceRecord record{};
    ASSERT_EQ(graph.BuildVideoGraph(&record, STREAMMASK_YUV422 | STREAMMASK_MJPEG), S_OK);
    EXPECT_EQ(graph.VideoFormatType(), STREAM_YUV422);
    // The sink would take the first offered type too; the stream must be the one the probe named.
    ASSERT_NE(usb.filter->pin()->connectedTo(), nullptr);
    EXPECT_EQ(usb.filter->pin()->connectionType().subtype, MEDIASUBTYPE_YUY2);
    // An average time per frame of 333667 gives 29.97.
    EXPECT_EQ(record.FrameRate, 29.97);
    EXPECT_EQ(graph.VideoSystem(), 2);
}

TEST_F(GraphControlTest, DeckModesAndTimecodeThroughTheInterfaces) {
    ScriptedDevice& deck = addDevice(u"Deck", u"\\\\?\\avc#deck", {DV});
    deck.transport = std::make_shared<ScriptedTransport>();
    deck.timecode = std::make_shared<ScriptedTimecode>();
    CGraphControl graph;
    DeviceRecord record{};
    ASSERT_EQ(graph.BuildVideoGraph(&record, STREAMMASK_DV), S_OK);
    EXPECT_EQ(graph.VideoSystem(), 2);  // no external device: the rate is not asked

    int deckCode = 99;
    deck.transport->mode = ED_MODE_RECORD_STROBE;  // no DeckCode: S_OK, nothing written
    EXPECT_EQ(graph.ReadDeckMode(&deckCode), S_OK);
    EXPECT_EQ(deckCode, 99);
    deck.transport->mode = ED_MODE_THAW;
    EXPECT_EQ(graph.ReadDeckMode(&deckCode), S_OK);
    EXPECT_EQ(deckCode, DECK_PLAY);
    // Deck code 3 has no transport mode, so the write fails before the transport is called.
    EXPECT_EQ(graph.WriteDeckMode(3), E_FAIL);
    EXPECT_EQ(deck.transport->puts, 0);  // refused without a call
    // DECK_PAUSE is written as ED_MODE_FREEZE.
    EXPECT_EQ(graph.WriteDeckMode(DECK_PAUSE), S_OK);
    EXPECT_EQ(deck.transport->mode, ED_MODE_FREEZE);

    int timecode = 0;
    EXPECT_EQ(graph.ReadTimecode(&timecode), S_OK);
    EXPECT_EQ(timecode, 0x01020304);
    // The timecode is read with the timecode-read capability flag set in the sample.
    EXPECT_EQ(deck.timecode->flags, uint32_t(ED_DEVCAP_TIMECODE_READ));
}

TEST_F(GraphControlTest, AnAvcUnitWithoutATimecodeReaderDoesNotOpen) {
    // An AVC path with neither a transport nor a timecode reader, so the build fails before the
    // graph is complete.
    addDevice(u"Mute", u"\\\\?\\avc#mute", {DV});
    CGraphControl graph;
    DeviceRecord record{};
    EXPECT_EQ(graph.BuildVideoGraph(&record, STREAMMASK_DV), E_NOINTERFACE);
    EXPECT_FALSE(graph.GraphComplete());
}

TEST_F(GraphControlTest, ListingCountsOnceAndMarksUnknownKinds) {
    addDevice(u"Plain TS", u"\\\\?\\usb#ts",
              {{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, FORMAT_None, {}}});
    addDevice(u"DV", u"\\\\?\\usb#dv", {DV});
    addDevice(
        u"MJPG", u"\\\\?\\usb#mj",
        {{MEDIATYPE_Video, MEDIASUBTYPE_MJPG, FORMAT_VideoInfo2, makeVideoInfoHeader2({320, 240, 333667})}});
    CGraphControl graph;
    DeviceRecord record{};
    // The plain transport device comes first in enumeration but is not recognised, so the DV
    // device is opened.
    ASSERT_EQ(graph.BuildVideoGraph(&record, STREAMMASK_DV), S_OK);
    EXPECT_EQ(text16(record.FriendlyName), u"DV");  // the plain TS unit cannot be opened

    // Devices arriving while the list is filled do not enlarge it.
    onBind = [this] { addDevice(u"Late", u"\\\\?\\usb#late", {DV}); };
    DeviceRecord* list = nullptr;
    int count = -1;
    // The plain transport device is listed with FormatType -1, the MJPG device is left out, and
    // the device added during listing is not counted.
    ASSERT_EQ(graph.ListDevices(&list, &count, 0), S_OK);
    ASSERT_EQ(count, 2);  // the Motion-JPEG unit is outside the mask of the build
    EXPECT_EQ(list[0].FormatType, -1);
    EXPECT_EQ(list[1].FormatType, STREAM_DV);
    // The bus comes from the "usb#" prefix of the device path.
    EXPECT_EQ(list[1].Bus, BUS_USB);
    // delete[] matches the array allocation of the list.
    EXPECT_EQ(list[2].FriendlyName[0], 0);  // allocated for three, filled two
    delete[] list;
}

}  // namespace
