// The reader of a pushed stream over the decoder's stream and PCM rings.
#include "StreamReader.h"

namespace UMC {

namespace {
// A missing slot and a slot that holds no ring read alike as no ring, so every operation below
// handles both through one null check.
StreamRingBuffer* RingIn(const StreamRingSlot* slot) { return slot ? slot->load() : nullptr; }
}  // namespace

StreamReader::~StreamReader() { Close(); }

// Each call loads the reader's slot and then the ring the slot holds, so a ring stored into the
// slot after Init is seen by the next call.
StreamRingBuffer* StreamReader::StreamRing() const { return RingIn(m_pStreamRing.load()); }
StreamRingBuffer* StreamReader::PcmRing() const { return RingIn(m_pPcmRing.load()); }

// Any channel other than the two gives no ring: MovePosition then fails and the position, size and
// available queries answer 0.
StreamRingBuffer* StreamReader::ChannelRing(int32_t ch) const {
    if (ch == PRIMARY_CHANNEL) return StreamRing();
    if (ch == SECONDARY_CHANNEL) return PcmRing();
    return nullptr;
}

// Only the slots are stored; m_bHasData stays as it was, so after a fresh start reads and peeks
// answer UMC_ERR_FAILED until a push brings stream bytes.
Status StreamReader::Init(DataReaderParams* params) {
    auto* streamParams = KitCast<StreamReaderParams>(params);
    if (!streamParams) return UMC_ERR_NULL_PTR;
    m_pStreamRing.store(streamParams->m_ppStreamRing);
    m_pPcmRing.store(streamParams->m_ppPcmRing);
    return UMC_OK;
}

// The signal wakes a thread waiting in WaitForData, whose next read then fails because the slots
// are gone and m_bHasData is false.
Status StreamReader::Close() {
    m_pStreamRing.store(nullptr);
    m_pPcmRing.store(nullptr);
    m_bHasData.store(false);
    SignalData();
    return UMC_OK;
}

// Refused while m_bHasData is false, so a reset before the first stream push, or after a push of
// PCM alone, changes nothing.
Status StreamReader::Reset() {
    if (!m_bHasData.load()) return UMC_ERR_FAILED;
    for (StreamRingBuffer* ring : {StreamRing(), PcmRing()})
        if (ring) ring->Reset();
    SignalData();
    return UMC_OK;
}

// When the ring's Write refuses the bytes, m_bHasData and the news are left as they were.
Status StreamReader::PutData(const void* src, int32_t len) {
    StreamRingBuffer* ring = StreamRing();
    if (!ring || !src || len <= 0) return UMC_ERR_FAILED;
    if (!ring->Write(src, static_cast<uint32_t>(len))) return UMC_ERR_FAILED;
    m_bHasData.store(true);
    SignalData();
    return UMC_OK;
}

// The call fails only when both slots are empty; a slot that holds no ring just has its part
// skipped.
Status StreamReader::PutBoth(const void* src1, int32_t len1, const void* src2, int32_t len2) {
    if (!m_pStreamRing.load() && !m_pPcmRing.load()) return UMC_ERR_FAILED;
    StreamRingBuffer* stream = StreamRing();
    StreamRingBuffer* pcm = PcmRing();
    const bool writeStream = stream && src1 && len1 > 0;
    const bool writePcm = pcm && src2 && len2 > 0;
    // Both parts are accepted or neither: a chunk longer than its ring is refused before anything
    // is written.
    if ((writeStream && static_cast<uint32_t>(len1) > stream->GetSize()) ||
        (writePcm && static_cast<uint32_t>(len2) > pcm->GetSize()))
        return UMC_ERR_FAILED;
    if (writeStream) stream->Write(src1, static_cast<uint32_t>(len1));
    if (writePcm) pcm->Write(src2, static_cast<uint32_t>(len2));
    // A call that writes only PCM leaves the stream without news, so reads wait for the next push.
    m_bHasData.store(writeStream);
    // Either part's bytes count as news, so a waiting reader of the PCM ring wakes as well.
    if (writeStream || writePcm) SignalData();
    return UMC_OK;
}

// ReadData and ReadWhole differ only in the ring method `take`. A refused take becomes
// UMC_ERR_NOT_ENOUGH_DATA, which ReadWithRetry waits on; no stream bytes yet gives UMC_ERR_FAILED,
// which ReadWithRetry returns at once.
Status StreamReader::ReadStream(void* dst, uint32_t* len, bool (StreamRingBuffer::*take)(void*, uint32_t*)) {
    if (!dst || !len) return UMC_ERR_NULL_PTR;
    StreamRingBuffer* ring = StreamRing();
    if (!m_bHasData.load() || !ring) return UMC_ERR_FAILED;
    return (ring->*take)(dst, len) ? UMC_OK : UMC_ERR_NOT_ENOUGH_DATA;
}

Status StreamReader::ReadData(void* dst, uint32_t* len) {
    return ReadStream(dst, len, &StreamRingBuffer::Read);
}

Status StreamReader::ReadWhole(void* dst, uint32_t* len) {
    return ReadStream(dst, len, &StreamRingBuffer::ReadWhole);
}

// The offset goes to the ring unchanged; a refused peek is a shortfall, as with a read.
Status StreamReader::PeekData(void* dst, uint32_t* len, int32_t offset) {
    if (!dst || !len) return UMC_ERR_NULL_PTR;
    StreamRingBuffer* ring = StreamRing();
    if (!m_bHasData.load() || !ring) return UMC_ERR_FAILED;
    return ring->Peek(offset, dst, len) ? UMC_OK : UMC_ERR_NOT_ENOUGH_DATA;
}

// A missing span is a failure, not a shortfall, so ReadWithRetry never waits for frames; the caller
// tries again itself.
Status StreamReader::FrameBy(StreamRingBuffer::Take take, const uint8_t m1[2], const uint8_t m2[2], void* dst,
                             int32_t* outLen, uint32_t capacity) {
    StreamRingBuffer* ring = StreamRing();
    if (!m_bHasData.load() || !ring) return UMC_ERR_FAILED;
    // `take` is KeepLastByte for ReadFrame and Whole for ReadWholeFrame; any refusal, whatever its
    // cause, is UMC_ERR_FAILED.
    return ring->ReadBetweenMarkers(m1, m2, dst, outLen, capacity, take) ? UMC_OK : UMC_ERR_FAILED;
}

Status StreamReader::ReadFrame(const uint8_t m1[2], const uint8_t m2[2], void* dst, int32_t* outLen,
                               uint32_t capacity) {
    return FrameBy(StreamRingBuffer::Take::KeepLastByte, m1, m2, dst, outLen, capacity);
}

Status StreamReader::ReadWholeFrame(const uint8_t m1[2], const uint8_t m2[2], void* dst, int32_t* outLen,
                                    uint32_t capacity) {
    return FrameBy(StreamRingBuffer::Take::Whole, m1, m2, dst, outLen, capacity);
}

// The frame is delivered with or without its PCM.
Status StreamReader::ReadFrameAndSecond(const uint8_t m1[2], const uint8_t m2[2], void* dst, int32_t* outLen,
                                        uint32_t capacity, void* dst2, uint32_t* len2) {
    if (!outLen || !len2) return UMC_ERR_NULL_PTR;
    StreamRingBuffer* stream = StreamRing();
    StreamRingBuffer* pcm = PcmRing();
    // Without a PCM ring the frame is not read at all, so its bytes stay in the stream ring.
    if (!m_bHasData.load() || !stream || !pcm || !stream->ReadBetweenMarkers(m1, m2, dst, outLen, capacity)) {
        *outLen = 0;
        *len2 = 0;
        return UMC_ERR_FAILED;
    }
    if (!pcm->Read(dst2, len2)) *len2 = 0;
    return UMC_OK;
}

// m_bHasData is not checked here, so PCM can be read after a push that carried PCM alone.
Status StreamReader::SecondBy(StreamRingBuffer::Take take, void* dst, uint32_t* len) {
    if (!len) return UMC_ERR_NULL_PTR;
    StreamRingBuffer* pcm = PcmRing();
    if (!pcm || !pcm->ReadWith(dst, len, take)) {
        *len = 0;
        return UMC_ERR_FAILED;
    }
    return UMC_OK;
}

Status StreamReader::ReadSecond(void* dst, uint32_t* len) {
    return SecondBy(StreamRingBuffer::Take::KeepLastByte, dst, len);
}

Status StreamReader::ReadWholeSecond(void* dst, uint32_t* len) {
    return SecondBy(StreamRingBuffer::Take::Whole, dst, len);
}

// Takes nothing unless both parts can be taken: the stream bytes are taken only once the PCM read
// succeeded.
Status StreamReader::BothBy(StreamRingBuffer::Take take, void* dst1, uint32_t* len1, void* dst2,
                            uint32_t* len2) {
    if (!len1 || !len2) return UMC_ERR_NULL_PTR;
    auto fail = [&] {
        *len1 = 0;
        *len2 = 0;
        return UMC_ERR_FAILED;
    };
    StreamRingBuffer* stream = StreamRing();
    uint32_t ticket = 0;
    // The stream bytes are copied into dst1, but the stream ring's read position moves only at
    // CommitRead, so a failure below leaves them in place.
    if (!stream || !stream->ReadUncommitted(dst1, len1, &ticket, take)) return fail();
    // With no PCM slot the stream part alone succeeds with *len2 = 0; a slot that holds no ring
    // fails the whole call.
    if (StreamRingSlot* pcmSlot = m_pPcmRing.load()) {
        StreamRingBuffer* pcm = pcmSlot->load();
        if (!pcm || !pcm->ReadWith(dst2, len2, take)) return fail();
    } else {
        *len2 = 0;
    }
    // The ticket from ReadUncommitted ties this commit to that read.
    stream->CommitRead(*len1, ticket, take);
    return UMC_OK;
}

Status StreamReader::ReadBoth(void* dst1, uint32_t* len1, void* dst2, uint32_t* len2) {
    return BothBy(StreamRingBuffer::Take::KeepLastByte, dst1, len1, dst2, len2);
}

Status StreamReader::ReadWholeBoth(void* dst1, uint32_t* len1, void* dst2, uint32_t* len2) {
    return BothBy(StreamRingBuffer::Take::Whole, dst1, len1, dst2, len2);
}

Status StreamReader::MovePosition(int64_t distance, int32_t ch) {
    StreamRingBuffer* ring = ChannelRing(ch);
    // Skips of 2^32 bytes or more are refused: a distance of 4294967296 fails, one of 4294967295
    // reaches Consume.
    if (!m_bHasData.load() || !ring || distance >= (int64_t{1} << 32)) return UMC_ERR_FAILED;
    // A refused skip is no failure: a consumer that skips while data is short stays where it is and
    // tries again.
    ring->Consume(distance);
    return UMC_OK;
}

uint64_t StreamReader::GetPosition(int32_t ch) {
    StreamRingBuffer* ring = ChannelRing(ch);
    // Because a PCM-only PutBoth clears m_bHasData, the position of either channel then reads 0
    // until the next stream push.
    return m_bHasData.load() && ring ? ring->GetReadPosition() : 0;
}

// Unlike the reads and the position, the size and available queries ignore m_bHasData and answer
// from the ring alone.
uint64_t StreamReader::GetSize(int32_t ch) {
    StreamRingBuffer* ring = ChannelRing(ch);
    return ring ? ring->GetSize() : 0;
}

uint64_t StreamReader::GetAvailable(int32_t ch) {
    StreamRingBuffer* ring = ChannelRing(ch);
    return ring ? ring->GetAvailable() : 0;
}

bool StreamReader::GetRingMode() {
    StreamRingBuffer* ring = StreamRing();
    return ring && ring->GetMode();
}

// The stream ring must exist; the PCM ring follows the same mode when there is one.
Status StreamReader::SetRingMode(bool mode) {
    StreamRingBuffer* stream = StreamRing();
    if (!stream) return UMC_ERR_FAILED;
    stream->SetMode(mode);
    if (StreamRingBuffer* pcm = PcmRing()) pcm->SetMode(mode);
    return UMC_OK;
}

}  // namespace UMC
