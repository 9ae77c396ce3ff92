// libFuzzer target for the palette file readers and writers: every format is
// told from the content alone, so the whole input is one file. Every input
// must end in a palette of 1 to 256 colours or a std::exception; a palette
// that reads is written in every format we write and reads back with the
// same colours. An ACT table has no signature: its first colours can spell
// "BM" or an ACO header, which detection tries first, so it is read back as
// an ACT table.

#include "formats/palette/palette_file_reader.h"
#include "formats/palette/palette_file_reader_p.h"
#include "formats/palette/palette_file_writer.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::palette_io;
    PaletteFileData palette;
    try {
        palette = read_palette_bytes(std::span<const std::uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;  // a clean refusal
    }
    check(!palette.colors.empty() && palette.colors.size() <= 256 &&
          (palette.names.empty() || palette.names.size() == palette.colors.size()) &&
          (!palette.transparent_index || *palette.transparent_index < palette.colors.size()));
    for (const PaletteFileFormat format : {PaletteFileFormat::pal, PaletteFileFormat::gpl, PaletteFileFormat::hex,
                                           PaletteFileFormat::act, PaletteFileFormat::aco}) {
        const std::vector<std::uint8_t> written =
            write_palette_bytes(palette.colors, format, palette.name, palette.names);
        const PaletteFileData back =
            format == PaletteFileFormat::act ? read_act(written) : read_palette_bytes(written);
        check(back.colors == palette.colors);
    }
    return 0;
}
