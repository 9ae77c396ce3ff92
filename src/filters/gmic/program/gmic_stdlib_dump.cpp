// Build tool: writes the standard library of the linked G'MIC to the named
// file, so that the program carries the text of the interpreter it runs.
#include <gmic.h>

#include <cstdio>
#include <cstring>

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
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::size_t size = std::strlen(library._data);
    const bool written = std::fwrite(library._data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
