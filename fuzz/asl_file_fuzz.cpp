// libFuzzer target for layer style libraries (".asl"): the whole input is
// one file. Every input ends in a refusal with a reason or in styles with an
// id of 1 to 255 bytes and a name; the reader never throws. What it read is
// written again and read back: the same styles, by id and name, in the same
// order, and the same pattern ids. The limits are smaller than the import's
// (see pat_file_fuzz.cpp).

#include "formats/presets/asl_file.h"

#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmor::fuzz::require;
    constexpr velmor::psd::PatternLibraryLimits kLimits{std::uint64_t{64} << 20, std::uint64_t{16} << 20,
                                                        std::uint64_t{80} << 20};
    std::string error;
    const std::optional<velmor::psd::AslReadResult> first =
        velmor::psd::read_asl(std::span<const std::uint8_t>(data, size), error, nullptr, kLimits);
    require(first.has_value() == error.empty());
    if (!first) {
        return 0;
    }
    require(!first->styles.empty() && first->styles.size() <= velmor::psd::kMaxAslStyles);
    for (const velmor::psd::AslStyle& style : first->styles) {
        require(!style.id.empty() && style.id.size() <= 255);
        require(!style.name.empty());
    }
    const std::vector<std::uint8_t> written = velmor::psd::write_asl(first->styles, first->patterns);
    std::string again_error;
    const std::optional<velmor::psd::AslReadResult> again =
        velmor::psd::read_asl(written, again_error, nullptr, velmor::psd::kAslImportLimits);
    require(again.has_value());
    require(again->styles.size() == first->styles.size());
    for (std::size_t i = 0; i < first->styles.size(); ++i) {
        require(again->styles[i].id == first->styles[i].id);
        require(again->styles[i].name == first->styles[i].name);
    }
    require(again->patterns.size() == first->patterns.size());
    for (std::size_t i = 0; i < first->patterns.size(); ++i) {
        require(again->patterns[i].id == first->patterns[i].id);
    }
    return 0;
}
