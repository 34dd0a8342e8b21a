// The IEEE 1394 provider on a scripted bus: which nodes are listed and how, the AV/C commands of
// the external-device, transport and time-code interfaces with each kind of answer, and the
// simulator's deck answering them.
#include <array>
#include <chrono>

#include "AvcFrame.h"
#include "FireWireFixture.h"
#include "FormatBlock.h"
#include "SharedTypes.h"
#include "SimAvcUnit.h"
#include "Utf16.h"

namespace fwtest {
namespace {

TEST_F(FireWireTest, ListsTheAvcUnitsOfTheBusWithPathsThatNameTheBusAndTheGuid) {
    FakeNode disk;
    disk.guid = 0x1234;
    disk.avc = false;  // a storage device on the same bus
    bus.plug(deckNode());
    bus.plug(disk);
    FakeNode pal = deckNode(0x77);
    pal.signalFdf = FDF_50;
    pal.label.clear();
    bus.plug(pal);
    bus.plug(hdvNode());
    ASSERT_TRUE(provider->refresh());

    const auto entries = videoEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(provider->enumerate(CLSID_AudioInputDeviceCategory).empty());
    EXPECT_EQ(entries[0].deviceId, DECK_GUID);
    EXPECT_EQ(*entries[0].friendlyName, u"Velmora DV Deck");
    EXPECT_EQ(
        *entries[0].devicePath,
        u"\\\\?\\avc#fw1394&008045&000120#008045ab00123456#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global");
    EXPECT_EQ(*entries[1].friendlyName, u"AV/C unit 008045-000120");  // a ROM without textual leaves
    for (const auto& entry : entries) EXPECT_EQ(entry.devicePath->substr(4, 3), u"avc");

    // The media types are those of the other DV and HDV sources.
    struct Case {
        uint64_t guid;
        GUID subtype;
        int32_t height;
    };
    for (const Case c : {Case{DECK_GUID, MEDIASUBTYPE_dvsd, 480}, Case{0x77, MEDIASUBTYPE_dvsd, 576},
                         Case{HDV_GUID, MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE, 0}}) {
        std::shared_ptr<Filter> filter;
        ASSERT_EQ(instanceOf(c.guid)->filter(&filter), S_OK);
        const auto types = filter->pins().front()->mediaTypes();
        ASSERT_EQ(types.size(), 1u);
        EXPECT_EQ(types[0].subtype, c.subtype);
        if (c.height == 0) {
            EXPECT_EQ(types[0].majortype, MEDIATYPE_Stream);
            EXPECT_TRUE(types[0].format.empty());
            continue;
        }
        const auto info = readVideoInfoHeader(types[0].format);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, 720);
        EXPECT_EQ(info->height, c.height);
    }
}

TEST_F(FireWireTest, ABusThatCannotBeOpenedListsNothing) {
    bus.plug(deckNode());
    bus.setUnavailable(true);
    EXPECT_FALSE(provider->refresh());
    EXPECT_TRUE(videoEntries().empty());
    EXPECT_FALSE(provider->startMonitor());
    DeviceEntry entry;
    entry.deviceId = DECK_GUID;
    std::shared_ptr<DeviceInstance> instance;
    EXPECT_EQ(provider->createInstance(entry, &instance), VFW_E_DEVICE_GONE);
}

// A deck whose answers the test chooses per command.
class AvcCommandTest : public FireWireTest {
protected:
    void SetUp() override {
        FakeNode deck = deckNode();
        deck.answer = [this](const Frame& command) {
            if (command[2] == 0x18) {  // the output plug's signal format: 525/60 DV
                Frame answer = fakefw::respond(command, fmt::AVC_RESPONSE_STABLE);
                answer[4] = FMT_DV;
                answer[5] = 0x00;
                return std::vector<Frame>{answer};
            }
            sent.push_back(command);
            return script(command);
        };
        bus.plug(deck);
        ASSERT_TRUE(provider->refresh());
        auto instance = instanceOf(DECK_GUID);
        ASSERT_TRUE(instance);
        ASSERT_EQ(instance->transport(&transport), S_OK);
        ASSERT_EQ(instance->externalDevice(&external), S_OK);
        ASSERT_EQ(instance->timecodeReader(&timecode), S_OK);
    }

