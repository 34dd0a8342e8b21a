// Converter start-up, the settings channels per model, the Kessa composite mode, store settings
// and the input restart.
#include <string>

#include "CompositeMode.h"
#include "ConverterFixture.h"
#include "TavrinChannelTable.h"

namespace capture::avc::test {
namespace {

using Status = std::pair<int32_t, int32_t>;
using Statuses = std::vector<Status>;

// Adds access to the text of WM_COPYDATA messages, so the version strings posted at start-up can
// be checked.
class ConverterInit : public ConverterFixture {
public:
    // Collects, in posting order, the text of every WM_COPYDATA message whose code equals the
    // given notify code.
    std::vector<std::u16string> texts(CaptureNotify code) const {
        std::vector<std::u16string> out;
        for (const auto& m : window.messages())
            if (m.message == WM_COPYDATA && m.copyDataCode == static_cast<uint64_t>(code))
                out.push_back(m.text);
        return out;
    }
};

// Initialises once per model against the same simulated settings and fn 0x25 status. Each round
// checks the result, the stored model, the statuses posted and the version text.
TEST_F(ConverterInit, PostsModelVersionAndKessaSettings) {
    struct Case {
        int model;
        int result;
        Statuses posted;
        std::vector<std::u16string> version;
    };
    // Only the Kessa posts settings after its model. Its values 1, 3, 3 and 6 come from fn 0x02 =
    // 1, fn 0x10 = 3, status 0x25 = 0x90 (which maps to 3) and composite mode 6, the grid's value
    // for fn 0x10 = 3, fn 0x02 = 1, fn 0x16 = 1. The model number 0x0104 is none of the known
    // models, so the result is 0 and nothing is posted.
    const Case cases[] = {
        {MODEL_NONE, 1, {{CAPN_MODEL, 0}}, {}},
        {MODEL_TAVRIN_PRO, 1, {{CAPN_MODEL, 1}}, {u"Tavrin-Pro Ver-1.2.3"}},
        {MODEL_TAVRIN_MINI, 1, {{CAPN_MODEL, 2}}, {u"Tavrin-Mini Ver-1.2.3"}},
        {MODEL_KESSA,
         1,
         {{CAPN_MODEL, 3},
          {CAPN_SETTING_CH1, 1},
          {CAPN_SETTING_CH6, 3},
          {CAPN_SETTING_CH3, 3},
          {CAPN_SETTING_CH7, 6}},
         {u"Kessa I/O Ver-1.2.3"}},
        {0x0104, 0, {}, {}},  // no model of ours
    };
    // The window is cleared each round, so statuses() and texts() see only this round's messages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        window.clear();
        sim.model = c.model;
        sim.settings = {{0x02, 1}, {0x10, 3}, {0x16, 1}};
        sim.status = {{0x25, 0x90}};
        EXPECT_EQ(converter.InitializeConverter(), c.result);
        EXPECT_EQ(converter.model(), c.model);
        EXPECT_EQ(statuses(), c.posted);
        EXPECT_EQ(texts(CAPN_DEVICE_VERSION), c.version);
    }
    // The Kessa's start-up write of function 0x00 is followed by the converter's settle time.
    EXPECT_EQ(pauses, std::vector<uint32_t>{CONVERTER_SETTLE_MS});
}

// Fn 0x10 = 4 with fn 0x02 = 0 is no composite mode in the grid (only fn 0x02 = 1 is), so
// initialisation still returns 1 but posts no CH7.
TEST_F(ConverterInit, KessaWithUnknownCompositeModePostsNoMode) {
    sim.settings = {{0x02, 0}, {0x10, 4}, {0x16, 0}};
    EXPECT_EQ(converter.InitializeConverter(), 1);
    for (const auto& [code, value] : statuses()) EXPECT_NE(code, CAPN_SETTING_CH7);
}

// Only the firmware query fails, recognised as function 0x00 with the firmware frame length. The
// model is already posted, but no version text is posted or kept, and the result is 0.
TEST_F(ConverterInit, FirmwareQueryFailureEndsInitialisation) {
    sim.model = MODEL_TAVRIN_PRO;
    fake.setRawHandler([this](uint8_t* f, int* length) {
        return f[fmt::VF_FUNCTION] == 0x00 && *length == VF_LENGTH_FIRMWARE ? E_FAIL : sim.answer(f, length);
    });
    EXPECT_EQ(converter.InitializeConverter(), 0);
    EXPECT_EQ(statuses(), (Statuses{{CAPN_MODEL, 1}}));
    EXPECT_TRUE(texts(CAPN_DEVICE_VERSION).empty());
    EXPECT_TRUE(converter.versionText().empty());
}

// A unit that is not ours echoes the model query with REJECTED or NOT IMPLEMENTED; the echoed
// 0xFF bytes must not read as model 65535, which would end initialisation and stop capture.
TEST_F(ConverterInit, RefusedModelQueryMeansNoConverter) {
    // The raw handler is cleared and every answer carries the given response code. Each refusal
    // must leave the model at MODEL_NONE, post model 0 and still return 1.
    for (uint8_t response : {fmt::AVC_RESPONSE_REJECTED, fmt::AVC_RESPONSE_NOT_IMPLEMENTED}) {
        SCOPED_TRACE(int(response));
        window.clear();
        fake.setRawHandler({});
        fake.setRawResponseCode(response);
        EXPECT_EQ(converter.InitializeConverter(), 1);
        EXPECT_EQ(converter.model(), MODEL_NONE);
        EXPECT_EQ(statuses(), (Statuses{{CAPN_MODEL, 0}}));
    }
}

class ConverterChannels : public ConverterFixture {};

// Row i of the matrix is channel i, so the loop over 0..TCH_FN16 walks the table rows in order on
// each of the three models.
TEST_F(ConverterChannels, AvailabilityPerModel) {
    // Per channel: access on Tavrin-Pro, Tavrin-Mini, Kessa ("-" none, "w" write, "r" read, "rw").
    // Reads and writes of a channel not available on a model send nothing.
    const char* matrix[][3] = {
        {"w", "w", "w"},  {"rw", "rw", "rw"}, {"rw", "-", "-"},  {"-", "rw", "rw"},
        {"-", "-", "rw"}, {"-", "r", "r"},    {"-", "r", "r"},   {"-", "-", "rw"},
        {"-", "r", "r"},  {"-", "rw", "rw"},  {"-", "rw", "rw"},
    };
    for (int model = MODEL_TAVRIN_PRO; model <= MODEL_KESSA; ++model) {
        initialize(model);
        for (int channel = 0; channel <= TCH_FN16; ++channel) {
            SCOPED_TRACE(testing::Message() << "model " << model << " channel " << channel);
            const std::string access = matrix[channel][model - 1];
            const bool readable = access.find('r') != std::string::npos;
            const bool writable = access.find('w') != std::string::npos;
            fake.clearCalls();
            const int32_t read = converter.readChannel(channel);
            // Readability is judged by whether any raw command went out at all, not by the value,
            // which comes from the simulation.
            EXPECT_EQ(fake.callCount("SendRawCommand") > 0, readable);
            if (!readable) {
                // Only an unreadable channel has a fixed result; a readable one returns whatever
                // the simulated converter answers.
                EXPECT_EQ(read, -1);
            }
            fake.clearCalls();
            // The value 1 is within every row's write limit (channel 0's limit is 1), so the
            // result depends on access alone.
            EXPECT_EQ(converter.writeChannel(channel, 1), writable ? 1 : 0);
            EXPECT_EQ(fake.callCount("SendRawCommand") > 0, writable);
        }
    }
    // Without a model, or with a channel outside the table, nothing is available.
    initialize(MODEL_NONE);
    EXPECT_EQ(converter.readChannel(TCH_FN02), -1);
    EXPECT_EQ(converter.writeChannel(TCH_FN00, 1), 0);
    initialize(MODEL_KESSA);
    // Channel 11 is one past TCH_FN16 and -1 is below the table; neither finds a row, so no
    // command is sent.
    EXPECT_EQ(converter.readChannel(11), -1);
    EXPECT_EQ(converter.writeChannel(-1, 1), 0);
    EXPECT_EQ(fake.callCount("SendRawCommand"), 0u);
}

// Puts one answer byte into the page the channel reads and checks the mapped value. The cases
// cover plain and signed bytes and every lookup table, including one byte each table does not
// know.
TEST_F(ConverterChannels, ReadMappings) {
    struct Case {
        int model;
        int channel;
        uint8_t fn;
        bool statusPage;
        uint8_t answer;
        int32_t value;
    };
    const Case cases[] = {
        {MODEL_KESSA, TCH_FN02, 0x02, false, 0xC8, 200},
        {MODEL_TAVRIN_PRO, TCH_FN01, 0x01, false, 0x03, 3},
        {MODEL_KESSA, TCH_FN2E, 0x2E, false, 0xF0, -16},
        {MODEL_KESSA, TCH_FN2E, 0x2E, false, 0x7F, 127},
        {MODEL_KESSA, TCH_FN1B, 0x1B, true, 0x00, 1},
        {MODEL_KESSA, TCH_FN1B, 0x1B, true, 0x38, 0},
        {MODEL_TAVRIN_MINI, TCH_FN1B, 0x1B, true, 0x01, -1},
        {MODEL_KESSA, TCH_FN25, 0x25, true, 0x00, 0},
        {MODEL_KESSA, TCH_FN25, 0x25, true, 0x80, 1},
        {MODEL_KESSA, TCH_FN25, 0x25, true, 0x10, 2},
        {MODEL_KESSA, TCH_FN25, 0x25, true, 0x90, 3},
        {MODEL_KESSA, TCH_FN25, 0x25, true, 0x1A, 4},
        {MODEL_KESSA, TCH_FN25, 0x25, true, 0x9A, 5},
        {MODEL_KESSA, TCH_FN25, 0x25, true, 0x81, -1},
        {MODEL_KESSA, TCH_FN10_STATUS, 0x10, true, 0, 0},
        {MODEL_KESSA, TCH_FN10_STATUS, 0x10, true, 2, 1},
        {MODEL_KESSA, TCH_FN10_STATUS, 0x10, true, 3, 2},
        {MODEL_KESSA, TCH_FN10_STATUS, 0x10, true, 5, 3},
        {MODEL_KESSA, TCH_FN10_STATUS, 0x10, true, 7, 4},
        {MODEL_KESSA, TCH_FN10_STATUS, 0x10, true, 8, 5},
        {MODEL_KESSA, TCH_FN10_STATUS, 0x10, true, 15, 6},
        {MODEL_KESSA, TCH_FN10_STATUS, 0x10, true, 16, 7},
        {MODEL_KESSA, TCH_FN10_STATUS, 0x10, true, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " answer " << int(c.answer));
        initialize(c.model);
        (c.statusPage ? sim.status : sim.settings)[c.fn] = c.answer;
        EXPECT_EQ(converter.readChannel(c.channel), c.value);
    }
}

// With every raw command failing, a read returns the row's per-model failure value; where a model
// has 0 here, a failure cannot be told apart from a real 0.
TEST_F(ConverterChannels, FailedReadValues) {
    // Per channel: the value a failed read gives on Tavrin-Pro, Tavrin-Mini, Kessa (where readable).
    struct Case {
        int model;
        int channel;
        int32_t value;
    };
    const Case cases[] = {
        {MODEL_TAVRIN_PRO, TCH_FN02, 0},       {MODEL_TAVRIN_MINI, TCH_FN02, -1},
        {MODEL_KESSA, TCH_FN02, -1},           {MODEL_TAVRIN_PRO, TCH_FN01, 0},
        {MODEL_KESSA, TCH_FN10, -1},           {MODEL_KESSA, TCH_FN2E, 0},
        {MODEL_KESSA, TCH_FN1B, -1},           {MODEL_KESSA, TCH_FN25, -1},
        {MODEL_KESSA, TCH_COMPOSITE_MODE, -1}, {MODEL_KESSA, TCH_FN10_STATUS, -1},
        {MODEL_KESSA, TCH_FN0A, -1},           {MODEL_KESSA, TCH_FN16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " channel " << c.channel);
        initialize(c.model);
        fake.setRawFailures(testsupport::FakePivrex::ALWAYS);
        EXPECT_EQ(converter.readChannel(c.channel), c.value);
        fake.setRawFailures(0);
    }
}

// Checks the single function and data pair each write sends. In-range values pass as they are,
// values outside 0..writeMax take the model's fallback, and rows without a limit keep the low 8
// bits.
TEST_F(ConverterChannels, WrittenDataBytes) {
    struct Case {
        int model;
        int channel;
        int32_t value;
        uint8_t fn;
        uint8_t data;
    };
    // Fn 0x02 with value 9 is above its limit of 7, so a Kessa sends 0xFF and a Tavrin-Pro 0x00.
    // On a Tavrin-Mini, value -1 is below 0 and also gets 0xFF.
    const Case cases[] = {
        {MODEL_KESSA, TCH_FN00, 1, 0x00, 0x01},        {MODEL_KESSA, TCH_FN00, 2, 0x00, 0x00},
        {MODEL_KESSA, TCH_FN02, 7, 0x02, 0x07},        {MODEL_KESSA, TCH_FN02, 9, 0x02, 0xFF},
        {MODEL_TAVRIN_MINI, TCH_FN02, -1, 0x02, 0xFF}, {MODEL_TAVRIN_PRO, TCH_FN02, 9, 0x02, 0x00},
        {MODEL_TAVRIN_PRO, TCH_FN01, 3, 0x01, 0x03},   {MODEL_TAVRIN_PRO, TCH_FN01, 4, 0x01, 0x00},
        {MODEL_KESSA, TCH_FN10, 5, 0x10, 0x05},        {MODEL_KESSA, TCH_FN10, 6, 0x10, 0x00},
        {MODEL_KESSA, TCH_FN2E, -2, 0x2E, 0xFE},       {MODEL_KESSA, TCH_FN0A, 0x1FF, 0x0A, 0xFF},
        {MODEL_KESSA, TCH_FN16, 0x100, 0x16, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "model " << c.model << " channel " << c.channel << " value " << c.value);
        initialize(c.model);
        EXPECT_EQ(converter.writeChannel(c.channel, c.value), 1);
        EXPECT_EQ(sim.writes, (std::vector<std::pair<uint8_t, uint8_t>>{{c.fn, c.data}}));
    }
}

// Only a channel-0 write waits CONVERTER_SETTLE_MS; the fn 0x02 write leaves the pause list empty.
TEST_F(ConverterChannels, ChannelZeroWriteWaitsForTheConverter) {
    initialize(MODEL_TAVRIN_MINI);
    pauses.clear();
    converter.writeChannel(TCH_FN02, 1);
    EXPECT_TRUE(pauses.empty());
    fake.setRawFailures(1);  // the pause follows a failed write too
    EXPECT_EQ(converter.writeChannel(TCH_FN00, 1), 0);
    EXPECT_EQ(pauses, std::vector<uint32_t>{CONVERTER_SETTLE_MS});
}

// With the model still MODEL_NOT_ASKED, each call first sends a model query and then the read
// itself. That makes two frames, the first of model-query length, and the model learned is not
// kept.
TEST_F(ConverterChannels, BeforeInitialisationEachCallAsksTheModel) {
    sim.model = MODEL_TAVRIN_PRO;
    sim.settings[0x01] = 2;
    EXPECT_EQ(converter.readChannel(TCH_FN01), 2);
    EXPECT_EQ(converter.model(), MODEL_NOT_ASKED);  // used for that call only
    const auto frames = sentFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), size_t(fmt::VF_LENGTH_MODEL_QUERY));
}

