// A sound output with no card behind it, for headless runs: a thread pulls 20 ms blocks paced by
// the steady clock against absolute deadlines, so that over minutes it takes exactly the frames
// real time allows (a pull that wakes a little late is followed by the ones it owes). What it
// plays is dropped, or written to a file.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AudioOutput.h"

namespace plat {

class EmulatedAudioOutput : public AudioOutput {
public:
    // An empty `file` drops what is played; otherwise open() creates the file anew.
    explicit EmulatedAudioOutput(std::string file);
    ~EmulatedAudioOutput() override;

    AudioResult open(const AudioFormat& format) override;
    void close() override;
    bool isOpen() const override;
    AudioFormat format() const override;
    bool emulated() const override { return true; }
    bool lost() const override { return false; }

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    void run(AudioFormat format);

    const std::string m_Path;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stop = false;                            // guarded by m_Mutex
    AudioFormat m_Format;                           // the owner's; the device thread has a copy
    std::unique_ptr<std::FILE, FileCloser> m_File;  // the device thread's while it runs
    std::thread m_Thread;
};

}  // namespace plat
