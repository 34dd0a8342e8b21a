#include "StreamKindProbe.h"

#include <algorithm>

#include "FileReader.h"
#include "SharedTypes.h"
#include "Splitter.h"
#include "Utf16.h"

namespace decoderun {
namespace {

struct ProbedKind {
    UMC::SystemStreamType system;
    int kind;
};
constexpr ProbedKind kProbedKinds[] = {
    {UMC::RAW_DV_STREAM, DECODER_STREAM_DV},
    {UMC::MPEG_SYSTEM_STREAM, DECODER_STREAM_MPEG2TS},
    {UMC::RAW_MJPEG_STREAM, DECODER_STREAM_MJPEG},
};

}  // namespace

std::optional<int> probeStreamKind(const std::string& path) {
    const std::u16string name = plat::fromUtf8(path);
    UMC::FileReaderParams params;
    if (name.empty() || name.size() >= UMC::FileReaderParams::kPathCapacity) return std::nullopt;
    std::copy(name.begin(), name.end(), params.m_FileName);
    UMC::FileReader reader;
    if (reader.Init(&params) != UMC::UMC_OK) return std::nullopt;
    const UMC::SystemStreamType system = UMC::Splitter::GetStreamType(&reader);
    reader.Close();
    for (const ProbedKind& row : kProbedKinds)
        if (row.system == system) return row.kind;
    return std::nullopt;
}

}  // namespace decoderun
