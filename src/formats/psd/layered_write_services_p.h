#pragma once

// Stand-ins, private to the layered PSD writer, for services that the
// effects, vector, placed-layer, pattern and colour codecs will
// provide (the RGB to gray, CMYK and Lab conversion below is complete). Each one behaves as the finished service does where its rule is
// simple, and declines (answers none, false or empty) where it needs a codec
// that does not exist yet. The writer treats a declined payload as "keep what
// the file had", so nothing a file carried is lost on a guess.

#include "core/adjust/adjustment_settings.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/smart_filter_effects_store.h"
#include "core/model/smart_object_store.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd::detail {

using Bytes = std::vector<std::uint8_t>;

// Smart objects: "velmor.smart_object" holds a non-empty source id.
[[nodiscard]] bool layer_is_smart_object(const Layer& layer);
// Leaves the layer a plain pixel layer: its smart-object metadata, placed
// blocks and smart-filter stack go; the store's records of its placed id go
// too when no other layer of the document still names that id.
void strip_layer_smart_object_data(Document& document, Layer& layer);

// The keys of the vector content blocks, which the record writer regenerates.
[[nodiscard]] bool is_vector_content_block_key(std::string_view key) noexcept;

// Effects: the "lfx2" payload of a style.
[[nodiscard]] std::optional<Bytes> lfx2_layer_style_payload(const LayerStyle& style);

// The adjustment block of the settings' kind, built from the settings over
// the kept block of that key where the kind reuses or patches one (see
// adjustment_blocks.h); a brightness/contrast block is the fresh one, as no
// layer is given. Kinds without a payload codec write their kept block
// back as it is, and nothing without one. `native_colors`: the layer keeps
// the file's native colours (a gradient map then rewrites non-RGB stops).
[[nodiscard]] std::optional<Bytes> adjustment_block_payload(const AdjustmentSettings& settings,
                                                            const UnknownPsdBlock* preserved,
                                                            bool native_colors = false);
// The layer's brightness/contrast blocks ("brit" and, when one is due, "CgEd").
[[nodiscard]] Bytes brightness_contrast_block_payload(const AdjustmentSettings& settings, const Layer& layer);
[[nodiscard]] std::optional<Bytes> brightness_contrast_descriptor_payload(const AdjustmentSettings& settings,
                                                                          const Layer& layer);

// Vector blocks: none without the vector block codec.
[[nodiscard]] std::optional<Bytes> vector_mask_block_payload(const VectorPath& path, bool invert, bool not_linked,
                                                             bool disabled, int canvas_width, int canvas_height);
[[nodiscard]] std::optional<Bytes> vector_fill_block_payload(const VectorFill& fill, const UnknownPsdBlock* base);
[[nodiscard]] std::optional<Bytes> vector_origination_block_payload(std::span<const LiveShapeParams> params,
                                                                    const UnknownPsdBlock* preserved);
[[nodiscard]] std::optional<Bytes> vector_stroke_block_payload(const VectorStroke& stroke,
                                                               const UnknownPsdBlock* preserved);
[[nodiscard]] const char* vector_fill_block_key(const VectorFill& fill) noexcept;

// Patterns: the serializer of a "Patt" block (empty).
[[nodiscard]] Bytes serialize_patterns_block(std::span<const PatternResource> patterns);

// RGB(A) 8- or 16-bit sRGB pixels to gray (mode 1), CMYK (4, stored as in
// PSD files: 255 means no ink) or Lab (9) pixels at the same depth through
// the profile (an empty one means the built-in Lab space for Lab); none when
// the transform cannot be built.
[[nodiscard]] std::optional<PixelBuffer> rgb_to_native_color_space(const PixelBuffer& rgb, std::uint16_t mode,
                                                                   std::span<const std::uint8_t> profile,
                                                                   std::uint32_t intent, bool black_point);

}  // namespace velmor::psd::detail

namespace velmor::psd::detail {

// Pattern block repairs: none while the pattern codec cannot rewrite blocks.
[[nodiscard]] std::optional<Bytes> repair_multichannel_patterns(std::span<const std::uint8_t> payload);
[[nodiscard]] std::optional<Bytes> replace_placeholder_patterns(std::span<const std::uint8_t> payload,
                                                                const PatternStore& store);

}  // namespace velmor::psd::detail
