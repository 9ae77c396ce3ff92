// libFuzzer target for custom shape libraries (".csh"): the whole input is
// one file. Every input ends in a refusal with a reason or in 1 to 65536
// shapes, each an outline with anchors at finite coordinates; the reader
// never throws.

#include "formats/presets/csh_file.h"

#include "fuzz_round_trip.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmor::fuzz::require;
    std::string error;
    const std::optional<velmor::psd::CshReadResult> result =
        velmor::psd::read_csh(std::span<const std::uint8_t>(data, size), error);
    require(result.has_value() == error.empty());
    if (!result) {
        return 0;
    }
    require(!result->shapes.empty() && result->shapes.size() <= velmor::psd::kMaxCshShapes);
    for (const velmor::psd::CshShape& shape : result->shapes) {
        require(!shape.path.empty());
        const std::optional<velmor::VectorPathBounds> box = shape.path.bounds();
        require(box.has_value());
        require(std::isfinite(box->min_x) && std::isfinite(box->min_y) && std::isfinite(box->max_x) &&
                std::isfinite(box->max_y));
    }
    return 0;
}
