// libFuzzer target for the Windows bitmap reader: every input ends in a clean refusal (a
// std::exception) or a document, and our writer's file of that document is
// read back by the same reader with every flattened pixel kept.

#include "formats/bmp/bmp_codec.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmor::fuzz::check_own_codec<velmor::bmp::DocumentIo>(std::span<const std::uint8_t>(data, size),
                                                           velmor::fuzz::Keep::pixels);
    return 0;
}
