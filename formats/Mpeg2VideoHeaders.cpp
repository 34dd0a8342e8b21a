// Video headers of ISO/IEC 13818-2, 6.2.2 (sequence header, extensions) and 6.2.2.6 (GOP header).
#include "Mpeg2VideoHeaders.h"

#include <array>

#include "ByteReader.h"
#include "StartCode.h"

namespace fmt {

namespace {

// Code per profile (rows) and level (columns High 4, High 1440 6, Main 8, Low 10).
struct ProfileLevelRow {
    uint8_t profile;
    std::array<int32_t, 4> codeByLevel;
};
// Level codes in the column order of each row's codeByLevel; ProfileLevelCode finds the level here
// to pick the column.
constexpr std::array<uint8_t, 4> kLevels = {4, 6, 8, 10};
// A 0 entry marks a pair with no code. Example: profile 4 (Main) at level 8 (Main) takes column 2
// and gives 4.
constexpr std::array<ProfileLevelRow, 5> kProfileLevelTable = {{
    {1, {9, 10, 11, 0}},  // High
    {2, {0, 8, 0, 0}},    // Spatially scalable
    {3, {0, 0, 6, 7}},    // SNR scalable
    {4, {2, 3, 4, 5}},    // Main
    {5, {0, 0, 1, 0}},    // Simple
}};

// A reader placed after the start code, over the header's fixed part only.
ByteReader HeaderBody(std::span<const uint8_t> bytes, size_t fixedSize) {
    ByteReader r(bytes);
    r.skip(kStartCodeSize);
    return r.sub(fixedSize);
}

constexpr size_t kUpToFrameRate = 4;  // sizes (24 bits), aspect_ratio_information, frame_rate_code

// The fields up to frame_rate_code, read from r.
void ReadPictureFormat(ByteReader& r, SequenceHeader& h) {
    // The 24 bits split 12 and 12: bytes 2D 02 40 give 0x2D0 = 720 wide and 0x240 = 576 high. A
    // following 0x33 gives aspect ratio 3 and frame rate code 3.
    const uint32_t sizes = r.u24be();
    const uint8_t aspectAndRate = r.u8();
    h.horizontalSize = static_cast<uint16_t>(sizes >> 12);
    h.verticalSize = static_cast<uint16_t>(sizes & 0x0FFF);
    h.aspectRatio = aspectAndRate >> 4;
    h.frameRateCode = aspectAndRate & 0x0F;
}

}  // namespace

std::optional<uint8_t> ReadExtensionId(std::span<const uint8_t> bytes) {
    ByteReader r = HeaderBody(bytes, 1);
    // The identifier is the top nibble of the first byte after the start code, so 0x14 gives 1
    // (EXT_SEQUENCE). A span without that byte gives nullopt.
    const uint8_t id = r.u8() >> 4;
    return r.ok() ? std::optional<uint8_t>(id) : std::nullopt;
}

ParseStatus ParseSequenceHeader(std::span<const uint8_t> bytes, SequenceHeader& h) {
    // Three more bytes follow; bit_rate_value is the top 18 of their 24 bits, hence the shift by 6
    // below.
    constexpr size_t kFixed = kUpToFrameRate + 3;  // up to the end of bit_rate_value
    ByteReader r = HeaderBody(bytes, kFixed);
    // Parsed into a local and copied out only on Ok, so NeedMore leaves the caller's header as it
    // was.
    SequenceHeader read;
    ReadPictureFormat(r, read);
    read.bitRateValue = r.u24be() >> 6;
    if (r.failed()) return ParseStatus::NeedMore;
    h = read;
    return ParseStatus::Ok;
}

ParseStatus ParseSequencePictureFormat(std::span<const uint8_t> bytes, SequenceHeader& h) {
    ByteReader r = HeaderBody(bytes, kUpToFrameRate);
    SequenceHeader read;
    ReadPictureFormat(r, read);
    if (r.failed()) return ParseStatus::NeedMore;
    h = read;
    return ParseStatus::Ok;
}

ParseStatus ParseSequenceExtension(std::span<const uint8_t> bytes, SequenceExtension& e) {
    ByteReader r = HeaderBody(bytes, 2);
    const uint8_t first = r.u8();
    const uint8_t second = r.u8();
    if (r.failed()) return ParseStatus::NeedMore;
    // After the four-bit extension id come the escape bit, three profile bits and the level
    // nibble. The mask drops the escape bit, so bytes 14 8A give profile 4 and level 8.
    e = SequenceExtension{static_cast<uint8_t>(first & 0x07), static_cast<uint8_t>(second >> 4)};
    return ParseStatus::Ok;
}

ParseStatus ParsePictureCodingExtension(std::span<const uint8_t> bytes, PictureCodingExtension& e) {
    constexpr size_t kFixed = 5;
    constexpr uint8_t kRepeatFirstField = 0x02;  // fourth byte
    constexpr uint8_t kProgressiveFrame = 0x80;  // fifth byte
    ByteReader r = HeaderBody(bytes, kFixed);
    r.skip(3);
    const uint8_t fourth = r.u8();
    const uint8_t fifth = r.u8();
    if (r.failed()) return ParseStatus::NeedMore;
    e = PictureCodingExtension{(fourth & kRepeatFirstField) != 0, (fifth & kProgressiveFrame) != 0};
    return ParseStatus::Ok;
}

ParseStatus ParseGopTimeCode(std::span<const uint8_t> bytes, GopTimeCode& tc) {
    ByteReader r = HeaderBody(bytes, 4);
    const uint32_t v = r.u32be();
    if (r.failed()) return ParseStatus::NeedMore;
    tc = GopTimeCode{};
    // The fields below are filled whatever allOnes says, so with it set they hold all-ones values
    // such as hours 31.
    tc.allOnes = v == 0xFFFFFFFFu;
    // drop_frame_flag(1) hours(5) minutes(6) marker(1) seconds(6) pictures(6) closed_gop broken_link
    tc.hours = (v >> 26) & 0x1F;
    tc.minutes = (v >> 20) & 0x3F;
    tc.seconds = (v >> 13) & 0x3F;
    tc.pictures = (v >> 7) & 0x3F;
    return ParseStatus::Ok;
}

std::optional<uint8_t> FindSequenceFrameRateCode(std::span<const uint8_t> bytes) {
    // Each later match is tried in turn. Only a header cut short by the span's end fails, so the
    // first one whose picture-format bytes lie inside the span gives the answer.
    for (size_t at = FindStartCode(bytes, 0, kSequenceHeaderCode); at != kNoStartCode;
         at = FindStartCode(bytes, at + 1, kSequenceHeaderCode)) {
        SequenceHeader h;
        if (ParseSequencePictureFormat(bytes.subspan(at), h) == ParseStatus::Ok) return h.frameRateCode;
    }
    return std::nullopt;
}

int32_t ProfileLevelCode(uint8_t profile, uint8_t level) {
    for (const auto& row : kProfileLevelTable) {
        if (row.profile != profile) continue;
        for (size_t i = 0; i < kLevels.size(); ++i) {
            if (kLevels[i] == level) return row.codeByLevel[i];
        }
    }
    return 0;
}

}  // namespace fmt
