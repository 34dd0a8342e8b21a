// An I/O context through which libavformat reads a container's headers from the media input: every
// read and seek goes to the reader under the splitter's reader lock.
#pragma once

#include <cstdint>
#include <mutex>

extern "C" {
#include <libavformat/avio.h>
}

#include "DataReader.h"

namespace UMC {

class ReaderIoContext {
public:
    ReaderIoContext(DataReader& reader, std::mutex& readerLock);
    ~ReaderIoContext();
    ReaderIoContext(const ReaderIoContext&) = delete;
    ReaderIoContext& operator=(const ReaderIoContext&) = delete;

    // Null when memory is short.
    AVIOContext* Get() const { return m_pContext; }

private:
    static int Read(void* opaque, uint8_t* buf, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    DataReader& m_reader;
    std::mutex& m_readerLock;
    uint64_t m_position = 0;  // where libavformat reads next
    AVIOContext* m_pContext = nullptr;
};

}  // namespace UMC
