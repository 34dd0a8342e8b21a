// The file-writer video render: the null render that also appends every picture it is given,
// raw, in the output colour format (each plane's lines without their padding), to a file.
//
// Threads: the player's video thread gives the pictures (UnLockInputBuffer); Init and Close come
// from the API thread while no picture is given.
#pragma once

#include <mutex>
#include <string>

#include "File.h"
#include "NullVideoRender.h"

namespace UMC {

class FWVideoRenderParams : public VideoRenderParams {
    UMC_CLASS_IDENTITY(FWVideoRenderParams, VideoRenderParams)
public:
    std::u16string m_FileName;
    bool m_bAppend = false;  // add to what the file holds
};

class FWVideoRender : public NULLVideoRender {
    UMC_CLASS_IDENTITY(FWVideoRender, NULLVideoRender)
public:
    FWVideoRender() = default;
    ~FWVideoRender() override;

    // FWVideoRenderParams with the file's path (created anew, or appended to with m_bAppend).
    // UMC_ERR_NULL_PTR for other parameters, UMC_ERR_OPEN_FAILED for a missing path or a file
    // that cannot be created.
    Status Init(MediaReceiverParams* params) override;
    // Closes the file; UMC_ERR_FAILED when a write or the close failed.
    Status Close() override;
    Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK) override;
    bool TakesEveryPicture() const override { return true; }

private:
    std::mutex m_FileLock;
    plat::File m_File;            // guarded by m_FileLock
    bool m_bWriteFailed = false;  // guarded by m_FileLock
};

}  // namespace UMC
