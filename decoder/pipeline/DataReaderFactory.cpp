// The reader factory: the stream reader over the decoder object's rings, or the file reader.
#include <algorithm>
#include <memory>
#include <new>

#include "FileReader.h"
#include "LocalReaderContext.h"
#include "PipelineFactories.h"
#include "PipelineKinds.h"

namespace UMC {

namespace {

// Takes ownership of the reader; only a reader whose Init succeeded reaches *out, while a failed
// one is freed on return and *out keeps the null the caller set.
Status InitOrDelete(std::unique_ptr<DataReader> reader, DataReaderParams& params, DataReader** out) {
    const Status status = reader->Init(&params);
    if (status == UMC_OK) *out = reader.release();
    return status;
}

}  // namespace

Status CreateDataReader(StreamRingSlot* streamRing, StreamRingSlot* pcmRing, KitObject* context, int32_t kind,
                        DataReader** reader) {
    delete *reader;
    *reader = nullptr;
    if (kind == 0) kind = FILE_READER_KIND;
    auto* local = KitCast<LocalReaderContext>(context);
    // The context must be a LocalReaderContext only for non-stream kinds; the stream reader
    // ignores the context entirely.
    if (kind != STREAM_READER_KIND && context && !local) return UMC_ERR_INIT;

    if (kind == STREAM_READER_KIND) {
        std::unique_ptr<DataReader> made(new (std::nothrow) StreamReader());
        if (!made) return UMC_ERR_ALLOC;
        StreamReaderParams params;
        params.m_ppStreamRing = streamRing;
        params.m_ppPcmRing = pcmRing;
        return InitOrDelete(std::move(made), params, reader);
    }
    if (kind == FILE_READER_KIND) {
        std::unique_ptr<DataReader> made(new (std::nothrow) FileReader());
        if (!made) return UMC_ERR_ALLOC;
        FileReaderParams params;
        if (local) {
            static_assert(FileReaderParams::kPathCapacity >= LocalReaderContext::kPathCapacity);
            // The context's path may lack its terminator; the parameters keep theirs.
            std::copy_n(local->m_szFileName, LocalReaderContext::kPathCapacity - 1, params.m_FileName);
            // The start offset also comes from the context; without a context the parameters'
            // defaults stand.
            params.m_Start = local->m_uStart;
        }
        return InitOrDelete(std::move(made), params, reader);
    }
    // Any other kind builds nothing, yet still reports UMC_OK with *reader null.
    return UMC_OK;
}

}  // namespace UMC
