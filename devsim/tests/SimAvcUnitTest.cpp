/*
 * Tests the simulated AV/C unit by building vendor-dependent command frames that carry the TAVRIN
 * company id and passing them through transact. Checks are made on response codes and on fixed
 * byte positions of the answers, whose data starts at byte 12 as in the commands. The tests cover
 * the model query and firmware string for each role, which settings each model accepts and
 * reports, the Kessa unit's deck control, status and stored-settings commands, and the transport
 * state machine of the plain deck and camera roles.
 */
#include "SimAvcUnit.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "TavrinVendor.h"

using namespace plat::devices;
using namespace plat::devices::sim;

namespace {

constexpr uint8_t CONTROL = fmt::AVC_CTYPE_CONTROL;
constexpr uint8_t STATUS = fmt::AVC_CTYPE_STATUS;

// A vendor-dependent frame: header, data, then `extra` bytes of 0xFF.
std::vector<uint8_t> vendorFrame(uint8_t ctype, uint8_t model, uint8_t page, uint8_t function,
                                 std::vector<uint8_t> data, size_t extra = 0) {
    // The 12-byte header holds ctype; 0xFF as the unit address; opcode 0x00 (vendor-dependent);
    // the three company-id bytes, most significant first; a zero; the model; the page; a reserved
    // zero; the function; and the data length. Data begins at byte 12.
    std::vector<uint8_t> f = {ctype,
                              0xFF,
                              0x00,
                              uint8_t(TAVRIN_VENDOR_COMPANY_ID >> 16),
                              uint8_t(TAVRIN_VENDOR_COMPANY_ID >> 8),
                              uint8_t(TAVRIN_VENDOR_COMPANY_ID),
                              0x00,
                              model,
                              page,
                              0x00,
                              function,
                              static_cast<uint8_t>(data.size())};
    for (uint8_t b : data) f.push_back(b);
    f.resize(f.size() + extra, 0xFF);
    return f;
}

std::vector<uint8_t> transact(SimAvcUnit& unit, const std::vector<uint8_t>& command, PackedTimecode tc = 0) {
    // The buffer has the full frame capacity; the reply is trimmed to the length the unit reports.
    // tc is passed to the unit and is what the time-code query answers with.
    std::array<uint8_t, fmt::AVC_FRAME_CAPACITY> response{};
    size_t length = 0;
    unit.transact(command, response, &length, tc);
    return {response.begin(), response.begin() + static_cast<std::ptrdiff_t>(length)};
}

TEST(SimAvcUnit, ModelQueryAndFirmware) {
    struct Case {
        SimAvcRole role;
        uint8_t expected;  // response code
        uint8_t model;
    };
    // Only the three vendor models answer the query, with model numbers 1 to 3; the deck and
    // camera roles answer not implemented.
    const Case cases[] = {{SimAvcRole::TavrinPro, fmt::AVC_RESPONSE_STABLE, 1},
                          {SimAvcRole::TavrinMini, fmt::AVC_RESPONSE_STABLE, 2},
                          {SimAvcRole::Kessa, fmt::AVC_RESPONSE_STABLE, 3},
                          {SimAvcRole::Deck, fmt::AVC_RESPONSE_NOT_IMPLEMENTED, 0},
                          {SimAvcRole::Camera, fmt::AVC_RESPONSE_NOT_IMPLEMENTED, 0}};
    for (const Case& c : cases) {
        SimAvcUnit unit(c.role, "2.10B-extra");
        // The query is cut to 8 bytes, with byte 6 and the model byte set to 0xFF; a stable answer
        // puts 0x00 in byte 6 and the model number in byte 7.
        std::vector<uint8_t> query = vendorFrame(STATUS, 0xFF, 0, 0, {});
        query.resize(8);
        query[6] = 0xFF;
        const auto answer = transact(unit, query);
        ASSERT_EQ(answer.size(), 8u);
        EXPECT_EQ(answer[0], c.expected);
        if (c.expected != fmt::AVC_RESPONSE_STABLE) continue;
        EXPECT_EQ(answer[6], 0x00);
        EXPECT_EQ(answer[7], c.model);

        // The firmware read uses page 1, function 0, with five 0xFF placeholders plus 3 padding
        // bytes, giving 20 bytes. Bytes 12–16 carry the first five characters "2.10B", so "-extra"
        // is cut off, and the padding comes back unchanged.
        const auto version =
            transact(unit, vendorFrame(STATUS, c.model, 1, 0x00, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 3));
        ASSERT_EQ(version.size(), 20u);
        EXPECT_EQ(std::string(version.begin() + 12, version.begin() + 17), "2.10B");
        EXPECT_EQ(version[19], 0xFF);
    }
}

TEST(SimAvcUnit, SettingsAreKeptPerModel) {
    struct Case {
        SimAvcRole role;
        uint8_t model;
        uint8_t page;
        uint8_t function;
        bool writable;
        bool readable;
    };
    // Access differs per model and function; for example, Kessa function 0x00 accepts a write but
    // rejects a read, while TavrinMini page 1 function 0x25 is read-only.
    const Case cases[] = {
        {SimAvcRole::TavrinPro, 1, 0, 0x01, true, true},   {SimAvcRole::TavrinMini, 2, 0, 0x01, false, false},
        {SimAvcRole::TavrinPro, 1, 0, 0x10, false, false}, {SimAvcRole::Kessa, 3, 0, 0x10, true, true},
        {SimAvcRole::Kessa, 3, 0, 0x2E, true, true},       {SimAvcRole::TavrinMini, 2, 0, 0x2E, false, false},
        {SimAvcRole::Kessa, 3, 0, 0x00, true, false},      {SimAvcRole::TavrinMini, 2, 1, 0x25, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " fn " << int(c.function));
        SimAvcUnit unit(c.role, "1.00A");
        const auto set = transact(unit, vendorFrame(CONTROL, c.model, c.page, c.function, {0x05}));
        EXPECT_EQ(set[0], c.writable ? fmt::AVC_RESPONSE_ACCEPTED : fmt::AVC_RESPONSE_REJECTED);
        const auto read = transact(unit, vendorFrame(STATUS, c.model, c.page, c.function, {0xFF}));
        EXPECT_EQ(read[0], c.readable ? fmt::AVC_RESPONSE_STABLE : fmt::AVC_RESPONSE_REJECTED);
        if (c.readable && c.writable) {
            // The value read back is the 0x05 just written, which is checked only where the
            // setting is both writable and readable.
            EXPECT_EQ(read[12], 0x05);
        }
        // The answer echoes page, reserved and function.
        EXPECT_EQ(read[8], c.page);
        EXPECT_EQ(read[10], c.function);
    }

    SimAvcUnit pro(SimAvcRole::TavrinPro, "1.00A");
    // A model byte (3) that does not match this unit's model is rejected.
    EXPECT_EQ(transact(pro, vendorFrame(CONTROL, 3, 0, 0x02, {1}))[0],
              fmt::AVC_RESPONSE_REJECTED);  // wrong model
    auto foreign = vendorFrame(STATUS, 1, 0, 0x02, {0xFF});
    // Flipping the low bit of the last company-id byte gives not implemented, which differs from
    // the rejection for a wrong model.
    foreign[5] ^= 0x01;  // another company's command
    EXPECT_EQ(transact(pro, foreign)[0], fmt::AVC_RESPONSE_NOT_IMPLEMENTED);
    auto truncated = vendorFrame(STATUS, 1, 0, 0x02, {0xFF});
    // The declared length of 4 exceeds the single data byte actually present, so the command is
    // rejected.
    truncated[11] = 4;  // data length beyond the frame
    EXPECT_EQ(transact(pro, truncated)[0], fmt::AVC_RESPONSE_REJECTED);
}

TEST(SimAvcUnit, KessaDrivesItsDeckAndReportsStatus) {
    SimAvcUnit kessa(SimAvcRole::Kessa, "1.00A");
    // A Kessa unit starts in play mode with its stream flowing.
    EXPECT_EQ(kessa.transportMode(), ED_MODE_PLAY);
    EXPECT_TRUE(kessa.streaming());

    struct Step {
        uint8_t opcode, operand;
        int32_t mode;
        uint8_t statusOpcode, statusOperand;
    };
    // Each step sends an opcode/operand pair to control function 0x30. The answer echoes the pair
    // at bytes 12–13, the transport mode changes, and status page 1 function 0x15 reports the same
    // pair.
    const Step steps[] = {
        {0xC4, 0x60, ED_MODE_STOP, 0xC4, 0x60},          {0xC3, 0x7D, ED_MODE_FREEZE, 0xC3, 0x7D},
        {0xC4, 0x65, ED_MODE_REW, 0xC4, 0x65},           {0xC3, 0x75, ED_MODE_PLAY, 0xC3, 0x75},
        {0xC2, 0x7D, ED_MODE_RECORD_FREEZE, 0xC2, 0x7D},
    };
    for (const Step& s : steps) {
        const auto answer = transact(kessa, vendorFrame(CONTROL, 3, 0, 0x30, {s.opcode, s.operand}));
        ASSERT_EQ(answer[0], fmt::AVC_RESPONSE_ACCEPTED);
        EXPECT_EQ(answer[12], s.opcode);
        EXPECT_EQ(answer[13], s.operand);
        EXPECT_EQ(kessa.transportMode(), s.mode);
        const auto status = transact(kessa, vendorFrame(STATUS, 3, 1, 0x15, {0xFF, 0xFF}));
        EXPECT_EQ(status[12], s.statusOpcode);
        EXPECT_EQ(status[13], s.statusOperand);
    }
    // The rewind flag set by the REW step is cleared on reading, so a second read returns false.
    EXPECT_TRUE(kessa.takeRewound());
    EXPECT_FALSE(kessa.takeRewound());
    // A pair not among those the unit knows is rejected.
    EXPECT_EQ(transact(kessa, vendorFrame(CONTROL, 3, 0, 0x30, {0xC3, 0x31}))[0], fmt::AVC_RESPONSE_REJECTED);

    // Stopped deck: the stream flows only while another input than the deck is chosen.
    kessa.putMode(ED_MODE_STOP);
    EXPECT_FALSE(kessa.streaming());
    transact(kessa, vendorFrame(CONTROL, 3, 0, 0x10, {2}));
    EXPECT_TRUE(kessa.streaming());

    const auto mode = transact(kessa, vendorFrame(STATUS, 3, 1, 0x70, {0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(mode[12], 0x20);
    EXPECT_EQ(mode[13], 0xFF);
    // A packed time code of 0x01234512 comes back at bytes 12–15 least significant byte first:
    // 0x12, 0x45, 0x23, 0x01.
    const auto tc = transact(kessa, vendorFrame(STATUS, 3, 1, 0x08, {0xFF, 0xFF, 0xFF, 0xFF}), 0x01234512);
    EXPECT_EQ((std::vector<uint8_t>(tc.begin() + 12, tc.end())),
              (std::vector<uint8_t>{0x12, 0x45, 0x23, 0x01}));

    // The store command is rejected unless its data byte is the confirmation constant, and a
    // rejected store leaves storedSettings false.
    EXPECT_EQ(transact(kessa, vendorFrame(CONTROL, 3, 0, 0x3F, {0x00}))[0], fmt::AVC_RESPONSE_REJECTED);
    EXPECT_FALSE(kessa.storedSettings());
    EXPECT_EQ(transact(kessa, vendorFrame(CONTROL, 3, 0, 0x3F, {TAVRIN_STORE_SETTINGS_CONFIRMATION}))[0],
              fmt::AVC_RESPONSE_ACCEPTED);
    EXPECT_TRUE(kessa.storedSettings());
}

TEST(SimAvcUnit, DeckTransportStateMachine) {
    // The deck role reports a VCR and starts in play. THAW returns it to play, RECORD_STROBE
    // fails, and end of tape forces stop; the camera role refuses transport modes yet keeps
    // streaming.
    SimAvcUnit deck(SimAvcRole::Deck, "");
    EXPECT_EQ(deck.deviceType(), ED_DEVTYPE_VCR);
    EXPECT_EQ(deck.transportMode(), ED_MODE_PLAY);
    EXPECT_TRUE(deck.streaming());
    EXPECT_EQ(deck.putMode(ED_MODE_STOP), S_OK);
    EXPECT_FALSE(deck.streaming());
    EXPECT_EQ(deck.putMode(ED_MODE_THAW), S_OK);
    EXPECT_EQ(deck.transportMode(), ED_MODE_PLAY);
    EXPECT_EQ(deck.putMode(ED_MODE_RECORD_STROBE), E_FAIL);
    deck.endOfTape();
    EXPECT_EQ(deck.transportMode(), ED_MODE_STOP);

    SimAvcUnit camera(SimAvcRole::Camera, "");
    EXPECT_EQ(camera.deviceType(), ED_DEVTYPE_CAMERA);
    EXPECT_EQ(camera.putMode(ED_MODE_PLAY), E_FAIL);
    EXPECT_TRUE(camera.streaming());
}

}  // namespace