// Runs MapCompositeMode over every combination from -1 to one past the known values. Its argument
// order is (fn 0x02, fn 0x10, fn 0x16), unlike the map's (fn 0x10, fn 0x02) keys.
TEST(CompositeModeMap, WholeGrid) {
    // (fn 0x10, fn 0x02) -> mode for any fn 0x16, and the two modes fn 0x16 tells apart.
    const std::map<std::pair<int, int>, int32_t> anyFn16 = {
        {{0, 0}, 0}, {{0, 1}, 1}, {{1, 0}, 2}, {{2, 0}, 3}, {{3, 0}, 4}, {{4, 1}, 7}, {{5, 1}, 8}};
    for (int fn10 = -1; fn10 <= 6; ++fn10) {
        for (int fn02 = -1; fn02 <= 2; ++fn02) {
            for (int fn16 = -1; fn16 <= 2; ++fn16) {
                int32_t expected = -1;
                if (auto it = anyFn16.find({fn10, fn02}); it != anyFn16.end()) expected = it->second;
                // Only fn 0x10 = 3 with fn 0x02 = 1 depends on fn 0x16: 0 gives mode 5, 1 gives
                // mode 6, and any other value gives -1.
                if (fn10 == 3 && fn02 == 1 && fn16 == 0) expected = 5;
                if (fn10 == 3 && fn02 == 1 && fn16 == 1) expected = 6;
                SCOPED_TRACE(testing::Message() << fn10 << "/" << fn02 << "/" << fn16);
                EXPECT_EQ(MapCompositeMode(fn02, fn10, fn16), expected);
            }
        }
    }
}

