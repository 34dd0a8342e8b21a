/*
 * Adapts the DataReader to libavformat's custom I/O: Read and Seek are the callbacks handed to
 * avio_alloc_context, with this object as their opaque pointer. Both work from m_position, which
 * only these callbacks move. Each read sets the reader's position and then reads under the reader
 * lock, so the pair is not split by another user of the reader.
 */
#include "ReaderIoContext.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace UMC {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

}  // namespace

ReaderIoContext::ReaderIoContext(DataReader& reader, std::mutex& readerLock)
    : m_reader(reader), m_readerLock(readerLock) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) return;
    // A write flag of 0 and no write callback make the context read-only.
    m_pContext = avio_alloc_context(buffer, kIoBufferSize, 0, this, &Read, nullptr, &Seek);
    if (!m_pContext) av_free(buffer);
}

ReaderIoContext::~ReaderIoContext() {
    if (!m_pContext) return;
    // avio_context_free does not free the I/O buffer, so it is freed first through the context's
    // own field, since libavformat may have replaced it.
    av_freep(&m_pContext->buffer);
    avio_context_free(&m_pContext);
}

int ReaderIoContext::Read(void* opaque, uint8_t* buf, int size) {
    auto& self = *static_cast<ReaderIoContext*>(opaque);
    if (size <= 0) return 0;
    uint32_t length = static_cast<uint32_t>(size);
    Status status;
    {
        std::lock_guard lock(self.m_readerLock);
        // A position at or past the size ends the stream without touching the reader.
        if (self.m_position >= self.m_reader.GetSize()) return AVERROR_EOF;
        status = self.m_reader.SetPosition(self.m_position);
        if (status == UMC_OK) status = self.m_reader.ReadData(buf, &length);
    }
    // End of stream that still delivered bytes counts as a normal read; only zero bytes becomes
    // EOF.
    if (status != UMC_OK && status != UMC_ERR_END_OF_STREAM) return AVERROR(EIO);
    if (length == 0) return AVERROR_EOF;
    self.m_position += length;
    return static_cast<int>(length);
}

int64_t ReaderIoContext::Seek(void* opaque, int64_t offset, int whence) {
    auto& self = *static_cast<ReaderIoContext*>(opaque);
    uint64_t size;
    {
        std::lock_guard lock(self.m_readerLock);
        size = self.m_reader.GetSize();
    }
    // A size query returns the size and leaves the position as it is.
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(size);
    int64_t base;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = static_cast<int64_t>(self.m_position);
            break;
        case SEEK_END:
            base = static_cast<int64_t>(size);
            break;
        default:
            return AVERROR(EINVAL);
    }
    // Rejects sums that overflow or go negative; SEEK_END with offset -10 on a size of 100 sets
    // the position to 90.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return AVERROR(EINVAL);
    self.m_position = static_cast<uint64_t>(base + offset);
    return base + offset;
}

}  // namespace UMC
