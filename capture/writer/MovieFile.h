// One QuickTime movie recording (".mov") and its side file (the movie's path plus ".mbf"):
// media data go into the mdat atom, whose size is patched after every writer cycle, and the
// movie header describing everything written so far is rewritten into the side file, so a
// recording cut short by a crash can be recovered. Closing appends the final header to the movie
// and deletes the side file.
//
// Used by the writer thread only while recording, and by the closing thread after that thread
// has ended.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "DeviceRecord.h"
#include "MovHeader.h"
#include "WriterFile.h"

namespace capture {

// Offsets in the movie file.
constexpr uint64_t kMovWideOffset = 32;      // 'wide' atom, or the 64-bit mdat header over it
constexpr uint64_t kMovMdatOffset = 40;      // 32-bit mdat header
constexpr uint64_t kMovMediaOffset = 48;     // first media byte
constexpr uint64_t kMovFileHeaderSize = 48;  // ftyp, wide and the mdat header
constexpr uint64_t kMov32BitLimit = 1ull << 32;

class CMovieFile {
public:
    explicit CMovieFile(WriterFileSystem& fs) : m_Fs(fs) {}
    ~CMovieFile();

    static std::string SideFilePath(const std::string& utf8MoviePath) { return utf8MoviePath + ".mbf"; }
    // Only 16-bit PCM sound can be described ('sowt'); any channel count from 1 up.
    static bool SoundFormatSupported(const StreamFormatRecord& format);

    // Opens the movie and its side file, writes the 48-byte file header and sets up the movie
    // header. On any failure nothing is left on disk.
    bool Open(const std::string& utf8Path, const StreamFormatRecord& format, int32_t streamType, int32_t wide,
              uint32_t creationTime);
    bool isOpen() const { return m_Movie != nullptr; }
    // The movie file lost its name (deleted, alone or with its folder). Only while open.
    bool removed() const { return m_Movie && m_Movie->removed(); }
    void SetUserText(std::string utf8Text) { m_UserText = std::move(utf8Text); }

    // The pictures of one video chunk (whole YUY2 frames, or whole JPEG pictures); false on a
    // write error, after which the tables describe only what reached the file.
    bool WriteVideoChunk(std::span<const uint8_t> chunk);
    bool WriteAudioChunk(std::span<const uint8_t> chunk);
    // End of a writer cycle: durations, side-file snapshot, mdat size patch, file size and
    // largest count.
    bool FinishCycle();
    bool WriteMovieSnapshot();
    bool PatchMdatSize();
    // Final header appended to the movie, mdat size patched, side file deleted, tables freed.
    // Closes everything even when a step fails; false when one did.
    bool Close();

    uint32_t videoFrames() const { return m_VideoFrames; }
    uint32_t audioSamples() const { return m_AudioSamples; }
    uint32_t largestCount() const { return m_LargestCount; }
    uint64_t mdatSize() const { return m_MdatSize; }
    uint64_t fileSize() const { return m_FileSize; }
    bool use64BitOffsets() const { return m_Header.use64BitOffsets(); }
    CMovHeader& header() { return m_Header; }

private:
    bool WriteMedia(std::span<const uint8_t> bytes);
    void WriteFinalMovieHeader(bool& ok);
    std::vector<uint8_t> UserDataAtom() const;
    uint64_t NextMediaOffset() const { return m_MdatSize + kMovMdatOffset; }

    WriterFileSystem& m_Fs;
    std::unique_ptr<WriterFile> m_Movie;
    std::unique_ptr<WriterFile> m_Side;
    std::string m_Path;
    std::string m_UserText;  // UTF-8
    int32_t m_StreamType = 0;
    uint32_t m_FrameBytes = 0;           // YUY2: width x height x 2
    uint32_t m_BytesPerSampleFrame = 0;  // PCM: channels x bytes per sample
    CMovHeader m_Header;
    uint64_t m_MdatSize = 8;  // the mdat header plus every media byte written
    uint64_t m_SideSize = 0;
    uint64_t m_FileSize = 0;  // movie length plus side-file length after the last cycle
    uint32_t m_VideoChunks = 0, m_AudioChunks = 0, m_VideoFrames = 0, m_AudioSamples = 0;
    uint32_t m_LargestCount = 0;
    bool m_FinalHeaderWritten = false;
};

}  // namespace capture
