// The analyser of each stream kind.
#include "StreamAnalyser.h"

#include "DvStreamAnalyser.h"
#include "RawVideoAnalyser.h"
#include "StreamKind.h"
#include "TsStreamAnalyser.h"

namespace capture {

namespace {

// The analysers are constants shared by every caller; the two raw-video ones differ only in the
// stream type they are built with.
const DvStreamAnalyser kDv;
const TsStreamAnalyser kTs;
const RawVideoAnalyser kYuv(fmt::kStreamTypeYuv422);
const RawVideoAnalyser kMjpeg(fmt::kStreamTypeMjpeg);

struct AnalyserRow {
    int32_t type;
    const StreamAnalyser* analyser;
};
const AnalyserRow kAnalysers[] = {
    {fmt::kStreamTypeDv, &kDv},
    {fmt::kStreamTypeMpeg2Ts, &kTs},
    {fmt::kStreamTypeYuv422, &kYuv},
    {fmt::kStreamTypeMjpeg, &kMjpeg},
};

}  // namespace

// The type is first resolved through StreamKindOf, and rows are matched on the kind's type, so a
// type unknown to StreamKindOf, or a known kind without a row, gives null.
const StreamAnalyser* AnalyserFor(int32_t streamType) {
    const fmt::StreamKind* kind = fmt::StreamKindOf(streamType);
    if (!kind) return nullptr;
    for (const AnalyserRow& row : kAnalysers)
        if (row.type == kind->type) return row.analyser;
    return nullptr;
}

}  // namespace capture
