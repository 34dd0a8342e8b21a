// The audio decoder factory and the dual-threaded codec with its input buffer around the decoder.
#include <memory>
#include <new>

#include "LinearBuffer.h"
#include "Log.h"
#include "PcmLayoutDecoder.h"
#include "PipelineFactories.h"
#include "PipelineKinds.h"
#include "SampleBuffer.h"
#include "TsPacket.h"

namespace UMC {

namespace {

// Number of frames the wrapper's input buffer is set up to hold (m_numberOfFrames).
constexpr uint32_t kInputBuffers = 100;
// The least input size taken from a stream record.
constexpr size_t kTransportPacketSize = fmt::kTsPacketSize;
constexpr size_t kInputSizeWithoutRecord = 2304;  // samples of an MPEG audio layer II/III frame

// Preferred input buffer size: the record's data size, raised to one transport packet when
// smaller; e.g. a record holding 4096 bytes gives 4096, one holding 10 bytes gives
// kTransportPacketSize.
size_t InputSize(const MediaData* record) {
    if (!record) return kInputSizeWithoutRecord;
    return record->GetDataSize() >= kTransportPacketSize ? record->GetDataSize() : kTransportPacketSize;
}

// Deletes the object and nulls the slot, so the caller's pointer never dangles and deleting it
// again does nothing.
template <class T>
void DeleteAndClear(T** slot) {
    delete *slot;
    *slot = nullptr;
}

}  // namespace

Status CreateAudioDecoder(int32_t codingType, BaseCodec** codec) {
    // The old codec goes first, so *codec is null on every path that does not make a new one.
    DeleteAndClear(codec);
    const AudioDecoderKind* kind = FindAudioDecoderKind(codingType);
    if (!kind) {
        plat::log(plat::LogLevel::Warn, "player",
                  "no decoder for the sound track (coding 0x%x): it is not played",
                  static_cast<unsigned>(codingType));
        return UMC_ERR_INVALID_STREAM;
    }
    // PCM rows decode nothing: the call succeeds with a null codec, which the caller takes as
    // audio played as it is.
    if (!kind->decodes) return UMC_OK;
    *codec = kind->create();
    // Make uses nothrow new, so null here means memory ran out.
    return *codec ? UMC_OK : UMC_ERR_ALLOC;
}

Status InitAudioPipeline(const AudioStreamInfo& info, MediaData* record, BaseCodec** codec,
                         DualThreadedCodec** wrapper, MediaBuffer** buffer) {
    Status status = CreateAudioDecoder(info.CodingType, codec);
    // PCM in another layout than the renders take is converted on its way.
    if (status == UMC_OK && !*codec && info.CodingType == PCM_AUDIO &&
        PcmLayoutDecoder::Converts(info.CodingSubtype)) {
        *codec = new (std::nothrow) PcmLayoutDecoder();
        if (!*codec) return UMC_ERR_ALLOC;
    }
    // Unconverted PCM ends here with UMC_OK and a null codec; no wrapper or buffer is made and the
    // caller's pointers are not touched.
    if (status != UMC_OK || !*codec) return status;
    DeleteAndClear(wrapper);
    DeleteAndClear(buffer);

    // Held in unique_ptrs until Init succeeds, so any failure below frees both.
    std::unique_ptr<DualThreadedCodec> madeWrapper(new (std::nothrow) DualThreadedCodec());
    std::unique_ptr<MediaBuffer> madeBuffer;
    // MPEG-4 AAC gets a SampleBuffer, every other type a LinearBuffer.
    if (info.CodingType == AAC_MPEG4_STREAM)
        madeBuffer.reset(new (std::nothrow) SampleBuffer());
    else
        madeBuffer.reset(new (std::nothrow) LinearBuffer());
    if (madeWrapper && madeBuffer) {
        MediaBufferParams bufferParams;
        bufferParams.m_numberOfFrames = kInputBuffers;
        bufferParams.m_prefInputBufferSize = InputSize(record);
        AudioCodecParams codecParams;
        codecParams.m_info = info;
        codecParams.m_pData = record;
        DualThreadCodecParams params;
        params.m_pCodec = *codec;
        params.m_pMediaBuffer = madeBuffer.get();
        params.m_pMediaBufferParams = &bufferParams;
        params.m_pCodecInitParams = &codecParams;
        status = madeWrapper->Init(&params);
    } else {
        status = UMC_ERR_ALLOC;
    }
    if (status != UMC_OK) {
        // Only the codec needs deleting here; the unique_ptrs free the wrapper and buffer, whose
        // output pointers were already nulled above.
        DeleteAndClear(codec);
        return status;
    }
    *wrapper = madeWrapper.release();
    *buffer = madeBuffer.release();
    return UMC_OK;
}

}  // namespace UMC
