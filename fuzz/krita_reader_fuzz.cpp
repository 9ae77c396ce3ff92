// libFuzzer target for the Krita reader: the archive, maindoc.xml and the
// layer list, and the same bytes as one layer's tiled pixel data. Every
// input must end in a document or a std::runtime_error (the tile reader in
// an image or a reason); anything else is a finding.

#include "formats/kra/kra_reader.h"
#include "formats/kra/kra_tiles.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::kra::sniff(bytes);
    std::vector<std::string> warnings;
    try {
        // A small pixel budget keeps single allocations far below the fuzzer's limit.
        (void)velmor::kra::DocumentIo::read(bytes, &warnings, {}, {}, nullptr, std::uint64_t{1} << 22);
    } catch (const std::runtime_error&) {
    }
    // The first byte picks the pixel size of a colour space and a default pixel.
    const int pixel_size = size > 0 ? 1 + data[0] % 20 : 4;
    std::uint64_t budget = std::uint64_t{1} << 24;
    std::string error;
    const auto image = velmor::kra::detail::read_tiles(bytes, pixel_size,
                                                       std::vector<std::uint8_t>(static_cast<std::size_t>(pixel_size), 7),
                                                       -70, 30, velmor::kra::detail::TileReadLimits{}, budget, error);
    if (image && !image->default_is_zero) {
        (void)velmor::kra::detail::grow_to_canvas(*image, 300, 200, std::uint64_t{1} << 28);
    }
    return 0;
}
