/*
 * Opens the library, then binds each listed export in one && chain, so the first export that
 * cannot be bound stops the load with its error.
 */
#include "DecoderLibrary.h"

namespace decoderun {

bool DecoderLibrary::load(const std::string& path, std::string& error) {
    // clang-format off
#define DECODE_RUN_BIND(name) && m_Library.bind("Decoder" #name, name, error)
    // clang-format on
    if (!(m_Library.open(path, error) DECODE_RUN_EXPORTS(DECODE_RUN_BIND))) return false;
#undef DECODE_RUN_BIND
    // The extra export's error goes to a discarded string, so lacking it never fails the load.
    std::string missing;
    m_Library.bind("DecoderSetFileWriters", SetFileWriters, missing);
    return true;
}

}  // namespace decoderun
