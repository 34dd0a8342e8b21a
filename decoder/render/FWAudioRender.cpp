/*
 * Writes each PCM piece given to the null audio render into a WAVE file. Init opens the file, new
 * or appended to, under m_FileLock. UnLockInputBuffer appends the bytes and counts them in
 * m_DataBytes, and Close patches the RIFF and data sizes from that count before closing. After a
 * write error or a size past the WAVE limit nothing more is written, while the clock keeps running
 * as the null render's.
 */
#include "FWAudioRender.h"

#include <algorithm>
#include <array>

#include "Log.h"
#include "Utf16.h"

namespace UMC {

namespace {

constexpr const char* kLogComponent = "render";

}  // namespace

FWAudioRender::FWAudioRender(plat::Clock& clock) : NULLAudioRender(0.0, clock) {}

FWAudioRender::~FWAudioRender() { FWAudioRender::Close(); }

int32_t FWAudioRender::GetRenderType() { return FW_AUDIO_RENDER; }

Status FWAudioRender::Init(MediaReceiverParams* params) {
    auto* p = KitCast<FWAudioRenderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    {
        std::lock_guard lock(m_FileLock);
        // A file still open from an earlier Init is finished, with its sizes patched, before the
        // new one opens.
        CloseFile();
        const std::string path = plat::toUtf8(p->m_FileName);
        const fmt::WaveFormat format{static_cast<uint16_t>(p->info.Channels),
                                     static_cast<uint32_t>(p->info.SamplesPerSec),
                                     static_cast<uint16_t>(p->info.BitsPerSample)};
        if (path.empty() || !OpenFile(path, format, p->m_bAppend)) {
            // Closes whatever an append-open or a create left open when the seek or the header
            // write failed.
            m_File.close();
            return UMC_ERR_OPEN_FAILED;
        }
        m_bWriteFailed = false;
    }
    return NULLAudioRender::Init(params);
}

bool FWAudioRender::OpenFile(const std::string& path, const fmt::WaveFormat& format, bool append) {
    const auto header = fmt::WaveHeader(format, 0);
    // Appends only when the existing file opens read-write; otherwise, a missing file included,
    // the file is created anew.
    if (append && m_File.open(path, plat::File::Mode::ReadWrite)) {
        const uint64_t size = m_File.size().value_or(0);
        std::array<uint8_t, fmt::WAVE_HEADER_SIZE> held{};
        // An empty file gets a fresh header; otherwise the held header is compared from just past
        // the RIFF size field up to the data size field, the bytes that do not depend on the
        // sound's length, so a file of the same format matches at any length.
        if (size == 0) {
            // Nothing there yet: the file starts as a new one would.
        } else if (size < held.size() || m_File.read(held.data(), held.size()) != held.size() ||
                   !std::equal(held.begin() + fmt::WAVE_RIFF_SIZE_OFFSET + 4,
                               held.begin() + fmt::WAVE_DATA_SIZE_OFFSET,
                               header.begin() + fmt::WAVE_RIFF_SIZE_OFFSET + 4)) {
            plat::log(plat::LogLevel::Error, kLogComponent,
                      "the sound file '%s' holds sound of another format (%u channels, %u Hz, %u bits "
                      "now): the new sound is not written",
                      path.c_str(), format.channels, format.samplesPerSec, format.bitsPerSample);
            m_File.close();
            // True with the file closed: Init succeeds, and UnLockInputBuffer writes nothing
            // because it checks isOpen.
            return true;
        } else {
            // Everything past the header counts as sound, so the sizes patched at Close cover the
            // old and the new data together; writing goes on at the file's end.
            m_DataBytes = size - held.size();
            return m_File.seek(size);
        }
    } else if (!m_File.open(path, plat::File::Mode::CreateTruncate)) {
        plat::log(plat::LogLevel::Error, kLogComponent, "the sound file '%s' cannot be written (errno %d)",
                  path.c_str(), m_File.lastError());
        return false;
    }
    m_DataBytes = 0;
    if (m_File.write(header.data(), header.size())) return true;
    plat::log(plat::LogLevel::Error, kLogComponent, "the sound file '%s' cannot be written (errno %d)",
              path.c_str(), m_File.lastError());
    return false;
}

// Every piece is written as it comes, so that the file holds all the sound given to the render
// whenever it is closed. The player's last silent piece only marks the end.
Status FWAudioRender::UnLockInputBuffer(MediaData* in, Status streamStatus) {
    // Only pieces with data and an OK status are written; the silent end piece and error statuses
    // go straight to the null render.
    if (in && streamStatus == UMC_OK && in->GetDataSize() > 0) {
        std::lock_guard lock(m_FileLock);
        if (m_File.isOpen() && !m_bWriteFailed) {
            // The limit is checked before writing so the 32-bit data size field can hold the
            // count; after the first failure nothing more is written.
            if (m_DataBytes + in->GetDataSize() > fmt::WAVE_MAX_DATA_SIZE ||
                !m_File.write(in->GetDataPointer(), in->GetDataSize())) {
                m_bWriteFailed = true;
                plat::log(plat::LogLevel::Error, kLogComponent,
                          "writing sound failed after %llu bytes (errno %d)",
                          static_cast<unsigned long long>(m_DataBytes), m_File.lastError());
            } else {
                m_DataBytes += in->GetDataSize();
            }
        }
    }
    return NULLAudioRender::UnLockInputBuffer(in, streamStatus);
}

bool FWAudioRender::CloseFile() {
    if (!m_File.isOpen()) return true;
    // Clamped to the WAVE limit; the RIFF size counts the whole file less its first 8 bytes, which
    // is the data plus the header minus 8.
    const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(m_DataBytes, fmt::WAVE_MAX_DATA_SIZE));
    const auto riffSize = fmt::WaveSizeField(static_cast<uint32_t>(data + fmt::WAVE_HEADER_SIZE - 8));
    const auto dataSize = fmt::WaveSizeField(data);
    const bool patched = m_File.writeAt(fmt::WAVE_RIFF_SIZE_OFFSET, riffSize.data(), riffSize.size()) &&
                         m_File.writeAt(fmt::WAVE_DATA_SIZE_OFFSET, dataSize.data(), dataSize.size());
    const bool closed = m_File.close();
    // The close is attempted even when patching failed; the result is false if the patch, the
    // close or any earlier write failed.
    return patched && closed && !m_bWriteFailed;
}

Status FWAudioRender::Close() {
    // The base close runs first; its status is returned unless finishing the file fails.
    const Status status = NULLAudioRender::Close();
    std::lock_guard lock(m_FileLock);
    return CloseFile() ? status : UMC_ERR_FAILED;
}

}  // namespace UMC
