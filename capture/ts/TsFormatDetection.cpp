// Transport stream recognition (ISO/IEC 13818-1/-2, 11172-3, HDV TSHV and MTRM).
#include "TsFormatDetection.h"

#include <algorithm>
#include <array>

#include "CaptureNotify.h"
#include "HdvAuxPacks.h"
#include "Mpeg2VideoHeaders.h"
#include "MpegAudioHeader.h"
#include "PesHeader.h"
#include "PsiSection.h"
#include "StartCode.h"
#include "TsFormatDecision.h"

namespace capture {

using namespace fmt;

namespace {

// The elementary streams the analysis follows.
struct FollowedStream {
    uint8_t streamType;
    // Member pointer to the TsDetectionState field that receives the PID, so ParseTsPmt can fill
    // every followed stream through one loop.
    int16_t TsDetectionState::*pid;
    CaptureNotify notify;
};
constexpr std::array<FollowedStream, 5> kFollowedStreams = {{
    {kStreamTypeMpeg2Video, &TsDetectionState::videoPid, CAPN_VIDEO_PID},
    {kStreamTypeMpegAudio, &TsDetectionState::audioPid, CAPN_AUDIO_PID},
    {kStreamTypeHdvAuxA0, &TsDetectionState::auxA0Pid, CAPN_AUX_PID_A0},
    {kStreamTypeHdvAuxA1, &TsDetectionState::auxA1Pid, CAPN_AUX_PID_A1},
    {kStreamTypeHdvAuxA2, &TsDetectionState::auxA2Pid, CAPN_AUX_PID_A2},
}};
// Gives a stream type the bit of its index in kFollowedStreams: video 1, audio 2, A0 4, A1 8, A2
// 16. A type that is not followed gives 0.
constexpr uint32_t TypeBit(uint8_t streamType) {
    for (size_t i = 0; i < kFollowedStreams.size(); ++i) {
        if (kFollowedStreams[i].streamType == streamType) return 1u << i;
    }
    return 0;
}

// The stream types a PMT must list before the stream can be recognised.
struct Completeness {
    uint32_t registration;
    int32_t patKind;  // PAT_NONE: any
    uint32_t requiredTypes;
};
constexpr uint32_t kVideoAndAudio = TypeBit(kStreamTypeMpeg2Video) | TypeBit(kStreamTypeMpegAudio);
// Rows are searched in order by registration and PAT kind, and only the first row that fits is
// tested. For example, TSHV with a network PID needs 1|2|4|8 = 15, so a PMT without the A1 stream
// lists 7 and stays incomplete. A registration not listed here never completes.
constexpr std::array<Completeness, 4> kCompleteness = {{
    {REGISTRATION_TSHV, PAT_WITH_NIT,
     kVideoAndAudio | TypeBit(kStreamTypeHdvAuxA0) | TypeBit(kStreamTypeHdvAuxA1)},
    {REGISTRATION_TSHV, PAT_PMT_ONLY, kVideoAndAudio},
    {REGISTRATION_MTRM, PAT_NONE, kVideoAndAudio | TypeBit(kStreamTypeHdvAuxA2)},
    {REGISTRATION_NONE, PAT_NONE, kVideoAndAudio},
}};

// MTRM pictures with repeat_first_field: pulldown kind by frame-rate code.
struct RepeatPulldown {
    int32_t frameRateCode;
    int32_t pulldown;
};
// These kinds feed the MTRM Pulldown rows of the decision table. Rate code 7 or 8 with kind 1 or 2
// gives FMT_HDV_720_24P, and rate code 6 with kind 3 gives FMT_HDV_720_25P.
constexpr std::array<RepeatPulldown, 3> kMtrmRepeatPulldown = {{{7, 1}, {8, 2}, {6, 3}}};

// 'D' pack pulldown kinds that are taken over.
constexpr std::array<int32_t, 3> kTshvPulldownKinds = {1, 3, 4};

void Post(FormatFindings& found, CaptureNotify code, int64_t value) { found.add(code, value); }

void TakeSequenceHeader(const SequenceHeader& h, TsDetectionState& ts, StreamFormatState& format,
                        FormatFindings& n) {
    constexpr uint32_t kBitRateUnit = 400;
    format.width = h.horizontalSize;
    format.height = h.verticalSize;
    format.aspect = h.aspectRatio;
    format.frameRate = h.frameRateCode;
    // bit_rate_value counts units of 400 bit/s, so 62500 gives 25,000,000 bit/s.
    ts.videoBitRate = h.bitRateValue * kBitRateUnit;
    Post(n, CAPN_WIDTH, format.width);
    Post(n, CAPN_HEIGHT, format.height);
    Post(n, CAPN_ASPECT, format.aspect);
    Post(n, CAPN_FRAME_RATE, format.frameRate);
    Post(n, CAPN_VIDEO_BITRATE, ts.videoBitRate);
}

void TakePictureCodingExtension(const PictureCodingExtension& e, TsDetectionState& ts,
                                StreamFormatState& format, FormatFindings& n) {
    // Only MTRM takes its pulldown from here, and only from a picture with repeat_first_field. The
    // frame rate must already hold a code from the list, or the pulldown is left as it was.
    if (ts.registration == REGISTRATION_MTRM && e.repeatFirstField) {
        for (const auto& r : kMtrmRepeatPulldown) {
            if (r.frameRateCode != format.frameRate) continue;
            format.pulldown = r.pulldown;
            Post(n, CAPN_PULLDOWN, format.pulldown);
        }
    }
    // Each parsed picture overwrites the scan type, so the last picture coding extension read
    // decides it. A TSHV 'D' pack read later in the same poll sets it again.
    ts.scanType = e.progressiveFrame ? SCAN_PROGRESSIVE : SCAN_INTERLACED;
    Post(n, CAPN_SCAN_TYPE, ts.scanType);
}

void TakeExtension(std::span<const uint8_t> code, TsDetectionState& ts, StreamFormatState& format,
                   FormatFindings& n) {
    const auto id = ReadExtensionId(code);
    if (id == EXT_PICTURE_CODING) {
        PictureCodingExtension e;
        if (ParsePictureCodingExtension(code, e) == ParseStatus::Ok)
            TakePictureCodingExtension(e, ts, format, n);
    } else if (id == EXT_SEQUENCE) {
        SequenceExtension e;
        if (ParseSequenceExtension(code, e) == ParseStatus::Ok) {
            ts.profileLevel = ProfileLevelCode(e.profile, e.level);
            Post(n, CAPN_PROFILE_LEVEL, ts.profileLevel);
        }
    }
}

void StartGathering(const TsPacket& packet, TsDetectionState& ts) {
    // The whole packet is kept, TS header included. ParseVideoHeaders parses it again to find
    // where its payload starts.
    std::copy(packet.bytes.begin(), packet.bytes.end(), ts.gathered.begin());
    ts.gatheredLength = kTsPacketSize;
    ts.gatheredPackets = 1;
}

}  // namespace

bool ParseTsPat(const TsPacket& packet, TsDetectionState& ts, FormatFindings& found) {
    // Once a PAT with a program has been taken (patMarker 0), any later PAT packet is ignored.
    if (ts.patMarker != -1 || !packet.isOn(kPatPid)) return false;
    PsiSection section;
    if (ReadPsiSection(packet, section) != ParseStatus::Ok || section.tableId != kPatTableId) return false;
    bool listsNetwork = false;
    bool listsProgram = false;
    ForEachPatEntry(section, [&](uint16_t programNumber, uint16_t pid) {
        if (programNumber == 0) {
            listsNetwork = true;
            // Only the first PID of each kind is kept and posted; later entries of the same kind
            // change nothing.
            if (ts.nitPid == -1) {
                ts.nitPid = static_cast<int16_t>(pid);
                Post(found, CAPN_NIT_PID, pid);
            }
        } else {
            listsProgram = true;
            if (ts.pmtPid == -1) {
                ts.pmtPid = static_cast<int16_t>(pid);
                Post(found, CAPN_PMT_PID, pid);
            }
        }
        return listsNetwork && listsProgram;
    });
    // Without a program the PAT is of no use yet: a later one is read again.
    if (!listsProgram) return false;
    // patMarker 0 opens ParseTsPmt for pmtPid. A PAT that returned above keeps any NIT PID it
    // found.
    ts.patMarker = 0;
    ts.patKind = listsNetwork ? PAT_WITH_NIT : PAT_PMT_ONLY;
    return true;
}

bool ParseTsPmt(const TsPacket& packet, TsDetectionState& ts, FormatFindings& found) {
    // Needs the PMT PID that ParseTsPat stored, so the PAT walk has to run first.
    if (ts.patMarker != 0 || !packet.isOn(ts.pmtPid)) return false;
    // Only a section start is a PMT; a continuation packet would give garbage PIDs.
    PsiSection section;
    if (ReadPsiSection(packet, section) != ParseStatus::Ok || section.tableId != kPmtTableId) return false;
    PmtSection pmt;
    if (ParsePmtSection(section, pmt) != ParseStatus::Ok) return false;

    // These are stored and posted again for every PMT section read, including a section that turns
    // out incomplete.
    ts.pcrPid = static_cast<int16_t>(pmt.pcrPid);
    Post(found, CAPN_PCR_PID, pmt.pcrPid);
    Post(found, CAPN_PROGRAM_NUMBER, pmt.programNumber);
    ts.registration = PmtRegistration(pmt);
    Post(found, CAPN_REGISTRATION_ID, ts.registration);

    uint32_t listed = 0;
    ForEachPmtStream(pmt, [&](const PmtStream& s) {
        for (const auto& f : kFollowedStreams) {
            if (f.streamType != s.streamType) continue;
            // If a followed type is listed twice, the later PID is the one kept.
            ts.*f.pid = static_cast<int16_t>(s.pid);
            Post(found, f.notify, s.pid);
            listed |= TypeBit(f.streamType);
        }
    });

    for (const auto& c : kCompleteness) {
        if (c.registration != ts.registration || (c.patKind != PAT_NONE && c.patKind != ts.patKind)) continue;
        return (listed & c.requiredTypes) == c.requiredTypes;
    }
    return false;
}

bool ParseMpegAudioHeader(const TsPacket& packet, const TsDetectionState& ts, FormatFindings& found) {
    // audioPid <= 0 excludes both the unknown value -1 and PID 0.
    if (ts.audioPid <= 0 || !packet.isOn(ts.audioPid)) return false;
    const auto payload = packet.payload;
    // Each audio PES start code in the payload is tried in turn until one leads to a readable
    // audio frame header.
    for (size_t at = FindStartCode(payload, 0, kAudioStreamId); at != kNoStartCode;
         at = FindStartCode(payload, at + 1, kAudioStreamId)) {
        PesHeader pes;
        if (ParsePesHeader(payload.subspan(at), pes) != ParseStatus::Ok ||
            pes.payloadOffset > payload.size() - at)
            continue;
        MpegAudioHeader header;
        if (ReadMpegAudioHeader(payload.subspan(at + pes.payloadOffset), header) != ParseStatus::Ok) continue;
        Post(found, CAPN_AUDIO_BITRATE, MpegAudioBitRate(header.bitrateIndex));
        return true;
    }
    return false;
}

bool CollectVideoPes(const TsPacket& packet, TsDetectionState& ts) {
    if (!packet.isOn(ts.videoPid)) return false;
    // gatheredPackets is 0 while idle and 1..3 while a PES is gathered without a slice. It reaches
    // 4 when three more payloads still lacked a slice. The packet that finds 4 only clears the
    // count, so the next video packet is the first that can start a new PES.
    if (ts.gatheredPackets >= kMaxGatheredPackets) {
        // No slice within four packets: give this PES up and wait for the next PES start.
        ts.gatheredPackets = 0;
        return false;
    }
    const auto payload = packet.payload;
    if (ts.gatheredPackets == 0) {
        // While idle, a packet without a video PES start code is skipped, so gathering always
        // begins at a PES start.
        const size_t pes = FindStartCode(payload, 0, kVideoStreamId);
        if (pes == kNoStartCode) return false;
        StartGathering(packet, ts);
        if (FindStartCode(payload, pes + kStartCodeSize, kSliceStartCode) == kNoStartCode) return false;
        // The slice starts in this first packet, so the buffer holds just this one packet. Without
        // a slice, StartGathering's count of 1 stands and later payloads are appended.
        ts.gatheredPackets = 0;
        return true;
    }
    // Search from three bytes back so that a slice start code split between packets is seen.
    const size_t searchFrom = ts.gatheredLength - (kStartCodeSize - 1);
    // A TS payload is at most 184 bytes, so the first packet plus three payloads fill at most 188
    // + 3 * 184 = 740 of the 752 bytes.
    const size_t room = ts.gathered.size() - ts.gatheredLength;
    const size_t n = std::min(payload.size(), room);
    std::copy_n(payload.begin(), n, ts.gathered.begin() + ts.gatheredLength);
    ts.gatheredLength += static_cast<uint32_t>(n);
    const std::span<const uint8_t> gathered(ts.gathered.data(), ts.gatheredLength);
    if (FindStartCode(gathered, searchFrom, kSliceStartCode) != kNoStartCode) {
        ts.gatheredPackets = 0;
        return true;
    }
    // This payload is counted and gathering goes on with the next video packet, which may arrive
    // in a later poll.
    ++ts.gatheredPackets;
    return false;
}

bool ParseVideoHeaders(TsDetectionState& ts, StreamFormatState& format, FormatFindings& found) {
    // Reads the buffer CollectVideoPes left behind. Returning true clears only its count, so the
    // gathered bytes are still in place.
    if (ts.gatheredLength < kTsPacketSize) return false;
    const std::span<const uint8_t> bytes(ts.gathered.data(), ts.gatheredLength);
    TsPacket first;
    ParseTsPacket(bytes.first(kTsPacketSize), first);
    if (!first.isOn(ts.videoPid) || first.payload.empty()) return false;
    bool sequenceHeader = false;
    // The search starts after the TS header of the stored first packet. Later payloads follow it
    // without headers, so their start codes are found in one run.
    for (size_t at = FindStartCode(bytes, first.payloadOffset()); at != kNoStartCode;
         at = FindStartCode(bytes, at + 1)) {
        const auto code = bytes.subspan(at);
        switch (code[3]) {
            case kSequenceHeaderCode:
                if (SequenceHeader h; ParseSequenceHeader(code, h) == ParseStatus::Ok) {
                    TakeSequenceHeader(h, ts, format, found);
                    sequenceHeader = true;
                }
                break;
            case kExtensionStartCode:
                TakeExtension(code, ts, format, found);
                break;
            case kSliceStartCode:
                // Headers are read only up to the first slice. The result is true only when a
                // sequence header came before that slice. Extensions met earlier have already
                // updated the state either way.
                return sequenceHeader;
            default:
                break;
        }
    }
    return false;
}

bool ParseTshvAux(const TsPacket& packet, TsDetectionState& ts, StreamFormatState& format,
                  FormatFindings& found) {
    // Runs only on the A1 PID that the PMT listed.
    if (ts.auxA1Pid <= 0 || !packet.isOn(ts.auxA1Pid)) return false;
    bool dPackSeen = false;
    ForEachTshvPack(packet.payload, [&](uint8_t tag, std::span<const uint8_t> pack) {
        if (tag == kTshvDPackTag) {
            TshvDPack d;
            if (ParseTshvDPack(pack, d) != ParseStatus::Ok) return;
            const int32_t pulldown = d.videoFlags & kDPackPulldownMask;
            if (std::find(kTshvPulldownKinds.begin(), kTshvPulldownKinds.end(), pulldown) !=
                kTshvPulldownKinds.end()) {
                // Only kinds 1, 3 and 4 are taken, the ones the TSHV Pulldown rows test. For
                // example, videoFlags 0x84 gives pulldown 4 and progressive, which at rate code 4
                // or 5 decides FMT_HDV_1080_30F.
                format.pulldown = pulldown;
                Post(found, CAPN_PULLDOWN, format.pulldown);
            }
            ts.scanType = (d.videoFlags & kDPackProgressive) ? SCAN_PROGRESSIVE : SCAN_INTERLACED;
            Post(found, CAPN_SCAN_TYPE, ts.scanType);
            dPackSeen = true;
        } else if (tag == kTshvHPackTag) {
            // A kind of 0 is not stored, so a later 'H' pack without a known kind does not clear a
            // kind already found.
            if (const int32_t kind = TshvFrameKind(pack)) ts.tshvFrameKind = kind;
        }
    });
    // An 'H' pack alone updates the frame kind but does not count as done; only a readable 'D'
    // pack does.
    return dPackSeen;
}

bool DetectTsFormat(const RingView& ring, uint32_t readPos, uint32_t endPos, TsDetectionState& ts,
                    StreamFormatState& format, FormatFindings& found, TsScratch scratch) {
    // Every walk gets the same readPos..endPos, so one poll can find the PAT, then the PMT it
    // names, then the streams that PMT lists. The walks must keep this order, because each one
    // reads the PIDs the previous one stored.
    auto walk = [&](auto&& step) { return ForEachTsPacket(ring, readPos, endPos, scratch, step); };
    if (!ts.patFound) ts.patFound = walk([&](const TsPacket& p) { return ParseTsPat(p, ts, found); });
    if (!ts.pmtComplete) ts.pmtComplete = walk([&](const TsPacket& p) { return ParseTsPmt(p, ts, found); });
    if (!ts.audioHeaderFound)
        ts.audioHeaderFound = walk([&](const TsPacket& p) { return ParseMpegAudioHeader(p, ts, found); });
    if (!ts.videoSequenceFound) {
        // Every packet of the poll is offered: a later picture may still bring what the first one
        // lacked (an MTRM pulldown shows only in the pictures with repeat_first_field).
        bool sequence = false;
        walk([&](const TsPacket& p) {
            if (CollectVideoPes(p, ts) && ParseVideoHeaders(ts, format, found)) sequence = true;
            return false;
        });
        ts.videoSequenceFound = sequence;
    }
    // Runs only for TSHV with a network PID, the only case where the decision table tests the 'H'
    // frame kind or the 'D' pulldown.
    if (ts.registration == REGISTRATION_TSHV && ts.patKind == PAT_WITH_NIT && !ts.tshvAuxDone)
        ts.tshvAuxDone = walk([&](const TsPacket& p) { return ParseTshvAux(p, ts, format, found); });

    // The decision runs on every poll from the state gathered so far. Until it finds a row,
    // format.detected is cleared.
    const int32_t code = DecideTsFormat(ts, format);
    if (code < 0) {
        format.detected = 0;
        return false;
    }
    // The chosen code is stored and posted only when a row matched.
    format.formatCode = code;
    Post(found, CAPN_FORMAT, code);
    return true;
}

}  // namespace capture
