// libFuzzer target for the JPEG 2000 reader (OpenJPEG, JP2 boxes and bare
// codestreams): every input ends in a clean refusal (a std::exception) or a
// document, and our lossless file of a small document reads back with every
// flattened pixel.

#include "formats/jp2/jp2_codec.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::jp2::sniff(bytes);
    velmor::fuzz::check_round_trip(
        bytes, [](std::span<const std::uint8_t> file) { return velmor::jp2::read_jp2(file).document; },
        [](const velmor::Document& document) {
            return velmor::jp2::write_jp2(document, velmor::jp2::WriteOptions{true, 100});
        },
        velmor::fuzz::Keep::pixels, 64 * 64);
    return 0;
}
