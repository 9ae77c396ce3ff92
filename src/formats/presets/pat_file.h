#pragma once

// Pattern libraries (".pat" files): a short header and pattern records laid
// out like those of a PSD patterns block, decoded by the same pixel decoder.
// The reader is a total function of its bytes and may run on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/pattern_store.h"

namespace velmor {
class CmykToRgbTransform;
}

namespace velmor::psd {

// The import limits of the preset readers that decode patterns.
struct PatternLibraryLimits {
    std::uint64_t max_file_bytes = 0;
    std::uint64_t max_total_pixels = 0;   // summed over the patterns attempted
    std::uint64_t max_plane_samples = 0;  // summed over the planes of the patterns attempted
};

struct PatReadResult {
    std::vector<PatternResource> patterns;  // file order, origin 1
    std::vector<std::string> notes;         // English, one per skipped or repaired pattern
};

// None with the reason in `error` (cleared first): the file, version and
// count checks, "The file contains no supported patterns", "Stopped at
// unreadable pattern N: ..." when the first record cannot be read, or "Could
// not read PAT file: " and the reader's text. `cmyk` may be null. Never throws.
[[nodiscard]] std::optional<PatReadResult> read_pat(std::span<const std::uint8_t> bytes, std::string& error,
                                                    const CmykToRgbTransform* cmyk,
                                                    const PatternLibraryLimits& limits);

}  // namespace velmor::psd
