// MPEG-2 video (ISO/IEC 13818-2) for synthetic transport streams: the test picture through
// libavcodec's encoder at the HDV picture sizes and rates (and a standard-definition one), in
// closed GOPs of a fixed length, with the fastest settings the encoder has.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AvCodecHandles.h"

namespace streamgen {

struct TsVideoPreset {
    const char* name;
    int width;
    int height;
    int rateNum;  // frames per second = rateNum / rateDen
    int rateDen;
    bool interlaced;
    int profile;  // profile_and_level_indication: profile (4 Main)
    int level;    // level (4 High, 6 High 1440, 8 Main)
    int sarNum;   // sample aspect ratio giving the display aspect
    int sarDen;
    int64_t nominalBitRate;  // written into the sequence header (bit/s)
};

std::span<const TsVideoPreset> TsVideoPresets();
// nullptr when no preset has this name.
const TsVideoPreset* FindTsVideoPreset(std::string_view name);

struct TsEncodedPicture {
    std::vector<uint8_t> data;
    int64_t pts = 0;  // display index
    int64_t dts = 0;  // decode time in frame periods (-1 for the first picture with B pictures)
    bool key = false;
};

class TsVideoEncoder {
public:
    // encodeBitRate is the average the encoder aims at (the pictures are simple; a low rate keeps
    // the streams small). *error says why when valid() is false.
    TsVideoEncoder(const TsVideoPreset& preset, int gopLength, int64_t encodeBitRate, std::string* error);
    bool valid() const { return m_Codec.context != nullptr; }
    const TsVideoPreset& preset() const { return m_Preset; }

    // Encodes the picture of display index `index`; appends what the encoder gives back.
    bool encode(int64_t index, std::vector<TsEncodedPicture>& out);
    // Drains the encoder at the end.
    bool flush(std::vector<TsEncodedPicture>& out);

private:
    bool drain(std::vector<TsEncodedPicture>& out);

    TsVideoPreset m_Preset;
    AvEncoder m_Codec;
};

}  // namespace streamgen
