// The AVI file splitter (RIFF AVI, with its idx1 index or, without it, the movi list in order).
#pragma once

#include "FileSplitter.h"

namespace UMC {

class AVISplitter : public FileSplitter {
    UMC_CLASS_IDENTITY(AVISplitter, FileSplitter)
protected:
    SystemStreamType SystemType() const override { return AVI_STREAM; }
    Status BuildLayout(ContainerLayout& layout) override {
        return BuildContainerIndex(*m_pReader, m_ReaderLock, "avi", {}, layout);
    }
};

}  // namespace UMC
