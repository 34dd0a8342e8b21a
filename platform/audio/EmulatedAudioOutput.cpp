#include "EmulatedAudioOutput.h"

#include <chrono>
#include <system_error>
#include <vector>

#include "Log.h"
#include "WorkerThread.h"

namespace plat {

namespace {

constexpr const char* kLog = "audio";
constexpr auto kMostOwed = std::chrono::milliseconds(5 * kOutputBlockMs);

}  // namespace

EmulatedAudioOutput::EmulatedAudioOutput(std::string file) : m_Path(std::move(file)) {}

EmulatedAudioOutput::~EmulatedAudioOutput() { close(); }

AudioResult EmulatedAudioOutput::open(const AudioFormat& format) {
    close();
    if (!isPlayable(format)) return AudioResult::InvalidFormat;
    if (!m_Path.empty()) {
        m_File.reset(std::fopen(m_Path.c_str(), "wb"));
        if (!m_File) {
            log(LogLevel::Warn, kLog, "cannot write the played sound to %s", m_Path.c_str());
            return AudioResult::NoDevice;
        }
        std::setvbuf(m_File.get(), nullptr, _IONBF, 0);  // each block reaches the file as it plays
    }
    m_Stop = false;
    try {
        m_Thread = std::thread([this, format] { run(format); });
    } catch (const std::system_error& e) {
        log(LogLevel::Warn, kLog, "no thread for the emulated sound output: %s", e.what());
        m_File.reset();
        return AudioResult::NoDevice;
    }
    m_Format = format;
    return AudioResult::Ok;
}

void EmulatedAudioOutput::close() {
    if (!m_Thread.joinable()) return;
    {
        std::lock_guard lock(m_Mutex);
        m_Stop = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
    m_File.reset();
    m_Format = {};
}

bool EmulatedAudioOutput::isOpen() const { return m_Thread.joinable(); }

AudioFormat EmulatedAudioOutput::format() const { return m_Format; }

void EmulatedAudioOutput::run(AudioFormat format) {
    setCurrentThreadName("sound-output");
    using Clock = std::chrono::steady_clock;
    const size_t blockFrames = static_cast<size_t>(format.rate) * kOutputBlockMs / 1000;
    std::vector<uint8_t> block(blockFrames * static_cast<size_t>(format.frameBytes()));
    Clock::time_point start = Clock::now();
    bool writeFailed = false;
    std::unique_lock lock(m_Mutex);
    for (int64_t pulled = 0; !m_Stop;) {
        lock.unlock();
        render(block.data(), blockFrames, format);
        if (m_File && !writeFailed &&
            std::fwrite(block.data(), 1, block.size(), m_File.get()) != block.size()) {
            writeFailed = true;
            log(LogLevel::Warn, kLog, "writing the played sound to %s failed", m_Path.c_str());
        }
        pulled += static_cast<int64_t>(blockFrames);
        // The block after this one is due when the frames pulled so far have played. A wake-up a
        // little late is made up by the blocks that follow at once; a longer stall is lost, as a
        // card's underrun is, rather than raced through the ring in a burst.
        auto due = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(double(pulled) / format.rate));
        if (const auto late = Clock::now() - due; late > kMostOwed) {
            start += late;
            due += late;
        }
        lock.lock();
        m_Wake.wait_until(lock, due, [this] { return m_Stop; });
    }
}

}  // namespace plat
