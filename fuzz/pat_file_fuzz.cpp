// libFuzzer target for pattern libraries (".pat"): the whole input is one
// file. Every input ends in a refusal with a reason or in patterns whose
// tiles are RGBA 8-bit, 1 to 16384 pixels a side and within the total pixel
// limit, each with an id; the reader never throws. The limits are smaller
// than the import's so that a run spends its time in the decoder, not in
// allocating tiles the size the import allows.

#include "formats/presets/pat_file.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmor::fuzz::require;
    constexpr velmor::psd::PatternLibraryLimits kLimits{std::uint64_t{64} << 20, std::uint64_t{16} << 20,
                                                        std::uint64_t{80} << 20};
    std::string error;
    const std::optional<velmor::psd::PatReadResult> result =
        velmor::psd::read_pat(std::span<const std::uint8_t>(data, size), error, nullptr, kLimits);
    require(result.has_value() == error.empty());
    if (!result) {
        return 0;
    }
    require(!result->patterns.empty());
    std::uint64_t pixels = 0;
    for (const velmor::PatternResource& pattern : result->patterns) {
        require(!pattern.id.empty());
        require(pattern.pixels.format() == velmor::PixelFormat::rgba8());
        require(pattern.pixels.width() >= 1 && pattern.pixels.width() <= 16384);
        require(pattern.pixels.height() >= 1 && pattern.pixels.height() <= 16384);
        pixels += static_cast<std::uint64_t>(pattern.pixels.width()) * static_cast<std::uint64_t>(pattern.pixels.height());
    }
    require(pixels <= kLimits.max_total_pixels);
    return 0;
}
