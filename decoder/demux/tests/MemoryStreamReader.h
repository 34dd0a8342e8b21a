// A reader over bytes in memory for the stream parser tests and the fuzz target. As a file it
// delivers the rest with UMC_ERR_END_OF_STREAM at the end. As a live ring (ring mode 1) it lets
// the bytes arrive in chunks: every refused peek, read or skip makes the next chunk arrive, so a
// test cuts the stream at chosen sizes without a second thread. Moves never pass what arrived.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DataReader.h"

namespace UMC {

class MemoryStreamReader : public DataReader {
public:
    // chunk 0: everything has arrived; else `initial` bytes have, the rest comes `chunk` at a time.
    explicit MemoryStreamReader(std::vector<uint8_t> bytes, bool live = false, size_t chunk = 0,
                                size_t initial = 0)
        : m_bytes(std::move(bytes)),
          m_live(live),
          m_chunk(chunk),
          m_arrived(chunk ? std::min(std::max(chunk, initial), m_bytes.size()) : m_bytes.size()) {}

    Status Init(DataReaderParams*) override { return UMC_OK; }
    Status Close() override { return UMC_OK; }
    Status Reset() override {
        m_pos = 0;
        return UMC_OK;
    }
    Status ReadData(void* dst, uint32_t* len) override {
        const Status status = CopyAt(dst, len, 0);
        if (status == UMC_OK || status == UMC_ERR_END_OF_STREAM) m_pos += *len;
        return status;
    }
    Status PeekData(void* dst, uint32_t* len, int32_t offset) override {
        if (offset < 0) return UMC_ERR_FAILED;
        return CopyAt(dst, len, static_cast<uint64_t>(offset));
    }
    Status MovePosition(int64_t distance, int32_t) override {
        if (distance < 0) return UMC_ERR_FAILED;
        if (m_live && m_pos + uint64_t(distance) > m_arrived) {
            Arrive();  // a ring refuses the skip until the bytes are there
            return UMC_OK;
        }
        m_pos = std::min<uint64_t>(m_pos + uint64_t(distance), m_bytes.size());
        return UMC_OK;
    }
    Status SetPosition(uint64_t position, int32_t) override {
        m_pos = std::min<uint64_t>(position, m_bytes.size());
        return UMC_OK;
    }
    uint64_t GetPosition(int32_t) override { return m_pos; }
    uint64_t GetSize(int32_t) override { return m_live ? 0 : m_bytes.size(); }
    uint64_t GetAvailable(int32_t) override {
        const uint64_t end = m_live ? m_arrived : m_bytes.size();
        return end > m_pos ? end - m_pos : 0;
    }
    bool GetRingMode() override { return m_live; }
    bool IsLive() override { return m_live; }

    bool AllArrived() const { return m_arrived == m_bytes.size(); }

private:
    void Arrive() {
        if (m_arrived == m_bytes.size()) SetStop(true);  // nothing more will come: end the waits
        m_arrived = std::min(m_arrived + std::max<size_t>(m_chunk, 1), m_bytes.size());
        SignalData();  // as a push into the decoder's rings does
    }
    Status CopyAt(void* dst, uint32_t* len, uint64_t offset) {
        const uint64_t from = m_pos + offset;
        const uint64_t end = m_live ? m_arrived : m_bytes.size();
        const uint64_t left = from < end ? end - from : 0;
        if (left >= *len) {
            std::memcpy(dst, m_bytes.data() + from, *len);
            return UMC_OK;
        }
        if (m_live) {
            Arrive();
            return UMC_ERR_NOT_ENOUGH_DATA;
        }
        *len = static_cast<uint32_t>(left);
        if (left > 0) std::memcpy(dst, m_bytes.data() + from, left);
        return UMC_ERR_END_OF_STREAM;
    }

    std::vector<uint8_t> m_bytes;
    bool m_live;
    size_t m_chunk;
    size_t m_arrived;
    uint64_t m_pos = 0;
};

}  // namespace UMC
