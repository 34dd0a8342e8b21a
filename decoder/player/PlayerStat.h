// The player's statistics block: what its threads measure, copied whole by AVSync::GetStat for
// the monitor thread. The values are advisory.
#pragma once

#include <cstdint>

struct PlayerStat {
    double Duration = 0.0;  // -1 for a live stream
    double FrameRate = 0.0;
    double VideoTime = 0.0;
    double RenderIntervalSum = 0.0;
    double RenderRate = 0.0;
    uint32_t DecodedFrames = 0;
    uint32_t RenderedFrames = 0;
    double DecodeTime = 0.0;
    double ConversionTime = 0.0;
    double DecodeRate = 0.0;
    double ConversionRate = 0.0;
    double AudioDecodeTime = 0.0;
    double AudioDecodedDuration = 0.0;
    double AudioLoad = 0.0;
    uint32_t FrameNumber = 0;
    uint32_t SkippedFrames = 0;
    uint64_t BufferedPrimary = 0;    // the reader's readable bytes on the stream channel
    uint64_t BufferedSecondary = 0;  // the same for the PCM channel
    uint64_t QueuedPrimary = 0;      // stream bytes read from the ring that wait in the splitter
    uint8_t LevelUpdated = 0;
    uint16_t LeftPeak = 0;
    uint16_t RightPeak = 0;
};
