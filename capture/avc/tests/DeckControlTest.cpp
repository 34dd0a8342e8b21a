// Deck commands, transport state, device mode and time code, for a Kessa and for units driven
// through the device object.
#include "ConverterFixture.h"
#include "KessaDeckTable.h"

namespace capture::avc::test {
namespace {

class KessaDeck : public ConverterFixture {
protected:
    void SetUp() override {
        ConverterFixture::SetUp();
        initialize(MODEL_KESSA);
    }
};

// Each code must produce exactly the listed raw frames, read back as bytes 12 and 13 of every
// frame sent. Codes with no transport operand (step, slowest play, unknown, and the out-of-range
// 1000) return 0 and send nothing.
TEST_F(KessaDeck, CommandsAreSentAsTransportOperands) {
    struct Case {
        int32_t code;
        int result;
        std::vector<std::pair<uint8_t, uint8_t>> sent;  // (opcode, operand)
    };
    const Case cases[] = {
        {DECK_RECORD, 1, {{0xC2, 0x75}}},
        {DECK_RECORD_PAUSE, 1, {{0xC2, 0x7D}}},
        {DECK_PLAY_FASTEST_FWD, 1, {{0xC3, 0x3F}}},
        {DECK_PLAY_FASTEST_REV, 1, {{0xC3, 0x4F}}},
        {DECK_PLAY, 1, {{0xC3, 0x75}}},
        {DECK_PAUSE, 1, {{0xC3, 0x7D}}},
        {DECK_STOP, 1, {{0xC4, 0x60}}},
        {DECK_REW, 1, {{0xC4, 0x65}}},
        {DECK_FF, 1, {{0xC4, 0x75}}},
        {DECK_STEP_FWD, 0, {}},
        {DECK_STEP_REV, 0, {}},
        {DECK_PLAY_SLOWEST_FWD, 0, {}},
        {DECK_PLAY_SLOWEST_REV, 0, {}},
        {DECK_STATUS_UNKNOWN, 0, {}},
        {1000, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Clearing per case keeps sentFrames() limited to the frames of this one command.
        fake.clearCalls();
        EXPECT_EQ(deck.DeckCommand(c.code), c.result);
        std::vector<std::pair<uint8_t, uint8_t>> sent;
        for (const auto& frame : sentFrames()) sent.emplace_back(frame.at(12), frame.at(13));
        EXPECT_EQ(sent, c.sent);
    }
    // Across all cases the Kessa path never falls back to the device object's SetDeckMode.
    EXPECT_EQ(fake.callCount("SetDeckMode"), 0u);
}

// With deckEchoes off, the simulator flips the low bit of the operand in its answer, so the reply
// no longer matches the command and the command counts as failed. A single failed raw transaction
// fails the command the same way.
TEST_F(KessaDeck, CommandNotEchoedFails) {
    sim.deckEchoes = false;
    EXPECT_EQ(deck.DeckCommand(DECK_PLAY), 0);
    fake.setRawFailures(1);
    EXPECT_EQ(deck.DeckCommand(DECK_PLAY), 0);
}

// GetDeckStatus reads status function 0x15, which returns sim.deck. Both ends of each play-speed
// band are checked: 0x31 and 0x37 give slowest forward, 0x38 and 0x3F fastest forward. 0x30, 0x40
// and 0x50 fall outside every band and give unknown while the call itself still returns 1.
TEST_F(KessaDeck, StatusMapping) {
    struct Case {
        uint8_t opcode, operand;
        int32_t code;
    };
    const Case cases[] = {
        {0xC2, 0x75, DECK_RECORD},
        {0xC2, 0x7D, DECK_RECORD_PAUSE},
        {0xC3, 0x7D, DECK_STEP_FWD},
        {0xC3, 0x38, DECK_PLAY_FASTEST_FWD},
        {0xC3, 0x3F, DECK_PLAY_FASTEST_FWD},
        {0xC3, 0x6D, DECK_STEP_REV},
        {0xC3, 0x48, DECK_PLAY_FASTEST_REV},
        {0xC3, 0x4F, DECK_PLAY_FASTEST_REV},
        {0xC3, 0x75, DECK_PLAY},
        {0xC4, 0x60, DECK_STOP},
        {0xC4, 0x65, DECK_REW},
        {0xC4, 0x75, DECK_FF},
        {0xC3, 0x31, DECK_PLAY_SLOWEST_FWD},
        {0xC3, 0x37, DECK_PLAY_SLOWEST_FWD},
        {0xC3, 0x41, DECK_PLAY_SLOWEST_REV},
        {0xC3, 0x47, DECK_PLAY_SLOWEST_REV},
        {0xC3, 0x30, DECK_STATUS_UNKNOWN},
        {0xC3, 0x40, DECK_STATUS_UNKNOWN},
        {0xC3, 0x50, DECK_STATUS_UNKNOWN},
        {0xC2, 0x60, DECK_STATUS_UNKNOWN},
        {0xC4, 0x7D, DECK_STATUS_UNKNOWN},
        {0xFF, 0xFF, DECK_STATUS_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.opcode) << " " << int(c.operand));
        sim.deck = {c.opcode, c.operand};
        // -7 is not a deck code, so it shows whether GetDeckStatus wrote the state.
        int32_t state = -7;
        EXPECT_EQ(deck.GetDeckStatus(&state), 1);
        EXPECT_EQ(state, c.code);
    }
    fake.setRawFailures(1);
    int32_t state = -7;
    // A failed read returns 0 and must leave the state untouched.
    EXPECT_EQ(deck.GetDeckStatus(&state), 0);
    EXPECT_EQ(state, -7);
}

// DECK_PAUSE sends C3 7D, which the simulator keeps, and the status table maps C3 7D to
// DECK_STEP_FWD, so pause does not read back as pause.
TEST_F(KessaDeck, PauseReadsBackAsStepForward) {
    ASSERT_EQ(deck.DeckCommand(DECK_PAUSE), 1);
    int32_t state = 0;
    ASSERT_EQ(deck.GetDeckStatus(&state), 1);
    EXPECT_EQ(state, DECK_STEP_FWD);
}

// When the second byte of the 0x70 reply is 0xFF, the subunit byte decides: 0x20 is VCR, 0x38
// camera, anything else unknown. With 0x00 or 0x01 the value of status function 0x2C decides
// instead: 0x38 camera, 0x00 VCR, 0x20 unknown. GetDeviceMode turns a failed query into
// DEVICE_MODE_UNKNOWN.
TEST_F(KessaDeck, DeviceMode) {
    struct Case {
        uint8_t subunit, second;  // first source bytes 12, 13
        uint8_t secondValue;      // byte 12 of the second source
        bool fails;               // every transaction fails
        std::optional<int32_t> mode;
    };
    const Case cases[] = {
        {0x20, 0xFF, 0, false, DEVICE_MODE_VCR},
        {0x38, 0xFF, 0, false, DEVICE_MODE_CAMERA},
        {0x21, 0xFF, 0, false, DEVICE_MODE_UNKNOWN},
        {0x20, 0x00, 0x38, false, DEVICE_MODE_CAMERA},  // the second source decides
        {0x38, 0x01, 0x00, false, DEVICE_MODE_VCR},
        {0x20, 0x00, 0x20, false, DEVICE_MODE_UNKNOWN},
        {0x20, 0xFF, 0, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.subunit) << " " << int(c.second));
        sim.deviceMode[0] = c.subunit;
        sim.deviceMode[1] = c.second;
        sim.status[0x2C] = c.secondValue;
        fake.setRawFailures(c.fails ? testsupport::FakePivrex::ALWAYS : 0);
        EXPECT_EQ(deck.ReadDeviceMode(), c.mode);
        EXPECT_EQ(deck.GetDeviceMode(), c.mode.value_or(DEVICE_MODE_UNKNOWN));
    }
    // The second source failing is a failed query.
    fake.setRawFailures(0);
    sim.deviceMode[1] = 0x00;
    // Only the 0x2C query fails here, so the 0x70 read succeeds but the whole query still gives
    // nullopt.
    fake.setRawHandler([this](uint8_t* f, int* length) {
        return f[fmt::VF_FUNCTION] == 0x2C ? E_FAIL : sim.answer(f, length);
    });
    EXPECT_EQ(deck.ReadDeviceMode(), std::nullopt);
    // A failed Kessa query does not fall back to the device object's GetDeviceType.
    EXPECT_EQ(fake.callCount("GetDeviceType"), 0u);
}

// The high bits of each byte are cleared and the bytes are packed with hours at the top and frames
// at the bottom: E9 D9 A5 C3 gives 0x03255929.
TEST_F(KessaDeck, Timecode) {
    const uint8_t bytes[4] = {0xE9, 0xD9, 0xA5, 0xC3};  // frames, seconds, minutes, hours with high bits set
    std::copy(bytes, bytes + 4, sim.timecode);
    EXPECT_EQ(deck.GetKessaTimecode(), 0x03255929u);
    // Plain BCD bytes 24 59 10 01 pack unchanged to 0x01105924. A failed query gives 0xFFFFFFFF.
    sim.timecode[0] = 0x24, sim.timecode[1] = 0x59, sim.timecode[2] = 0x10, sim.timecode[3] = 0x01;
    EXPECT_EQ(deck.GetKessaTimecode(), 0x01105924u);
    fake.setRawFailures(1);
    EXPECT_EQ(deck.GetKessaTimecode(), 0xFFFFFFFFu);
}

// With no converter model, deck control goes through the device object's own deck methods instead
// of raw frames.
class DeviceDeck : public ConverterFixture {
protected:
    void SetUp() override {
        ConverterFixture::SetUp();
        initialize(MODEL_NONE);
    }
};

// A success costs one SetDeckMode call. A failure is retried DECK_CALL_ATTEMPTS times with no raw
// fallback, and with no device object the command returns 0.
TEST_F(DeviceDeck, CommandsGoToTheDeviceObjectWithThreeTries) {
    EXPECT_EQ(deck.DeckCommand(DECK_FF), 1);
    EXPECT_EQ(fake.lastDeckCommand(), DECK_FF);
    EXPECT_EQ(fake.callCount("SetDeckMode"), 1u);

    fake.clearCalls();
    fake.setDeckCommandResult(E_FAIL);
    EXPECT_EQ(deck.DeckCommand(DECK_PLAY), 0);
    EXPECT_EQ(fake.callCount("SetDeckMode"), size_t(DECK_CALL_ATTEMPTS));
    EXPECT_EQ(fake.callCount("SendRawCommand"), 0u);

    guard.exchange(nullptr);
    EXPECT_EQ(deck.DeckCommand(DECK_PLAY), 0);
}

TEST_F(DeviceDeck, StatusFromTheDeviceObject) {
    fake.setDeckMode(DECK_REW);
    int32_t state = DECK_STOP;
    EXPECT_EQ(deck.GetDeckStatus(&state), 1);
    EXPECT_EQ(state, DECK_REW);

    // A device that answers without naming a state reports the state last known.
    fake.setDeckMode(std::nullopt);
    state = DECK_PLAY;
    EXPECT_EQ(deck.GetDeckStatus(&state), 1);
    EXPECT_EQ(state, DECK_PLAY);

    fake.clearCalls();
    // A failing GetDeckMode is tried DECK_CALL_ATTEMPTS times, returns 0 and keeps the previous
    // state.
    fake.setDeckMode(DECK_REW, E_FAIL);
    EXPECT_EQ(deck.GetDeckStatus(&state), 0);
    EXPECT_EQ(state, DECK_PLAY);
    EXPECT_EQ(fake.callCount("GetDeckMode"), size_t(DECK_CALL_ATTEMPTS));
}

TEST_F(DeviceDeck, ModeAndTimecodeFromTheDeviceObject) {
    fake.setDeviceType(DEVICE_MODE_CAMERA);
    EXPECT_EQ(deck.ReadDeviceMode(), DEVICE_MODE_CAMERA);
    fake.setDeviceType(DEVICE_MODE_UNKNOWN);
    EXPECT_EQ(deck.ReadDeviceMode(), DEVICE_MODE_UNKNOWN);
    // A failed GetDeviceType makes ReadDeviceMode give nullopt, which GetDeviceMode reports as
    // unknown.
    fake.setDeviceType(DEVICE_MODE_VCR, E_FAIL);
    EXPECT_EQ(deck.ReadDeviceMode(), std::nullopt);
    EXPECT_EQ(deck.GetDeviceMode(), DEVICE_MODE_UNKNOWN);

    fake.setTimecode(0x01020304);
    EXPECT_EQ(deck.GetDeviceTimecode(), 0x01020304u);
    fake.setTimecode(std::nullopt);  // succeeds without writing
    EXPECT_TRUE(IsTimecodeUnknown(deck.GetDeviceTimecode()));
    // Without a device object the time code is unknown and the mode query fails.
    guard.exchange(nullptr);
    EXPECT_TRUE(IsTimecodeUnknown(deck.GetDeviceTimecode()));
    EXPECT_EQ(deck.ReadDeviceMode(), std::nullopt);
}

}  // namespace
}  // namespace capture::avc::test
