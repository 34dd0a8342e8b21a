// What MPEG-2 TS stream analysis has learnt about the current stream: PIDs, progress flags, the
// HDV registration and picture kinds, and the video PES being gathered. Owned by the engine;
// written on the capture thread and by the engine's stream reset (the engine keeps the two apart).
#pragma once

#include <array>
#include <cstdint>

#include "TsPacket.h"

namespace capture {

enum TsPatKind : int32_t {
    PAT_NONE = 0,
    PAT_WITH_NIT = 1,  // the PAT listed a network PID (program 0) and a PMT
    PAT_PMT_ONLY = 2,  // the PAT listed PMTs only
};

// Registration as kept by the analysis: 0 before a PMT was read, 1 for a PMT without program
// descriptors, else the format identifier read big-endian.
constexpr uint32_t REGISTRATION_UNKNOWN = 0;
constexpr uint32_t REGISTRATION_NONE = 1;
constexpr uint32_t REGISTRATION_TSHV = 0x54534856;  // "TSHV"
constexpr uint32_t REGISTRATION_MTRM = 0x4D54524D;  // "MTRM"

// Frame kind of the TSHV 'H' pack.
enum TshvFrameKindCode : int32_t {
    TSHV_FRAME_DEFAULT = 0,
    TSHV_FRAME_24PA = 1,
    TSHV_FRAME_25P = 2,
    TSHV_FRAME_30P = 3,
};

constexpr uint32_t kMaxGatheredPackets = 4;

struct TsDetectionState {
    // -1 until a PAT has given a PMT PID, then 0.
    int16_t patMarker = -1;
    // PIDs, -1 while unknown.
    int16_t pmtPid = -1;
    int16_t nitPid = -1;
    int16_t pcrPid = -1;
    int16_t videoPid = -1;  // stream_type 0x02
    int16_t audioPid = -1;  // 0x03
    int16_t auxA0Pid = -1;  // 0xA0
    int16_t auxA1Pid = -1;  // 0xA1 (TSHV auxiliary PES)
    int16_t auxA2Pid = -1;  // 0xA2 (MTRM DVPK packets)

    bool patFound = false;
    bool pmtComplete = false;
    bool audioHeaderFound = false;
    bool videoSequenceFound = false;
    bool tshvAuxDone = false;
    bool pmtIncompleteLogged = false;  // an incomplete PMT is logged once per detection run

    int32_t patKind = PAT_NONE;  // TsPatKind
    uint32_t registration = REGISTRATION_UNKNOWN;
    uint32_t videoBitRate = 0;  // bit/s from the sequence header
    int32_t scanType = 0;       // ScanType, 0 while unknown
    int32_t tshvFrameKind = TSHV_FRAME_DEFAULT;
    int32_t profileLevel = 0;  // 0..11

    // The start of the video PES being gathered, up to its first slice: the whole first packet,
    // then the payloads of up to three more. Kept across polls so that a PES that straddles two
    // polls is still read in one piece.
    uint32_t gatheredPackets = 0;  // 0..4
    uint32_t gatheredLength = 0;
    std::array<uint8_t, kMaxGatheredPackets * fmt::kTsPacketSize> gathered{};

    void reset() { *this = TsDetectionState{}; }
};

}  // namespace capture
