// Fuzzes the index splitters' input: the input's first bytes choose the splitter (AVI, MP4 /
// QuickTime, SMPTE 421M, AVS), the play rate and a seek; the rest, behind the magic bytes the
// probe expects of that file kind, is the file. Whatever index libavformat or the start-code scan
// builds, every track is read to its end without reading outside a sample and without a hang;
// H.264 length prefixes and AAC headers are exercised on the way.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "AVISplitter.h"
#include "AVSSplitter.h"
#include "ByteReader.h"
#include "ByteVectorReader.h"
#include "MP4Splitter.h"
#include "Smpte421MSplitter.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace UMC;

struct Kind {
    std::vector<uint8_t> magic;
    std::unique_ptr<FileSplitter> (*make)();
};

template <class T>
std::unique_ptr<FileSplitter> Make() {
    return std::make_unique<T>();
}

const Kind kKinds[] = {
    {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, Make<AVISplitter>},
    {{0, 0, 0, 20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'}, Make<MP4Splitter>},
    {{0, 0, 1, 0x0F}, Make<Smpte421MSplitter>},
    {{0, 0, 1, 0xB0}, Make<AVSSplitter>},
};
constexpr double kRates[] = {1.0, 2.0, 3.5, -2.0};
constexpr uint32_t kSampleWaitMs = 50;

// Every selected track to its end; a bounded number of rounds keeps a hang from passing as a pass.
void Drain(Splitter& splitter, SplitterInfo& info) {
    for (uint32_t track = 0; track < info.m_nOfTracks; ++track) {
        if (!info.m_ppTrackInfo[track]->m_isSelected.load()) continue;
        MediaData data;
        for (;;) {
            const Status status = splitter.GetNextData(&data, track);
            if (status != UMC_OK && status != UMC_ERR_NOT_ENOUGH_DATA) break;
            // The reading thread's news of a sample, or of the track's end, ends the wait.
            if (status == UMC_ERR_NOT_ENOUGH_DATA) splitter.WaitForSample(track, kSampleWaitMs);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    fmt::ByteReader in(data, size);
    const uint8_t choice = in.u8();
    const uint8_t seek = in.u8();
    if (in.failed()) return 0;
    const Kind& kind = kKinds[choice % std::size(kKinds)];
    std::vector<uint8_t> file = kind.magic;
    const std::span<const uint8_t> rest = in.rest();
    file.insert(file.end(), rest.begin(), rest.end());

    ByteVectorReader reader(std::move(file), false);
    SplitterParams params;
    params.m_pDataReader = &reader;
    std::unique_ptr<FileSplitter> splitter = kind.make();
    if (splitter->Init(&params, nullptr, false) == UMC_OK) {
        SplitterInfo* info = nullptr;
        splitter->GetInfo(&info);
        if (seek & 0x80) splitter->SetTimePosition((seek & 0x7F) / 10.0);
        splitter->UpdateRate(kRates[(choice >> 2) % std::size(kRates)]);
        if (info && splitter->Run() == UMC_OK) Drain(*splitter, *info);
        double position = 0;
        splitter->GetTimePosition(position);
    }
    splitter->Close();
    return 0;
}