    // Answers every command with these codes in turn (each a response frame echoing the command).
    void answerWith(std::vector<uint8_t> codes) {
        script = [codes](const Frame& command) {
            std::vector<Frame> answers;
            for (uint8_t code : codes) answers.push_back(fakefw::respond(command, code));
            return answers;
        };
    }
    // Answers with these bytes from offset 3 on.
    void answerStable(std::vector<uint8_t> operands) {
        script = [operands](const Frame& command) {
            Frame answer = fakefw::respond(command, fmt::AVC_RESPONSE_STABLE);
            answer.resize(std::max(answer.size(), 3 + operands.size()));
            std::copy(operands.begin(), operands.end(), answer.begin() + 3);
            return std::vector<Frame>{answer};
        };
    }

    std::function<std::vector<Frame>(const Frame&)> script = [](const Frame&) {
        return std::vector<Frame>{};
    };
    std::vector<Frame> sent;
    std::shared_ptr<Transport> transport;
    std::shared_ptr<ExternalDevice> external;
    std::shared_ptr<TimecodeReader> timecode;
};

TEST_F(AvcCommandTest, TransportModesAreTapeSubunitCommandsThatMustBeAccepted) {
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<uint8_t> codes;
        HRESULT result;
        Frame command;
    };
    const Case cases[] = {
        {"play accepted", ED_MODE_PLAY, {fmt::AVC_RESPONSE_ACCEPTED}, S_OK, {0x00, 0x20, 0xC3, 0x75}},
        {"thaw plays", ED_MODE_THAW, {fmt::AVC_RESPONSE_ACCEPTED}, S_OK, {0x00, 0x20, 0xC3, 0x75}},
        {"stop after interim",
         ED_MODE_STOP,
         {fmt::AVC_RESPONSE_INTERIM, fmt::AVC_RESPONSE_ACCEPTED},
         S_OK,
         {0x00, 0x20, 0xC4, 0x60}},
        {"rewind rejected", ED_MODE_REW, {fmt::AVC_RESPONSE_REJECTED}, E_FAIL, {0x00, 0x20, 0xC4, 0x65}},
        {"record not implemented",
         ED_MODE_RECORD,
         {fmt::AVC_RESPONSE_NOT_IMPLEMENTED},
         E_FAIL,
         {0x00, 0x20, 0xC2, 0x75}},
        {"interim without a final answer",
         ED_MODE_FF,
         {fmt::AVC_RESPONSE_INTERIM},
         E_FAIL,
         {0x00, 0x20, 0xC4, 0x75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        answerWith(c.codes);
        EXPECT_EQ(transport->putMode(c.mode), c.result);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], c.command);
    }
    sent.clear();
    EXPECT_EQ(transport->putMode(ED_MODE_RECORD_STROBE), E_FAIL);  // no AV/C command for it
    EXPECT_TRUE(sent.empty());
}

TEST_F(AvcCommandTest, StatusAnswersBecomeModesTimeCodesAndDeviceTypes) {
    struct ModeCase {
        uint8_t opcode;
        uint8_t operand;
        int32_t mode;
    };
    for (const ModeCase c :
         {ModeCase{0xC3, 0x75, ED_MODE_PLAY}, ModeCase{0xC4, 0x60, ED_MODE_STOP},
          ModeCase{0xC3, 0x3A, ED_MODE_PLAY_FASTEST_FWD}, ModeCase{0xC3, 0x7D, ED_MODE_STEP_FWD},
          ModeCase{0xC2, 0x7D, ED_MODE_RECORD_FREEZE}, ModeCase{0xC1, 0x60, 0}}) {
        // TRANSPORT STATE answers with the state's command in the opcode and operand places.
        script = [c](const Frame& command) {
            Frame answer = fakefw::respond(command, fmt::AVC_RESPONSE_STABLE);
            answer[2] = c.opcode;
            answer[3] = c.operand;
            return std::vector<Frame>{answer};
        };
        int32_t mode = -1;
        EXPECT_EQ(transport->getMode(&mode), S_OK);
        EXPECT_EQ(mode, c.mode) << std::hex << int(c.opcode) << " " << int(c.operand);
    }
    EXPECT_EQ(sent.back(), (Frame{0x01, 0x20, 0xD0, 0x7F}));

    answerStable({0x71, 0x01, 0x23, 0x45, 0x12});
    TimecodeSample sample;
    EXPECT_EQ(timecode->getTimecode(&sample), S_OK);
    EXPECT_EQ(sample.dwFrames, 0x01234512u);
    answerStable({0x71, 0xFF, 0xFF, 0xFF, 0xFF});  // no time code on the tape
    EXPECT_EQ(timecode->getTimecode(&sample), S_OK);
    EXPECT_EQ(sample.dwFrames, TIMECODE_UNKNOWN);
    answerWith({fmt::AVC_RESPONSE_NOT_IMPLEMENTED});
    EXPECT_EQ(timecode->getTimecode(&sample), E_FAIL);

    int32_t type = 0;
    answerStable({0x07, 0x20, 0xFF, 0xFF, 0xFF});  // a tape subunit: VCR mode
    EXPECT_EQ(external->getCapability(ED_DEVCAP_DEVICE_TYPE, &type, nullptr), S_OK);
    EXPECT_EQ(type, ED_DEVTYPE_VCR);
    answerStable({0x07, 0x38, 0xFF, 0xFF, 0xFF});  // a camera subunit only
    EXPECT_EQ(external->getCapability(ED_DEVCAP_DEVICE_TYPE, &type, nullptr), S_OK);
    EXPECT_EQ(type, ED_DEVTYPE_CAMERA);
    EXPECT_EQ(external->getCapability(ED_DEVCAP_NORMAL_RATE, &type, nullptr), S_OK);
    EXPECT_EQ(type, ED_RATE_2997);
}