class ConverterComposite : public ConverterFixture {
public:
    // Every composite test starts from a Kessa with fn 0x02, 0x10 and 0x16 all 0, which the grid
    // maps to mode 0.
    void SetUp() override {
        ConverterFixture::SetUp();
        sim.settings = {{0x02, 0}, {0x10, 0}, {0x16, 0}};
        initialize(MODEL_KESSA);
    }
    using Writes = std::vector<std::pair<uint8_t, uint8_t>>;
};

// Each mode set in turn must read back as itself, so each new mode is set starting from the
// previous one.
TEST_F(ConverterComposite, EveryModeReadsBackAsItself) {
    for (int mode = 0; mode < COMPOSITE_MODE_COUNT; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(converter.SetCompositeMode(mode), 1);
        EXPECT_EQ(converter.readChannel(TCH_COMPOSITE_MODE), mode);
    }
}

// Mode 0 to mode 7 changes fn 0x02 and fn 0x10. All three functions are written between fn 0x2F
// set to 1 and released to 0.
TEST_F(ConverterComposite, FullChangeHoldsTheConverter) {
    EXPECT_EQ(converter.writeChannel(TCH_COMPOSITE_MODE, 7), 1);
    EXPECT_EQ(sim.writes, (Writes{{0x2F, 1}, {0x02, 1}, {0x10, 4}, {0x16, 0}, {0x2F, 0}}));
}

