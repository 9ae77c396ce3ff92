#pragma once

// Layer style libraries (".asl" files): a patterns section laid out like a
// PSD patterns block, then named style records whose effects are the same
// descriptors as a PSD layer's object-based effects block. Reader and writer
// are total functions of their arguments and may run on any thread.

#include "core/color/blend_if.h"
#include "core/color/blend_mode.h"
#include "core/model/layer_style.h"
#include "core/model/pattern_store.h"
#include "formats/presets/pat_file.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor {
class CmykToRgbTransform;
}

namespace velmor::psd {

// Blending options stored with a style; percentages 0 to 100.
struct AslBlendSettings {
    std::int32_t opacity = 100;
    BlendMode blend_mode = BlendMode::normal;
    LayerBlendIf blend_if;
    std::int32_t fill_opacity = 100;

    friend bool operator==(const AslBlendSettings&, const AslBlendSettings&) = default;
};

struct AslStyle {
    std::string id;    // UTF-8; 1 to 255 bytes after reading
    std::string name;  // UTF-8; never empty after reading
    LayerStyle style;  // default when the file has no effects object
    std::optional<AslBlendSettings> blend_settings;
};

struct AslReadResult {
    std::vector<AslStyle> styles;           // file order
    std::vector<PatternResource> patterns;  // patterns-section order, origin 1
    std::vector<std::string> notes;         // English, in the order the events happen
};

// The limits every caller passes: 512 MiB files, 256 Mi pattern pixels,
// 1280 Mi channel samples.
inline constexpr PatternLibraryLimits kAslImportLimits{536870912ull, 268435456ull, 1342177280ull};
inline constexpr std::uint32_t kMaxAslStyles = 4096;

// None with the reason in `error` (cleared first): "ASL file exceeds the N
// MiB import limit", "Not a Photoshop ASL file", "Unsupported ASL version
// N", "ASL patterns section is truncated", "ASL style count exceeds 4096",
// "The file contains no usable styles" or "ASL file is damaged". A damaged
// record is skipped with a note. `cmyk` may be null. Never throws.
[[nodiscard]] std::optional<AslReadResult> read_asl(std::span<const std::uint8_t> bytes, std::string& error,
                                                    const CmykToRgbTransform* cmyk,
                                                    const PatternLibraryLimits& limits);

// The patterns section's length when the first 12 bytes start an ASL file.
[[nodiscard]] std::optional<std::uint32_t> asl_patterns_section_length(std::span<const std::uint8_t> header);

// The styles of a file without decoding its patterns: `header` is the first
// 12 bytes, `styles_part` what follows the patterns section. The result
// holds no patterns. "Not a Photoshop ASL file" for a header that is not one.
[[nodiscard]] std::optional<AslReadResult> read_asl_styles(std::span<const std::uint8_t> header,
                                                           std::span<const std::uint8_t> styles_part,
                                                           std::string& error, const CmykToRgbTransform* cmyk);

// The whole file holding the styles in order and the patterns the patterns
// block can represent. Throws only what memory and the descriptor writer throw.
[[nodiscard]] std::vector<std::uint8_t> write_asl(std::span<const AslStyle> styles,
                                                  std::span<const PatternResource> patterns);

}  // namespace velmor::psd
