#pragma once

// One node of a document's layer tree. A plain value: a group holds its
// children by value, so copying a layer copies its whole subtree, while the
// pixel buffers share storage copy-on-write and the smart filter stack, the
// vector shape, the vector mask and the native PSD colours are shared
// immutable records, replaced whole and never edited in place.
//
// Revisions. Every layer carries a render, a content and a pixel revision
// drawn from one process-wide atomic counter, so that caches anywhere can
// tell with one comparison whether a layer changed. Construction draws all
// three; copies keep them; read-only access never moves them; every call of
// a mutable accessor moves the revisions its documentation names, whether or
// not the caller then writes. With "VELMOR_REV_TRACE" set in the environment
// each bump through a mutable accessor first prints
// "REVBUMP <accessor> <layer name>" to standard error.
//
// A layer is not synchronised: one thread changes a given layer at a time.
// Every check of a setter comes before any change, so a setter that throws
// leaves the layer as it was.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/color/blend_if.h"
#include "core/color/blend_mode.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"

namespace velmor {

class Layer;
struct SmartFilterStack;
struct VectorShapeContent;
struct LayerVectorMask;
struct PsdNativeColorSpace;
struct SmartObjectSource;

enum class LayerKind : std::int32_t {
    pixel = 0,
    group = 1,
    adjustment = 2,
    text = 3,
    vector = 4,  // shape or fill layer
    smart_object = 5,
};

// Lock bits of Layer::lock_flags; only these four are kept.
inline constexpr std::uint32_t kLayerLockTransparentPixels = 1;
inline constexpr std::uint32_t kLayerLockImagePixels = 2;
inline constexpr std::uint32_t kLayerLockPosition = 4;
inline constexpr std::uint32_t kLayerLockNoAutoNesting = 8;

// A raster layer mask. Its pixels are one-channel gray, 8-bit or at the
// document's depth; `bounds` has the pixels' width and height.
struct LayerMask {
    Rect bounds{};
    PixelBuffer pixels;
    std::uint8_t default_color = 255;  // outside `bounds`: 0 hides, 255 shows
    bool disabled = false;
    std::uint8_t density = 255;
    double feather = 0.0;  // radius in pixels
    Rect feather_canvas{};  // canvas that feathering is clipped to
};

enum class ArtboardBackground : std::uint8_t {
    white = 1,
    black = 2,
    transparent = 3,
    other = 4,  // `background_color`
};

struct LayerArtboard {
    Rect bounds{};
    ArtboardBackground background = ArtboardBackground::white;
    RgbColor background_color{};
    std::string preset_name;
    std::vector<std::int32_t> guide_indices;  // document guides of the artboard

    friend bool operator==(const LayerArtboard&, const LayerArtboard&) = default;
};

// An additional-information block of a PSD layer record kept for writing
// back. `position` is the block's place in its file; the largest value for
// blocks made here or kept by the layer reader.
struct UnknownPsdBlock {
    std::string key;  // four characters, such as "lyid"
    std::vector<std::uint8_t> payload;
    bool long_length = false;  // 64-bit length field in the file
    std::uint64_t position = UINT64_MAX;
};

// The planes of a layer as read from a CMYK, gray, duotone or Lab PSD file;
// made by the PSD reader, read by the PSD writer, never looked into here.
struct PsdNativeLayerColors {
    std::shared_ptr<const PsdNativeColorSpace> color_space;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::array<std::vector<std::uint8_t>, 4> planes;
    std::shared_ptr<const Layer> source_layer;  // as read, without children
    std::shared_ptr<const SmartObjectSource> source_smart_object;
    std::shared_ptr<const void> gradient_map;
    bool brightness_contrast_flag = false;
    std::uint64_t content_revision = 0;  // the layer's when the record was completed
    bool from_merged_image = false;
};

class Layer {
public:
    // A pixel layer whose bounds are {0, 0, pixels' size}; the pixels are moved in.
    Layer(std::uint64_t id, std::string name, PixelBuffer pixels);
    // A layer of the given kind (not checked) with a default buffer and zero bounds.
    Layer(std::uint64_t id, std::string name, LayerKind kind);

