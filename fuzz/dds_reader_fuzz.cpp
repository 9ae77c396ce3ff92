// libFuzzer target for the DirectDraw Surface reader: every input ends in a clean refusal (a
// std::exception) or a document, and our writer's file of that document is
// read back by the same reader at the same size (the default writer compresses).

#include "formats/dds/dds_codec.h"
#include "formats/dds/dds_writer.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::dds::sniff(bytes);
    velmor::fuzz::check_round_trip(
        bytes, [](std::span<const std::uint8_t> file) { return velmor::dds::read_dds(file).document; },
        [](const velmor::Document& document) { return velmor::dds::write_dds(document); }, velmor::fuzz::Keep::size);
    return 0;
}
