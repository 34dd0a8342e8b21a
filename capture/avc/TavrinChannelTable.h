// The settings channels of the maker's converters: per channel and model, which vendor function
// serves it, whether it may be read or written, how an answer byte becomes the channel's value
// and which data byte a value is written as.
#pragma once

#include <cstdint>
#include <optional>

namespace capture::avc {

enum class ChannelAccess : uint8_t { None, Set, Read, SetRead };

// How answer byte 12 becomes the channel's value.
enum class ReadMapping : uint8_t {
    Byte,        // 0..255
    SignedByte,  // -128..127
    Fn1B,        // input state: 0x00 -> 1, 0x38 -> 0
    Fn25,        // six states
    Fn10Status,  // eight states
    Composite,   // three functions together (CompositeMode)
};

constexpr int CHANNEL_MODELS = 3;  // Tavrin-Pro, Tavrin-Mini, Kessa
constexpr int32_t WRITE_ANY_VALUE = -1;

struct ChannelRow {
    int32_t channel;
    uint8_t function;
    uint8_t readPage;
    ChannelAccess access[CHANNEL_MODELS];
    ReadMapping readMapping;
    int32_t readFailure[CHANNEL_MODELS];  // result of a read whose transaction failed
    int32_t writeMax;                     // 0..writeMax are written as they are; WRITE_ANY_VALUE: low 8 bits
    uint8_t writeFallback[CHANNEL_MODELS];  // data byte sent for a value outside 0..writeMax
};

// The row of a channel, or null for a channel number outside the table.
const ChannelRow* findChannel(int32_t channel);
// Access of a model (1..3) to the channel; None for any other model number.
ChannelAccess channelAccess(const ChannelRow& row, int32_t model);
bool canRead(ChannelAccess access);
bool canWrite(ChannelAccess access);
// The value of an answer byte under a mapping other than Composite; -1 for a byte the mapping
// does not know.
int32_t mapChannelAnswer(ReadMapping mapping, uint8_t answer);
// The data byte that writes value to the channel on a model (1..3).
uint8_t channelDataByte(const ChannelRow& row, int32_t model, int32_t value);
int32_t channelReadFailure(const ChannelRow& row, int32_t model);

}  // namespace capture::avc