// From mode 5 to mode 6 only fn 0x16 differs, so one write goes out without the fn 0x2F hold.
TEST_F(ConverterComposite, OnlyFn16ChangesWithoutHold) {
    sim.settings = {{0x02, 1}, {0x10, 3}, {0x16, 0}};
    ASSERT_EQ(converter.readChannel(TCH_COMPOSITE_MODE), 5);
    sim.writes.clear();
    EXPECT_EQ(converter.SetCompositeMode(6), 1);
    EXPECT_EQ(sim.writes, (Writes{{0x16, 1}}));
}

// The shortcut compares against the stored settings; they must follow the writes, or a change
// made by writing would be undone or skipped.
TEST_F(ConverterComposite, StoredSettingsFollowWrites) {
    ASSERT_EQ(converter.SetCompositeMode(5), 1);
    sim.writes.clear();
    EXPECT_EQ(converter.SetCompositeMode(6), 1);
    EXPECT_EQ(sim.writes, (Writes{{0x16, 1}}));
    EXPECT_EQ(converter.kessaFn16(), 1);

    // A single-channel write counts as well: fn 0x10 = 0 leaves mode 6's other settings behind.
    ASSERT_EQ(converter.writeChannel(TCH_FN10, 0), 1);
    sim.writes.clear();
    EXPECT_EQ(converter.SetCompositeMode(6), 1);
    EXPECT_EQ(sim.writes, (Writes{{0x2F, 1}, {0x02, 1}, {0x10, 3}, {0x16, 1}, {0x2F, 0}}));
    EXPECT_EQ(converter.readChannel(TCH_COMPOSITE_MODE), 6);
}

