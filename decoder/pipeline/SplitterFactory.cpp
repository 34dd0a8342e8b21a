// The splitter factories: by the system type the player was given (from a first chunk of live
// data), or by the type the file-type probe finds in the reader.
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "Log.h"
#include "PipelineFactories.h"
#include "PipelineKinds.h"
#include "ReaderPeek.h"
#include "TrackRules.h"

namespace UMC {

namespace {

constexpr const char* kLogComponent = "player";

// Why a file the probe judged has no splitter.
struct UnplayedContainerRow {
    int32_t systemType;
    const char* why;
};
constexpr UnplayedContainerRow kUnplayedContainers[] = {
    {ASF_STREAM, "the file is an ASF file, a container this system does not play"},
    {FLV_STREAM, "the file is a Flash Video file, a container this system does not play"},
};

const char* UnplayedContainer(int32_t systemType) {
    for (const UnplayedContainerRow& row : kUnplayedContainers)
        if (row.systemType == systemType) return row.why;
    return "unknown container: the file is in no container or stream format this system plays";
}

// The system layers a refusal names; the probe's other finds are elementary streams.
struct SystemLayerName {
    fmt::MpegSystemLayer layer;
    const char* name;
};
constexpr SystemLayerName kSystemLayerNames[] = {
    {fmt::MpegSystemLayer::Ts, "an MPEG-2 transport stream"},
    {fmt::MpegSystemLayer::Ts192, "an MPEG-2 transport stream"},
    {fmt::MpegSystemLayer::Ps, "an MPEG program stream"},
    {fmt::MpegSystemLayer::Pes, "an MPEG PES stream"},
};

// Says why a file taken for an MPEG system stream was not played. Only one in which the probe
// finds no system layer (nor a WAVE file, which the demuxer takes for none) is an unknown
// container; the demuxer of one it found could not start, or found nothing to play in time.
void LogUnplayedSystemStream(DataReader& reader, Status status) {
    (void)reader.Reset();
    const fmt::MpegSystemLayer layer =
        fmt::ProbeMpegSystemLayer(PeekThrough(reader), StartCopyThrough(reader));
    if (layer == fmt::MpegSystemLayer::Unknown || layer == fmt::MpegSystemLayer::RiffOther) {
        plat::log(plat::LogLevel::Error, kLogComponent,
                  "unknown container: the file is no MPEG-2 transport or program stream, nor any other "
                  "format this system plays");
        return;
    }
    const char* name = "an MPEG elementary stream";
    for (const SystemLayerName& row : kSystemLayerNames)
        if (row.layer == layer) name = row.name;
    if (status == UMC_ERR_NOT_ENOUGH_DATA)
        plat::log(plat::LogLevel::Error, kLogComponent,
                  "the file is %s, but no picture or sound track in it gave a whole frame: nothing in it "
                  "can be played",
                  name);
    else
        plat::log(plat::LogLevel::Error, kLogComponent,
                  "the file is %s, but it could not be demuxed (error %d)", name, static_cast<int>(status));
}

Status MakeSplitter(int32_t systemType, std::unique_ptr<Splitter>& made) {
    const SplitterKind* kind = FindSplitterKind(systemType);
    if (!kind || !kind->create) return UMC_ERR_UNSUPPORTED;
    made.reset(kind->create());
    return made ? UMC_OK : UMC_ERR_ALLOC;
}

DemuxerParams MakeParams(DataReader* reader, uint32_t flags, uint32_t videoPid, uint32_t audioPid) {
    DemuxerParams params;
    params.m_lFlags = flags;
    params.m_pDataReader = reader;
    params.m_uiSelectedVideoPID = videoPid;
    params.m_uiSelectedAudioPID = audioPid;
    return params;
}

bool Kept(Status status) { return status == UMC_OK || status == UMC_STRUCTURE_CHANGED; }

// The unread bytes of the reader's stream ring, which end with `last` (the last byte pushed): the
// ring never lends its last readable byte, so it comes from the caller. Empty when they cannot be
// read whole.
std::vector<uint8_t> UnreadBytes(DataReader& reader, uint8_t last) {
    const uint64_t unread = reader.GetAvailable();
    if (unread == 0 || unread > reader.GetSize()) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(unread));
    uint32_t peeked = static_cast<uint32_t>(unread - 1);
    if (peeked > 0 && (reader.PeekData(bytes.data(), &peeked, 0) != UMC_OK || peeked != unread - 1))
        return {};
    bytes.back() = last;
    return bytes;
}

// The unread bytes of both channels.
std::array<uint64_t, 2> Unread(DataReader& reader) {
    return {reader.GetAvailable(PRIMARY_CHANNEL), reader.GetAvailable(SECONDARY_CHANNEL)};
}

}  // namespace

