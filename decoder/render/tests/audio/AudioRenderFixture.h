// Helpers of the audio render tests: stream parameters, a window context, feeding pieces.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AudioRender.h"
#include "AwaitState.h"
#include "MediaData.h"
#include "RecordingWindow.h"

namespace UMC::test {

inline AudioStreamInfo StreamInfo(int32_t channels = 2, int32_t rate = 48000, int32_t type = PCM_AUDIO,
                                  int32_t bits = 16) {
    AudioStreamInfo info;
    info.Channels = channels;
    info.SamplesPerSec = rate;
    info.BitsPerSample = bits;
    info.CodingType = type;
    return info;
}

struct RenderParams {
    explicit RenderParams(const AudioStreamInfo& info = StreamInfo()) {
        context.m_hWnd = window.handle();
        params.info = info;
        params.pModuleContext = &context;
    }
    plat::RecordingWindow window;
    WindowContext context;
    AudioRenderParams params;
};

// 16-bit samples: frame i of a ramp holds i + first in every channel (wrapping at 16 bits).
inline std::vector<uint8_t> Ramp(uint32_t frames, int channels, uint32_t first = 1) {
    std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(first + i);
    std::vector<uint8_t> bytes(s.size() * 2);
    std::memcpy(bytes.data(), s.data(), bytes.size());
    return bytes;
}

// Locks the render's input, asking again while it is full (the render thread frees room without
// news of it); UMC_ERR_NOT_ENOUGH_BUFFER when it stayed full past the wait's bound.
inline Status LockRoom(AudioRender& render, AudioData& piece) {
    Status status = UMC_OK;
    testsupport::AwaitState(
        [&] { return (status = render.LockInputBuffer(&piece)) != UMC_ERR_NOT_ENOUGH_BUFFER; });
    return status;
}

// Commits one piece through the render's input, retrying while the input is full.
inline Status Feed(AudioRender& render, const std::vector<uint8_t>& bytes, double time,
                   const AudioStreamInfo* info = nullptr) {
    AudioData piece;
    if (const Status status = LockRoom(render, piece); status != UMC_OK) return status;
    if (piece.GetBufferSize() < bytes.size()) return UMC_ERR_NOT_ENOUGH_BUFFER;
    std::memcpy(piece.GetDataPointer(), bytes.data(), bytes.size());
    piece.SetDataSize(bytes.size());
    piece.SetTime(time);
    if (info) piece.m_info = *info;
    return render.UnLockInputBuffer(&piece, UMC_OK);
}

}  // namespace UMC::test
