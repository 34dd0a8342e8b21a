// Codes the decoder library posts in wParam of WM_DECODER_EVENT.
#pragma once

#include <cstdint>

enum DecoderEvent : int32_t {
    DECN_INIT_DONE = 1,
    DECN_STOPPED = 2,
    DECN_VIDEO_STARTED = 3,
    DECN_AUDIO_STARTED = 4,
    DECN_VIDEO_ENDED = 5,
    DECN_AUDIO_ENDED = 6,
    DECN_AUDIO_RENDER_FAILED = 7,
    DECN_VIDEO_RENDER_FAILED = 8,
    DECN_DECODE_ERROR = 9,
};
