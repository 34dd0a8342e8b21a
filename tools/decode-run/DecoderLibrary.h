// Loads libdecoder.so from a folder at run time and binds its 30 exports by name, as the program
// does (a library that lacks any of them is not bound at all).
#pragma once

#include <string>

#include "DecoderApi.h"
#include "SharedLibrary.h"

namespace decoderun {

// The exports by their names without the "Decoder" prefix, in ordinal order.
// clang-format off
#define DECODE_RUN_EXPORTS(X)                                                                          \
    X(Create) X(Destroy) X(SetLevelMeterCallBackFunc) X(SetImageBitsCallBackFunc) X(PlayFile)          \
    X(SetStreamType) X(SetStream) X(PlayStream) X(GetStreamingInit) X(Stop) X(Pause) X(Reset)          \
    X(SetPreviewWnd) X(SetChangeMessage) X(SetPreviewSize) X(SetPlaySpeed) X(GetUserOffsetAudioDelay) \
    X(SetUserOffsetAudioDelay) X(GetAudioDelay) X(IsCreated) X(IsPlaying) X(SetPreviewEnabled)        \
    X(GetAudioMute) X(SetAudioMute) X(SetAudioVolume) X(ScreenShot) X(GetBlueBack) X(SetBlueBack)    \
    X(SetVSMode) X(SetInvalidBreak)
// clang-format on

#define DECODE_RUN_COUNT(name) +1
static_assert(0 DECODE_RUN_EXPORTS(DECODE_RUN_COUNT) == 30, "the library has 30 exports");
#undef DECODE_RUN_COUNT

struct DecoderLibrary {
#define DECODE_RUN_DECLARE(name) decltype(&Decoder##name) name = nullptr;
    DECODE_RUN_EXPORTS(DECODE_RUN_DECLARE)
#undef DECODE_RUN_DECLARE

    // The tools' export beside the program's 30; null when the library lacks it.
    decltype(&DecoderSetFileWriters) SetFileWriters = nullptr;

    // False with `error` set (the path and the loader's message) when the library or one of its
    // program's exports cannot be found.
    bool load(const std::string& path, std::string& error);

private:
    runsupport::SharedLibrary m_Library;
};

}  // namespace decoderun