    // Member-wise: a copy shares pixel storage and the shared records, copies
    // the children and keeps all three revisions.
    Layer(const Layer&) = default;
    Layer(Layer&&) noexcept = default;
    Layer& operator=(const Layer&) = default;
    Layer& operator=(Layer&&) noexcept = default;
    ~Layer() = default;

    [[nodiscard]] std::uint64_t id() const noexcept { return id_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] LayerKind kind() const noexcept { return kind_; }
    [[nodiscard]] bool visible() const noexcept { return visible_; }
    [[nodiscard]] bool clipped() const noexcept { return clipped_; }
    [[nodiscard]] float opacity() const noexcept { return opacity_; }
    [[nodiscard]] float fill_opacity() const noexcept { return fill_opacity_; }
    [[nodiscard]] BlendMode blend_mode() const noexcept { return blend_mode_; }
    [[nodiscard]] std::uint32_t lock_flags() const noexcept { return lock_flags_; }
    [[nodiscard]] std::uint16_t color_label() const noexcept { return color_label_; }
    [[nodiscard]] std::uint32_t link_group() const noexcept { return link_group_; }
    [[nodiscard]] Rect bounds() const noexcept { return bounds_; }
    [[nodiscard]] const PixelBuffer& pixels() const noexcept { return pixels_; }
    // Index 0 is the bottom of the stack.
    [[nodiscard]] const std::vector<Layer>& children() const noexcept { return children_; }
    [[nodiscard]] const std::map<std::string, std::string>& metadata() const noexcept { return metadata_; }
    [[nodiscard]] const std::optional<LayerMask>& mask() const noexcept { return mask_; }
    [[nodiscard]] const std::vector<std::uint8_t>& raw_psd_blending_ranges() const noexcept {
        return raw_psd_blending_ranges_;
    }
    [[nodiscard]] const std::vector<std::uint8_t>& raw_psd_group_boundary_blending_ranges() const noexcept {
        return raw_psd_group_boundary_blending_ranges_;
    }
    [[nodiscard]] bool blend_if_rgb_compatible() const noexcept { return blend_if_rgb_compatible_; }
    [[nodiscard]] std::uint8_t restricted_channels() const noexcept { return restricted_channels_; }
    [[nodiscard]] bool channel_restriction_supported() const noexcept { return channel_restriction_supported_; }
    [[nodiscard]] const std::vector<UnknownPsdBlock>& unknown_psd_blocks() const noexcept {
        return unknown_psd_blocks_;
    }
    [[nodiscard]] const LayerStyle& layer_style() const noexcept { return layer_style_; }
    // Null when absent. Layers sharing a record return the same pointer.
    [[nodiscard]] const SmartFilterStack* smart_filter_stack() const noexcept { return smart_filter_stack_.get(); }
    [[nodiscard]] const VectorShapeContent* vector_shape() const noexcept { return vector_shape_.get(); }
    [[nodiscard]] const LayerVectorMask* vector_mask() const noexcept { return vector_mask_.get(); }
    [[nodiscard]] const std::optional<LayerArtboard>& artboard() const noexcept { return artboard_; }
    [[nodiscard]] std::uint64_t render_revision() const noexcept { return render_revision_; }
    [[nodiscard]] std::uint64_t content_revision() const noexcept { return content_revision_; }
    [[nodiscard]] std::uint64_t pixel_revision() const noexcept { return pixel_revision_; }
    [[nodiscard]] const std::shared_ptr<const PsdNativeLayerColors>& psd_native_colors() const noexcept {
        return psd_native_colors_;
    }

