// Time codes of HDV transport streams and of MPEG-2 video GOP headers.
#include "TsTimecodeReader.h"

#include "DvPacks.h"
#include "HdvAuxPacks.h"
#include "Mpeg2VideoHeaders.h"
#include "StartCode.h"

namespace capture {

using namespace fmt;

namespace {

// Indexes of the four time-code bytes in the pack data, frames first and hours last.
enum PackField { PC1_FRAMES = 0, PC2_SECONDS = 1, PC3_MINUTES = 2, PC4_HOURS = 3 };

// The fields as coded, all-ones patterns included.
void StoreFields(const PackData& d, TimecodeStore& store) {
    // Frames and hours share one tens mask, seconds and minutes the other; no range check is made
    // here.
    store.frames = fmt::BcdValue(d[PC1_FRAMES], fmt::kBcdTens2);
    store.seconds = fmt::BcdValue(d[PC2_SECONDS], fmt::kBcdTens3);
    store.minutes = fmt::BcdValue(d[PC3_MINUTES], fmt::kBcdTens3);
    store.hours = fmt::BcdValue(d[PC4_HOURS], fmt::kBcdTens2);
}

// A field carrying the all-ones pattern.
bool AnyFieldAllOnes(const PackData& d) {
    // BcdField is false for an all-ones field, so one such field among the four is enough to
    // reject the whole pack.
    return !fmt::BcdField(d[PC1_FRAMES], fmt::kBcdTens2) || !fmt::BcdField(d[PC2_SECONDS], fmt::kBcdTens3) ||
           !fmt::BcdField(d[PC3_MINUTES], fmt::kBcdTens3) || !fmt::BcdField(d[PC4_HOURS], fmt::kBcdTens2);
}

uint32_t OutOfRange(const TimecodeStore& s) {
    // Frames are not checked: 23:59:59 gives 0 (known), while 24:00:00 or 12:60:00 gives 1
    // (unknown).
    return s.hours < 24 && s.minutes < 60 && s.seconds < 60 ? 0 : 1;
}

}  // namespace

bool ParseTshvTimecode(const TsPacket& packet, int32_t auxA1Pid, TimecodeStore& store) {
    using Kind = TshvPackAfterStartCode::Kind;
    // Returning false keeps the walk going, and each packet on another PID sets the flag to
    // unknown again, so only a later aux A1 packet with a time code can make it known.
    if (!packet.isOn(auxA1Pid)) {
        store.unknown = 1;
        return false;
    }
    // An adaptation-only packet has no payload to search and leaves the flag as it was.
    if (packet.adaptationControl == TS_AFC_ADAPTATION_ONLY) return false;
    const auto payload = packet.payload;
    // Each later search starts kPesFixedHeaderSize bytes past the previous start code, beyond that
    // PES's fixed header, so one PES is not matched twice.
    for (size_t at = FindStartCode(payload, 0, kPrivateStream2Id); at != kNoStartCode;
         at = FindStartCode(payload, at + kPesFixedHeaderSize, kPrivateStream2Id)) {
        const auto found = ReadTshvPackAfterStartCode(payload, at);
        // A pack cut off by the payload's end stops the search and leaves the time code unknown.
        if (found.kind == Kind::Truncated) break;
        // Other packs, and 'D' packs without a time code, send the search on to the next
        // private_stream_2 start.
        if (found.kind != Kind::DPack || !found.dPack.timecode) continue;
        const PackData& tc = *found.dPack.timecode;
        if (AnyFieldAllOnes(tc)) {
            // The fields are zeroed but the unknown flag keeps its value, and false lets the walk
            // try later packets.
            store.hours = store.minutes = store.seconds = store.frames = 0;
            return false;
        }
        StoreFields(tc, store);
        store.unknown = 0;
        return true;
    }
    store.unknown = 1;
    return false;
}

bool ParseMtrmTimecode(const TsPacket& packet, int32_t auxA2Pid, TimecodeStore& store) {
    // The packs are read from the whole packet, since an adaptation-only packet has an empty
    // payload.
    if (!packet.isOn(auxA2Pid) || packet.adaptationControl != TS_AFC_ADAPTATION_ONLY) return false;
    const auto packs = ReadMtrmPacks(packet.bytes);
    if (!packs.timecode) return false;
    StoreFields(*packs.timecode, store);
    // Out-of-range values are still stored, but they mark the time code unknown.
    store.unknown = OutOfRange(store);
    return true;
}

bool ParseGopTimecode(const TsPacket& packet, int32_t videoPid, TimecodeStore& store) {
    if (!packet.isOn(videoPid)) return false;
    const auto payload = packet.payload;
    // Only the first group start code in the packet is read.
    const size_t at = FindStartCode(payload, 0, kGroupStartCode);
    if (at == kNoStartCode) return false;
    GopTimeCode gop;
    if (ParseGopTimeCode(payload.subspan(at), gop) != ParseStatus::Ok)
        return false;  // cut off by the packet's end
    // All-ones bytes still end the walk: the flag becomes unknown while the four fields keep their
    // earlier values.
    if (gop.allOnes) {
        store.unknown = 1;
        return true;
    }
    store.hours = gop.hours;
    store.minutes = gop.minutes;
    store.seconds = gop.seconds;
    // The GOP's picture count fills the frames field.
    store.frames = gop.pictures;
    store.unknown = OutOfRange(store);
    return true;
}

TimecodeStore ReadTsTimecode(const RingView& ring, uint32_t readPos, uint32_t endPos,
                             const TsDetectionState& ts, TimecodeStore& store, TsScratch scratch) {
    // The walk's own result is dropped; the store alone carries what was read.
    auto walk = [&](auto&& reader) { ForEachTsPacket(ring, readPos, endPos, scratch, reader); };
    // REGISTRATION_UNKNOWN and any other value fall to default, which leaves the store as it came
    // in.
    switch (ts.registration) {
        case REGISTRATION_TSHV:
            walk([&](const TsPacket& p) { return ParseTshvTimecode(p, ts.auxA1Pid, store); });
            break;
        case REGISTRATION_MTRM:
            walk([&](const TsPacket& p) { return ParseMtrmTimecode(p, ts.auxA2Pid, store); });
            break;
        case REGISTRATION_NONE:
            walk([&](const TsPacket& p) { return ParseGopTimecode(p, ts.videoPid, store); });
            break;
        default:
            break;
    }
    return store;
}

}  // namespace capture
