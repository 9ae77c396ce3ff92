#pragma once

// Custom shape libraries (".csh" files): named vector shapes, each outline
// normalised to the unit box. The reader is tolerant: a damaged shape is
// skipped with a note, a damaged tail ends reading with a note, and only a
// file without any usable shape is refused. Pure; any thread.

#include "core/vector/vector_path.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

struct CshShape {
    std::string name;              // UTF-8; may be empty
    std::vector<std::uint8_t> id;  // the record's identifier bytes, unchanged
    VectorPath path;               // bounds from (0, 0), longer side 1
};

struct CshReadResult {
    std::vector<CshShape> shapes;    // file order
    std::vector<std::string> notes;  // English, in the order they happened
};

inline constexpr std::uint32_t kMaxCshShapes = 65536;

// None with the reason in `error` (untouched on success): "Not a Photoshop
// custom shapes file", "Unsupported custom shapes file version", "The file
// holds no usable shapes". Never throws.
[[nodiscard]] std::optional<CshReadResult> read_csh(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace velmor::psd
