/*
 * Keeps its own byte position and, under the shared reader lock, sets the reader to it before
 * every peek or read, so other users of the reader between calls do not move the cursor.
 */
#include "SourceCursor.h"

namespace UMC {

void SourceCursor::Attach(DataReader* reader, std::mutex* readerLock, const plat::Clock* clock) {
    m_pReader = reader;
    m_pReaderLock = readerLock;
    m_pClock = clock;
    // A fresh attach starts again at offset 0.
    m_position = 0;
}

Status SourceCursor::PeekWindow(uint8_t* buffer) {
    if (!m_pReader || !m_pReaderLock) return UMC_ERR_NOT_INITIALIZED;
    std::lock_guard lock(*m_pReaderLock);
    m_pReader->SetPosition(m_position, PRIMARY_CHANNEL);
    uint32_t len = kWindowBytes;
    const Status status = m_pReader->PeekData(buffer, &len, 0);
    if (status != UMC_OK) return status;
    // A peek that succeeds but comes short counts as not enough data, for example 1,000 bytes left
    // before the end.
    if (len != kWindowBytes) return UMC_ERR_NOT_ENOUGH_DATA;
    m_position = m_pReader->GetPosition(PRIMARY_CHANNEL);
    return UMC_OK;
}

Status SourceCursor::SkipBytes(uint8_t* buffer, uint32_t n) {
    if (!m_pReader || !m_pReaderLock || !m_pClock) return UMC_ERR_NOT_INITIALIZED;
    std::lock_guard lock(*m_pReaderLock);
    m_pReader->SetPosition(m_position, PRIMARY_CHANNEL);
    uint32_t len = n;
    const Status status = DataReader::ReadWithRetry(m_pReader, buffer, &len, *m_pClock);
    if (status != UMC_OK) return status;
    m_position = m_pReader->GetPosition(PRIMARY_CHANNEL);
    return UMC_OK;
}

}  // namespace UMC
