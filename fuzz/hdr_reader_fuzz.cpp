// libFuzzer target for the Radiance HDR reader: every input ends in a clean refusal (a
// std::exception) or a document, and our writer's file of that document is
// read back by the same reader, and written again to the same file.

#include "formats/hdr/hdr_codec.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::hdr::sniff(bytes);
    velmor::fuzz::check_round_trip(
        bytes, [](std::span<const std::uint8_t> file) { return velmor::hdr::read_hdr(file).document; },
        [](const velmor::Document& document) { return velmor::hdr::write_hdr(document); }, velmor::fuzz::Keep::stable);
    return 0;
}