    // Mutable access. Each call bumps, as noted, before returning.
    [[nodiscard]] PixelBuffer& pixels();                           // render, content, pixel
    [[nodiscard]] std::vector<Layer>& children();                  // render, content
    [[nodiscard]] std::map<std::string, std::string>& metadata();  // render, content
    [[nodiscard]] std::optional<LayerMask>& mask();                // render, content
    [[nodiscard]] std::vector<UnknownPsdBlock>& unknown_psd_blocks();  // render, content
    [[nodiscard]] LayerStyle& layer_style();                       // render, content
    // Kept bytes that do not change the look by themselves: no bump.
    [[nodiscard]] std::vector<std::uint8_t>& raw_psd_blending_ranges() noexcept {
        return raw_psd_blending_ranges_;
    }
    [[nodiscard]] std::vector<std::uint8_t>& raw_psd_group_boundary_blending_ranges() noexcept {
        return raw_psd_group_boundary_blending_ranges_;
    }
    // For bookkeeping entries that are no content change: render only, no trace.
    [[nodiscard]] std::map<std::string, std::string>& metadata_without_content_bump();
    [[nodiscard]] std::vector<UnknownPsdBlock>& unknown_psd_blocks_without_content_bump();
    // For an undo history that keeps a document without some of its buffers
    // and later puts back exactly the bytes they held: exchanges the stored
    // pixels (or the mask's pixels; nothing without a mask) with `other` and
    // moves no revision, because the revisions still describe those bytes.
    // Every real change goes through pixels() or mask().
    void exchange_stored_pixels(PixelBuffer& other) noexcept;
    void exchange_stored_mask_pixels(PixelBuffer& other) noexcept;

    void set_name(std::string name);  // render
    void set_visible(bool visible) noexcept { visible_ = visible; }
    void set_clipped(bool clipped);  // render
    // Outside [0, 1] or NaN: std::out_of_range. Render, content.
    void set_opacity(float opacity);
    void set_fill_opacity(float fill_opacity);
    void set_blend_mode(BlendMode mode);        // render, content
    void set_lock_flags(std::uint32_t flags);   // keeps the low four bits; render, content
    void set_color_label(std::uint16_t label) noexcept { color_label_ = label; }
    void set_link_group(std::uint32_t group) noexcept { link_group_ = group; }
    void set_bounds(Rect bounds);  // render
    // Moves the buffer in, bounds become {0, 0, size}, kind becomes pixel.
    void set_pixels(PixelBuffer pixels);  // render, content, pixel

    // Throws std::invalid_argument unless the mask pixels are one-channel gray
    // (any depth) and `bounds` has their size. Render, content.
    void set_mask(LayerMask mask);
    void clear_mask();  // render, content, even without a mask

    // The blend-if setting decoded from the kept blending-range bytes.
    [[nodiscard]] LayerBlendIf blend_if() const noexcept;
    // The decode status; bytes of a foreign colour mode that are not the
    // identity count as unsupported.
    [[nodiscard]] BlendIfPayloadStatus blend_if_payload_status() const noexcept;
    // Encodes `wanted` over the kept bytes. Returns false, changing nothing,
    // when the kept bytes cannot be replaced without `replace_unsupported`.
    // Throws std::invalid_argument for unordered ranges. Render and content
    // move only when the bytes change.
    bool set_blend_if(const LayerBlendIf& wanted, bool replace_unsupported);
    // Stores the bytes and the flag; render, content when either differs.
    void set_blend_if_payload(std::vector<std::uint8_t> payload, bool rgb_compatible);
    void set_blend_if_rgb_compatible(bool compatible) noexcept { blend_if_rgb_compatible_ = compatible; }
    // Keeps bits & 7 and marks the restriction supported; render, content when changed.
    void set_restricted_channels(std::uint8_t bits);
    void set_channel_restriction_unsupported() noexcept;

    void set_smart_filter_stack(SmartFilterStack stack);  // render, content
    void clear_smart_filter_stack();                      // render, content when there was one
    void set_vector_shape(VectorShapeContent content);    // render, content
    // For content that only moved: render.
    void set_vector_shape_translated(VectorShapeContent content);
    void clear_vector_shape();  // render, content when there was one
    void set_vector_mask(LayerVectorMask mask);  // render, content
    // For a mask that only moved: render.
    void set_vector_mask_translated(LayerVectorMask mask);
    void clear_vector_mask();  // render, content when there was one

    // Puts the layer on top of the children and makes this layer a group.
    void add_child(Layer child);  // render, content
    // Groups only, else std::logic_error. Render, content.
    void set_artboard(LayerArtboard artboard);
    void clear_artboard();  // render, content when there was one
    // Moves an existing artboard; render when (dx, dy) is not (0, 0).
    void translate_artboard(int dx, int dy);
    // Moves an existing mask whatever its link state (callers test it);
    // render whenever there is a mask.
    void translate_linked_mask(int dx, int dy);
    void mark_render_changed();  // render
    void set_psd_native_colors(std::shared_ptr<const PsdNativeLayerColors> colors) noexcept {
        psd_native_colors_ = std::move(colors);
    }

