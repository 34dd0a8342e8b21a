// Small streams for the devices layer's tests: DV frames of DIF blocks with the IDs a reader
// paces by, and transport packets with PCRs; each byte tells which frame or packet it came from.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SimDifBlock.h"
#include "TsPacket.h"
#include "TsPacketWriter.h"

namespace simtest {

using namespace plat::devices::sim;

// One DIF frame: per sequence a header block, 2 subcode, 3 VAUX, then 9 x (1 audio, 15 video).
inline std::vector<uint8_t> difFrame(bool is625, uint8_t tag) {
    const size_t sequences = is625 ? DIF_SEQUENCES_625 : DIF_SEQUENCES_525;
    std::vector<uint8_t> frame(sequences * DIF_BLOCKS_PER_SEQUENCE * DIF_BLOCK_SIZE, tag);
    size_t at = 0;
    auto block = [&](uint8_t sct, size_t dseq, size_t dbn) {
        frame[at + DIF_ID_SCT] = static_cast<uint8_t>(sct << 5 | 0x1F);
        frame[at + DIF_ID_DSEQ] = static_cast<uint8_t>(dseq << 4 | 0x07);
        frame[at + DIF_ID_DBN] = static_cast<uint8_t>(dbn);
        if (sct == DIF_SCT_HEADER) frame[at + DIF_HEADER_DSF] = is625 ? DIF_DSF_625 : 0x00;
        at += DIF_BLOCK_SIZE;
    };
    for (size_t s = 0; s < sequences; ++s) {
        block(DIF_SCT_HEADER, s, 0);
        for (size_t i = 0; i < 2; ++i) block(DIF_SCT_SUBCODE, s, i);
        for (size_t i = 0; i < 3; ++i) block(DIF_SCT_VAUX, s, i);
        for (size_t a = 0; a < 9; ++a) {
            block(DIF_SCT_AUDIO, s, a);
            for (size_t v = 0; v < 15; ++v) block(DIF_SCT_VIDEO, s, a * 15 + v);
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
    constexpr size_t FIRST_PAYLOAD = fmt::kTsPacketSize - fmt::kTsHeaderSize - 8;  // after a PCR adaptation field
    constexpr size_t PAYLOAD = fmt::kTsPacketSize - fmt::kTsHeaderSize;
    streamgen::TsPacketWriter writer(fmt::kTsPacketSize);
    for (int pes = 0; pes * pcrEvery < count; ++pes) {
        const std::vector<uint8_t> bytes(FIRST_PAYLOAD + (pcrEvery - 1) * PAYLOAD, static_cast<uint8_t>(0x20 + pes));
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
            std::fwrite(bytes.data(), 1, bytes.size(), f);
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
