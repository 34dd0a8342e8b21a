// Fuzzes the picture splitters (Motion-JPEG, packed YUV): the picture size search and the picture
// completion over the input's bytes with any room for the result, the declared-format check, and
// the whole splitters over a pushed stream made of the input, pushed in pieces of the size the
// input gives, each piece read on the target's own thread before the next comes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ByteReader.h"
#include "DeclaredStreamFormat.h"
#include "MjpegPicture.h"
#include "PackedPixelSplitter.h"
#include "RawMjpegSplitter.h"
#include "ReadOnCaller.h"
#include "StreamReader.h"
#include "StreamRingBuffer.h"

namespace {

using namespace UMC;

constexpr double kFrameRates[] = {0.0, 0.5, 1.0, 2.0, 25.0, 29.97, 240.0, 1e9};
constexpr int32_t kSampleRates[] = {0, 8000, 48000, 384000};
constexpr int32_t kBits[] = {8, 12, 16, 32};
constexpr uint32_t kRingBytes = 1 << 20;
void RunSplitter(RawSplitter& splitter, std::span<const uint8_t> stream, std::span<const uint8_t> pcm,
                 size_t piece, StreamDescription description) {
    // The rings are kept from input to input, emptied and linear as new ones: fresh megabytes
    // for every input would cost more than the splitters' work.
    static const std::unique_ptr<StreamRingBuffer> streamRing = StreamRingBuffer::Create(kRingBytes);
    static const std::unique_ptr<StreamRingBuffer> pcmRing = StreamRingBuffer::Create(kRingBytes);
    for (StreamRingBuffer* ring : {streamRing.get(), pcmRing.get()}) {
        ring->Reset();
        ring->SetMode(false);
    }
    StreamRingSlot streamSlot{streamRing.get()}, pcmSlot{pcmRing.get()};
    StreamReader reader;
    StreamReaderParams readerParams;
    readerParams.m_ppStreamRing = &streamSlot;
    readerParams.m_ppPcmRing = &pcmSlot;
    reader.Init(&readerParams);
    // The first piece is what the discovery sees.
    const size_t first = std::min(stream.size(), std::max<size_t>(piece, SourceCursor::kWindowBytes + 1));
    reader.PutBoth(stream.data(), static_cast<int32_t>(first), pcm.data(), static_cast<int32_t>(pcm.size()));
    SplitterParams params;
    params.m_pDataReader = &reader;
    splitter.SetReadingOnCaller(true);
    if (splitter.Init(&params, &description, true) == UMC_OK) {
        splitterfuzz::ReadAndTake(splitter);
        for (size_t at = first; at < stream.size(); at += piece) {
            const size_t n = std::min(piece, stream.size() - at);
            reader.PutBoth(stream.data() + at, static_cast<int32_t>(n), nullptr, 0);
            splitterfuzz::ReadAndTake(splitter);
        }
    }
    splitter.Stop();
    splitter.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fmt::ByteReader in(data, size);
    const uint8_t shape = in.u8();
    const uint16_t piece = in.u16be();
    const uint8_t width = in.u8();
    const uint8_t height = in.u8();
    if (in.failed()) return 0;
    const std::span<const uint8_t> body = in.rest();

    SearchBaselinePictureSize(body);
    std::vector<uint8_t> out(std::min<size_t>(body.size() + kPictureCompletionBytes, size_t{piece} % 2048));
    CompleteMjpegPicture(body, out);

    StreamDescription description;
    description.Valid = 1;
    description.Width = static_cast<int16_t>(width);
    description.Height = static_cast<int16_t>(height);
    description.FrameRate = kFrameRates[shape & 7];
    description.SamplesPerSec = kSampleRates[(shape >> 3) & 3];
    description.BitsPerSample = kBits[(shape >> 5) & 3];
    description.Channels = 2;
    CheckDeclaredStreamFormat(description, "fuzz");

    // The stream (its memory kept from input to input): a picture header of the given size, then the
    // input over and over, long enough for the discovery's window.
    static std::vector<uint8_t> stream;
    stream.assign({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, height, 0x00, width});
    if (!body.empty()) {
        // The body once, then what is there copied after itself: a short body appended one copy
        // at a time cost more than the splitters' work.
        const size_t header = stream.size(), longest = SourceCursor::kWindowBytes + 4096;
        const size_t copies = (longest - header) / body.size() + 1;
        stream.resize(header + copies * body.size());
        uint8_t* repeated = stream.data() + header;
        std::copy(body.begin(), body.end(), repeated);
        for (size_t filled = body.size(); filled < copies * body.size(); filled *= 2)
            std::copy_n(repeated, std::min(filled, copies * body.size() - filled), repeated + filled);
    }
    const std::span<const uint8_t> pcm = body.first(std::min<size_t>(body.size(), 65536));
    const size_t pieceBytes = std::max<size_t>(1, piece) * 16;
    // The splitters serve every input, closed after each: they keep their buffers' memory from
    // Init to Init, as the product's do.
    static RawMjpegSplitter mjpeg;
    static PackedPixelSplitter packed;
    if (shape & 0x80)
        RunSplitter(mjpeg, stream, pcm, pieceBytes, description);
    else
        RunSplitter(packed, stream, pcm, pieceBytes, description);
    return 0;
}
