// libFuzzer target for the PCX reader: every input ends in a clean refusal (a
// std::exception) or a document, and our writer's file of that document is
// read back by the same reader with every flattened pixel kept.

#include "formats/pcx/pcx_codec.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::pcx::DocumentIo::can_read(bytes);
    velmor::fuzz::check_round_trip(
        bytes, [](std::span<const std::uint8_t> file) { return velmor::pcx::DocumentIo::read(file); },
        [](const velmor::Document& document) { return velmor::pcx::DocumentIo::write(document); },
        velmor::fuzz::Keep::pixels);
    return 0;
}
