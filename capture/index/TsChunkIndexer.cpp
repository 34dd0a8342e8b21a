// Indexing of an MPEG-2 TS recording chunk (ISO/IEC 13818-1 packets and PES, ISO/IEC 13818-2
// start codes, HDV auxiliary data).
#include "TsChunkIndexer.h"

#include <algorithm>
#include <optional>

#include "HdvAuxPacks.h"
#include "Mpeg2VideoHeaders.h"
#include "PesHeader.h"
#include "RecordingDateTime.h"
#include "StartCode.h"
#include "TsDetectionState.h"
#include "TsPacket.h"

namespace capture {

using namespace fmt;

namespace {

constexpr size_t kAuxScanStep = 10;          // from an auxiliary PES start to where the search goes on
constexpr size_t kAdaptationFieldStart = 5;  // after adaptation_field_length
// End of the last DVPK pack position; the packs lie inside the adaptation field.
constexpr size_t kDvpkPacksEnd =
    kDvpkFirstPack + (kDvpkLastPackStart - kDvpkFirstPack) / kDvpkPackSize * kDvpkPackSize + kDvpkPackSize;
static_assert(kDvpkPacksEnd <= kTsPacketSize);

struct VideoHeaders {
    bool sequenceHeader = false;
    std::optional<uint64_t> dts;
};

// Start codes of a video packet up to its first slice, or until it holds both a PES start with
// a DTS and a sequence header. Each PES start is a frame.
VideoHeaders scanVideoPacket(std::span<const uint8_t> payload, uint64_t& frames) {
    VideoHeaders found;
    for (size_t i = FindStartCode(payload, 0); i != kNoStartCode;
         i = FindStartCode(payload, i + kStartCodeSize)) {
        const uint8_t code = payload[i + 3];
        if (code == kSliceStartCode) break;  // the first slice ends the headers of a picture
        if (code == kSequenceHeaderCode) {
            found.sequenceHeader = true;
        } else if (code == kVideoStreamId) {
            ++frames;
            PesHeader pes;
            if (ParsePesHeader(payload.subspan(i), pes) == ParseStatus::Ok && pes.dts) found.dts = pes.dts;
        }
        if (found.sequenceHeader && found.dts) break;
    }
    return found;
}

// PackData holds PC1..PC4 of a date or time pack in the DV layout.
int64_t packTime(const PackData& date, const PackData& time) {
    return RecordingTimeOrZero(DecodeRecDate(date[1], date[2], date[3]),
                               DecodeRecTime(time[1], time[2], time[3]));
}

void completeFromTshvPacket(FrameIndexList& list, std::span<const uint8_t> payload) {
    using Kind = TshvPackAfterStartCode::Kind;
    for (size_t i = FindStartCode(payload, 0, kPrivateStream2Id); i != kNoStartCode;
         i = FindStartCode(payload, i + kAuxScanStep, kPrivateStream2Id)) {
        PesHeader pes;
        if (ParsePesHeader(payload.subspan(i), pes) != ParseStatus::Ok) continue;
        // The pack must also end inside the PES, which may go on in the next packet.
        const auto inPes =
            payload.subspan(i, std::min(kPesFixedHeaderSize + pes.packetLength, payload.size() - i));
        const TshvPackAfterStartCode found = ReadTshvPackAfterStartCode(inPes, 0);
        if (found.kind != Kind::DPack) continue;
        const TshvDPack& d = found.dPack;
        const bool dated = (d.flags & kDPackHasRecDateTime) == kDPackHasRecDateTime;
        if (dated && !d.recDate) continue;  // the pack ends before the date it announces
        // Here any field without information, the year included, leaves the node undated.
        const bool known = dated && !IsRecYearUnknown((*d.recDate)[3]);
        list.completeFirstWithKey(d.timeStamp, known ? packTime(*d.recDate, *d.recTime) : 0);
    }
}

// The recording time of a DVPK packet that carries both date and time packs.
std::optional<int64_t> mtrmRecordingTime(const TsPacket& packet) {
    if (!(packet.adaptationControl & TS_AFC_ADAPTATION_ONLY) ||
        kAdaptationFieldStart + packet.adaptationFieldLength < kDvpkPacksEnd || !HasDvpkTag(packet.bytes))
        return std::nullopt;
    const MtrmPacks packs = ReadMtrmPacks(packet.bytes);
    if (!packs.recDate || !packs.recTime) return std::nullopt;
    return packTime(*packs.recDate, *packs.recTime);
}

}  // namespace

ChunkIndex IndexTsChunk(FrameIndexList& list, ChunkId chunkId, std::span<const uint8_t> chunk,
                        const TsIndexContext& context) {
    ChunkIndex result;
    bool indexing = true;  // cleared where the rest of the chunk is only counted

    for (size_t at = 0; at + kTsPacketSize <= chunk.size(); at += kTsPacketSize) {
        TsPacket packet;
        ParseTsPacket(chunk.subspan(at, kTsPacketSize), packet);
        const auto offset = static_cast<int32_t>(at);

        if (packet.isOn(context.videoPid) && packet.payloadUnitStart) {
            const uint64_t before = result.frames;
            const VideoHeaders headers = scanVideoPacket(packet.payload, result.frames);
            result.frameStarts.insert(result.frameStarts.end(), result.frames - before,
                                      static_cast<uint32_t>(at));
            if (!indexing) continue;
            if (headers.sequenceHeader && result.splitOffset < 0) result.splitOffset = offset;
            if (!headers.sequenceHeader || !headers.dts) continue;
            const bool undated = context.registration == REGISTRATION_NONE;
            list.append({chunkId, *headers.dts, offset, undated, 0});
            if (undated) indexing = false;
        } else if (!indexing) {
            continue;
        } else if (packet.isOn(context.auxA1Pid) && context.registration == REGISTRATION_TSHV &&
                   packet.payloadUnitStart) {
            completeFromTshvPacket(list, packet.payload);
        } else if (packet.isOn(context.auxA2Pid) && context.registration == REGISTRATION_MTRM) {
            // DVPK packets carry no payload, so no payload_unit_start either.
            if (const auto time = mtrmRecordingTime(packet)) {
                // A date before the recording's first GOP has no node to go to.
                if (list.completeLast(*time)) indexing = false;
            }
        }
    }
    return result;
}

}  // namespace capture
