// libFuzzer target for the palette file readers: every format is told from
// the content alone, so the whole input is one file. Every input must end in
// a palette of 1 to 256 colours or a std::exception.

#include "formats/palette/palette_file_reader.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const velmor::palette_io::PaletteFileData palette =
            velmor::palette_io::read_palette_bytes(std::span<const std::uint8_t>(data, size));
        if (palette.colors.empty() || palette.colors.size() > 256 ||
            (!palette.names.empty() && palette.names.size() != palette.colors.size()) ||
            (palette.transparent_index && *palette.transparent_index >= palette.colors.size())) {
            __builtin_trap();
        }
    } catch (const std::exception&) {
        // A clean refusal.
    }
    return 0;
}