TEST_F(ConverterComposite, Failures) {
    // Modes 9 and -1 lie outside the grid and are refused before any command is sent.
    EXPECT_EQ(converter.SetCompositeMode(9), 0);
    EXPECT_EQ(converter.SetCompositeMode(-1), 0);
    EXPECT_TRUE(sim.writes.empty());

    // Hold refused: nothing written.
    fake.setRawFailures(1);
    EXPECT_EQ(converter.SetCompositeMode(2), 0);
    EXPECT_TRUE(sim.writes.empty());

    // A write refused: the rest is skipped and the converter released twice.
    fake.setRawHandler([this](uint8_t* f, int* length) {
        // Only control frames (ctype 0x00) for function 0x10 fail; reads and other writes still
        // reach the simulation.
        return f[fmt::VF_CTYPE] == 0x00 && f[fmt::VF_FUNCTION] == 0x10 ? E_FAIL : sim.answer(f, length);
    });
    EXPECT_EQ(converter.SetCompositeMode(2), 0);
    // Fn 0x02 is written, the fn 0x10 write fails, fn 0x16 is never sent, and the release to 0
    // appears twice.
    EXPECT_EQ(sim.writes, (Writes{{0x2F, 1}, {0x02, 0}, {0x2F, 0}, {0x2F, 0}}));
}

