/*
 * Holds one fixed row per settings channel, plus the lookups that turn a channel and a model into
 * what the converter is sent or what a read yields. A caller finds the channel's row first and
 * then passes that row together with a model number to the other lookups. Models 1 to 3 index
 * every per-model array at model minus one. Any other model number gets no access, a failure value
 * of -1 and a fallback byte of 0x00. Answer bytes become values directly, as signed bytes, or
 * through small byte-to-value tables.
 */
#include "TavrinChannelTable.h"

#include <array>

#include "ConverterSettings.h"
#include "SharedTypes.h"

namespace capture::avc {

namespace {

using A = ChannelAccess;
using M = ReadMapping;

// clang-format off
constexpr std::array<ChannelRow, 11> kChannels = {{
    // channel             fn                         page                        Pro         Mini        Kessa       mapping        failure      max  fallback
    {TCH_FN00,             fmt::VENDOR_FN_SETTING_00, fmt::VENDOR_PAGE_SETTINGS, {A::Set,     A::Set,     A::Set},     M::Byte,       {-1, -1, -1}, 1,  {0x00, 0x00, 0x00}},
    {TCH_FN02,             fmt::VENDOR_FN_SETTING_02, fmt::VENDOR_PAGE_SETTINGS, {A::SetRead, A::SetRead, A::SetRead}, M::Byte,       {0, -1, -1},  7,  {0x00, 0xFF, 0xFF}},
    {TCH_FN01,             fmt::VENDOR_FN_SETTING_01, fmt::VENDOR_PAGE_SETTINGS, {A::SetRead, A::None,    A::None},    M::Byte,       {0, 0, 0},    3,  {0x00, 0x00, 0x00}},
    {TCH_FN10,             fmt::VENDOR_FN_INPUT,      fmt::VENDOR_PAGE_SETTINGS, {A::None,    A::SetRead, A::SetRead}, M::Byte,       {-1, -1, -1}, 5,  {0x00, 0x00, 0x00}},
    {TCH_FN2E,             fmt::VENDOR_FN_SETTING_2E, fmt::VENDOR_PAGE_SETTINGS, {A::None,    A::None,    A::SetRead}, M::SignedByte, {0, 0, 0},    WRITE_ANY_VALUE, {}},
    {TCH_FN1B,             fmt::VENDOR_FN_STATUS_1B,  fmt::VENDOR_PAGE_STATUS,   {A::None,    A::Read,    A::Read},    M::Fn1B,       {-1, -1, -1}, WRITE_ANY_VALUE, {}},
    {TCH_FN25,             fmt::VENDOR_FN_STATUS_25,  fmt::VENDOR_PAGE_STATUS,   {A::None,    A::Read,    A::Read},    M::Fn25,       {-1, -1, -1}, WRITE_ANY_VALUE, {}},
    {TCH_COMPOSITE_MODE,   0x00,                      fmt::VENDOR_PAGE_SETTINGS, {A::None,    A::None,    A::SetRead}, M::Composite,  {-1, -1, -1}, WRITE_ANY_VALUE, {}},
    {TCH_FN10_STATUS,      fmt::VENDOR_FN_STATUS_10,  fmt::VENDOR_PAGE_STATUS,   {A::None,    A::Read,    A::Read},    M::Fn10Status, {-1, -1, -1}, WRITE_ANY_VALUE, {}},
    {TCH_FN0A,             fmt::VENDOR_FN_SETTING_0A, fmt::VENDOR_PAGE_SETTINGS, {A::None,    A::SetRead, A::SetRead}, M::Byte,       {-1, -1, -1}, WRITE_ANY_VALUE, {}},
    {TCH_FN16,             fmt::VENDOR_FN_SETTING_16, fmt::VENDOR_PAGE_SETTINGS, {A::None,    A::SetRead, A::SetRead}, M::Byte,       {0, 0, 0},    WRITE_ANY_VALUE, {}},
}};
// clang-format on
static_assert(kChannels.size() == TCH_FN16 + 1, "one row per TavrinChannel");

// Pairs an answer byte with the value it reads as, for the mappings that know only a few bytes.
struct ByteValue {
    uint8_t answer;
    int32_t value;
};

// Answer 0x38 reads as 0 and 0x00 as 1; any other byte, such as 0x01, reads as -1 through lookup.
constexpr ByteValue kFn1B[] = {{0x00, 1}, {0x38, 0}};
constexpr ByteValue kFn25[] = {{0x00, 0}, {0x80, 1}, {0x10, 2}, {0x90, 3}, {0x1A, 4}, {0x9A, 5}};
constexpr ByteValue kFn10Status[] = {{0, 0}, {2, 1}, {3, 2}, {5, 3}, {7, 4}, {8, 5}, {15, 6}, {16, 7}};

// Linear scan returning the value of the first row whose byte matches; -1 when none does.
template <size_t N>
int32_t lookup(const ByteValue (&table)[N], uint8_t answer) {
    for (const ByteValue& row : table)
        if (row.answer == answer) return row.value;
    return -1;
}

// Model numbers 1..3 in the order of the per-model columns; every array index below is taken only
// after this check.
bool knownModel(int32_t model) { return model >= MODEL_TAVRIN_PRO && model <= MODEL_KESSA; }

}  // namespace

// The static_assert fixes only the row count, so the search goes by the channel field; a number
// not present, such as 11 or -1, gives null.
const ChannelRow* findChannel(int32_t channel) {
    for (const ChannelRow& row : kChannels)
        if (row.channel == channel) return &row;
    return nullptr;
}

ChannelAccess channelAccess(const ChannelRow& row, int32_t model) {
    return knownModel(model) ? row.access[model - 1] : ChannelAccess::None;
}

bool canRead(ChannelAccess access) {
    return access == ChannelAccess::Read || access == ChannelAccess::SetRead;
}
bool canWrite(ChannelAccess access) {
    return access == ChannelAccess::Set || access == ChannelAccess::SetRead;
}

int32_t mapChannelAnswer(ReadMapping mapping, uint8_t answer) {
    switch (mapping) {
        case ReadMapping::Byte:
            return answer;
        case ReadMapping::SignedByte:
            // Reads the byte as two's complement: 0xF0 gives -16, while 0x7F stays 127.
            return static_cast<int8_t>(answer);
        case ReadMapping::Fn1B:
            return lookup(kFn1B, answer);
        case ReadMapping::Fn25:
            return lookup(kFn25, answer);
        case ReadMapping::Fn10Status:
            return lookup(kFn10Status, answer);
        // Composite mode is not one answer byte, so this mapping gives -1 here, like an unknown
        // byte.
        case ReadMapping::Composite:
            break;
    }
    return -1;
}

uint8_t channelDataByte(const ChannelRow& row, int32_t model, int32_t value) {
    // Without a limit only the low 8 bits are sent: -2 becomes 0xFE, 0x1FF becomes 0xFF and 0x100
    // becomes 0x00.
    if (row.writeMax == WRITE_ANY_VALUE) return static_cast<uint8_t>(value & 0xFF);
    // In-range values pass unchanged. For TCH_FN02 (writeMax 7), 7 sends 0x07, while 9 sends the
    // model's fallback: 0xFF on a Kessa, 0x00 on a Tavrin-Pro.
    if (value >= 0 && value <= row.writeMax) return static_cast<uint8_t>(value);
    return knownModel(model) ? row.writeFallback[model - 1] : 0x00;
}

int32_t channelReadFailure(const ChannelRow& row, int32_t model) {
    // The result a failed read gives for the model; for TCH_FN02 that is 0 on a Tavrin-Pro and -1
    // on the other two.
    return knownModel(model) ? row.readFailure[model - 1] : -1;
}

}  // namespace capture::avc
