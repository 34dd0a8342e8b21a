// The exports of the decoder library (libdecoder.so): the 30 the program binds, in ordinal order, and
// DecoderSetFileWriters for the tools.
#pragma once

#include <cstdint>

#include "Callbacks.h"
#include "DeviceRecord.h"
#include "Guid.h"
#include "WindowHandle.h"

#if defined(DECODER_BUILDING_LIBRARY)
#define DECODER_API extern "C" __attribute__((visibility("default")))
#else
#define DECODER_API extern "C"
#endif

DECODER_API int DecoderCreate(WindowHandle notify, WindowHandle preview, uint32_t message,
                              const GUID* soundDevice, int separateAudio, int audioRenderKind);
DECODER_API int DecoderDestroy();
DECODER_API int DecoderSetLevelMeterCallBackFunc(LevelMeterCallBackFunc callback);
DECODER_API int DecoderSetImageBitsCallBackFunc(ImageBitsCallBackFunc callback);
DECODER_API int DecoderPlayFile(const char16_t* path);
DECODER_API int DecoderSetStreamType(int decoderStreamType, const StreamFormatRecord* format);
DECODER_API int DecoderSetStream(const uint8_t* data, int length, const uint8_t* pcm, int pcmLength);
DECODER_API int DecoderPlayStream();
DECODER_API int DecoderGetStreamingInit();
DECODER_API int DecoderStop();
DECODER_API int DecoderPause();
DECODER_API int DecoderReset(int stopFirst);
DECODER_API int DecoderSetPreviewWnd(WindowHandle preview);
DECODER_API int DecoderSetChangeMessage(uint32_t message);
DECODER_API int DecoderSetPreviewSize(int left, int top, int right, int bottom);
DECODER_API int DecoderSetPlaySpeed(double speed);
DECODER_API double DecoderGetUserOffsetAudioDelay();
DECODER_API int DecoderSetUserOffsetAudioDelay(double seconds);
DECODER_API double DecoderGetAudioDelay();
DECODER_API int DecoderIsCreated();
DECODER_API int DecoderIsPlaying();
DECODER_API int DecoderSetPreviewEnabled(int enabled);
DECODER_API int DecoderGetAudioMute();
DECODER_API int DecoderSetAudioMute(int mute, int delayChunks);
DECODER_API int DecoderSetAudioVolume(float volume);
DECODER_API int DecoderScreenShot(const char16_t* path);
DECODER_API int DecoderGetBlueBack();
DECODER_API int DecoderSetBlueBack(int on);
DECODER_API int DecoderSetVSMode(int mode);
DECODER_API int DecoderSetInvalidBreak(int on);
// Not bound by the program: the file-writer renders for the next plays, pictures (raw, in the output
// colour format) to videoPath and sound (a WAVE file) to audioPath; null or empty gives the preview
// or the sound render back. Returns 1, or 0 for a path of 1024 characters or more.
DECODER_API int DecoderSetFileWriters(const char16_t* videoPath, const char16_t* audioPath);
