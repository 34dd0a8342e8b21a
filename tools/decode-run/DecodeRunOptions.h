// decode-run's command line: the options, their defaults, and the help text that explains them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Log.h"

namespace decoderun {

// --frame N:PATH
struct FrameRequest {
    int64_t index = 0;
    std::string path;
};

// --screenshot-at S:PATH
struct ScreenshotRequest {
    double seconds = 0;
    std::string path;
};

// Audio render kinds of DecoderCreate.
constexpr int kAudioRenderNull = 0;
constexpr int kAudioRenderDirectSound = 1;
constexpr int kAudioRenderWaveOut = 2;

struct DecodeRunOptions {
    std::string file;
    std::optional<int> kind;  // DecoderStreamType; nothing: by the file-type probe
    std::string pcm;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<double> rate;
    bool playFile = false;
    bool vsMode = false;    // pictures shown as decoded: none waits for the sound or is skipped late
    bool imageBits = true;  // false: no image-bits callback, as the program previews
    double speed = 1;
    std::optional<double> seconds;  // nothing: until the stream has played out
    std::vector<FrameRequest> frames;
    std::vector<ScreenshotRequest> screenshots;
    int audioRender = kAudioRenderDirectSound;
    std::string videoFile;                   // --video-render file:PATH: pictures written there, raw
    std::string audioFile;                   // --audio-render file:PATH: sound written there as a WAVE file
    std::optional<plat::LogLevel> logLevel;  // nothing: PLAT_LOG_LEVEL, or warning
    bool help = false;
};

// Fills `options` from argv; false with `error` (one line naming the option and the value) for an
// unknown option, a missing or bad value, a missing FILE, or options that do not go together.
bool parseDecodeRunOptions(int argc, char** argv, DecodeRunOptions& options, std::string& error);

// Once the kind is known (given or probed): false with `error` when the kind lacks what it needs
// (the picture size and rate of yuv and mjpeg) or was given something it cannot use (--pcm, the
// picture size or rate for dv and ts).
bool checkOptionsOfKind(const DecodeRunOptions& options, int kind, std::string& error);

// "cannot write PATH: <why>" for the first output file (a picture, a screenshot, the file-writer
// renders' files) whose folder is missing or not writable; nothing when all can be written.
std::optional<std::string> unwritableOutput(const DecodeRunOptions& options);

// The line printed with every refusal of the options.
const char* usageLine();
// What --help prints.
const char* decodeRunHelpText();

}  // namespace decoderun
