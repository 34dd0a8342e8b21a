// The AV/C transport table and the unit and tape subunit frames: what each mode sends, how each
// reported state reads back, and the answers' views over the bytes a unit writes.
#include <gtest/gtest.h>

#include <vector>

#include "AvcTransport.h"

namespace fmt::test {
namespace {

TEST(AvcTransport, EveryModeSendsItsOwnCommandAndReadsBackFromItsState) {
    for (const AvcTransportRow& row : kAvcTransportModes) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        EXPECT_EQ(&AvcTransportRowOf(row.mode), &row);
        EXPECT_EQ(AvcTransportModeOfCommand(row.command), row.mode);
        // A pause reads back as the forward step, whose state it shares; every other mode as itself.
        const AvcTransportMode expected =
            row.mode == AvcTransportMode::ForwardPause ? AvcTransportMode::StepForward : row.mode;
        EXPECT_EQ(AvcTransportModeOfState(row.state), expected);
        const AvcCommand control = AvcTransportControlCommand(row.mode);
        EXPECT_EQ(std::vector<uint8_t>(control.frame().begin(), control.frame().end()),
                  (std::vector<uint8_t>{AVC_CTYPE_CONTROL, AVC_SUBUNIT_TAPE, row.command.opcode,
                                        row.command.operand}));
    }
    // The steps send a frame step; the speeds read over their ranges; other pairs read as no mode.
    EXPECT_EQ(AvcTransportRowOf(AvcTransportMode::StepForward).command,
              (AvcTransportPair{AVC_OPCODE_PLAY, AVC_PLAY_NEXT_FRAME}));
    EXPECT_EQ(AvcTransportRowOf(AvcTransportMode::StepReverse).command,
              (AvcTransportPair{AVC_OPCODE_PLAY, AVC_PLAY_PREVIOUS_FRAME}));
    const std::pair<AvcTransportPair, std::optional<AvcTransportMode>> states[] = {
        {{AVC_OPCODE_PLAY, AVC_PLAY_X1}, AvcTransportMode::PlayFastestForward},
        {{AVC_OPCODE_PLAY, AVC_PLAY_SLOW_FORWARD_1}, AvcTransportMode::PlaySlowestForward},
        {{AVC_OPCODE_PLAY, AVC_PLAY_X1_REVERSE}, AvcTransportMode::PlayFastestReverse},
        {{AVC_OPCODE_PLAY, AVC_PLAY_SLOW_REVERSE_1}, AvcTransportMode::PlaySlowestReverse},
        {{AVC_OPCODE_PLAY, AVC_PLAY_NEXT_FRAME}, std::nullopt},
        {{AVC_OPCODE_WIND, AVC_PLAY_FORWARD_PAUSE}, std::nullopt},
        {{0xC1, AVC_WIND_STOP}, std::nullopt},
    };
    for (const auto& [state, mode] : states)
        EXPECT_EQ(AvcTransportModeOfState(state), mode) << int(state.operand);
}

TEST(AvcTransport, AnswersReadBackWhatAUnitWrites) {
    std::vector<uint8_t> answer(8, 0xFF);
    ASSERT_TRUE(WriteAvcTransportState(answer, {AVC_OPCODE_WIND, AVC_WIND_REWIND}));
    EXPECT_EQ(ReadAvcTransportState(answer), (AvcTransportPair{AVC_OPCODE_WIND, AVC_WIND_REWIND}));
    ASSERT_TRUE(WriteAvcTimeCode(answer, 0x01234512));
    EXPECT_EQ(std::vector<uint8_t>(answer.begin() + 4, answer.end()),
              (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x12}));
    EXPECT_EQ(ReadAvcTimeCode(answer), 0x01234512u);
    for (const uint8_t type : {AVC_SUBUNIT_TYPE_TAPE, AVC_SUBUNIT_TYPE_CAMERA}) {
        ASSERT_TRUE(WriteAvcSubunitInfo(answer, type));
        const std::optional<AvcSubunits> subunits = ReadAvcSubunitInfo(answer);
        ASSERT_TRUE(subunits);
        EXPECT_EQ(subunits->tape, type == AVC_SUBUNIT_TYPE_TAPE);
        EXPECT_EQ(subunits->camera, type == AVC_SUBUNIT_TYPE_CAMERA);
    }
    const std::vector<uint8_t> hdv = {AVC_RESPONSE_STABLE, AVC_SUBUNIT_UNIT, 0x18, 0x00, 0xA0, 0x80};
    const std::vector<uint8_t> dv625 = {AVC_RESPONSE_STABLE, AVC_SUBUNIT_UNIT, 0x18, 0x00, 0x80, 0x80};
    EXPECT_TRUE(ReadAvcOutputPlugSignalFormat(hdv)->mpeg2Ts);
    EXPECT_FALSE(ReadAvcOutputPlugSignalFormat(hdv)->system625);
    EXPECT_FALSE(ReadAvcOutputPlugSignalFormat(dv625)->mpeg2Ts);
    EXPECT_TRUE(ReadAvcOutputPlugSignalFormat(dv625)->system625);

    // Answers too short for what a view reads give nothing, and nothing is written into them.
    const std::vector<uint8_t> shortAnswer(3, 0x0C);
    EXPECT_FALSE(ReadAvcTransportState(shortAnswer));
    EXPECT_FALSE(ReadAvcTimeCode(std::span(answer).first(7)));
    EXPECT_FALSE(ReadAvcSubunitInfo(std::span(answer).first(7)));
    EXPECT_FALSE(ReadAvcOutputPlugSignalFormat(std::span(hdv).first(5)));
    std::vector<uint8_t> room(3);
    EXPECT_FALSE(WriteAvcTransportState(room, {AVC_OPCODE_PLAY, AVC_PLAY_FORWARD}));
    EXPECT_FALSE(WriteAvcTimeCode(room, 0));
    EXPECT_FALSE(WriteAvcSubunitInfo(room, AVC_SUBUNIT_TYPE_TAPE));
}

}  // namespace
}  // namespace fmt::test
