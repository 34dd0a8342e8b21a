// The file-writer audio render: the null render (its clock paced by the pieces it plays) that also
// writes every piece of PCM it is given to a RIFF/WAVE file, whose sizes are filled in at Close.
//
// Threads: the player's audio thread gives the pieces (UnLockInputBuffer); Init and Close come
// from the API thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "File.h"
#include "NULLAudioRender.h"
#include "WaveHeader.h"

namespace UMC {

class FWAudioRenderParams : public NULLAudioRenderParams {
    UMC_CLASS_IDENTITY(FWAudioRenderParams, NULLAudioRenderParams)
public:
    std::u16string m_FileName;
    bool m_bAppend = false;  // add to the WAVE file's sound when it holds the same format
};

class FWAudioRender : public NULLAudioRender {
    UMC_CLASS_IDENTITY(FWAudioRender, NULLAudioRender)
public:
    explicit FWAudioRender(plat::Clock& clock = plat::systemClock());
    ~FWAudioRender() override;

    // FWAudioRenderParams with the file's path and the stream's format. UMC_ERR_NULL_PTR for other
    // parameters, UMC_ERR_OPEN_FAILED for a missing path or a file that cannot be created. A file
    // to append to that holds sound of another format (one WAVE file holds one format) is left as
    // it is, said in the log: the render plays as the null render, writing nothing, so that the
    // pipeline of a stream whose sound changed goes on with its pictures.
    Status Init(MediaReceiverParams* params) override;
    // Fills in the sizes and closes the file; UMC_ERR_FAILED when a write or the close failed.
    Status Close() override;
    Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK) override;
    int32_t GetRenderType() override;

private:
    bool CloseFile();
    // Opens the file for the format's header: created anew, or kept with its sound to add to. True
    // too, with no file open, for a file of another format to append to.
    bool OpenFile(const std::string& path, const fmt::WaveFormat& format, bool append);

    std::mutex m_FileLock;
    plat::File m_File;            // guarded by m_FileLock
    uint64_t m_DataBytes = 0;     // guarded by m_FileLock
    bool m_bWriteFailed = false;  // guarded by m_FileLock
};

}  // namespace UMC
