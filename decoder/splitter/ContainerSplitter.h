// The base of the file splitters over a container (AVI, MP4/QuickTime): libavformat reads the
// container's headers and lists its samples through the media input (ContainerIndex); the samples
// are then read by the index-driven reading of the splitter base. The first video and the first
// audio track that the decoders take are selected.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "AacAdtsHeader.h"
#include "ContainerTrackKinds.h"
#include "IndexSplitter.h"

namespace UMC {

class ContainerSplitter : public IndexSplitter {
    UMC_CLASS_IDENTITY(ContainerSplitter, IndexSplitter)
public:
    ~ContainerSplitter() override;

    // UMC_ERR_FAILED with a reader already set or a container that cannot be read (no headers, no
    // playable track); UMC_ERR_NULL_PTR without a reader. Reading starts with Run.
    Status Init(SplitterParams* params, StreamDescription* description, bool live) override;
    // Stops the reading and frees everything Init built.
    Status Close() override;

protected:
    virtual SystemStreamType SystemType() const = 0;
    // libavformat's name of the container format.
    virtual const char* FormatName() const = 0;
    // Sample entries libavformat leaves without a codec that this splitter maps itself.
    virtual std::span<const ContainerTagKind> TagKinds() const { return {}; }

    // AAC access units get their ADTS header.
    uint32_t SamplePrefix(uint32_t track, uint32_t size, uint8_t* prefix) override;

private:
    void ReleaseAll();

    // Per track: the AAC configuration its samples' headers carry (written by Init).
    std::vector<std::optional<fmt::AacConfig>> m_aac;
};

}  // namespace UMC
