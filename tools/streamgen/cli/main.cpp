// streamgen: writes synthetic DV, transport, Motion-JPEG, YUY2 and PCM streams.
#include <cstdio>
#include <cstring>

#include "StreamgenCommand.h"

int main(int argc, char** argv) {
    auto& table = streamgen::commands();
    if (argc < 2 || table.find(argv[1]) == table.end()) {
        std::fprintf(stderr, "usage: streamgen <command> [options]\ncommands:\n");
        for (const auto& [name, info] : table)
            std::fprintf(stderr, "  %-8s %s\n", name.c_str(), info.summary);
        std::fprintf(stderr,
                     "every command takes --log error|warning|info|debug (default warning): what the\n"
                     "platform logger prints to stderr\n");
        return argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) ? 0 : 2;
    }
    return table[argv[1]].run(argc - 1, argv + 1);
}
