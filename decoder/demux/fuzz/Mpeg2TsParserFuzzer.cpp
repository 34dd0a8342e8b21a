// Feeds arbitrary bytes to the transport stream parser as a file and as a live stream arriving in
// chunks of a fuzzed size, with fuzzed packet size and live flags; then asks it for time stamps,
// and walks the bytes as elementary MPEG audio. Every payload is read into a buffer of exactly
// the described size, so a read beyond a packet shows as an overflow.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MemoryStreamReader.h"
#include "Mpeg2TsParser.h"
#include "MpegAudioDuration.h"
#include "ParserFuzzLoop.h"

using namespace UMC;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    const size_t chunk = size_t(data[1]) + 1;
    std::vector<uint8_t> bytes(data + 2, data + size);
    const bool live = mode & 1;
    const bool stride192 = mode & 2;

    MemoryStreamReader reader(bytes, live, live ? chunk : 0, 4 * 192);
    Mpeg2TsParser parser;
    Mpeg2TsParserParams params;
    params.m_pDataReader = &reader;
    params.m_SystemType = stride192 ? SYSTEM_MPEG2_TS_192 : SYSTEM_MPEG2_TS;
    params.m_iLive = live;
    params.m_bDetectPSChanges = (mode & 4) ? 1 : 0;
    if (parser.Init(&params) != UMC_OK) return 0;
    parser.SetInvalidBreak((mode & 8) ? 1 : 0);

    demuxfuzz::ReadEveryPacket(parser, bytes.size() * 4 + 64, [](Status status) {
        return status == UMC_ERR_INVALID_STREAM || status == UMC_STRUCTURE_CHANGED;
    });

    if (!live) {
        parser.SetPosition(0);
        StreamPacket time;
        for (int i = 0; i < 8 && parser.GetSystemTime(time, bytes.size()) == UMC_OK; ++i) {}
        MemoryStreamReader audio(bytes);
        MeasureMpegAudioDuration(audio);
    }
    return 0;
}
