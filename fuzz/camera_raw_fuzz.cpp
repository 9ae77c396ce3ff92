// libFuzzer target for the camera raw reader (LibRaw, then our develop
// pipeline at the default settings): every input ends in a clean refusal (a
// std::exception) or a document with a canvas. Raw files are read only.

#include "formats/raw/camera_raw.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<velmor::Document> document = velmor::fuzz::read_or_refuse(
        [](std::span<const std::uint8_t> file) {
            return velmor::raw::read_camera_raw(file, velmor::raw::DevelopParams{}).document;
        },
        bytes);
    velmor::fuzz::require(!document || (document->width() > 0 && document->height() > 0));
    return 0;
}
