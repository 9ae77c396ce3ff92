#pragma once

// Colour lookup tables: making a table from samples (named by a hash of its
// content), and reading the ".cube" and ".3dl" text forms. Tables are
// immutable once made and are shared through pointers to const; applying
// one is ColorLookupTable::apply (adjustment_settings.h).
//
// Parsing never throws for malformed text (only for memory): the result
// carries one of the messages below instead. Everything here is re-entrant.

#include "core/adjust/adjustment_settings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// Files larger than this are refused with "unsupported LUT format".
inline constexpr std::size_t kMaxColorLookupFileBytes = std::size_t{64} << 20;

struct ColorLookupFileResult {
    std::shared_ptr<const ColorLookupTable> table;  // null on failure
    // Empty on success; otherwise "unsupported LUT format", "unexpected
    // number in the LUT", "unexpected line in the LUT", "1D LUTs are not
    // supported", "unsupported LUT_3D_SIZE", "only the 0..1 input range is
    // supported", "only the 0..1 domain is supported" or "the LUT has the
    // wrong number of entries" (the first failing line decides).
    std::string error;
};

// A table of size³ RGB triples (0..65535, red varying fastest) named "lut"
// and 16 lowercase hex digits of the FNV-1a hash of the size and samples;
// null unless the size is 2..256 and there are exactly size³ × 3 samples.
[[nodiscard]] std::shared_ptr<const ColorLookupTable> make_color_lookup_table(int size,
                                                                              std::vector<std::uint16_t> samples);

// The bytes of a file in the form its extension names ("cube" or "3dl",
// any case, one leading dot allowed). The table keeps the file's bytes and
// the lowercased extension; its name depends on the samples only.
[[nodiscard]] ColorLookupFileResult parse_color_lookup_file(std::span<const std::uint8_t> bytes,
                                                            std::string_view extension);

// The tokens of one line of a lookup file: cut at the first '#', split at
// spaces, tabs, carriage returns and line feeds.
[[nodiscard]] std::vector<std::string_view> lut_tokens(std::string_view line);

// A decimal number with optional sign, fraction and exponent, consumed
// whole; '.' whatever the locale. None for anything else or an infinite value.
[[nodiscard]] std::optional<double> lut_number(std::string_view token) noexcept;

}  // namespace velmor
