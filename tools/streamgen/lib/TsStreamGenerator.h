// Synthetic MPEG-2 transport streams (ISO/IEC 13818-1) as HDV camcorders and other MPEG-2 TS
// sources deliver them: PAT (with or without a network PID entry), PMT (with a "TSHV" or "MTRM"
// registration descriptor or none), MPEG-2 video from libavcodec at the HDV sizes and rates,
// MPEG-1 Layer II audio, PES packets with PTS and DTS, PCR, the TSHV auxiliary PES with 'D' and
// 'H' packs or the MTRM DVPK packets, a settable time code and recording date and time with jumps
// at chosen GOPs, and null packets up to a constant mux rate. Packets of 188 bytes, or 192 with
// the 4-byte prefix that IEEE 1394 devices deliver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DvPackBuilder.h"
#include "TsVideoEncoder.h"

namespace streamgen {

enum class TsRegistration { None, Tshv, Mtrm };

// From the first picture of GOP `gop` on, the stream shows new values.
struct TsJump {
    int gop = 0;
    std::optional<DvTimecode> timecode;
    std::optional<DvDateTime> recDateTime;
};

struct TsStreamOptions {
    std::string preset = "1080i60";  // a TsVideoPresets() name
    TsRegistration registration = TsRegistration::Tshv;
    bool nitEntry = true;     // the PAT lists program 0 (network PID) before the program
    size_t packetSize = 188;  // 188, or 192 with the source packet header
    int gops = 2;
    int gopLength = 0;                // pictures per GOP; 0: 15 at 30/29.97, 12 at 25 frames/s, 6 above
    int64_t encodeBitRate = 2000000;  // the encoder's average; the sequence header shows the nominal rate
    bool audio = true;
    int64_t audioBitRate = 384000;
    DvTimecode timecode;  // of the first picture
    DvPackMode timecodeMode = DvPackMode::Value;
    DvDateTime recDateTime{2024, 5, 17, 10, 0, 0};
    DvPackMode recDateTimeMode = DvPackMode::Value;
    std::vector<TsJump> jumps;
    uint64_t muxRate = 0;  // bit/s; 0: no null packets
    // TSHV 'D' pack byte 15 and 'H' pack byte 8.
    int pulldown = 0;                  // bits 2..0
    std::optional<bool> progressive;   // bit 7; default: the preset's scan
    std::optional<uint8_t> hPackCode;  // an 'H' pack with this byte 8 after each 'D' pack
    // Sets repeat_first_field in every picture coding extension (pulldown in 720-line HDV).
    bool repeatFirstField = false;
};

// PIDs of the synthetic streams.
struct TsPids {
    static constexpr uint16_t kNit = 0x0010;
    static constexpr uint16_t kPmt = 0x0100;
    static constexpr uint16_t kVideo = 0x0810;  // also the PCR PID
    static constexpr uint16_t kAuxA0 = 0x0811;
    static constexpr uint16_t kAuxA2 = 0x0812;
    static constexpr uint16_t kAudio = 0x0814;
    static constexpr uint16_t kAuxA1 = 0x0815;
};
constexpr uint16_t kTsProgramNumber = 1;

// Why the options cannot be generated (an unknown preset, a value out of range), or nullptr.
const char* TsOptionsProblem(const TsStreamOptions& options);

class TsStreamGenerator {
public:
    // *error says why when valid() is false (unknown preset, bad values, no encoder).
    explicit TsStreamGenerator(TsStreamOptions options, std::string* error = nullptr);
    bool valid() const { return m_Preset != nullptr; }
    const TsVideoPreset& preset() const { return *m_Preset; }
    int gopLength() const { return m_GopLength; }

    // The whole stream; empty (with *error) when an encoder fails.
    std::vector<uint8_t> generate(std::string* error = nullptr);

    // Values of the picture with display index n (jumps applied).
    DvTimecode timecodeOf(int64_t n) const;
    DvDateTime recDateTimeOf(int64_t n) const;

private:
    TsStreamOptions m_Options;
    const TsVideoPreset* m_Preset = nullptr;
    int m_GopLength = 0;
};

// Writes the stream to a file. False with *error on failure.
bool WriteTsFile(const TsStreamOptions& options, const std::string& path, std::string* error);

}  // namespace streamgen
