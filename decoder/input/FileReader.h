// The reader of a file (DecoderPlayFile), over memory-mapped views of the file, or of its bytes
// from a given start on. One channel; it refuses the push and live operations and reports the end
// of the file with UMC_ERR_END_OF_STREAM and the bytes it could still deliver. Positions are
// 64-bit throughout, so recordings past 2 and 4 GiB play whole. Used by one reading thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DataReader.h"

namespace UMC {

class FileReaderParams : public DataReaderParams {
    UMC_CLASS_IDENTITY(FileReaderParams, DataReaderParams)
public:
    static constexpr size_t kPathCapacity = 1024;  // characters, the terminator included
    char16_t m_FileName[kPathCapacity] = {};
    // 0 in this system; the view size does not depend on it.
    uint32_t m_PortionSize = 0;
    // The file is read from this byte on: positions and the size count from it. At or past the
    // end of the file, Init fails.
    uint64_t m_Start = 0;
};

class FileReader : public DataReader {
    UMC_CLASS_IDENTITY(FileReader, DataReader)
public:
    FileReader();
    ~FileReader() override;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    Status Init(DataReaderParams* params) override;
    Status Close() override;
    Status Reset() override;
    Status ReadData(void* dst, uint32_t* len) override;
    Status MovePosition(int64_t distance, int32_t ch = PRIMARY_CHANNEL) override;
    uint64_t GetPosition(int32_t ch = PRIMARY_CHANNEL) override { return m_Position - m_Start; }
    uint64_t GetSize(int32_t ch = PRIMARY_CHANNEL) override { return m_FileSize - m_Start; }
    Status SetPositionFraction(double fraction) override;
    Status PeekData(void* dst, uint32_t* len, int32_t offset) override;

    // Maps the view that covers `length` bytes from `start` (at or after the current position):
    // from the multiple of the allocation granularity at or before the current position, at least
    // the view size long, cut at the end of the file.
    Status MapView(uint64_t start, uint64_t length);

private:
    bool InView(uint64_t start, uint64_t length) const;
    void MoveTo(uint64_t position);
    void Unmap();

    int m_Fd = -1;
    uint8_t* m_pView = nullptr;
    uint64_t m_ViewOffset = 0;  // file offset of the mapped view
    uint64_t m_ViewLength = 0;  // bytes mapped
    const int64_t m_AllocationGranularity;
    uint64_t m_ViewSize = 0;  // the preferred view length
    // File offsets: the reader's positions are m_Position - m_Start.
    uint64_t m_Start = 0;
    uint64_t m_FileSize = 0;
    uint64_t m_Position = 0;
};

}  // namespace UMC
