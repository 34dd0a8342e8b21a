// The control block the decoder object hands the player at each pipeline build: splitter, decoder
// and render kinds and flags, the picture area, and where the reader finds the input rings.
#pragma once

#include <cstdint>

#include "LocalReaderContext.h"
#include "ModuleContext.h"
#include "StreamReader.h"

// A rectangle as the renders take it (16-bit edges).
struct PlayerRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
    bool operator==(const PlayerRect&) const = default;
};

struct PlayerSettings {
    static constexpr int kFileNameChars = 1024;

    int32_t SystemType = 0;          // splitter system type; 0: the file is probed
    int32_t OutputColorFormat = -1;  // -1: no conversion
    int32_t BitDepth = 8;
    int32_t SplitterFlags = 0;
    int32_t DecoderFlags = 0;
    int32_t RenderFlags = 0;
    int32_t PipelineFlags = 0;  // bit 0: the null audio render whatever AudioRenderType says
    UMC::ModuleContext* pModuleContext = nullptr;
    UMC::LocalReaderContext* pReaderContext = nullptr;  // set only for the duration of a build
    PlayerRect DisplayRect;
    PlayerRect RangeRect;
    int32_t InterpolationMethod = 0;
    int32_t VideoRenderType = 0;
    int32_t AudioRenderType = 0;
    int32_t ReaderType = 0;  // 0 means 1 (file); the stream build sets 5
    int32_t DeinterlacingMethod = 0;
    int32_t NumThreads = 1;
    int32_t SplitterWords[2] = {0, 0};  // passed into the splitter parameters unchanged
    uint8_t StartPaused = 0;
    uint8_t SyncToAudio = 1;
    char16_t AudioFileName[kFileNameChars] = {};
    char16_t VideoFileName[kFileNameChars] = {};
    UMC::StreamRingSlot* ppStreamRing = nullptr;
    UMC::StreamRingSlot* ppPcmRing = nullptr;
};
