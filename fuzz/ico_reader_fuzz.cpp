// libFuzzer target for the Windows icon and cursor reader: every input ends
// in a clean refusal (a std::exception) or a document; our icon of that
// document (two sizes, resampled from the canvas, keep the run fast) reads
// back, and written again it is the same file.

#include "formats/ico/ico_codec.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmor::ico::DocumentIo::can_read(bytes);
    velmor::ico::WriteOptions options;
    options.sizes = {16, 48};
    velmor::fuzz::check_round_trip(
        bytes, [](std::span<const std::uint8_t> file) { return velmor::ico::DocumentIo::read(file); },
        [&](const velmor::Document& document) { return velmor::ico::DocumentIo::write(document, options); },
        velmor::fuzz::Keep::stable);
    return 0;
}
