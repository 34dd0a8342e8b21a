// The AV/C commands a tape deck or camcorder is driven and asked with (AV/C Digital Interface
// Command Set, AV/C Tape Recorder/Player Subunit), written once for the capture side, the IEEE 1394
// provider and the simulator: the transport modes with the command that sets each and the states
// that read back as each, the frames of the unit and tape subunit commands, and views of their
// answers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "AvcFrame.h"

namespace fmt {

// The transport modes the system sets and reads.
enum class AvcTransportMode : uint8_t {
    Record,
    RecordPause,
    Play,
    ForwardPause,
    StepForward,
    StepReverse,
    PlayFastestForward,
    PlayFastestReverse,
    PlaySlowestForward,
    PlaySlowestReverse,
    Stop,
    Rewind,
    FastForward,
};

// A transport command or state: RECORD, PLAY or WIND and that command's operand. A TRANSPORT STATE
// answer names the state the same way, as the command that leads to it.
struct AvcTransportPair {
    uint8_t opcode;
    uint8_t operand;
    friend constexpr bool operator==(const AvcTransportPair&, const AvcTransportPair&) = default;
};

struct AvcTransportRow {
    AvcTransportMode mode;
    AvcTransportPair command;  // the command that sets the mode
    bool kessaCommand;         // a Kessa's deck function passes the command on
    AvcTransportPair state;    // the state a deck reports while in the mode
    bool readBack;             // whether a reported state reads as this mode
    uint8_t firstOperand;      // the reported operands (with the state's opcode) that read as it
    uint8_t lastOperand;
};

// A frame step leaves the deck paused, so it reads back as the pause it ends in; a paused deck
// reads back as a forward step, never as a pause. X1 play speeds read as the fastest.
inline constexpr AvcTransportRow kAvcTransportModes[] = {
    {AvcTransportMode::Record,
     {AVC_OPCODE_RECORD, AVC_RECORD_RECORD},
     true,
     {AVC_OPCODE_RECORD, AVC_RECORD_RECORD},
     true,
     AVC_RECORD_RECORD,
     AVC_RECORD_RECORD},
    {AvcTransportMode::RecordPause,
     {AVC_OPCODE_RECORD, AVC_RECORD_PAUSE},
     true,
     {AVC_OPCODE_RECORD, AVC_RECORD_PAUSE},
     true,
     AVC_RECORD_PAUSE,
     AVC_RECORD_PAUSE},
    {AvcTransportMode::StepForward,
     {AVC_OPCODE_PLAY, AVC_PLAY_NEXT_FRAME},
     false,
     {AVC_OPCODE_PLAY, AVC_PLAY_FORWARD_PAUSE},
     true,
     AVC_PLAY_FORWARD_PAUSE,
     AVC_PLAY_FORWARD_PAUSE},
    {AvcTransportMode::PlayFastestForward,
     {AVC_OPCODE_PLAY, AVC_PLAY_FASTEST_FORWARD},
     true,
     {AVC_OPCODE_PLAY, AVC_PLAY_FASTEST_FORWARD},
     true,
     AVC_PLAY_X1,
     AVC_PLAY_FASTEST_FORWARD},
    {AvcTransportMode::StepReverse,
     {AVC_OPCODE_PLAY, AVC_PLAY_PREVIOUS_FRAME},
     false,
     {AVC_OPCODE_PLAY, AVC_PLAY_REVERSE_PAUSE},
     true,
     AVC_PLAY_REVERSE_PAUSE,
     AVC_PLAY_REVERSE_PAUSE},
    {AvcTransportMode::PlayFastestReverse,
     {AVC_OPCODE_PLAY, AVC_PLAY_FASTEST_REVERSE},
     true,
     {AVC_OPCODE_PLAY, AVC_PLAY_FASTEST_REVERSE},
     true,
     AVC_PLAY_X1_REVERSE,
     AVC_PLAY_FASTEST_REVERSE},
    {AvcTransportMode::Play,
     {AVC_OPCODE_PLAY, AVC_PLAY_FORWARD},
     true,
     {AVC_OPCODE_PLAY, AVC_PLAY_FORWARD},
     true,
     AVC_PLAY_FORWARD,
     AVC_PLAY_FORWARD},
    {AvcTransportMode::ForwardPause,
     {AVC_OPCODE_PLAY, AVC_PLAY_FORWARD_PAUSE},
     true,
     {AVC_OPCODE_PLAY, AVC_PLAY_FORWARD_PAUSE},
     false,
     0,
     0},
    {AvcTransportMode::Stop,
     {AVC_OPCODE_WIND, AVC_WIND_STOP},
     true,
     {AVC_OPCODE_WIND, AVC_WIND_STOP},
     true,
     AVC_WIND_STOP,
     AVC_WIND_STOP},
    {AvcTransportMode::Rewind,
     {AVC_OPCODE_WIND, AVC_WIND_REWIND},
     true,
     {AVC_OPCODE_WIND, AVC_WIND_REWIND},
     true,
     AVC_WIND_REWIND,
     AVC_WIND_REWIND},
    {AvcTransportMode::FastForward,
     {AVC_OPCODE_WIND, AVC_WIND_FAST_FORWARD},
     true,
     {AVC_OPCODE_WIND, AVC_WIND_FAST_FORWARD},
     true,
     AVC_WIND_FAST_FORWARD,
     AVC_WIND_FAST_FORWARD},
    {AvcTransportMode::PlaySlowestForward,
     {AVC_OPCODE_PLAY, AVC_PLAY_SLOWEST_FORWARD},
     false,
     {AVC_OPCODE_PLAY, AVC_PLAY_SLOWEST_FORWARD},
     true,
     AVC_PLAY_SLOWEST_FORWARD,
     AVC_PLAY_SLOW_FORWARD_1},
    {AvcTransportMode::PlaySlowestReverse,
     {AVC_OPCODE_PLAY, AVC_PLAY_SLOWEST_REVERSE},
     false,
     {AVC_OPCODE_PLAY, AVC_PLAY_SLOWEST_REVERSE},
     true,
     AVC_PLAY_SLOWEST_REVERSE,
     AVC_PLAY_SLOW_REVERSE_1},
};

// The row of a mode (every mode has one).
const AvcTransportRow& AvcTransportRowOf(AvcTransportMode mode);
// The mode a reported state reads as; nothing for a state no mode reads from.
std::optional<AvcTransportMode> AvcTransportModeOfState(AvcTransportPair state);
// The mode a command sets; nothing for a pair that is no mode's command.
std::optional<AvcTransportMode> AvcTransportModeOfCommand(AvcTransportPair command);

// A command frame of the unit or the tape subunit.
struct AvcCommand {
    std::array<uint8_t, 8> bytes{};
    size_t size = 0;
    std::span<const uint8_t> frame() const { return std::span(bytes).first(size); }
};

// CONTROL to the tape subunit: the command of a mode.
AvcCommand AvcTransportControlCommand(AvcTransportMode mode);
// STATUS to the tape subunit: TRANSPORT STATE.
AvcCommand AvcTransportStateCommand();
// STATUS to the tape subunit: TIME CODE.
AvcCommand AvcTimeCodeCommand();
// STATUS to the unit: SUBUNIT INFO, page 0.
AvcCommand AvcSubunitInfoCommand();
// STATUS to the unit: OUTPUT PLUG SIGNAL FORMAT of plug 0.
AvcCommand AvcOutputPlugSignalFormatCommand();

// Views of a STABLE answer (its code is the caller's to judge); each gives nothing for an answer
// too short for what it reads.

// TRANSPORT STATE: the state in the opcode and first operand places.
std::optional<AvcTransportPair> ReadAvcTransportState(std::span<const uint8_t> answer);

// TIME CODE: hours, minutes, seconds and frames in BCD, most significant first; all 0xFF when
// the tape has none.
constexpr uint32_t kAvcNoTimeCode = 0xFFFFFFFFu;
std::optional<uint32_t> ReadAvcTimeCode(std::span<const uint8_t> answer);

// SUBUNIT INFO: which of the subunits a camcorder or deck lists are there.
struct AvcSubunits {
    bool tape = false;
    bool camera = false;
};
std::optional<AvcSubunits> ReadAvcSubunitInfo(std::span<const uint8_t> answer);

// OUTPUT PLUG SIGNAL FORMAT: the CIP FMT (IEC 61883-1) and the first FDF byte.
struct AvcSignalFormat {
    bool mpeg2Ts = false;    // FMT of IEC 61883-4; otherwise DV (IEC 61883-2)
    bool system625 = false;  // DV only: the FDF's 50/60 bit names 625/50
};
std::optional<AvcSignalFormat> ReadAvcOutputPlugSignalFormat(std::span<const uint8_t> answer);

// What a unit writes into the answers it gives (the simulator), which the views above read back;
// false when the answer is too short for it.
bool WriteAvcTransportState(std::span<uint8_t> answer, AvcTransportPair state);
bool WriteAvcTimeCode(std::span<uint8_t> answer, uint32_t timecode);
bool WriteAvcSubunitInfo(std::span<uint8_t> answer, uint8_t subunitType);

}  // namespace fmt
