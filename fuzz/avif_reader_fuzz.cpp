// libFuzzer target for the AVIF reader (libavif with dav1d): every input
// ends in a clean refusal (a std::exception) or a document, and our file of
// a small document reads back at the same size.

#include "formats/avif/avif_codec.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::avif::sniff(bytes);
    velmor::avif::WriteOptions fast;
    fast.speed = 10;
    velmor::fuzz::check_round_trip(
        bytes, [](std::span<const std::uint8_t> file) { return velmor::avif::read_avif(file).document; },
        [&](const velmor::Document& document) { return velmor::avif::write_avif(document, fast); },
        velmor::fuzz::Keep::size, 64 * 64);
    return 0;
}
