// streamgen: writes synthetic DV, transport, Motion-JPEG, YUY2 and PCM streams.
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "StreamgenCommand.h"

namespace {

void printUsage(std::FILE* to) {
    std::fputs("usage: streamgen <command> [options]\ncommands:\n", to);
    // commands() is a std::map, so the commands are listed in name order. %-8s pads each name to
    // eight columns so the summaries line up.
    for (const auto& [name, info] : streamgen::commands())
        std::fprintf(to, "  %-8s %s\n", name.c_str(), info.summary);
    std::fputs(
        "streamgen <command> --help lists the command's options. Every command takes --out FILE and\n"
        "--log error|warning|info|debug (default warning): what the platform logger prints to\n"
        "stderr. Exit status: 0 written, 1 the stream could not be made or written, 2 a refused\n"
        "command line.\n",
        to);
}

// The streams are made in memory before they are written.
int notEnoughMemory(const char* command) {
    std::fprintf(stderr, "streamgen %s: not enough memory for the stream asked for\n", command);
    return streamgen::kExitFault;
}

}  // namespace

int main(int argc, char** argv) {
    // With no arguments, first is empty. It then goes through the lookup below and fails there.
    const std::string_view first = argc >= 2 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        printUsage(stdout);
        return streamgen::kExitWritten;
    }
    const auto command = streamgen::commands().find(std::string(first));
    if (command == streamgen::commands().end()) {
        // argc tells "no command given" apart from an unknown name.
        if (argc < 2)
            std::fputs("streamgen: no command given\n", stderr);
        else
            std::fprintf(stderr, "streamgen: unknown command %s\n", argv[1]);
        printUsage(stderr);
        return streamgen::kExitUsage;
    }
    try {
        // argv is shifted by one so the subcommand sees its own name in argv[0], as CommandMain
        // requires. The subcommand's return value becomes the process exit status.
        return command->second.run(argc - 1, argv + 1);
    } catch (const std::bad_alloc&) {
        // An allocation failure while building a stream ends with exit 1 and a message instead of
        // terminating. Any other exception still propagates out of main.
        return notEnoughMemory(argv[1]);
    } catch (const std::length_error&) {  // more than a vector can hold
        return notEnoughMemory(argv[1]);
    }
}