Status CreateSplitter(int32_t systemType, DataReader* reader, uint32_t flags, StreamDescription* description,
                      const void* data, int32_t length, const void* pcm, int32_t pcmLength, bool live,
                      uint32_t videoPid, uint32_t audioPid, Splitter** splitter,
                      StructureChange* structureChanged) {
    delete *splitter;
    *splitter = nullptr;
    std::unique_ptr<Splitter> made;
    const Status status = MakeSplitter(systemType, made);
    if (status != UMC_OK) return status;
    return CreateSplitter(std::move(made), systemType, reader, flags, description, data, length, pcm,
                          pcmLength, live, videoPid, audioPid, splitter, structureChanged);
}

Status CreateSplitter(std::unique_ptr<Splitter> made, int32_t systemType, DataReader* reader, uint32_t flags,
                      StreamDescription* description, const void* data, int32_t length, const void* pcm,
                      int32_t pcmLength, bool live, uint32_t videoPid, uint32_t audioPid, Splitter** splitter,
                      StructureChange* structureChanged) {
    delete *splitter;
    *splitter = nullptr;
    if (!made) return UMC_ERR_ALLOC;
    if (!reader) return UMC_ERR_NULL_PTR;
    // Pipelines of a given type are built only from a first chunk of live data.
    if (!data || length <= 0) return UMC_ERR_ALLOC;
    Status status = reader->PutBoth(data, length, pcm, pcmLength);
    if (status != UMC_OK) return status;
    const std::array<uint64_t, 2> unreadBefore = Unread(*reader);
    // A live splitter that finds no whole frame in what has come asks for more: every byte it was
    // given goes back into the ring, so that the next attempt reads them before the next chunk. A
    // picture larger than one chunk is thus never cut off at its start. (A chunk with sound of its
    // own is not kept: the sound cannot be read back.)
    const bool keepable = live && (!pcm || pcmLength <= 0);
    const std::vector<uint8_t> given =
        keepable ? UnreadBytes(*reader, static_cast<const uint8_t*>(data)[length - 1])
                 : std::vector<uint8_t>{};
    DemuxerParams params = MakeParams(reader, flags, videoPid, audioPid);
    // A live transport stream is watched for a new program (a file, when it is played, too).
    if (live && systemType == MPEG_SYSTEM_STREAM) params.m_pStructureChange = structureChanged;
    status = made->Init(&params, description, live);
    if (Kept(status)) {
        *splitter = made.release();
    } else if (status == UMC_ERR_NOT_ENOUGH_DATA) {
        made.reset();
        // A splitter that only looked (the Motion-JPEG size search) left every byte, sound too.
        if (Unread(*reader) == unreadBefore) return status;
        // Only bytes that wait for the next chunk are "not enough"; lost ones are a failure.
        if (given.empty() || reader->Reset() != UMC_OK ||
            reader->PutData(given.data(), static_cast<int32_t>(given.size())) != UMC_OK)
            return UMC_ERR_FAILED;
    }
    return status;
}

Status CreateSplitterByDetection(DataReader* reader, uint32_t flags, StreamDescription* description,
                                 bool live, uint32_t videoPid, uint32_t audioPid, Splitter** splitter,
                                 StructureChange* structureChanged) {
    delete *splitter;
    *splitter = nullptr;
    if (!reader) return UMC_ERR_NULL_PTR;
    std::unique_ptr<Splitter> made;
    const int32_t systemType = Splitter::GetStreamType(reader);
    Status status = MakeSplitter(systemType, made);
    if (status == UMC_ERR_UNSUPPORTED)
        plat::log(plat::LogLevel::Error, kLogComponent, "%s", UnplayedContainer(systemType));
    if (status != UMC_OK) return status;
    DemuxerParams params = MakeParams(reader, flags, videoPid, audioPid);
    if (systemType == MPEG_SYSTEM_STREAM) params.m_pStructureChange = structureChanged;
    status = made->Init(&params, description, live);
    if (!Kept(status)) {
        // What no other probe took is tried as an MPEG-2 system stream: one that is none is a
        // container this system does not know.
        if (systemType == MPEG_SYSTEM_STREAM && status != UMC_ERR_ALLOC)
            LogUnplayedSystemStream(*reader, status);
        return status;
    }
    status = made->Run();
    if (status != UMC_OK) return status;
    *splitter = made.release();
    return UMC_OK;
}

}  // namespace UMC
