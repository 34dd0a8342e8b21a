// Small streams for the devices layer's tests: DV frames of DIF blocks with the IDs a reader
// paces by, and transport packets with PCRs; each byte tells which frame or packet it came from.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DvProfile.h"
#include "TsPacket.h"
#include "TsPacketWriter.h"

namespace simtest {

using namespace plat::devices::sim;

// One DIF frame: per sequence a header block, 2 subcode, 3 VAUX, then 9 x (1 audio, 15 video).
inline std::vector<uint8_t> difFrame(bool is625, uint8_t tag) {
    using fmt::DifBlock;
    using fmt::DifSection;
    const fmt::DvProfile& profile = *fmt::DvProfileOfDsf(is625);
    std::vector<uint8_t> frame(profile.frameBytes, tag);
    size_t at = 0;
    auto block = [&](DifSection sct, size_t dseq, size_t dbn) {
        frame[at + DifBlock::kIdSct] = static_cast<uint8_t>(static_cast<uint8_t>(sct) << 5 | 0x1F);
        frame[at + DifBlock::kIdDseq] = static_cast<uint8_t>(dseq << 4 | 0x07);
        frame[at + DifBlock::kIdDbn] = static_cast<uint8_t>(dbn);
        if (sct == DifSection::Header)
            frame[at + DifBlock::kHeaderDsfByte] = is625 ? DifBlock::kHeaderDsfBit : 0x00;
        at += DifBlock::kSize;
    };
    for (size_t s = 0; s < profile.sequences; ++s) {
        block(DifSection::Header, s, 0);
        for (size_t i = 0; i < 2; ++i) block(DifSection::Subcode, s, i);
        for (size_t i = 0; i < 3; ++i) block(DifSection::Vaux, s, i);
        for (size_t a = 0; a < 9; ++a) {
            block(DifSection::Audio, s, a);
            for (size_t v = 0; v < 15; ++v) block(DifSection::Video, s, a * 15 + v);
        }
    }
    return frame;
}

inline std::vector<uint8_t> difFrames(int count, bool is625) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        const auto frame = difFrame(is625, static_cast<uint8_t>(i + 1));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// Packets of PID 0x100 in PES packets of `pcrEvery` transport packets each, the first of which
// carries a PCR advancing by `pcrStep` 27 MHz ticks; payload bytes tell the PES apart.
inline std::vector<uint8_t> tsPackets(int count, int pcrEvery, uint64_t pcrStep) {
    constexpr size_t FIRST_PAYLOAD =
        fmt::kTsPacketSize - fmt::kTsHeaderSize - 8;  // after a PCR adaptation field
    constexpr size_t PAYLOAD = fmt::kTsPacketSize - fmt::kTsHeaderSize;
    streamgen::TsPacketWriter writer(fmt::kTsPacketSize);
    for (int pes = 0; pes * pcrEvery < count; ++pes) {
        const std::vector<uint8_t> bytes(FIRST_PAYLOAD + (pcrEvery - 1) * PAYLOAD,
                                         static_cast<uint8_t>(0x20 + pes));
        writer.writePes(0x100, bytes, uint64_t(pes) * pcrStep);
    }
    std::vector<uint8_t> out = writer.output();
    out.resize(size_t(count) * fmt::kTsPacketSize);
    return out;
}

// A folder of its own under /tmp, removed with its files.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/pivrexsimXXXXXX";
        m_Path = mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~TempFolder() {
        for (const auto& f : m_Files) std::remove(f.c_str());
        rmdir(m_Path.c_str());
    }
    const std::string& path() const { return m_Path; }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string file = m_Path + "/" + name;
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        m_Files.push_back(file);
        return file;
    }

private:
    std::string m_Path;
    std::vector<std::string> m_Files;
};

}  // namespace simtest
