// HDV source units: transport packets grouped up to the next PCR, sent with a 4-byte prefix
// (IEC 61883-4 source packet header: a 25-bit cycle-time stamp) as 192-byte packets. Files of
// plain 188-byte packets and files of 192-byte packets are both read; the prefix is always made
// anew from the stream's own time, so a replay gives the same bytes every time.
#include "MediaType.h"
#include "Mpeg2VideoHeaders.h"
#include "SimUnitReader.h"
#include "TsPacket.h"

namespace plat::devices::sim {
namespace {

using fmt::kPcrClockHz;
using fmt::kTsPacketSize;

constexpr size_t PACKETS_PER_UNIT = 32;
constexpr uint64_t MAX_PCR_STEP = 2 * kPcrClockHz;  // a larger step is a discontinuity
constexpr size_t MAX_RESYNC_BYTES = 4 * fmt::kTsStridePacketSize;

class TsUnitReader : public SimUnitReader {
public:
    TsUnitReader(std::unique_ptr<SimByteSource> source, bool assume50Hz)
        : m_In(std::move(source)), m_Is50Hz(assume50Hz) {
        detectInputStride();
    }

    bool next(SimUnit& unit) override {
        unit.bytes.clear();
        size_t count = 0;
        while (count < PACKETS_PER_UNIT) {
            const auto bytes = nextPacket();
            if (bytes.empty()) break;
            fmt::TsPacket packet;
            fmt::ParseTsPacket(bytes, packet);
            if (packet.pcr && count > 0) break;  // a PCR starts the next unit
            if (packet.pcr) advanceClock(*packet.pcr);
            if (!m_RateKnown) learnRate(packet.payload);
            appendPrefix(unit.bytes);
            unit.bytes.insert(unit.bytes.end(), bytes.begin(), bytes.end());
            m_In.consume(kTsPacketSize);
            m_AtPacket = false;
            ++count;
        }
        if (count == 0) return false;
        unit.mediaNs = static_cast<int64_t>(m_Ticks * 1000 / 27);
        unit.frame = m_Is50Hz ? static_cast<int64_t>(m_Ticks * 25 / kPcrClockHz)
                              : static_cast<int64_t>(m_Ticks * 30'000 / (kPcrClockHz * 1001));
        unit.discontinuity = m_Discontinuity;
        m_Discontinuity = false;
        return true;
    }

    bool rewind() override {
        m_Ticks = 0;
        m_LastPcr.reset();
        m_AtPacket = false;
        const bool ok = m_In.rewind();
        detectInputStride();
        return ok;
    }

    bool is50Hz() const override { return m_Is50Hz; }

private:
    void detectInputStride() {
        const auto head = m_In.peek(2 * fmt::kTsStridePacketSize);
        m_InputPrefix = 0;
        if (!head.empty() && head[0] != fmt::kTsSyncByte &&
            fmt::HasTsSyncAt(head, fmt::kTsStridePrefixSize, fmt::kTsStridePacketSize))
            m_InputPrefix = fmt::kTsStridePrefixSize;
    }

    // The next 188-byte packet, left in the input until consumed; empty at the end.
    std::span<const uint8_t> nextPacket() {
        if (m_AtPacket) return m_In.peek(kTsPacketSize);
        m_In.consume(m_InputPrefix);
        for (size_t skipped = 0; skipped <= MAX_RESYNC_BYTES; ++skipped) {
            const auto packet = m_In.peek(kTsPacketSize);
            if (packet.size() < kTsPacketSize) return {};
            if (packet[0] == fmt::kTsSyncByte) {
                m_AtPacket = true;
                return packet;
            }
            m_In.consume(1);
        }
        return {};
    }

    void advanceClock(uint64_t pcr) {
        if (m_LastPcr) {
            const uint64_t step = (pcr + fmt::kPcrModulus - *m_LastPcr) % fmt::kPcrModulus;
            if (step > MAX_PCR_STEP) {
                m_Discontinuity = true;
            } else {
                m_Ticks += step;
            }
        }
        m_LastPcr = pcr;
    }

    void learnRate(std::span<const uint8_t> payload) {
        if (const auto code = fmt::FindSequenceFrameRateCode(payload)) {
            m_Is50Hz = *code == 3 || *code == 6;  // 25 or 50 frames per second
            m_RateKnown = true;
        }
    }

    void appendPrefix(std::vector<uint8_t>& out) const {
        // 24.576 MHz cycle timer: 3072 ticks per cycle, 8000 cycles per second.
        const uint64_t ticks = m_Ticks * 24'576 / 27'000;
        const uint32_t stamp = static_cast<uint32_t>(((ticks / 3072) % 8000) << 12 | (ticks % 3072));
        out.push_back(static_cast<uint8_t>(stamp >> 24));
        out.push_back(static_cast<uint8_t>(stamp >> 16));
        out.push_back(static_cast<uint8_t>(stamp >> 8));
        out.push_back(static_cast<uint8_t>(stamp));
    }

    SimInput m_In;
    size_t m_InputPrefix = 0;
    bool m_AtPacket = false;  // the input stands at a located packet (its prefix already skipped)
    uint64_t m_Ticks = 0;     // 27 MHz ticks since the source's start
    std::optional<uint64_t> m_LastPcr;
    bool m_Discontinuity = false;
    bool m_Is50Hz;
    bool m_RateKnown = false;
};

}  // namespace

std::unique_ptr<SimUnitReader> makeTsUnitReader(std::unique_ptr<SimByteSource> source, bool assume50Hz) {
    return std::make_unique<TsUnitReader>(std::move(source), assume50Hz);
}

}  // namespace plat::devices::sim
