// The MP4 / QuickTime file splitter (ISO/IEC 14496-12 and 14496-14, the QuickTime File Format).
// The system's own movies carry their packed 4:2:2 pictures in a "yuvs" sample entry; those
// recorded before that carry them in a "yuy2" entry, for which libavformat knows no pixel layout:
// this splitter takes it as the packed YUV track.
#pragma once

#include "FileSplitter.h"

namespace UMC {

class MP4Splitter : public FileSplitter {
    UMC_CLASS_IDENTITY(MP4Splitter, FileSplitter)
protected:
    SystemStreamType SystemType() const override { return MP4_STREAM; }
    Status BuildLayout(ContainerLayout& layout) override;
};

}  // namespace UMC
