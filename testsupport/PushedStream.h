// A pushed stream as the decoder sets it up for the picture splitters: a stream ring (primary
// channel) and, when the sound comes separately, a PCM ring (secondary channel) behind a stream
// reader. The rings keep their last byte until more arrives, so a test that wants every picture
// and every PCM chunk read pushes a tail after them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "SampleNews.h"
#include "Splitter.h"
#include "StreamReader.h"
#include "StreamRingBuffer.h"

namespace UMC::test {

class PushedStream {
public:
    enum class FirstPush { Wrapping, Linear };

    // Linear: the rings stay as the decoder creates them, so a first push lands in linear mode and
    // the splitter's Init switches them to wrapping, as in the player.
    PushedStream(uint32_t streamBytes, uint32_t pcmBytes, FirstPush firstPush = FirstPush::Wrapping) {
        m_stream = StreamRingBuffer::Create(streamBytes);
        m_streamSlot.store(m_stream.get());
        StreamReaderParams params;
        params.m_ppStreamRing = &m_streamSlot;
        if (pcmBytes > 0) {
            m_pcm = StreamRingBuffer::Create(pcmBytes);
            m_pcmSlot.store(m_pcm.get());
            params.m_ppPcmRing = &m_pcmSlot;
        }
        m_reader.Init(&params);
        if (firstPush == FirstPush::Wrapping) m_reader.SetRingMode(true);
    }

    StreamReader& Reader() { return m_reader; }

    void Push(std::span<const uint8_t> stream, std::span<const uint8_t> pcm = {}) {
        ASSERT_EQ(m_reader.PutBoth(stream.data(), static_cast<int32_t>(stream.size()), pcm.data(),
                                   static_cast<int32_t>(pcm.size())),
                  UMC_OK);
    }
    // Stream bytes in pieces of at most `piece` bytes.
    void PushInPieces(std::span<const uint8_t> stream, size_t piece) {
        for (size_t at = 0; at < stream.size(); at += piece)
            Push(stream.subspan(at, std::min(piece, stream.size() - at)));
    }

private:
    std::unique_ptr<StreamRingBuffer> m_stream, m_pcm;
    StreamRingSlot m_streamSlot{nullptr}, m_pcmSlot{nullptr};
    StreamReader m_reader;
};

// PCM chunk k of a picture stream holds the sample frames from floor(k D) to floor((k + 1) D),
// D = samples per second / pictures per second.
inline uint32_t PcmChunkBytes(size_t k, double samplesPerPicture, uint32_t frameBytes) {
    const auto frames = static_cast<uint64_t>(std::floor((k + 1) * samplesPerPicture)) -
                        static_cast<uint64_t>(std::floor(k * samplesPerPicture));
    return static_cast<uint32_t>(frames) * frameBytes;
}

// A picture stream declared with 48,000 Hz 16-bit stereo PCM.
inline StreamDescription PictureStreamDescription(int16_t width, int16_t height, double frameRate) {
    StreamDescription d;
    d.Valid = 1;
    d.Width = width;
    d.Height = height;
    d.SamplesPerSec = 48000;
    d.BitsPerSample = 16;
    d.Channels = 2;
    d.FrameRate = frameRate;
    return d;
}

struct TakenSample {
    std::vector<uint8_t> bytes;
    double time = 0.0;
};

// The first `count[t]` samples with content of each track t, taken from both tracks in turn: the
// one reading thread fills both buffers round by round, so waiting on one track alone could wait
// for ever while the other's buffer is full of empty rounds.
inline std::array<std::vector<TakenSample>, 2> TakeFilled(Splitter& splitter, std::array<size_t, 2> count) {
    std::array<std::vector<TakenSample>, 2> taken;
    while (taken[0].size() < count[0] || taken[1].size() < count[1]) {
        for (uint32_t track = 0; track < 2; ++track) {
            if (taken[track].size() >= count[track]) continue;
            MediaData data;
            const Status status = splitter.GetNextData(&data, track);
            if (status == UMC_OK && data.GetDataSize() > 0)
                taken[track].push_back(
                    {{data.GetDataPointer(), data.GetDataPointer() + data.GetDataSize()}, data.GetTime()});
            if (status != UMC_OK && status != UMC_ERR_NOT_ENOUGH_DATA) {
                ADD_FAILURE() << "track " << track << " ended with " << status;
                return taken;
            }
        }
        testsupport::AwaitSampleNews(splitter, taken[0].size() < count[0] ? 0 : 1);
    }
    return taken;
}

}  // namespace UMC::test
