#include "DecoderLibrary.h"

namespace decoderun {

bool DecoderLibrary::load(const std::string& path, std::string& error) {
    // clang-format off
#define DECODE_RUN_BIND(name) && m_Library.bind("Decoder" #name, name, error)
    // clang-format on
    return m_Library.open(path, error) DECODE_RUN_EXPORTS(DECODE_RUN_BIND);
#undef DECODE_RUN_BIND
}

}  // namespace decoderun
