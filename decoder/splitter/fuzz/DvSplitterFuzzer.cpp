// Fuzzes the raw DV splitter: a stream of well-formed DIF frames (IDs and AAUX packs; the video
// is not needed) edited by the input (bytes overwritten, cut out, put in) goes through the frame
// search, the resynchronisation, the audio de-shuffle and the whole splitter over a file reader,
// whose reading thread must end at the end of the data without reading outside its buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ByteReader.h"
#include "ByteVectorReader.h"
#include "DvAudio.h"
#include "DvAudioExtractor.h"
#include "DvFrameSync.h"
#include "RawDVSplitter.h"
#include "ReadOnCaller.h"

namespace {

using namespace UMC;

constexpr size_t kFrames = 3;
// Each edit moves the rest of the stream (hundreds of KB); more of them would cost far more than
// the splitter's own work.
constexpr size_t kMaxEdits = 8;

// IDs of every block and an AAUX source pack in each audio block 0, into `bytes`, whose memory is
// kept from input to input (fresh pages for every input cost more than the splitter's work).
void BuildStream(std::vector<uint8_t>& bytes, const fmt::DvProfile& profile, uint8_t pc4, uint8_t chn) {
    bytes.assign(kFrames * profile.frameBytes, 0x00);
    for (size_t f = 0; f < kFrames; ++f) {
        for (size_t s = 0; s < profile.sequences; ++s) {
            uint8_t* sequence = bytes.data() + f * profile.frameBytes + s * fmt::kDifSequenceBytes;
            for (size_t b = 0; b < fmt::kDifBlocksPerSequence; ++b) {
                uint8_t section = 4;  // video
                if (b == 0)
                    section = 0;
                else if (b < 3)
                    section = 1;
                else if (b < 6)
                    section = 2;
                else if ((b - fmt::kDvFirstAudioBlock) % fmt::kDvAudioBlockInterval == 0)
                    section = 3;
                uint8_t* block = sequence + b * fmt::DifBlock::kSize;
                block[0] = static_cast<uint8_t>(section << 5 | 0x1F);
                block[1] = static_cast<uint8_t>(s << 4 | 0x07);
                block[2] = static_cast<uint8_t>(b);
            }
            uint8_t* pack = sequence + fmt::DvAudioBlockOffset(0) + fmt::kDvAudioPackOffset;
            pack[0] = fmt::kPackAauxSource;
            pack[1] = 0x14;
            pack[2] = static_cast<uint8_t>(chn << 5);
            pack[4] = pc4;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fmt::ByteReader in(data, size);
    const uint8_t shape = in.u8();
    const uint8_t pc4 = in.u8();
    if (in.failed()) return 0;
    const fmt::DvProfile& profile = fmt::kDvProfiles[shape & 1];
    const uint8_t chn = (shape >> 1) & 3;
    static std::vector<uint8_t> stream;
    BuildStream(stream, profile, pc4, chn);

    // Edits: overwrite, cut out or put in bytes at a position.
    for (size_t edits = 0; edits < kMaxEdits && in.has(4) && !stream.empty(); ++edits) {
        const uint8_t op = in.u8();
        const size_t at = in.u24be() % stream.size();
        const size_t length = std::min<size_t>(op >> 2, in.remaining());
        const std::span<const uint8_t> given = in.take(length);
        switch (op & 3) {
            case 0:
                std::copy_n(given.begin(), std::min(given.size(), stream.size() - at),
                            stream.begin() + static_cast<ptrdiff_t>(at));
                break;
            case 1:  // a frame cut short
                stream.erase(stream.begin() + static_cast<ptrdiff_t>(at),
                             stream.begin() +
                                 static_cast<ptrdiff_t>(std::min(stream.size(), at + (size_t{op} << 10))));
                break;
            default:  // random bytes between
                stream.insert(stream.begin() + static_cast<ptrdiff_t>(at), given.begin(), given.end());
                break;
        }
    }

    FindDvFrameStart(
        std::span<const uint8_t>(stream).first(std::min<size_t>(stream.size(), SourceCursor::kWindowBytes)));
    FindDvResync(
        std::span<const uint8_t>(stream).first(std::min<size_t>(stream.size(), profile.frameBytes + 3)));
    DvAudioExtractor extractor;
    const fmt::AauxSourceFields fields{
        0, 0, chn, 0, static_cast<uint8_t>((pc4 >> 3) & 7), static_cast<uint8_t>(pc4 & 7)};
    const fmt::DvAudioRate* rate = fmt::DvAudioRateOfSmp(fields.smp);
    extractor.Extract(
        std::span<const uint8_t>(stream).first(std::min<size_t>(stream.size(), profile.frameBytes)),
        DvAudioFormat{profile.system, rate ? rate->rate : 0, fmt::DvQuantisationBits(fields.qu), chn});

    ByteVectorReader file(std::move(stream), false);
    SplitterParams params;
    params.m_pDataReader = &file;
    // One splitter for every input, closed after each: it keeps its buffers' memory as the
    // product's splitter does from Init to Init.
    static RawDVSplitter splitter;
    splitter.SetReadingOnCaller(true);
    if (splitter.Init(&params, nullptr, false) == UMC_OK) splitterfuzz::ReadAndTake(splitter);
    splitter.Close();
    stream = file.TakeBytes();
    return 0;
}
