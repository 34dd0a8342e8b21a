#include "LiveStart.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "DvProfile.h"
#include "Mpeg2VideoHeaders.h"
#include "PlaySpeedAdaptation.h"
#include "TsPacket.h"

namespace decoder {
namespace {

size_t DvLiveStart(std::span<const uint8_t> chunk) {
    const fmt::DvProfile* profile = fmt::DvProfileOfHeaderBlock(chunk);
    if (!profile) return 0;
    const size_t keep =
        std::max<size_t>(2, static_cast<size_t>((kLiveStartNs + profile->frameNs - 1) / profile->frameNs));
    const size_t frames = chunk.size() / profile->frameBytes;
    if (frames <= keep) return 0;
    const size_t offset = (frames - keep) * profile->frameBytes;
    // Frames of one system follow each other whole; anything else is taken from its start.
    return fmt::DvProfileOfHeaderBlock(chunk.subspan(offset)) == profile ? offset : 0;
}

bool HoldsSequenceHeader(std::span<const uint8_t> payload) {
    constexpr uint8_t kCode[] = {0x00, 0x00, 0x01, fmt::kSequenceHeaderCode};
    return std::search(payload.begin(), payload.end(), std::begin(kCode), std::end(kCode)) != payload.end();
}

// The newest place to begin that is at least kLiveStartNs of program clock before the chunk's last
// PCR. Without PCRs the chunk's time is unknown and it is taken whole.
size_t TsLiveStart(std::span<const uint8_t> chunk) {
    constexpr uint64_t kKeepTicks = fmt::kPcrClockHz * kLiveStartNs / 1'000'000'000;
    struct Place {
        size_t at;
        uint64_t pcr;  // the last PCR before the place's sequence header
    };
    std::optional<size_t> lastPat;
    std::optional<uint64_t> lastPcr;
    std::vector<Place> places;
    for (size_t at = 0; at < chunk.size(); at += fmt::kTsPacketSize) {
        fmt::TsPacket packet;
        if (fmt::ParseTsPacket(chunk.subspan(at, std::min<size_t>(fmt::kTsPacketSize, chunk.size() - at)),
                               packet) != fmt::ParseStatus::Ok)
            return 0;
        if (packet.pcr) lastPcr = packet.pcr;
        if (packet.pid == fmt::kPatPid && packet.payloadUnitStart) lastPat = at;
        if (lastPat && lastPcr && HoldsSequenceHeader(packet.payload)) places.push_back({*lastPat, *lastPcr});
    }
    for (auto place = places.rbegin(); place != places.rend(); ++place) {
        // The clock wraps: the distance is taken modulo its period.
        const uint64_t age = (*lastPcr + fmt::kPcrModulus - place->pcr) % fmt::kPcrModulus;
        if (age >= kKeepTicks) return place->at;
    }
    return 0;
}

struct LiveStartRow {
    int32_t systemType;
    size_t (*offset)(std::span<const uint8_t> chunk);
};
constexpr LiveStartRow kLiveStarts[] = {
    {kSystemTypeDv, DvLiveStart},
    {kSystemTypeMpeg2Ts, TsLiveStart},
};

}  // namespace

size_t LiveStartOffset(int32_t systemType, std::span<const uint8_t> chunk) {
    for (const LiveStartRow& row : kLiveStarts)
        if (row.systemType == systemType) return row.offset(chunk);
    return 0;
}

}  // namespace decoder
