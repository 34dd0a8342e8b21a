// The probes' reads through a reader (see ReaderPeek.h).
#include "ReaderPeek.h"

#include <array>
#include <optional>

namespace UMC {

fmt::FilePeek PeekThrough(DataReader& reader) {
    // Sizes 1 to 4 only; a peek that fails or comes back short gives nullopt, and the bytes are
    // joined big-endian, so 0x12 0x34 with size 2 give 0x1234.
    return [&reader](int32_t offset, int32_t size) -> std::optional<uint32_t> {
        std::array<uint8_t, 4> bytes{};
        if (size < 1 || size > 4) return std::nullopt;
        uint32_t len = static_cast<uint32_t>(size);
        if (reader.PeekData(bytes.data(), &len, offset) != UMC_OK || len != static_cast<uint32_t>(size))
            return std::nullopt;
        uint32_t value = 0;
        for (int32_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
        return value;
    };
}

fmt::FileStartCopy StartCopyThrough(DataReader& reader) {
    return [&reader](std::span<uint8_t> into) -> size_t {
        uint32_t length = static_cast<uint32_t>(into.size());
        const Status status = reader.PeekData(into.data(), &length, 0);
        // End of stream still returns the bytes peeked, and any other failure returns 0.
        return status == UMC_OK || status == UMC_ERR_END_OF_STREAM ? length : 0;
    };
}

}  // namespace UMC
