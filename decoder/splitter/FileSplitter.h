// The base of the file splitters: each lists its file's tracks and their samples (a container's
// through libavformat, ContainerIndex; an elementary stream's by its start codes); the samples are
// then read by the index-driven reading of the splitter base. The first video and the first audio
// track that the decoders take are selected.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "AacAdtsHeader.h"
#include "ContainerIndex.h"
#include "IndexSplitter.h"

namespace UMC {

class FileSplitter : public IndexSplitter {
    UMC_CLASS_IDENTITY(FileSplitter, IndexSplitter)
public:
    ~FileSplitter() override;

    // UMC_ERR_FAILED with a reader already set or a container that cannot be read (no headers, no
    // playable track); UMC_ERR_NULL_PTR without a reader. Reading starts with Run.
    Status Init(SplitterParams* params, StreamDescription* description, bool live) override;
    // Stops the reading and frees everything Init built.
    Status Close() override;

protected:
    virtual SystemStreamType SystemType() const = 0;
    // The file's tracks and samples, read through m_pReader under m_ReaderLock. UMC_ERR_ALLOC
    // when memory is short, any other failure when the file holds nothing to play.
    virtual Status BuildLayout(ContainerLayout& layout) = 0;

private:
    void ReleaseAll();
    // AAC access units get their ADTS header.
    uint32_t AdtsPrefix(uint32_t track, uint32_t size, uint8_t* prefix) const;

    // Per track: the AAC configuration its samples' headers carry (written by Init).
    std::vector<std::optional<fmt::AacConfig>> m_aac;
};

}  // namespace UMC
