// The kinds the player's pipeline factories take, one table per factory: reader kinds, splitter
// system types, video and audio stream types, audio render kinds, and the names the video render
// factory prints.
// A row whose class this system does not have creates nothing and answers as an unknown kind.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "AudioRender.h"
#include "BaseCodec.h"
#include "Splitter.h"
#include "VideoDecoder.h"

namespace UMC {

// Reader kinds (PlayerSettings.ReaderType; 0 is taken as 1).
enum DataReaderKind : int32_t {
    FILE_READER_KIND = 1,
    STREAM_READER_KIND = 5,
};

// Video render kinds (PlayerSettings.VideoRenderType).
enum VideoRenderKind : int32_t {
    DEFAULT_VIDEO_RENDER = 0,
    DX_VIDEO_RENDER = 1,
    NULL_VIDEO_RENDER = 7,
    FW_VIDEO_RENDER = 8,
};

struct SplitterKind {
    SystemStreamType type;
    Splitter* (*create)();  // null: the kind is not built in this system
};

struct VideoDecoderKind {
    VideoStreamType type;
    VideoDecoder* (*create)();
};

// create null with `decodes` false: PCM, rendered as it is.
struct AudioDecoderKind {
    AudioStreamType type;
    BaseCodec* (*create)();
    bool decodes;
};

// The render and the parameter record its Init takes; both null: not built in this system.
struct AudioRenderKind {
    int32_t type;
    AudioRender* (*create)();
    AudioRenderParams* (*createParams)();
};

struct NamedValue {
    int32_t value;
    std::string_view name;
};

std::span<const SplitterKind> SplitterKinds();
std::span<const VideoDecoderKind> VideoDecoderKinds();
std::span<const AudioDecoderKind> AudioDecoderKinds();

const SplitterKind* FindSplitterKind(int32_t systemType);
const VideoDecoderKind* FindVideoDecoderKind(int32_t codingType);
const AudioDecoderKind* FindAudioDecoderKind(int32_t codingType);
// Every kind without a row of its own (among them 5) is the null render started at time 0.
const AudioRenderKind& FindAudioRenderKind(int32_t kind);

// Searched in order, the first match wins; no match is "UNDEF".
std::string_view VideoRenderName(int32_t kind);
std::string_view ColorFormatName(int32_t format);

}  // namespace UMC
