// Feeds arbitrary bytes to the core demuxer as a file (duration estimation, seeks, trick play) and as
// a live stream arriving in chunks of a fuzzed size: detection, the parser and the frame assembly
// of every track, with each frame taken as a player would and the track table read meanwhile.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Demuxer.h"
#include "MemoryStreamReader.h"

using namespace UMC;

namespace {

constexpr size_t kAssemblerBytes = 64 * 1024;

// Pulls pulls that fail in a row, with every byte in and the reader standing still, before the
// stream counts as played out: a live demuxer waits for more data for ever, and a failure that
// moves nothing gives the same failure again.
constexpr size_t kStalledPulls = 16;

// Pulls frames and takes each one; the bound only guards the run (each pull moves on or waits).
void PullFrames(Demuxer& demuxer, MemoryStreamReader& reader, size_t pulls) {
    SplMediaData described;
    size_t stalled = 0;
    uint64_t position = reader.GetPosition(PRIMARY_CHANNEL);
    for (size_t i = 0; i < pulls && stalled < kStalledPulls; ++i) {
        uint32_t track = 0;
        const Status status = demuxer.PullNextPacket(&described, &track);
        if (status == UMC_ERR_END_OF_STREAM) break;
        const uint64_t now = reader.GetPosition(PRIMARY_CHANNEL);
        stalled = status != UMC_OK && now == position && reader.AllArrived() ? stalled + 1 : 0;
        position = now;
        if (status != UMC_OK) continue;
        SplitterInfo* info = nullptr;
        if (demuxer.GetInfo(&info) != UMC_OK || track >= info->m_nOfTracks) __builtin_trap();
        MediaData frame;
        if (demuxer.GetNextData(&frame, track) == UMC_OK && frame.GetDataSize() > 0) {
            // Touch the frame's first and last byte: both must lie inside the assembler's memory.
            volatile uint8_t edge = frame.GetDataPointer()[0];
            edge = frame.GetDataPointer()[frame.GetDataSize() - 1];
            (void)edge;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t mode = data[0];
    const size_t chunk = size_t(data[1]) + 1;
    std::vector<uint8_t> bytes(data + 2, data + size);
    const bool live = mode & 1;
    if (mode & 2) bytes[0] = 0x47;  // mostly transport streams: random bytes rarely look like one

    MemoryStreamReader reader(bytes, live, live ? chunk : 0, 4 * 192);
    Demuxer demuxer;
    // The input is a few KB: megabytes of assembler buffers per track would cost more than the
    // demultiplexing.
    demuxer.LimitAssemblerBuffers(kAssemblerBytes);
    SplitterParams params;
    params.m_pDataReader = &reader;
    if (mode & 4) params.m_lFlags = Demuxer::kRawPesFlag;
    if (demuxer.Init(&params, nullptr, live) != UMC_OK) return 0;
    demuxer.SetInvalidBreak((mode & 8) ? 1 : 0);
    const size_t pulls = bytes.size() * 4 + 64;
    PullFrames(demuxer, reader, pulls);
    if (!live) {
        demuxer.SetTimePosition(double(mode >> 4) / 4.0);
        PullFrames(demuxer, reader, pulls);
        // Backwards from the end, then fast forward from the start.
        demuxer.SetPosition(bytes.size());
        demuxer.SetRate(-1.0);
        PullFrames(demuxer, reader, pulls);
        demuxer.SetPosition(0);
        demuxer.SetRate(8.0);
        PullFrames(demuxer, reader, pulls);
    }
    return 0;
}
