// A reader over bytes in memory, for the splitters' fuzz targets and tests (header only, not part
// of the input library): live (a pushed stream: short reads and peeks are refused with
// UMC_ERR_NOT_ENOUGH_DATA, the available count is what is left) or not (a file: short reads
// deliver the rest with UMC_ERR_END_OF_STREAM, nothing counts as available). Bytes can be pushed
// while a reading thread reads; peeks can be refused on cue.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "DataReader.h"

namespace UMC {

class ByteVectorReader : public DataReader {
public:
    explicit ByteVectorReader(std::vector<uint8_t> bytes = {}, bool live = true)
        : m_bytes(std::move(bytes)), m_live(live) {}

    Status Init(DataReaderParams*) override { return UMC_OK; }
    Status Close() override { return UMC_OK; }
    Status Reset() override {
        std::lock_guard lock(m_mutex);
        m_pos = 0;
        return UMC_OK;
    }
    Status ReadData(void* dst, uint32_t* len) override {
        std::lock_guard lock(m_mutex);
        const Status status = CopyAt(dst, len, 0);
        if (status == UMC_OK || status == UMC_ERR_END_OF_STREAM) m_pos += *len;
        return status;
    }
    Status PeekData(void* dst, uint32_t* len, int32_t offset) override {
        std::lock_guard lock(m_mutex);
        ++m_peeks;
        if (m_refusePeeks > 0 && (m_refuseAt == kAnyPosition || m_refuseAt == m_pos)) {
            --m_refusePeeks;
            return UMC_ERR_NOT_ENOUGH_DATA;  // *len and dst as they were
        }
        return CopyAt(dst, len, static_cast<uint64_t>(offset));
    }
    Status MovePosition(int64_t distance, int32_t) override {
        std::lock_guard lock(m_mutex);
        const int64_t to = static_cast<int64_t>(m_pos) + distance;
        m_pos = static_cast<uint64_t>(std::clamp<int64_t>(to, 0, static_cast<int64_t>(m_bytes.size())));
        return UMC_OK;
    }
    Status SetPositionFraction(double fraction) override {
        std::lock_guard lock(m_mutex);
        m_pos = static_cast<uint64_t>(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(m_bytes.size()));
        return UMC_OK;
    }
    uint64_t GetPosition(int32_t) override {
        std::lock_guard lock(m_mutex);
        return m_pos;
    }
    uint64_t GetSize(int32_t) override {
        std::lock_guard lock(m_mutex);
        return m_bytes.size();
    }
    uint64_t GetAvailable(int32_t ch) override {
        std::lock_guard lock(m_mutex);
        return m_live && ch == PRIMARY_CHANNEL ? m_bytes.size() - m_pos : 0;
    }
    Status SetRingMode(bool) override { return m_live ? UMC_OK : UMC_ERR_NOT_IMPLEMENTED; }
    bool IsLive() override { return m_live; }

    void Push(std::span<const uint8_t> bytes) {
        std::lock_guard lock(m_mutex);
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        SignalData();
    }
    // The bytes back, for a caller that reuses their memory (the reader is empty afterwards).
    std::vector<uint8_t> TakeBytes() {
        std::lock_guard lock(m_mutex);
        m_pos = 0;
        return std::move(m_bytes);
    }
    static constexpr uint64_t kAnyPosition = ~uint64_t{0};
    // The next n peeks (made at `position`) are refused.
    void RefusePeeks(int n, uint64_t position = kAnyPosition) {
        std::lock_guard lock(m_mutex);
        m_refusePeeks = n;
        m_refuseAt = position;
    }
    int Peeks() {
        std::lock_guard lock(m_mutex);
        return m_peeks;
    }

private:
    Status CopyAt(void* dst, uint32_t* len, uint64_t offset) {
        const uint64_t from = m_pos + offset;
        const uint64_t left = from < m_bytes.size() ? m_bytes.size() - from : 0;
        if (left >= *len) {
            std::memcpy(dst, m_bytes.data() + from, *len);
            return UMC_OK;
        }
        if (m_live) return UMC_ERR_NOT_ENOUGH_DATA;
        *len = static_cast<uint32_t>(left);
        if (left > 0) std::memcpy(dst, m_bytes.data() + from, left);
        return UMC_ERR_END_OF_STREAM;
    }

    std::mutex m_mutex;
    // Guarded by m_mutex:
    std::vector<uint8_t> m_bytes;
    uint64_t m_pos = 0;
    int m_refusePeeks = 0;
    uint64_t m_refuseAt = kAnyPosition;
    int m_peeks = 0;
    const bool m_live;
};

}  // namespace UMC
