// libFuzzer target for the JPEG XL reader (libjxl behind our own frame,
// metadata and box handling): every input ends in a clean refusal (a
// std::exception) or a document, the metadata scan never throws, and our
// lossless file of a small document reads back with every flattened pixel.

#include "formats/jxl/jxl_codec.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::jxl::sniff(bytes);
    try {
        const velmor::jxl::FileMetadata metadata = velmor::jxl::read_metadata(bytes);
        velmor::fuzz::require(metadata.boxes.size() <= 256);
    } catch (const std::exception&) {
    }
    velmor::jxl::WriteOptions lossless;
    lossless.lossless = true;
    lossless.effort = 1;
    velmor::fuzz::check_round_trip(
        bytes, [](std::span<const std::uint8_t> file) { return velmor::jxl::read_jxl(file).document; },
        [&](const velmor::Document& document) { return velmor::jxl::write_jxl(document, lossless); },
        velmor::fuzz::Keep::pixels, 64 * 64);
    return 0;
}