// The simulator's deck on the bus: each transport mode set through the provider reaches it as the
// mode, and reads back through the provider as the simulator's own transport reads it back.
TEST_F(FireWireTest, TheSimulatedDeckAndTheProviderReadEveryModeAlike) {
    using plat::devices::sim::SimAvcRole;
    using plat::devices::sim::SimAvcUnit;
    SimAvcUnit simulated(SimAvcRole::Deck, "");
    constexpr PackedTimecode kTimecode = 0x01234512;
    FakeNode deck = deckNode();
    deck.answer = [&simulated](const Frame& command) {
        Frame answer(FCP_FRAME_CAPACITY);
        size_t length = 0;
        simulated.transact(command, answer, &length, kTimecode);
        answer.resize(length);
        return std::vector<Frame>{answer};
    };
    bus.plug(deck);
    ASSERT_TRUE(provider->refresh());
    auto instance = instanceOf(DECK_GUID);
    ASSERT_TRUE(instance);
    std::shared_ptr<Transport> transport;
    ASSERT_EQ(instance->transport(&transport), S_OK);

    for (const EdTransportMode& row : ED_TRANSPORT_MODES) {
        SCOPED_TRACE(row.mode);
        SimAvcUnit alone(SimAvcRole::Deck, "");
        ASSERT_EQ(alone.putMode(row.mode), S_OK);
        ASSERT_EQ(transport->putMode(row.mode), S_OK);
        EXPECT_EQ(simulated.transportMode(), row.mode);
        int32_t read = -1;
        ASSERT_EQ(transport->getMode(&read), S_OK);
        EXPECT_EQ(read, alone.readMode());
        // A paused deck reads back as a forward step; every other mode as itself.
        EXPECT_EQ(read, row.mode == ED_MODE_FREEZE ? ED_MODE_STEP_FWD : row.mode);
    }

    std::shared_ptr<ExternalDevice> external;
    ASSERT_EQ(instance->externalDevice(&external), S_OK);
    int32_t type = 0;
    EXPECT_EQ(external->getCapability(ED_DEVCAP_DEVICE_TYPE, &type, nullptr), S_OK);
    EXPECT_EQ(type, ED_DEVTYPE_VCR);
    std::shared_ptr<TimecodeReader> timecode;
    ASSERT_EQ(instance->timecodeReader(&timecode), S_OK);
    TimecodeSample sample;
    EXPECT_EQ(timecode->getTimecode(&sample), S_OK);
    EXPECT_EQ(sample.dwFrames, kTimecode);
}

