// The ring memory handed to the device object's sinks.
#include "CaptureRings.h"

#include <sys/mman.h>

#include "HugePages.h"

namespace capture {

namespace {

// A zero-filled ring from the system's zeroed pages: nothing is written (or faulted in) before the
// sink writes, so an engine that only lists devices never touches its 30 MB. Aligned to huge pages
// and marked for them, the sink's first lap faults in a few dozen pages instead of thousands.
std::shared_ptr<uint8_t[]> AllocateRing(uint32_t size) {
    const size_t length = size_t{size} + kHugePageSize;
    void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
    auto* ring = reinterpret_cast<uint8_t*>((start + kHugePageSize - 1) & ~(uintptr_t{kHugePageSize} - 1));
    AdviseHugePages(ring, size);
    return std::shared_ptr<uint8_t[]>(ring, [mapping, length](uint8_t*) { ::munmap(mapping, length); });
}

}  // namespace

void CaptureRings::allocateVideo() {
    if (m_Video) return;
    m_Video = AllocateRing(VIDEO_RING_SIZE);
    m_VideoSize = VIDEO_RING_SIZE;
}

void CaptureRings::allocateAudio() {
    if (m_Audio) return;
    m_Audio.reset(new uint8_t[AUDIO_RING_SIZE]());
    m_AudioSize = AUDIO_RING_SIZE;
}

void CaptureRings::free() {
    m_Audio.reset();
    m_AudioSize = 0;
    m_Video.reset();
    m_VideoSize = 0;
}

void CaptureRings::handTo(IPIVREX& device) {
    device.SetVideoRing(m_Video.get(), static_cast<int>(m_VideoSize));
    if (m_Audio) device.SetAudioRing(m_Audio.get(), static_cast<int>(m_AudioSize));
}

bool CaptureRings::takeRestart() {
    const bool restart = m_Restart;
    m_Restart = false;
    return restart;
}

void CaptureRings::viewInto(RingPoll& pos, bool separateAudio) const {
    pos.videoMemory = m_Video;
    pos.audioMemory = m_Audio;
    pos.video = RingView{m_Video.get(), m_VideoSize};
    if (separateAudio) pos.audio = RingView{m_Audio.get(), m_AudioSize};
}

}  // namespace capture
