// Feeds arbitrary bytes to the program stream parser as a file and as a live stream arriving in
// chunks of a fuzzed size; then seeks and asks it for pack times.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MemoryStreamReader.h"
#include "Mpeg2PsParser.h"
#include "ParserFuzzLoop.h"

using namespace UMC;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool live = data[0] & 1;
    const size_t chunk = size_t(data[1]) + 1;
    std::vector<uint8_t> bytes(data + 2, data + size);

    MemoryStreamReader reader(bytes, live, live ? chunk : 0, chunk);
    Mpeg2PsParser parser;
    StreamParserParams params;
    params.m_pDataReader = &reader;
    params.m_SystemType = SYSTEM_MPEG2_PS;
    params.m_iLive = live;
    if (parser.Init(&params) != UMC_OK) return 0;

    demuxfuzz::ReadEveryPacket(parser, bytes.size() * 4 + 64, [&](Status status) {
        return status == UMC_LIVE_RETRY && !reader.IsStopped();
    });

    if (!live) {
        parser.SetPosition(bytes.size() / 2);
        parser.SetPosition(0);
        StreamPacket time;
        for (int i = 0; i < 8 && parser.GetSystemTime(time, bytes.size()) == UMC_OK; ++i) {}
    }
    return 0;
}
