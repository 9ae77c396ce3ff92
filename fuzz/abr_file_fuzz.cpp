// libFuzzer target for brush libraries (".abr"): the whole input is one
// file. Every input ends in a refusal with a reason or in sampled brushes
// whose tip is at least 1 × 1 with one coverage byte a pixel, whose spacing
// is within 0.01 to 10 and whose flow, when given, is 1 to 100 percent; the
// reader never throws.

#include "formats/presets/abr_file.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmor::fuzz::require;
    std::string error;
    const std::optional<velmor::psd::AbrReadResult> result =
        velmor::psd::read_abr(std::span<const std::uint8_t>(data, size), error);
    require(result.has_value() == error.empty());
    if (!result) {
        return 0;
    }
    require(!result->brushes.empty());
    for (const velmor::psd::AbrBrush& brush : result->brushes) {
        require(brush.width >= 1 && brush.height >= 1);
        require(brush.mask.size() == static_cast<std::size_t>(brush.width) * static_cast<std::size_t>(brush.height));
        require(brush.spacing >= 0.01 && brush.spacing <= 10.0);
        require(!brush.tool_flow || (*brush.tool_flow >= 1 && *brush.tool_flow <= 100));
    }
    return 0;
}
