// The MP4 / QuickTime file splitter (ISO/IEC 14496-12 and 14496-14, the QuickTime File Format).
// The system's own movies carry their packed 4:2:2 pictures in a "yuy2" sample entry, for which
// libavformat knows no pixel layout: this splitter takes it as the packed YUV track.
#pragma once

#include "ContainerSplitter.h"

namespace UMC {

class MP4Splitter : public ContainerSplitter {
    UMC_CLASS_IDENTITY(MP4Splitter, ContainerSplitter)
protected:
    SystemStreamType SystemType() const override { return MP4_STREAM; }
    const char* FormatName() const override { return "mov"; }
    std::span<const ContainerTagKind> TagKinds() const override;
};

}  // namespace UMC
