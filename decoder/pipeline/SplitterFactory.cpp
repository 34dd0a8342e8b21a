// The splitter factories: by the system type the player was given (from a first chunk of live
// data), or by the type the file-type probe finds in the reader.
#include <memory>

#include "PipelineFactories.h"
#include "PipelineKinds.h"

namespace UMC {

namespace {

Status MakeSplitter(int32_t systemType, std::unique_ptr<Splitter>& made) {
    const SplitterKind* kind = FindSplitterKind(systemType);
    if (!kind || !kind->create) return UMC_ERR_UNSUPPORTED;
    made.reset(kind->create());
    return made ? UMC_OK : UMC_ERR_ALLOC;
}

SplitterParams MakeParams(DataReader* reader, uint32_t flags, uint32_t videoPid, uint32_t audioPid) {
    SplitterParams params;
    params.m_lFlags = flags;
    params.m_pDataReader = reader;
    params.m_uiSelectedVideoPID = videoPid;
    params.m_uiSelectedAudioPID = audioPid;
    return params;
}

bool Kept(Status status) { return status == UMC_OK || status == UMC_STRUCTURE_CHANGED; }

}  // namespace

Status CreateSplitter(int32_t systemType, DataReader* reader, uint32_t flags, StreamDescription* description,
                      const void* data, int32_t length, const void* pcm, int32_t pcmLength, bool live,
                      uint32_t videoPid, uint32_t audioPid, Splitter** splitter) {
    delete *splitter;
    *splitter = nullptr;
    std::unique_ptr<Splitter> made;
    Status status = MakeSplitter(systemType, made);
    if (status != UMC_OK) return status;
    if (!reader) return UMC_ERR_NULL_PTR;
    // Pipelines of a given type are built only from a first chunk of live data.
    if (!data || length <= 0) return UMC_ERR_ALLOC;
    status = reader->PutBoth(data, length, pcm, pcmLength);
    if (status != UMC_OK) return status;
    SplitterParams params = MakeParams(reader, flags, videoPid, audioPid);
    status = made->Init(&params, description, live);
    if (Kept(status)) *splitter = made.release();
    return status;
}

Status CreateSplitterByDetection(DataReader* reader, uint32_t flags, StreamDescription* description,
                                 bool live, uint32_t videoPid, uint32_t audioPid, Splitter** splitter) {
    delete *splitter;
    *splitter = nullptr;
    if (!reader) return UMC_ERR_NULL_PTR;
    std::unique_ptr<Splitter> made;
    Status status = MakeSplitter(Splitter::GetStreamType(reader), made);
    if (status != UMC_OK) return status;
    SplitterParams params = MakeParams(reader, flags, videoPid, audioPid);
    status = made->Init(&params, description, live);
    if (!Kept(status)) return status;
    status = made->Run();
    if (status != UMC_OK) return status;
    *splitter = made.release();
    return UMC_OK;
}

}  // namespace UMC