TEST_F(AvcCommandTest, RawCommandsPassTheAnswerBackWithItsOutcome) {
    // A vendor-dependent STATUS frame of 13 bytes.
    const Frame command = {0x01, 0xFF, 0x00, 0x0A, 0x7F, 0x52, 0x00, 0x03, 0x01, 0x00, 0x1B, 0x01, 0xFF};
    struct Case {
        const char* name;
        std::vector<uint8_t> codes;
        HRESULT result;
        uint8_t answered;
    };
    const Case cases[] = {
        {"accepted", {fmt::AVC_RESPONSE_ACCEPTED}, S_OK, fmt::AVC_RESPONSE_ACCEPTED},
        {"rejected", {fmt::AVC_RESPONSE_REJECTED}, E_FAIL, fmt::AVC_RESPONSE_REJECTED},
        {"not implemented", {fmt::AVC_RESPONSE_NOT_IMPLEMENTED}, E_FAIL, fmt::AVC_RESPONSE_NOT_IMPLEMENTED},
        {"final answer after interim",
         {fmt::AVC_RESPONSE_INTERIM, fmt::AVC_RESPONSE_STABLE},
         S_OK,
         fmt::AVC_RESPONSE_STABLE},
        // Handed back as it came: the caller counts it as busy and asks again.
        {"interim alone", {fmt::AVC_RESPONSE_INTERIM}, S_OK, fmt::AVC_RESPONSE_INTERIM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(c.codes);
        std::array<uint8_t, fmt::AVC_FRAME_CAPACITY> frame{};
        std::copy(command.begin(), command.end(), frame.begin());
        int32_t length = static_cast<int32_t>(command.size());
        EXPECT_EQ(transport->getTransportBasicParameters(ED_RAW_EXT_DEV_CMD, &length, frame.data()),
                  c.result);
        EXPECT_EQ(frame[0], c.answered);
        ASSERT_GE(length, static_cast<int32_t>(command.size()));
        EXPECT_TRUE(std::equal(command.begin() + 1, command.end(), frame.begin() + 1));
    }

    // The FCP register's 512 bytes: the longest command goes out whole, a longer one not at all.
    answerWith({fmt::AVC_RESPONSE_ACCEPTED});
    sent.clear();
    std::array<uint8_t, fmt::AVC_FRAME_CAPACITY + 1> frame{};
    std::copy(command.begin(), command.end(), frame.begin());
    int32_t length = fmt::AVC_FRAME_CAPACITY;
    EXPECT_EQ(transport->getTransportBasicParameters(ED_RAW_EXT_DEV_CMD, &length, frame.data()), S_OK);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), fmt::AVC_FRAME_CAPACITY);
    length = fmt::AVC_FRAME_CAPACITY + 1;
    EXPECT_EQ(transport->getTransportBasicParameters(ED_RAW_EXT_DEV_CMD, &length, frame.data()),
              E_INVALIDARG);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(AvcCommandTest, AUnitThatNeverAnswersIsAskedABoundedNumberOfTimes) {
    const Frame command = {0x01, 0xFF, 0x00, 0x0A, 0x7F, 0x52, 0xFF, 0xFF};
    std::array<uint8_t, fmt::AVC_FRAME_CAPACITY> frame{};
    std::copy(command.begin(), command.end(), frame.begin());
    int32_t length = static_cast<int32_t>(command.size());
    // An answer to an earlier command, and one from before the unit saw this one, are not answers.
    script = [](const Frame& c) {
        Frame other = fakefw::respond(c, fmt::AVC_RESPONSE_STABLE);
        other[2] = 0x31;
        return std::vector<Frame>{other};
    };
    const int waitedBefore = bus.simulatedWaitMs();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport->getTransportBasicParameters(ED_RAW_EXT_DEV_CMD, &length, frame.data()), E_FAIL);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(sent.size(), static_cast<size_t>(FCP_ATTEMPTS));
    // Each attempt waits out its whole time: what the fake bus let pass at once, and the real time
    // the wrong answers took to read (a busy machine makes that several milliseconds).
    const int waited = bus.simulatedWaitMs() - waitedBefore;
    EXPECT_LE(waited, FCP_ATTEMPTS * FCP_RESPONSE_TIMEOUT_MS);
    EXPECT_GE(waited + took.count() + 1, FCP_ATTEMPTS * FCP_RESPONSE_TIMEOUT_MS)
        << took.count() << " ms taken";
    EXPECT_EQ(length, 8);
    EXPECT_EQ(frame[0], 0x01);  // nothing written back

    // With INTERIM first the unit gets its longer time, once.
    sent.clear();
    answerWith({fmt::AVC_RESPONSE_INTERIM});
    script = [](const Frame& c) { return std::vector<Frame>{fakefw::respond(c, fmt::AVC_RESPONSE_INTERIM)}; };
    const int before = bus.simulatedWaitMs();
    int32_t mode = 0;
    EXPECT_EQ(transport->getMode(&mode), E_FAIL);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_LE(bus.simulatedWaitMs() - before, FCP_WORST_CASE_WAIT_MS);
}

TEST_F(AvcCommandTest, AGoneUnitIsNotAsked) {
    bus.unplug(DECK_GUID);
    ASSERT_TRUE(provider->refresh());
    sent.clear();
    int32_t mode = 0;
    EXPECT_EQ(transport->getMode(&mode), E_FAIL);
    EXPECT_EQ(transport->putMode(ED_MODE_PLAY), E_FAIL);
    TimecodeSample sample;
    EXPECT_EQ(timecode->getTimecode(&sample), E_FAIL);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(videoEntries().empty());
}

}  // namespace
}  // namespace fwtest
