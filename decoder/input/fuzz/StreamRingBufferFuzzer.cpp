// Fuzzes the input ring in wrapping mode with fuzzed ring size, markers, chunk sizes, capacities and
// an interleaving of writes, reads and marker reads (keeping the last byte, or of whole units) and
// peeks, against a plain queue of the unread bytes. The writer never overtakes the reader, so the
// queue is exactly what the ring holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "StreamRingBuffer.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Empty() const { return m_Pos >= m_Size; }
    uint8_t Byte() { return m_Pos < m_Size ? m_Data[m_Pos++] : 0; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
};

// The first i >= from whose byte and the next are unread and equal the marker.
std::optional<size_t> Find(const std::deque<uint8_t>& q, size_t from, const uint8_t m[2]) {
    for (size_t i = from; i + 1 < q.size(); ++i)
        if (q[i] == m[0] && q[i + 1] == m[1]) return i;
    return std::nullopt;
}

using Take = UMC::StreamRingBuffer::Take;

// What the ring must do: a span with its garbage consumed, an over-long one dropped up to the next
// start marker inside it, and never the last unread byte taken unless the take is of a whole unit.
void MarkerRead(UMC::StreamRingBuffer& ring, std::deque<uint8_t>& q, const uint8_t m1[2], const uint8_t m2[2],
                uint32_t capacity, Take take) {
    std::vector<uint8_t> dst(capacity + 1, 0xA5);
    int32_t outLen = -1;
    const bool got = ring.ReadBetweenMarkers(m1, m2, dst.data(), &outLen, capacity, take);
    Check(dst[capacity] == 0xA5);
    const auto start = Find(q, 0, m1);
    const auto end = start ? Find(q, *start, m2) : std::nullopt;
    if (!start || !end || *end == *start) {
        Check(!got);
        return;
    }
    const size_t span = *end - *start + 2;
    if (span > capacity) {
        Check(!got && outLen == 0);
        size_t drop = *start + span;
        if (auto next = Find(q, *start + 1, m1); next && *next < *start + span) drop = *next;
        if (drop < q.size()) q.erase(q.begin(), q.begin() + drop);
        return;
    }
    if (*start + span >= q.size() && take == Take::KeepLastByte) {
        Check(!got);
        return;
    }
    Check(got && outLen == static_cast<int32_t>(span));
    for (size_t i = 0; i < span; ++i) Check(dst[i] == q[*start + i]);
    q.erase(q.begin(), q.begin() + *start + span);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint32_t ringSize = 8 + in.Byte();
    const uint8_t m1[2] = {in.Byte(), in.Byte()};
    const uint8_t m2[2] = {in.Byte(), in.Byte()};
    auto ring = UMC::StreamRingBuffer::Create(ringSize);
    ring->SetMode(true);
    std::deque<uint8_t> q;
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        const uint32_t n = in.Byte();
        const Take take = (op >> 2) & 1 ? Take::Whole : Take::KeepLastByte;
        switch (op % 4) {
            case 0: {  // a chunk of the input, when it leaves a byte free
                std::vector<uint8_t> chunk(n % 64 + 1);
                for (auto& b : chunk) b = in.Byte();
                if (q.size() + chunk.size() >= ringSize) break;
                Check(ring->Write(chunk.data(), static_cast<uint32_t>(chunk.size())));
                q.insert(q.end(), chunk.begin(), chunk.end());
                break;
            }
            case 1:
                MarkerRead(*ring, q, m1, m2, n, take);
                break;
            case 2: {
                uint32_t len = n % 32 + 1;
                std::vector<uint8_t> dst(len);
                const bool got = ring->ReadWith(dst.data(), &len, take);
                Check(got == (take == Take::Whole ? len <= q.size() : len < q.size()));
                if (got) {
                    for (uint32_t i = 0; i < len; ++i) Check(dst[i] == q[i]);
                    q.erase(q.begin(), q.begin() + len);
                }
                break;
            }
            default: {
                const int32_t offset = n % 16;
                uint32_t len = n / 16 + 1;
                std::vector<uint8_t> dst(len);
                const bool got = ring->Peek(offset, dst.data(), &len);
                Check(got == (offset + len < q.size()));
                if (got)
                    for (uint32_t i = 0; i < len; ++i) Check(dst[i] == q[offset + i]);
                break;
            }
        }
        Check(ring->GetAvailable() == q.size());
    }
    return 0;
}
