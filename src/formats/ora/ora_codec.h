#pragma once

// OpenRaster files (a ZIP archive with "mimetype", "stack.xml" and one PNG per
// layer). Reading gives layered documents: nested stacks become groups, and
// positions, opacity, visibility, blend modes, exact clipping, the image-pixel
// lock, the selected layer, the resolution and 16-bit images are kept. What
// cannot be represented opens reduced and is reported as grouped warnings.
// Writing stores a merged picture and a thumbnail beside the layers and turns
// what the format cannot hold into baked or merged layers, each with a loss
// record; lost_content lists those records without rendering anything.
// Stateless; every call runs on its caller's thread (image decoding and PNG
// encoding fan out and join before they return).

#include "core/color/blend_mode.h"
#include "core/model/document.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::ora {

// True only when the first entry is the stored "mimetype" saying "image/openraster".
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// What a save cannot store unchanged. The values are stable: callers map
// them to phrases of their own.
enum class LossKind : std::uint8_t {
    text_rasterized = 0,
    shape_rasterized = 1,
    smart_object_rasterized = 2,
    adjustment_merged = 3,
    blend_mode_merged = 4,
    blend_mode_vendor_name = 5,
    layer_style_baked = 6,
    mask_baked = 7,
    clipping_group_baked = 8,  // named after the base layer
    blending_options_baked = 9,
    group_baked = 10,
    deep_channels_reduced = 11,  // the kinds from here on name no layer
    color_mode_converted = 12,
    palette_dropped = 13,
    guides_dropped = 14,
    paths_dropped = 15,
    artboards_converted = 16,
    hidden_layer_dropped = 17,  // a hidden layer inside a merged part; names the layer
};

struct Loss {
    LossKind kind = LossKind::text_rasterized;
    std::string layer_name;  // as the layer holds it; empty for the document-wide kinds
};

// The warning sentence of one loss.
[[nodiscard]] std::string loss_warning(const Loss& loss);

// What one read may take. Decoded pixels and unpacked entries are counted
// before anything of their size is made; over either the read fails with
// "The OpenRaster file is too large to open".
struct ReadLimits {
    std::uint64_t decoded_pixels = std::uint64_t{1} << 31;  // every layer image and the merged one together
    std::uint64_t unpacked_bytes = std::uint64_t{1} << 32;  // every entry unpacked, over the whole read
};

// The limits of a read under a memory budget in bytes: four bytes a decoded
// pixel and the unpacked entries within the budget, never above the defaults.
[[nodiscard]] ReadLimits read_limits_for_memory(std::uint64_t memory_budget_bytes) noexcept;

struct DocumentIo {
    // Throws std::runtime_error with one sentence naming the format on every
    // failure of its own; warning sentences are appended to `warnings` when given.
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings,
                                       const ReadLimits& limits = {});
    [[nodiscard]] static Document read_file(const std::filesystem::path& path, std::vector<std::string>* warnings);

    // The whole archive; one warning per loss is appended to `warnings` when
    // given. An empty canvas throws std::runtime_error "Cannot save an empty
    // document as OpenRaster"; PNG and archive failures throw "Could not write
    // the OpenRaster file".
    [[nodiscard]] static std::vector<std::uint8_t> write(const Document& document, std::vector<std::string>* warnings);
    // write, then an atomic replacement of the file (untouched on failure).
    static void write_file(const Document& document, const std::filesystem::path& path,
                           std::vector<std::string>* warnings);
    // The losses a save would record, in the same order; renders nothing and
    // gives an empty list for an empty canvas.
    [[nodiscard]] static std::vector<Loss> lost_content(const Document& document);
};

[[nodiscard]] std::runtime_error read_error(const std::string& message);
// Appends `text` only when no equal string is in the list.
void add_unique(std::vector<std::string>& list, const std::string& text);

namespace detail {
// The blend mode of an OpenRaster or Krita composite-operation name, matched
// exactly; empty for names this table does not hold ("svg:src-atop" included).
[[nodiscard]] std::optional<BlendMode> blend_mode_from_composite_op(std::string_view name);
}  // namespace detail

}  // namespace velmor::ora