    // A full copy (children and revisions included) with its own id replaced.
    [[nodiscard]] Layer clone_with_id(std::uint64_t id) const;

private:
    void bump_render() noexcept;
    void bump_content() noexcept;
    void bump_pixel() noexcept;
    void trace_bump(const char* word) const;

    std::uint64_t id_ = 0;
    std::string name_;
    LayerKind kind_ = LayerKind::pixel;
    bool visible_ = true;
    bool clipped_ = false;
    float opacity_ = 1.0f;
    float fill_opacity_ = 1.0f;
    BlendMode blend_mode_ = BlendMode::normal;
    std::uint32_t lock_flags_ = 0;
    std::uint16_t color_label_ = 0;
    std::uint32_t link_group_ = 0;
    Rect bounds_{};
    PixelBuffer pixels_;
    std::vector<Layer> children_;
    std::map<std::string, std::string> metadata_;
    std::optional<LayerMask> mask_;
    std::vector<std::uint8_t> raw_psd_blending_ranges_;
    std::vector<std::uint8_t> raw_psd_group_boundary_blending_ranges_;
    bool blend_if_rgb_compatible_ = true;
    std::uint8_t restricted_channels_ = 0;
    bool channel_restriction_supported_ = true;
    std::vector<UnknownPsdBlock> unknown_psd_blocks_;
    LayerStyle layer_style_;
    std::shared_ptr<const SmartFilterStack> smart_filter_stack_;
    std::shared_ptr<const VectorShapeContent> vector_shape_;
    std::shared_ptr<const LayerVectorMask> vector_mask_;
    std::optional<LayerArtboard> artboard_;
    std::uint64_t render_revision_ = 0;
    std::uint64_t content_revision_ = 0;
    std::uint64_t pixel_revision_ = 0;
    std::shared_ptr<const PsdNativeLayerColors> psd_native_colors_;
};

// A group that carries an artboard record.
[[nodiscard]] inline bool layer_is_artboard(const Layer& layer) noexcept {
    return layer.kind() == LayerKind::group && layer.artboard().has_value();
}

// The id of a colour label: "none", "red", "orange", "yellow", "green",
// "blue", "violet", "gray", "seafoam", "indigo", "magenta", "fuchsia" for
// 0 to 11; any larger label reads as "none".
[[nodiscard]] std::string_view layer_color_label_id(std::uint16_t label) noexcept;
// The label whose id equals the text exactly (case-sensitive), if any.
[[nodiscard]] std::optional<std::uint16_t> layer_color_label_from_id(std::string_view id) noexcept;

// The PSD layer id kept in a "lyid" block (four bytes, big-endian): the first
// such block of four bytes holding a non-zero value.
[[nodiscard]] std::optional<std::uint32_t> photoshop_layer_id(const Layer& layer);
// Replaces every "lyid" block by one holding `id`, at the place of the first
// (appended when there was none). 0 throws std::invalid_argument. Render, content.
void set_photoshop_layer_id(Layer& layer, std::uint32_t id);
// One more than the largest PSD layer id in the tree (1 when none); once the
// largest is 0xFFFFFFFF, the smallest unused id from 1 upwards.
[[nodiscard]] std::uint32_t next_photoshop_layer_id(const std::vector<Layer>& layers);

// The knockout kept in a "knko" block: 0 none, 1 shallow, 2 deep; none when
// the block holds a setting this program cannot edit.
[[nodiscard]] std::optional<std::uint8_t> layer_knockout_setting(const Layer& layer);
// Stores min(value, 2); a block holding an uneditable setting is left alone.
// Revisions move only when the setting changes.
void set_layer_knockout(Layer& layer, std::uint8_t value);

// Drops every RIGHT-TO-LEFT ISOLATE and its matching POP DIRECTIONAL ISOLATE;
// other isolates and unmatched closing marks stay.
[[nodiscard]] std::string without_rtl_isolates(std::string text);

// Stores `canvas` as the feather canvas of every feathered mask of the layer
// and its descendants. A tree that needs no change is not touched, so no
// revision moves; otherwise the changed layers and their ancestors move.
void sync_layer_mask_feather_canvas(Layer& layer, Rect canvas);

}  // namespace velmor
