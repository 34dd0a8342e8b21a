// Fuzzes the kit's PES header parsing and its frame assemblers: arbitrary bytes parsed as a PES
// header at every cut, and fed to an assembler of a fuzzed kind in chunks of fuzzed sizes through a
// small bounded buffer, with fuzzed PES starts and times. Every header must lie inside the bytes,
// every frame inside the buffer, and the end of the stream must come out after finitely many
// frames.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "FrameConstructorKinds.h"
#include "PesPacketHeader.h"

namespace {

using namespace UMC;

struct Kind {
    std::function<std::unique_ptr<FrameConstructor>()> make;
    uint32_t trackType;
    int32_t audioHint;
};

template <class T>
std::unique_ptr<FrameConstructor> Make() {
    return std::make_unique<T>();
}

const Kind kKinds[] = {
    {Make<PesFrameConstructor>, 0, 0},
    {Make<Mpeg2FrameConstructor>, 0, 0},
    {Make<Mpeg4FrameConstructor>, 0, 0},
    {Make<H261FrameConstructor>, 0, 0},
    {Make<H263FrameConstructor>, 0, 0},
    {Make<H264FrameConstructor>, 0, 0},
    {Make<BufferedAudioFrameConstructor>, AudioFrameConstructor::kMpegAudioTrack, 0},
    {Make<TimeStampedAudioFrameConstructor>, AudioFrameConstructor::kAc3Track, 0},
    {Make<PureAudioFrameConstructor>, AudioFrameConstructor::kAacTrack, 0},
    {Make<TimeStampedAudioFrameConstructor>, AudioFrameConstructor::kAacTrack, AAC_MPEG4_STREAM},
    {Make<BufferedAudioFrameConstructor>, AudioFrameConstructor::kLpcmTrack, 0},
};

// A small deterministic sequence from the input's first bytes.
struct Steps {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

void CheckPes(std::span<const uint8_t> bytes) {
    PesPacketHeader h;
    if (ParsePesPacketHeader(bytes, h) != UMC_OK) return;
    if (h.headerSize > bytes.size()) std::abort();
    if (h.subStreamId >= 0 && h.headerSize >= bytes.size()) std::abort();
}

// Takes the frames out; true once the end came out.
bool Drain(FrameConstructor& fc, size_t capacity) {
    MediaData frame;
    Status s;
    while ((s = fc.LockOutputBuffer(&frame)) == UMC_OK) {
        if (frame.GetDataSize() > capacity) std::abort();
        frame.SetDataSize(0);
        if (fc.UnLockOutputBuffer(&frame) != UMC_OK) std::abort();
    }
    return s == UMC_ERR_END_OF_STREAM;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const Kind& kind = kKinds[data[0] % std::size(kKinds)];
    Steps steps{uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3]};
    std::span<const uint8_t> stream(data + 4, size - 4);

    auto fc = kind.make();
    FrameConstructorParams p;
    p.m_prefInputBufferSize = 4096;
    p.m_numberOfFrames = 4;
    p.m_uiTrackType = kind.trackType;
    p.m_iAudioStreamType = kind.audioHint;
    if (fc->Init(&p) != UMC_OK) std::abort();
    const size_t capacity = (p.m_numberOfFrames + 1) * (p.m_prefInputBufferSize / p.m_numberOfFrames);

    double pts = 0;
    for (size_t at = 0; at < stream.size();) {
        const size_t n = std::min<size_t>(1 + steps.Next() % 400, stream.size() - at);
        CheckPes(stream.subspan(at, n));
        SplMediaData in;
        Status s;
        int tries = 0;
        while ((s = fc->LockInputBuffer(&in)) == UMC_ERR_NOT_ENOUGH_BUFFER) {
            Drain(*fc, capacity);
            if (++tries > 2) std::abort();  // a drained queue must take input again
        }
        if (s != UMC_OK || in.GetBufferSize() < n) std::abort();
        std::memcpy(in.GetDataPointer(), stream.data() + at, n);
        in.SetDataSize(n);
        const uint32_t flags = steps.Next();
        in.m_uiFlags = (flags & 1) ? FrameConstructor::kPesStartFlag : 0;
        if (flags & 2) in.SetTime(pts += 0.02);
        fc->UnLockInputBuffer(&in);
        if (flags & 4) Drain(*fc, capacity);
        at += n;
    }
    fc->UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM);
    for (int round = 0; !Drain(*fc, capacity); ++round)
        if (round > 2) std::abort();  // the end must come out once the frames are taken
    return 0;
}
