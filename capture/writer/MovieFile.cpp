// QuickTime movie recording with a side file. File layout: ftyp (32 bytes), 'wide' (8), mdat
// header (8) at offset 40, media data from offset 48, then the moov atom and the user-data atom
// appended at close. Once the media pass 32-bit sizes the mdat header takes its 64-bit form over
// the 'wide' atom, so the media still start at offset 48 and no chunk offset moves.
#include "MovieFile.h"

#include <algorithm>
#include <cerrno>

#include "BigEndianBuffer.h"
#include "JpegFrameScanner.h"
#include "Log.h"
#include "MjpegFrameFixup.h"
#include "SharedTypes.h"

namespace capture {
namespace {

constexpr const char* kLog = "movie";
constexpr uint32_t kQtMinorVersion = 0x20050300;

std::vector<uint8_t> FileHeader() {
    BigEndianBuffer b;
    b.atom(32, "ftyp");
    b.fourcc("qt  ");
    b.u32(kQtMinorVersion);
    b.fourcc("qt  ");
    b.zeros(12);
    b.atom(8, "wide");
    b.atom(8, "mdat");  // size patched after every cycle
    return b.take();
}

// Adds a stsc entry when the samples per chunk change.
void AddStsc(std::vector<StscEntry>& stsc, uint32_t chunk, uint32_t samples) {
    if (stsc.empty() || stsc.back().samplesPerChunk != samples) stsc.push_back({chunk, samples, 1});
}

}  // namespace

CMovieFile::~CMovieFile() {
    if (isOpen()) Close();
}

bool CMovieFile::SoundFormatSupported(const StreamFormatRecord& format) {
    return format.BitsPerSample == 16 && format.Channels >= 1 && format.SamplesPerSec > 0 &&
           format.SamplesPerSec <= kMovMaxSoundRate;
}

bool CMovieFile::Open(const std::string& utf8Path, const StreamFormatRecord& format, int32_t streamType,
                      int32_t wide, uint32_t creationTime) {
    if (isOpen()) return false;
    if (!SoundFormatSupported(format)) {
        plat::log(
            plat::LogLevel::Error, kLog,
            "sound of %d channels x %d bits at %d Hz cannot be recorded (16-bit PCM of 1 to %d Hz only)",
            format.Channels, format.BitsPerSample, format.SamplesPerSec, kMovMaxSoundRate);
        return false;
    }
    const std::string side = SideFilePath(utf8Path);
    auto movie = m_Fs.open(utf8Path, WriterFileSystem::Mode::Create);
    if (!movie) return false;
    auto sideFile = m_Fs.open(side, WriterFileSystem::Mode::Create);
    const auto header = FileHeader();
    if (!sideFile || !movie->writeAt(0, header)) {
        // Leave no empty movie behind; the caller still learns why (a side file that exists
        // already, say) from errno.
        const int error = errno;
        movie->close();
        m_Fs.remove(utf8Path);
        if (sideFile) {
            sideFile->close();
            m_Fs.remove(side);
        }
        errno = error;
        return false;
    }
    m_Movie = std::move(movie);
    m_Side = std::move(sideFile);
    m_Path = utf8Path;
    m_StreamType = streamType;
    m_FrameBytes = static_cast<uint32_t>(std::max(format.Width, 0)) *
                   static_cast<uint32_t>(std::max(format.Height, 0)) * 2;
    m_BytesPerSampleFrame = static_cast<uint32_t>(format.Channels) * (format.BitsPerSample / 8);
    m_MdatSize = 8;
    m_SideSize = 0;
    m_FileSize = 0;
    m_VideoChunks = m_AudioChunks = m_VideoFrames = m_AudioSamples = 0;
    m_LargestCount = 0;
    m_Header.InitMovieHeader(format, streamType, wide, creationTime);
    return true;
}

bool CMovieFile::WriteMedia(std::span<const uint8_t> bytes) {
    if (!m_Movie->writeAt(NextMediaOffset(), bytes)) return false;
    m_MdatSize += bytes.size();
    return true;
}

bool CMovieFile::WriteVideoChunk(std::span<const uint8_t> chunk) {
    if (!isOpen()) return false;
    const uint64_t chunkLength = chunk.size();
    uint32_t framesInChunk = 0;
    bool ok = true;
    // Called before the first picture of the chunk is written.
    auto startChunk = [&] {
        const uint64_t offset = NextMediaOffset();
        if (!m_Header.use64BitOffsets()) {
            if (chunkLength + m_FileSize >= kMov32BitLimit)
                m_Header.SetUse64BitOffsets(true);
            else
                m_Header.video.stco.push_back(static_cast<uint32_t>(offset));
        }
        m_Header.video.co64.push_back(offset);
        ++m_VideoChunks;
    };
    auto written = [&](uint32_t storedSize) {
        m_Header.video.stsz.push_back(storedSize);
        ++m_VideoFrames;
        ++framesInChunk;
    };

    if (m_StreamType == STREAM_YUV422) {
        const size_t frames = m_FrameBytes ? chunk.size() / m_FrameBytes : 0;
        for (size_t i = 0; i < frames && ok; ++i) {
            if (i == 0) startChunk();
            ok = WriteMedia(chunk.subspan(i * m_FrameBytes, m_FrameBytes));
            if (ok) written(m_FrameBytes);
        }
    } else {
        const auto frames = FindJpegFrames(chunk);
        for (size_t i = 0; i < frames.size() && ok; ++i) {
            if (i == 0) startChunk();
            const auto stored = MjpegStoredFrame(chunk.subspan(frames[i].start, frames[i].length), frames[i]);
            for (size_t p = 0; p < stored.count && ok; ++p) ok = WriteMedia(stored.pieces[p]);
            if (ok) written(stored.size);
        }
    }
    if (framesInChunk > 0) {
        AddStsc(m_Header.video.stsc, m_VideoChunks, framesInChunk);
    } else if (!ok) {
        // The chunk's first picture failed: no chunk is described without a picture in it.
        if (!m_Header.use64BitOffsets() && m_Header.video.stco.size() == m_VideoChunks)
            m_Header.video.stco.pop_back();
        m_Header.video.co64.pop_back();
        --m_VideoChunks;
    }
    return ok;
}

bool CMovieFile::WriteAudioChunk(std::span<const uint8_t> chunk) {
    if (!isOpen()) return false;
    const uint64_t offset = NextMediaOffset();
    if (!WriteMedia(chunk)) return false;
    if (!m_Header.use64BitOffsets()) {
        if (offset >= kMov32BitLimit)
            m_Header.SetUse64BitOffsets(true);
        else
            m_Header.sound.stco.push_back(static_cast<uint32_t>(offset));
    }
    m_Header.sound.co64.push_back(offset);
    ++m_AudioChunks;
    const uint32_t samples = static_cast<uint32_t>(chunk.size() / m_BytesPerSampleFrame);
    AddStsc(m_Header.sound.stsc, m_AudioChunks, samples);
    m_AudioSamples += samples;
    return true;
}

std::vector<uint8_t> CMovieFile::UserDataAtom() const {
    if (m_UserText.empty()) return {};
    const uint32_t n = static_cast<uint32_t>(m_UserText.size());
    BigEndianBuffer b;
    b.atom(n + 12, "udta");
    b.u32(n);
    b.bytes({reinterpret_cast<const uint8_t*>(m_UserText.data()), m_UserText.size()});
    return b.take();
}

bool CMovieFile::WriteMovieSnapshot() {
    m_Header.SetDurations(m_VideoFrames, m_AudioSamples);
    const auto moov = m_Header.Serialize();
    const auto udta = UserDataAtom();
    if (!m_Side->writeAt(0, moov) || !m_Side->writeAt(moov.size(), udta)) return false;
    m_SideSize = std::max<uint64_t>(m_SideSize, moov.size() + udta.size());
    return true;
}

bool CMovieFile::PatchMdatSize() {
    BigEndianBuffer b;
    // The 64-bit form is needed as soon as the size does not fit, whether or not the chunk
    // offsets have switched already.
    if (m_Header.use64BitOffsets() || m_MdatSize > 0xFFFFFFFFull) {
        b.atom(1, "mdat");
        b.u64(m_MdatSize + 8);  // the 16-byte header replaces the 8-byte one
        return m_Movie->writeAt(kMovWideOffset, b.data());
    }
    b.u32(static_cast<uint32_t>(m_MdatSize));
    return m_Movie->writeAt(kMovMdatOffset, b.data());
}

bool CMovieFile::FinishCycle() {
    if (!isOpen()) return false;
    // The mdat size first: a crash between the two leaves media that the side file does not yet
    // describe, never a side file that describes media past the mdat atom, so the movie rebuilt
    // from the two (README) is always whole.
    const bool ok = PatchMdatSize() && WriteMovieSnapshot();
    m_FileSize = NextMediaOffset() + m_SideSize;
    m_LargestCount = std::max(m_LargestCount, m_AudioSamples);
    return ok;
}

void CMovieFile::WriteFinalMovieHeader(bool& ok) {
    m_Header.SetDurations(m_VideoFrames, m_AudioSamples);
    const auto moov = m_Header.Serialize();
    const auto udta = UserDataAtom();
    // Right after the media described, also when a failed write left a partial picture behind.
    const uint64_t at = NextMediaOffset();
    // What a failed write left of a picture goes first: it frees the room the header needs on a
    // full disk, and the movie ends with its header.
    const bool cut = m_Movie->truncate(at);
    m_FinalHeaderWritten = cut && m_Movie->writeAt(at, moov) && m_Movie->writeAt(at + moov.size(), udta);
    // A header cut short is no header: the movie then ends with its media, as its side file says.
    if (!m_FinalHeaderWritten && cut) m_Movie->truncate(at);
    ok = m_FinalHeaderWritten && ok;
}

bool CMovieFile::Close() {
    if (!isOpen()) return false;
    bool ok = true;
    WriteFinalMovieHeader(ok);
    ok = PatchMdatSize() && ok;
    ok = m_Movie->close() && ok;
    m_Side->close();
    if (!m_FinalHeaderWritten) {
        // The side file's snapshot is then the only header of the movie: kept for its rebuilding.
        plat::log(plat::LogLevel::Error, kLog,
                  "the header of %s could not be written; its side file %s is kept", m_Path.c_str(),
                  SideFilePath(m_Path).c_str());
    } else if (!m_Fs.remove(SideFilePath(m_Path))) {
        plat::log(plat::LogLevel::Warn, kLog, "side file of %s could not be deleted", m_Path.c_str());
    }
    m_Movie.reset();
    m_Side.reset();
    m_Header.FreeMovieTables();
    return ok;
}

}  // namespace capture
