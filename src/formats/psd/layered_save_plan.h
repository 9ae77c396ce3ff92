#pragma once

// The colour path of a layered save: RGB, the document's source colour mode
// (its kept native planes still apply) or a CMYK proof separated through the
// CMYK working space, with the reason why a CMYK proof falls back to RGB.
// A plan is computed fresh for every call; the document is never modified.

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/model/smart_filter_effects_store.h"
#include "formats/psd/native_color_save.h"
#include "formats/psd/write_options.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmor::psd {

// What DocumentIo::layered_save_color_mode answers.
struct LayeredSaveColorMode {
    std::uint16_t color_mode = 3;     // 3 RGB, 4 CMYK proof, or the native space's mode
    const char* rgb_reason = nullptr;  // why a CMYK proof fell back to RGB; a constant sentence
};

enum class LayeredSaveColorKind : std::uint32_t {
    rgb = 0,
    native = 1,
    cmyk_proof = 2,
};

struct LayeredSaveColorPlan {
    LayeredSaveColorKind kind = LayeredSaveColorKind::rgb;
    // For a native save: the document's effects blocks with records in the
    // native colour space.
    std::vector<SmartFilterEffectsBlock> native_filter_effects;
    std::optional<CmykProofPlan> cmyk_proof;  // exactly when kind is cmyk_proof
    const char* rgb_reason = nullptr;
};

// Never throws for a refusal; the callees' exceptions propagate.
[[nodiscard]] LayeredSaveColorPlan layered_save_color_plan(const Document& document, const WriteOptions& options);

// The CMYK separation of RGB or RGBA pixels at `depth` (8 or 16); none for
// fewer than three channels or when the transform cannot be built.
[[nodiscard]] std::optional<PixelBuffer> separate_for_cmyk_proof(const PixelBuffer& pixels, BitDepth depth,
                                                                 const CmykProofPlan& plan);

}  // namespace velmor::psd
