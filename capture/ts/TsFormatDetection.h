// Recognition of an MPEG-2 transport stream in the capture ring (ISO/IEC 13818-1 systems,
// 13818-2 video, 11172-3 audio, and the HDV "TSHV" and "MTRM" conventions): the PAT, the PMT, the
// first video PES up to its first slice, the first audio frame header and the TSHV auxiliary
// packs are read over as many polls as needed, every value learnt is noted for the engine to announce, and
// the format decision names the FormatCode.
//
// Runs on the capture thread. The engine owns the state and resets it with the stream.
#pragma once

#include <cstdint>

#include "FormatFindings.h"
#include "RingView.h"
#include "StreamFormatState.h"
#include "TsDetectionState.h"
#include "TsPacket.h"
#include "TsRing.h"

namespace capture {

// One poll's detection over the packets from readPos to endPos. Each step that is still missing
// (PAT, PMT, audio header, video sequence header, TSHV auxiliary packs) walks the packets once,
// up to the first packet that gives what it looks for; the video walk offers every packet. Then
// the decision. True when the stream is recognised: the format code is stored and
// CAPN_FORMAT noted. False leaves format.detected clear; what was found stays for the next poll.
bool DetectTsFormat(const RingView& ring, uint32_t readPos, uint32_t endPos, TsDetectionState& ts,
                    StreamFormatState& format, FormatFindings& found, TsScratch scratch);

// The per-packet steps of DetectTsFormat; each returns true when it found what it looks for.

// PAT on PID 0 (while no PAT has given a PMT PID): stores and notes the network PID (program 0)
// and the first PMT PID, and sets the PAT kind. A continuation packet, a section with a
// pointer_field other than 0, another table or a PAT without a program leaves the PAT to be read
// again from a later packet.
bool ParseTsPat(const fmt::TsPacket& packet, TsDetectionState& ts, FormatFindings& found);

// PMT on the PMT PID (a section start with table_id 0x02): notes the PCR PID, the program number
// and the registration, stores and notes the PID of each stream type the analysis follows, and
// reports whether this PMT lists every stream type its registration needs.
bool ParseTsPmt(const fmt::TsPacket& packet, TsDetectionState& ts, FormatFindings& found);

// The first audio frame header after a PES start on the audio PID: notes its bit rate.
bool ParseMpegAudioHeader(const fmt::TsPacket& packet, const TsDetectionState& ts, FormatFindings& found);

// Gathers the start of a video PES (its first packet whole, then the payloads of up to three more
// packets) into ts.gathered; true once the first slice start code has been gathered. A PES that
// shows no slice within four packets is dropped.
bool CollectVideoPes(const fmt::TsPacket& packet, TsDetectionState& ts);

// Reads the gathered bytes up to the first slice: the sequence header (size, aspect, frame rate,
// bit rate), the sequence extension (profile and level) and the picture coding extension (scan
// type, and for MTRM the pulldown kind), noting each. True when a sequence header preceded the
// slice.
bool ParseVideoHeaders(TsDetectionState& ts, StreamFormatState& format, FormatFindings& found);

// The TSHV auxiliary PES on the aux A1 PID: a 'D' pack gives the pulldown kind and the scan type
// (noted), an 'H' pack the frame kind. The whole PES is walked; true when it held a 'D' pack.
bool ParseTshvAux(const fmt::TsPacket& packet, TsDetectionState& ts, StreamFormatState& format,
                  FormatFindings& found);

}  // namespace capture