class ConverterReset : public ConverterFixture {};

// Each case moves fn 0x02 off its value and back. A value of 1 goes to 0 first; any other value
// goes to 1 first; then the original is written again, followed by one settle pause.
TEST_F(ConverterReset, TogglesFn02OnKessaOnly) {
    using Writes = std::vector<std::pair<uint8_t, uint8_t>>;
    struct Case {
        uint8_t before;
        Writes writes;
    };
    const Case cases[] = {
        {1, {{0x02, 0}, {0x02, 1}}}, {3, {{0x02, 1}, {0x02, 3}}}, {0, {{0x02, 1}, {0x02, 0}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.before));
        sim.settings[0x02] = c.before;
        initialize(MODEL_KESSA);
        pauses.clear();
        EXPECT_EQ(converter.ResetDeviceDriver(), 1);
        EXPECT_EQ(sim.writes, c.writes);
        EXPECT_EQ(pauses, std::vector<uint32_t>{CONVERTER_SETTLE_MS});
    }
    initialize(MODEL_KESSA);
    // With the first transaction failing, the reset returns 0 before any write reaches the
    // simulation.
    fake.setRawFailures(1);
    EXPECT_EQ(converter.ResetDeviceDriver(), 0);
    EXPECT_TRUE(sim.writes.empty());

    // A Tavrin-Pro gets no reset: the result is 0 and no raw command is sent.
    initialize(MODEL_TAVRIN_PRO);
    EXPECT_EQ(converter.ResetDeviceDriver(), 0);
    EXPECT_EQ(fake.callCount("SendRawCommand"), 0u);
}

// SaveParameters does not depend on the model: even with MODEL_NONE it sends and returns 1, and
// returns 0 only when its transaction fails.
TEST_F(ConverterReset, SaveParametersSendsWhateverTheModel) {
    initialize(MODEL_NONE);
    EXPECT_EQ(converter.SaveParameters(), 1);
    fake.setRawFailures(1);
    EXPECT_EQ(converter.SaveParameters(), 0);
}

}  // namespace
}  // namespace capture::avc::test
