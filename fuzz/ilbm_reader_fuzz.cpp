// libFuzzer target for the Amiga IFF (ILBM and PBM) reader: every input ends in a clean refusal (a
// std::exception) or a document, and our writer's file of that document is
// read back by the same reader, and written again to the same file.

#include "formats/iff/ilbm_codec.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmor::fuzz::check_own_codec<velmor::ilbm::DocumentIo>(std::span<const std::uint8_t>(data, size),
                                                            velmor::fuzz::Keep::stable);
    return 0;
}
