// A track of an MPEG system or elementary stream as the stream parsers know it: the splitter's
// track information plus the program it came from and the order of its first frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "Splitter.h"

namespace UMC {

// Track types of the stream parsers (bit masks; video kinds below 0x10000, audio kinds in
// 0x0FFF0000, other kinds above).
enum Mpeg2TrackType : uint32_t {
    MPEG2_TRACK_UNKNOWN = 0,
    MPEG2_TRACK_MPEG1V = 0x1,
    MPEG2_TRACK_MPEG2V = 0x2,
    MPEG2_TRACK_MPEG4V = 0x4,
    MPEG2_TRACK_H261 = 0x8,
    MPEG2_TRACK_H263 = 0x10,
    MPEG2_TRACK_H264 = 0x20,
    MPEG2_TRACK_LPCM = 0x20000,  // 16-bit big-endian samples
    MPEG2_TRACK_AC3 = 0x40000,
    MPEG2_TRACK_AAC = 0x80000,
    MPEG2_TRACK_MPEGA = 0x100000,
    MPEG2_TRACK_DTS = 0x400000,
    MPEG2_TRACK_SUB_PICTURE = 0x10000000,
    MPEG2_TRACK_DVD_NAV = 0x20000000,
    MPEG2_TRACK_TELETEXT = 0x40000000,
    MPEG2_TRACK_VBI = 0xC0000000,
};

// What a teletext descriptor says of its first page.
struct TeletextPage {
    std::array<char, 3> language{};
    uint8_t type = 0;      // teletext_type (5 bits)
    uint8_t magazine = 0;  // teletext_magazine_number (3 bits)
    uint8_t page = 0;      // teletext_page_number
};

struct Mpeg2TrackInfo : TrackInfo {
    // The PAT entry index in the high and the program_number in the low 16 bits of the low word.
    int64_t m_ProgramNum = 0;
    // -1 until the demuxer hands out the track's first frame, then the order in which the tracks
    // delivered their first frames. The demuxing thread writes it while the player reads it.
    std::atomic<int32_t> m_iFirstFrameOrder{-1};
    TeletextPage m_Teletext;  // teletext tracks only

    // Stream information of the kind the track type asks for (video, audio or none), afresh.
    void CreateStreamInfo() {
        if (IsVideoTrack(m_Type))
            m_StreamInfo = VideoStreamInfo{};
        else if (IsAudioTrack(m_Type))
            m_StreamInfo = AudioStreamInfo{};
        else
            m_StreamInfo = std::monostate{};
    }
};

}  // namespace UMC
