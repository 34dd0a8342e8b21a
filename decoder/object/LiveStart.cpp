#include "LiveStart.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "DvProfile.h"
#include "Mpeg2VideoHeaders.h"
#include "PesHeader.h"
#include "PlaySpeedAdaptation.h"
#include "TsPacket.h"

namespace decoder {
namespace {

constexpr uint64_t kPesClockHz = fmt::kPcrClockHz / 300;  // PTS and DTS count at 90 kHz

LiveStart DvLiveStart(std::span<const uint8_t> chunk) {
    const fmt::DvProfile* profile = fmt::DvProfileOfHeaderBlock(chunk);
    if (!profile) return {};
    const size_t keep =
        std::max<size_t>(2, static_cast<size_t>((kLiveStartNs + profile->frameNs - 1) / profile->frameNs));
    const size_t frames = chunk.size() / profile->frameBytes;
    if (frames <= keep) return {};
    const size_t offset = (frames - keep) * profile->frameBytes;
    // Frames of one system follow each other whole; anything else is taken from its start.
    if (fmt::DvProfileOfHeaderBlock(chunk.subspan(offset)) != profile) return {};
    return {offset};
}

bool HoldsSequenceHeader(std::span<const uint8_t> payload) {
    constexpr uint8_t kCode[] = {0x00, 0x00, 0x01, fmt::kSequenceHeaderCode};
    return std::search(payload.begin(), payload.end(), std::begin(kCode), std::end(kCode)) != payload.end();
}

// The time from which a PES packet's content is due: its decoding time, else its presentation time.
std::optional<uint64_t> PesDueTicks(const fmt::TsPacket& packet) {
    fmt::PesHeader pes;
    if (!packet.payloadUnitStart || fmt::ParseSystemsPesHeader(packet.payload, pes) != fmt::ParseStatus::Ok)
        return std::nullopt;
    return pes.dts ? pes.dts : pes.pts;
}

// The newest place to begin that is at least kLiveStartNs of program clock before the chunk's last
// PCR. Without PCRs the chunk's time is unknown and it is taken whole.
LiveStart TsLiveStart(std::span<const uint8_t> chunk) {
    constexpr uint64_t kKeepTicks = fmt::kPcrClockHz * kLiveStartNs / 1'000'000'000;
    struct Mark {
        size_t at;
        uint64_t ticks;
    };
    std::optional<size_t> lastPat;
    std::optional<uint64_t> lastPcr;
    std::vector<Mark> places;  // with the last PCR before the place's sequence header
    std::vector<Mark> clocks;  // each PCR
    std::vector<Mark> stamps;  // each PES time stamp, at 90 kHz
    for (size_t at = 0; at < chunk.size(); at += fmt::kTsPacketSize) {
        fmt::TsPacket packet;
        if (fmt::ParseTsPacket(chunk.subspan(at, std::min<size_t>(fmt::kTsPacketSize, chunk.size() - at)),
                               packet) != fmt::ParseStatus::Ok)
            return {};
        if (packet.pcr) {
            lastPcr = packet.pcr;
            clocks.push_back({at, *packet.pcr});
        }
        if (packet.pid == fmt::kPatPid && packet.payloadUnitStart) lastPat = at;
        if (lastPat && lastPcr && HoldsSequenceHeader(packet.payload)) places.push_back({*lastPat, *lastPcr});
        if (const std::optional<uint64_t> due = PesDueTicks(packet)) stamps.push_back({at, *due});
    }
    // The clock wraps: distances are taken modulo its period.
    const auto age = [&](uint64_t pcr) { return (*lastPcr + fmt::kPcrModulus - pcr) % fmt::kPcrModulus; };
    const auto place = std::find_if(places.rbegin(), places.rend(),
                                    [&](const Mark& p) { return age(p.ticks) >= kKeepTicks; });
    if (place == places.rend()) return {};
    LiveStart start{place->at};
    const auto shown = std::find_if(clocks.begin(), clocks.end(), [&](const Mark& c) {
        return c.at >= place->at && age(c.ticks) <= kKeepTicks;
    });
    // A group that begins less than half a push before that is shown whole: a first push of about
    // one portion is played from its start, and so little is not worth dropping pictures for.
    if (shown == clocks.end() || age(place->ticks) - age(shown->ticks) < kKeepTicks / 2) return start;
    const auto stamp =
        std::find_if(stamps.begin(), stamps.end(), [&](const Mark& s) { return s.at > shown->at; });
    if (stamp != stamps.end()) start.showFrom = static_cast<double>(stamp->ticks) / kPesClockHz;
    return start;
}

struct LiveStartRow {
    int32_t systemType;
    LiveStart (*start)(std::span<const uint8_t> chunk);
};
constexpr LiveStartRow kLiveStarts[] = {
    {kSystemTypeDv, DvLiveStart},
    {kSystemTypeMpeg2Ts, TsLiveStart},
};

}  // namespace

LiveStart LiveStartOf(int32_t systemType, std::span<const uint8_t> chunk) {
    for (const LiveStartRow& row : kLiveStarts)
        if (row.systemType == systemType) return row.start(chunk);
    return {};
}

}  // namespace decoder
