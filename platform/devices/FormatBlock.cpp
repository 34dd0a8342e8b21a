// Format blocks (see FormatBlock.h): writers for the sources, bounded readers for the probes.
#include "FormatBlock.h"

#include "ByteReader.h"

namespace plat::devices {
namespace {

class LittleEndianWriter {
public:
    // The fixed-size, zero-filled buffer means fields not written stay zero.
    explicit LittleEndianWriter(size_t size) : m_Bytes(size, 0) {}
    // Writes the low byte first and drops bytes that would fall past the end, so the block never
    // grows. For example, put(0, 0x1234, 2) writes 34 12.
    void put(size_t offset, uint64_t value, size_t width) {
        for (size_t i = 0; i < width && offset + i < m_Bytes.size(); ++i)
            m_Bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    // Moves the bytes out; the writer is empty afterwards.
    std::vector<uint8_t> take() { return std::move(m_Bytes); }

private:
    std::vector<uint8_t> m_Bytes;
};

// Little-endian field of `width` bytes at an absolute offset; the reader fails past the block.
uint64_t readLe(fmt::ByteReader& reader, size_t offset, size_t width) {
    if (!reader.seek(offset)) return 0;
    const auto bytes = reader.take(width);
    uint64_t value = 0;
    // Builds the value from the last byte down. For example, bytes {0x34, 0x12} give 0x1234.
    for (size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

void writeBitmapHeader(LittleEndianWriter& out, size_t at, const VideoInfo& info) {
    // biPlanes is always 1.
    out.put(at + BMI_SIZE, BITMAPINFOHEADER_SIZE, 4);
    out.put(at + BMI_WIDTH, static_cast<uint32_t>(info.width), 4);
    out.put(at + BMI_HEIGHT, static_cast<uint32_t>(info.height), 4);
    out.put(at + BMI_PLANES, 1, 2);
    out.put(at + BMI_BIT_COUNT, info.bitCount, 2);
    out.put(at + BMI_COMPRESSION, info.compression, 4);
    // Computed in 64 bits, then truncated to the 32-bit field. For example, 720 x 480 at 16 bits
    // gives 691200.
    const uint64_t image = uint64_t(uint32_t(info.width)) * uint32_t(info.height) * info.bitCount / 8;
    out.put(at + BMI_SIZE_IMAGE, static_cast<uint32_t>(image), 4);
}

std::optional<VideoInfo> readVideoInfo(std::span<const uint8_t> block, size_t size, size_t timeAt,
                                       size_t bmiAt) {
    // The reader is limited to the structure's own size, so trailing bytes such as a palette are
    // ignored.
    if (block.size() < size) return std::nullopt;
    fmt::ByteReader reader(block.first(size));
    VideoInfo info;
    info.avgTimePerFrame = static_cast<int64_t>(readLe(reader, timeAt, 8));
    // The cast to int32_t keeps the sign, so a stored negative width or height comes back
    // negative.
    info.width = static_cast<int32_t>(readLe(reader, bmiAt + BMI_WIDTH, 4));
    info.height = static_cast<int32_t>(readLe(reader, bmiAt + BMI_HEIGHT, 4));
    info.bitCount = static_cast<uint16_t>(readLe(reader, bmiAt + BMI_BIT_COUNT, 2));
    info.compression = static_cast<uint32_t>(readLe(reader, bmiAt + BMI_COMPRESSION, 4));
    // The aspect fields exist only in VIDEOINFOHEADER2, chosen by the size passed in.
    if (size == VIDEOINFOHEADER2_SIZE) {
        info.aspectX = static_cast<uint32_t>(readLe(reader, VIH2_PICT_ASPECT_X, 4));
        info.aspectY = static_cast<uint32_t>(readLe(reader, VIH2_PICT_ASPECT_Y, 4));
    }
    // Any failed read gives nothing rather than a partly filled result.
    if (reader.failed()) return std::nullopt;
    return info;
}

}  // namespace

std::vector<uint8_t> makeVideoInfoHeader(const VideoInfo& info) {
    LittleEndianWriter out(VIDEOINFOHEADER_SIZE);
    // The rectangles and bit-rate fields before this stay zero.
    out.put(VIH_AVG_TIME_PER_FRAME, static_cast<uint64_t>(info.avgTimePerFrame), 8);
    writeBitmapHeader(out, VIH_BMI_HEADER, info);
    return out.take();
}

std::vector<uint8_t> makeVideoInfoHeader2(const VideoInfo& info) {
    LittleEndianWriter out(VIDEOINFOHEADER2_SIZE);
    // The interlace, copy-protect and control fields stay zero.
    out.put(VIH2_AVG_TIME_PER_FRAME, static_cast<uint64_t>(info.avgTimePerFrame), 8);
    out.put(VIH2_PICT_ASPECT_X, info.aspectX, 4);
    out.put(VIH2_PICT_ASPECT_Y, info.aspectY, 4);
    writeBitmapHeader(out, VIH2_BMI_HEADER, info);
    return out.take();
}

std::vector<uint8_t> makeWaveFormatEx(const WaveFormat& format) {
    LittleEndianWriter out(WAVEFORMATEX_SIZE);
    // For example, 2 channels at 16 bits give 4, and at 48000 Hz the average is 192000 bytes per
    // second.
    const uint16_t blockAlign = static_cast<uint16_t>(format.channels * format.bitsPerSample / 8);
    out.put(WFX_FORMAT_TAG, format.formatTag, 2);
    out.put(WFX_CHANNELS, format.channels, 2);
    out.put(WFX_SAMPLES_PER_SEC, format.samplesPerSec, 4);
    out.put(WFX_AVG_BYTES_PER_SEC, uint64_t(format.samplesPerSec) * blockAlign, 4);
    out.put(WFX_BLOCK_ALIGN, blockAlign, 2);
    out.put(WFX_BITS_PER_SAMPLE, format.bitsPerSample, 2);
    // A cbSize of 0 means no extra bytes follow the structure.
    out.put(WFX_CB_SIZE, 0, 2);
    return out.take();
}

std::optional<VideoInfo> readVideoInfoHeader(std::span<const uint8_t> block) {
    return readVideoInfo(block, VIDEOINFOHEADER_SIZE, VIH_AVG_TIME_PER_FRAME, VIH_BMI_HEADER);
}

std::optional<VideoInfo> readVideoInfoHeader2(std::span<const uint8_t> block) {
    return readVideoInfo(block, VIDEOINFOHEADER2_SIZE, VIH2_AVG_TIME_PER_FRAME, VIH2_BMI_HEADER);
}

std::optional<WaveFormat> readWaveFormatEx(std::span<const uint8_t> block) {
    if (block.size() < WAVEFORMATEX_SIZE) return std::nullopt;
    fmt::ByteReader reader(block.first(WAVEFORMATEX_SIZE));
    WaveFormat format;
    // Only the four source fields are read; block align, average bytes per second and cbSize are
    // ignored.
    format.formatTag = static_cast<uint16_t>(readLe(reader, WFX_FORMAT_TAG, 2));
    format.channels = static_cast<uint16_t>(readLe(reader, WFX_CHANNELS, 2));
    format.samplesPerSec = static_cast<uint32_t>(readLe(reader, WFX_SAMPLES_PER_SEC, 4));
    format.bitsPerSample = static_cast<uint16_t>(readLe(reader, WFX_BITS_PER_SAMPLE, 2));
    if (reader.failed()) return std::nullopt;
    return format;
}

}  // namespace plat::devices
