// Indexing of an MPEG-2 TS recording chunk (ISO/IEC 13818-1 packets and PES, ISO/IEC 13818-2
// start codes, HDV auxiliary data).
#include "TsChunkIndexer.h"

#include <optional>

#include "HdvAuxPack.h"
#include "PesHeader.h"
#include "TsPacket.h"

namespace capture {
namespace {

constexpr uint32_t kNoRegistration = 1;
constexpr uint8_t kSliceStart = 0x01;  // the first slice ends the headers of a picture
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kVideoStream = 0xE0;
constexpr uint8_t kPrivateStream2 = 0xBF;  // the "TSHV" auxiliary PES
constexpr size_t kAuxScanStep = 10;        // from a PES start to the next place a start code may be

constexpr size_t kStartCodeSize = 4;
bool isStartCode(std::span<const uint8_t> b, size_t i) {
    return b[i] == 0x00 && b[i + 1] == 0x00 && b[i + 2] == 0x01;
}

struct VideoHeaders {
    bool sequenceHeader = false;
    std::optional<uint64_t> dts;
};

// Start codes of a video packet up to its first slice, or until it holds both a PES start with
// a DTS and a sequence header. Each PES start is a frame.
VideoHeaders scanVideoPacket(std::span<const uint8_t> payload, uint64_t& frameCounter) {
    VideoHeaders found;
    for (size_t i = 0; i + kStartCodeSize <= payload.size(); ++i) {
        if (!isStartCode(payload, i)) continue;
        const uint8_t code = payload[i + 3];
        if (code == kSliceStart) break;
        if (code == kSequenceHeader) {
            found.sequenceHeader = true;
        } else if (code == kVideoStream) {
            ++frameCounter;
            if (auto dts = PesDecodingTimeStamp(payload.subspan(i))) found.dts = dts;
        }
        if (found.sequenceHeader && found.dts) break;
        i += kStartCodeSize - 1;
    }
    return found;
}

void completeFromTshvPacket(FrameIndexList& list, std::span<const uint8_t> payload) {
    for (size_t i = 0; i + kStartCodeSize <= payload.size();) {
        if (!isStartCode(payload, i) || payload[i + 3] != kPrivateStream2) {
            ++i;
            continue;
        }
        if (auto pack = ParseTshvDatePack(payload.subspan(i)))
            list.completeFirstWithKey(pack->timeStamp, pack->time);
        i += kAuxScanStep;
    }
}

}  // namespace

ChunkIndex IndexTsChunk(FrameIndexList& list, ChunkId chunkId, std::span<const uint8_t> chunk,
                        const TsIndexContext& context) {
    ChunkIndex result;
    bool indexing = true;  // cleared where the rest of the chunk is only counted

    for (size_t at = 0; at + TsPacket::kSize <= chunk.size(); at += TsPacket::kSize) {
        const TsPacket packet(chunk.subspan(at).first<TsPacket::kSize>());
        const auto offset = static_cast<int32_t>(at);
        const int32_t pid = packet.pid();

        if (pid == context.videoPid && packet.payloadUnitStart()) {
            const VideoHeaders headers = scanVideoPacket(packet.payload(), result.frames);
            if (!indexing) continue;
            if (headers.sequenceHeader && result.splitOffset < 0) result.splitOffset = offset;
            if (!headers.sequenceHeader || !headers.dts) continue;
            const bool undated = context.registration == kNoRegistration;
            list.append({chunkId, *headers.dts, offset, undated, 0});
            if (undated) indexing = false;
        } else if (!indexing) {
            continue;
        } else if (pid == context.auxA1Pid && context.registration == kRegistrationTshv &&
                   packet.payloadUnitStart()) {
            completeFromTshvPacket(list, packet.payload());
        } else if (pid == context.auxA2Pid && context.registration == kRegistrationMtrm) {
            // DVPK packets carry no payload, so no payload_unit_start either.
            if (auto time = ParseMtrmRecordingTime(packet)) {
                // A date before the recording's first GOP has no node to go to.
                if (list.completeLast(*time)) indexing = false;
            }
        }
    }
    return result;
}

}  // namespace capture
