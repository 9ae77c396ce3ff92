#pragma once

// Reading the pattern records of a "Patt", "Pat2" or "Pat3" block into 8-bit
// RGBA tiles. Tile sizes come from the file, so a caller may bound the work
// of a whole file with a decode budget that every decoded tile spends.

#include "core/model/pattern_store.h"
#include "formats/psd/big_endian_stream.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace velmor {
class CmykToRgbTransform;
}

namespace velmor::psd {

// Owned by the caller; reduced for everything decoded before it runs out.
struct PatternDecodeBudget {
    std::uint64_t pixels_left = 0;   // each tile takes width × height
    std::uint64_t samples_left = 0;  // each decoded channel array takes its width × height
};

// "pattern exceeds the file's decode budget".
class PatternBudgetExceeded : public std::runtime_error {
public:
    PatternBudgetExceeded() : std::runtime_error("pattern exceeds the file's decode budget") {}
};

// The budget the document reader gives the pattern blocks of one file: one
// tile of the largest size (67,108,864 pixels) plus 16 pixels per byte of
// the layer and mask section, and five channel arrays per pixel.
[[nodiscard]] PatternDecodeBudget make_pattern_decode_budget(std::uint64_t section_bytes) noexcept;

// The decodable patterns of a payload in record order; the first malformed
// record or an exhausted budget ends the list. Never throws.
[[nodiscard]] std::vector<PatternResource> parse_patterns_block(std::span<const std::uint8_t> payload,
                                                                const CmykToRgbTransform* transform,
                                                                PatternDecodeBudget* budget);

// One record; the reader ends after its padding. Throws std::runtime_error
// for a malformed record and PatternBudgetExceeded. `multichannel_extra`,
// when given, is set to whether a multichannel record has a written array
// among arrays 1 to v − 1 (only when all arrays were walked).
[[nodiscard]] std::optional<PatternResource> parse_single_pattern(BigEndianReader& reader,
                                                                  const CmykToRgbTransform* transform,
                                                                  bool* multichannel_extra,
                                                                  PatternDecodeBudget* budget);

}  // namespace velmor::psd
