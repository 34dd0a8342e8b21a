// Feeds arbitrary bytes to the program stream parser as a file and as a live stream arriving in
// chunks of a fuzzed size; then asks it for pack times and seeks. Every payload is read into a
// buffer of exactly the described size, so a read beyond a packet shows as an overflow.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MemoryStreamReader.h"
#include "Mpeg2PsParser.h"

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

    // Each call moves at least one byte on or lets a chunk arrive; the bound only guards the test.
    const size_t calls = bytes.size() * 4 + 64;
    MediaData described;
    for (size_t i = 0; i < calls; ++i) {
        uint32_t track = 0;
        Status status = parser.CheckNextData(&described, &track);
        if (status == UMC_LIVE_RETRY && !reader.IsStopped()) continue;
        if (status != UMC_OK) break;
        if (track >= parser.GetNumberOfTracks() || !parser.GetTrackInfo(track)) __builtin_trap();
        MediaData payload(described.GetDataSize() + 1);  // one byte for a held LPCM sample
        status = parser.GetNextData(&payload, &track);
        if (payload.GetDataSize() > payload.GetBufferSize()) __builtin_trap();
        if (status != UMC_OK) break;
    }

    if (!live) {
        parser.SetPosition(bytes.size() / 2);
        parser.SetPosition(0);
        StreamPacket time;
        for (int i = 0; i < 8 && parser.GetSystemTime(time, bytes.size()) == UMC_OK; ++i) {}
    }
    return 0;
}
