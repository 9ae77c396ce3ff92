#pragma once

// Internals of the Affinity reader shared by its files and its tests.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/adjust/adjustment_settings.h"
#include "core/color/blend_mode.h"
#include "core/color/gradient.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/vector_path.h"
#include "formats/af/af_reader.h"
#include "formats/af/af_tree.h"

namespace velmor::af {

enum class EraseFolding { stack = 0, clipping_group = 1 };

// The enum's direct equivalent; none for modes approximated or missing.
[[nodiscard]] std::optional<BlendMode> map_blend_mode(std::uint16_t value, std::uint16_t version) noexcept;

// A mode with no direct equivalent drawn as a near one, its opacity scaled by `factor`.
struct BlendApproximation {
    BlendMode mode;
    float factor;
    const char* affinity_name;
    const char* velmor_name;
};
// The near mode of an Affinity mode map_blend_mode has none for, or null.
[[nodiscard]] const BlendApproximation* approximated_blend_mode(std::uint16_t value, std::uint16_t version) noexcept;

void strip_artboard_markers(std::vector<Layer>& layers);

// Bytes the blur bakes may still allocate, shared with the layers of the read.
struct BlurBudget {
    std::uint64_t used = 0;
    std::uint64_t limit = 0;
};

// Consumes every "velmor.af.pending_blur" entry, baking the blur into the pixels.
void bake_pending_blur_effects(std::vector<Layer>& layers, std::vector<std::string>& notices, BlurBudget& budget);

[[nodiscard]] bool any_layer_has_pixels(const std::vector<Layer>& layers);
void collapse_imported_groups(std::vector<Layer>& layers);

namespace detail {

struct StreamRecord {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t stored_size = 0;
    std::uint32_t crc32 = 0;
    std::uint8_t flags = 0;
};

struct Container {
    std::uint16_t version = 0;
    std::uint16_t header_word = 0;
    std::uint32_t header_dword = 0;
    std::uint64_t preview_offset = 0;
    std::uint32_t protocol = 0;
    std::unordered_map<std::string, StreamRecord> streams;
};

using Matrix = std::vector<double>;  // {m0 .. m5}: x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5

[[nodiscard]] std::uint32_t tag_of(const std::string& text) noexcept;

[[nodiscard]] Container parse_container(std::span<const std::uint8_t> bytes);

// Exactly record.size bytes, or std::runtime_error "Affinity stream '<name>' ...".
[[nodiscard]] std::vector<std::uint8_t> extract_stream(std::span<const std::uint8_t> file, const StreamRecord& record,
                                                       const std::string& name, std::vector<std::string>* notices);

[[nodiscard]] PixelBuffer extract_preview(std::span<const std::uint8_t> file, const Container& container);

struct EmbeddedOriginal {
    PixelBuffer pixels;
    std::shared_ptr<const std::vector<std::uint8_t>> file_bytes;
    std::string file_name;
};

struct PlacedRaster {
    PixelBuffer pixels;
    int x = 0;
    int y = 0;
};

[[nodiscard]] std::optional<EmbeddedOriginal> decode_embedded_original(std::span<const std::uint8_t> file,
                                                                       const Container& container,
                                                                       const AfClass& bitmap) noexcept;
[[nodiscard]] std::optional<std::array<int, 2>> layer_origin(const Matrix& matrix);
[[nodiscard]] std::optional<PlacedRaster> resample_affine(const PixelBuffer& source, const Matrix& matrix, bool mask);
[[nodiscard]] PixelBuffer box_reduce(const PixelBuffer& source, int halvings_x, int halvings_y, bool mask);
[[nodiscard]] PixelBuffer box_halve_axis(const PixelBuffer& source, bool along_x, bool mask);

struct PlaneTags {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::uint32_t blocks = 0;
    std::uint32_t status = 0;
};

[[nodiscard]] PlaneTags base_plane_tags(int n);
[[nodiscard]] PlaneTags preview_plane_tags(int n);

struct ChannelPlane {
    std::vector<std::uint8_t> bytes;
    std::size_t stride = 0;
    std::size_t rows = 0;
};

struct DecodedBitmap {
    PixelBuffer pixels;
    PixelBuffer mask;
    bool cmyk_without_profile = false;
    std::shared_ptr<const std::vector<std::uint8_t>> file_bytes;
    std::string file_name;
};

inline constexpr std::uint64_t kNoBudget = 0x7FFFFFFFFFFFFFFFull;
// One plane of a bitmap: room for the largest image any reader decodes at 32-bit samples.
inline constexpr std::uint64_t kPlaneBudget = std::uint64_t{1} << 30;

// 0 done, 1 needs the base plane, 2 unknown tile code, 3 invalid layout.
[[nodiscard]] int decode_channel_plane(std::span<const std::uint8_t> file, const Container& container,
                                       const AfClass& bitmap, const PlaneTags& tags, int sample_size, bool is_float,
                                       long long width, long long height, const ChannelPlane* base, ChannelPlane& out,
                                       std::uint64_t budget);

[[nodiscard]] std::optional<DecodedBitmap> decode_bitmap(std::span<const std::uint8_t> file, const Container& container,
                                                         const AfClass& bitmap, const std::string& layer_name,
                                                         std::vector<std::string>* notices, std::string* reason,
                                                         std::uint64_t budget);

[[nodiscard]] std::optional<std::array<float, 4>> read_rgba_color(const AfClass* color);

struct LayerBuildContext {
    std::span<const std::uint8_t> file;
    const Container* container = nullptr;
    Document* document = nullptr;
    std::vector<std::string>* notices = nullptr;
    int depth = 0;
    int node_count = 0;
    std::uint32_t format_version = 0;
    Matrix transform{1, 0, 0, 0, 1, 0};
    int nesting = 0;  // child lists entered below the content list
    // Bytes of the bitmaps decoded so far and the most the read may decode:
    // nodes may share one bitmap, so a small file could ask for many copies.
    std::uint64_t decoded_bytes = 0;
    std::uint64_t decoded_byte_limit = 0;
};

[[nodiscard]] Matrix compose_transforms(const Matrix& a, const Matrix& b);
[[nodiscard]] Matrix node_xfrm(const LayerBuildContext& context, const AfClass& node);
[[nodiscard]] const std::vector<AfClassPtr>* class_list(const AfClass& node, std::uint32_t tag);
[[nodiscard]] long long enum_field_id(const AfClass& node, std::uint32_t tag, long long fallback);

void apply_common(LayerBuildContext& context, const AfClass& node, Layer& layer, const std::string& name);
void apply_mask_children(LayerBuildContext& context, const AfClass& node, Layer& layer, const std::string& name);

// Layer effects into the layer's style; a Gaussian blur waits in "velmor.af.pending_blur".
void apply_layer_effects(LayerBuildContext& context, const AfClass& node, Layer& layer, const std::string& name);
[[nodiscard]] std::optional<LayerStyleGradient> style_gradient_from_fill(const AfClass* fill);
// The tag's letters, most significant first, "?" for bytes outside 32..126.
[[nodiscard]] std::string effect_tag_text(std::uint32_t value);

// A shape kind with its parameters as a path in the node's coordinates, or
// nothing with the reason written.
[[nodiscard]] std::optional<VectorPath> parametric_shape_path(const AfClass& node, std::string& reason);
void append_rect_corner(PathSubpath& subpath, double x, double y, double dx_in, double dy_in, double dx_out,
                        double dy_out, double radius, int kind);

[[nodiscard]] std::optional<VectorPath> vector_path_from_node(const AfClass& node);
[[nodiscard]] std::optional<Layer> build_vector_layer(LayerBuildContext& context, const AfClass& node,
                                                      const std::string& name);
[[nodiscard]] std::optional<Layer> build_shape_layer(LayerBuildContext& context, const AfClass& node,
                                                     const std::string& name, std::string& reason);
void append_vector_mask_paths(const AfClass& node, const Matrix& parent, int depth, VectorPath& out, int& next_group,
                              int& added, int& skipped);
[[nodiscard]] std::optional<VectorPath> crop_outline_path(const LayerBuildContext& context, const AfClass& node);

[[nodiscard]] std::optional<Layer> build_text_layer(LayerBuildContext& context, const AfClass& node,
                                                    const std::string& name);

[[nodiscard]] std::optional<Layer> build_adjustment_layer(LayerBuildContext& context, const AfClass& node,
                                                          const std::string& name);
[[nodiscard]] std::vector<CurveControlPoint> curve_points_from_spline(const AfClass* spline);

// Charges a canvas-sized or padded plane to the read's budget; false when it does not fit.
[[nodiscard]] bool reserve_bytes(LayerBuildContext& context, std::uint64_t bytes);

void fold_erase_layers(LayerBuildContext& context, std::vector<Layer>& layers, const std::vector<std::size_t>& indices,
                       EraseFolding folding);

void append_guides(std::vector<DocumentGuide>& guides, const AfClass& node, std::uint32_t tag,
                   GuideOrientation orientation, double offset);
void accumulate_artboard_bounds(const AfClass& node, const Matrix& matrix, int level, bool& found,
                                std::array<double, 4>& bounds);
void collect_artboard_guides(const AfClass& node, const Matrix& matrix, int level, std::vector<DocumentGuide>& guides);

}  // namespace detail

void build_layers(detail::LayerBuildContext& context, const std::vector<AfClassPtr>& nodes, std::vector<Layer>& out,
                  EraseFolding folding);
[[nodiscard]] Layer build_group(detail::LayerBuildContext& context, const AfClass& node, const std::string& raw_name);
[[nodiscard]] std::optional<PixelBuffer> flatten_embedded(detail::LayerBuildContext& context, const AfClass& bitmap,
                                                          const std::string& name);

// A number as "%f" writes it in the C locale: six decimals.
[[nodiscard]] std::string fixed_six(double value);
// Reads a number the way strtod does in the C locale, from `at`; `at` moves past it, or stays when none is there.
[[nodiscard]] double read_number(const char*& at, const char* end);

// "[af] ..." lines on standard error while "VELMOR_AF_TRACE" is set.
[[nodiscard]] bool trace_enabled() noexcept;
void trace(const char* format, ...);

}  // namespace velmor::af
