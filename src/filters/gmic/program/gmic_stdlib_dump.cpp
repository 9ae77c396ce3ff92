// Build tool: writes the standard library of the linked G'MIC to the named
// file, so that the program carries the text of the interpreter it runs.
#include <gmic.h>

#include "core/process/atomic_file.h"

#include <cstdio>
#include <cstring>
#include <span>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const auto& library = gmic::decompress_stdlib();
    if (library._data == nullptr || library._data[0] == '\0') {
        std::fprintf(stderr, "the G'MIC standard library is empty\n");
        return 1;
    }
    try {
        velmor::write_file_bytes_atomically(
            argv[1], std::as_bytes(std::span(library._data, std::strlen(library._data))),
            "cannot create the output file", "cannot write the output file");
    } catch (const velmor::FileReplacementError& failure) {
        std::fprintf(stderr, "%s: %s (%s)\n", argv[1], failure.what(), failure.reason().message().c_str());
        return 1;
    }
    return 0;
}
