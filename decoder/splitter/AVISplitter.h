// The AVI file splitter (RIFF AVI, with its idx1 index or, without it, the movi list in order).
#pragma once

#include "ContainerSplitter.h"

namespace UMC {

class AVISplitter : public ContainerSplitter {
    UMC_CLASS_IDENTITY(AVISplitter, ContainerSplitter)
protected:
    SystemStreamType SystemType() const override { return AVI_STREAM; }
    const char* FormatName() const override { return "avi"; }
};

}  // namespace UMC
