// Building the editor's layers from the node tree: one layer a node, with
// what Krita's Inherit Alpha, clones and file layers need beyond that, the
// properties every layer shares and the transparency masks multiplied into
// one layer mask. Everything runs on the reading thread.

#include "core/adjust/adjustment_metadata.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/process/path_location.h"
#include "core/vector/shape_layer_raster.h"
#include "core/process/path_text.h"
#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/kra/kra_document_p.h"
#include "formats/ora/ora_codec.h"
#include "render/compositor.h"

#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

namespace velmor::kra::detail {

namespace {

constexpr int kMaxFileLayerSide = 300000;
constexpr std::uint64_t kMaxFileLayerPixels = std::uint64_t{1} << 28;
// The largest int, because the image decoder takes the length of its input as an int.
constexpr std::uint64_t kMaxFileLayerBytes = 2147483647;

// Looks the label up by index, so 1 gives 5. Labels 4 and 5 share the value 2, and numbers outside
// 1..8 give 0, no label.
std::uint16_t color_label_of(int krita) noexcept {
    static constexpr std::uint16_t kLabels[] = {0, 5, 4, 3, 2, 2, 1, 6, 7};
    return krita >= 1 && krita <= 8 ? kLabels[krita] : 0;
}

// Names in the table win; the rest are looked up in the OpenRaster codec's table under their
// "krita:" prefix. An empty result sends the caller on to its nearest matches.
std::optional<BlendMode> direct_blend_mode(std::string_view op) {
    static constexpr std::pair<std::string_view, BlendMode> kModes[] = {
        {"normal", BlendMode::normal},
        {"multiply", BlendMode::multiply},
        {"screen", BlendMode::screen},
        {"overlay", BlendMode::overlay},
        {"darken", BlendMode::darken},
        {"lighten", BlendMode::lighten},
        {"dodge", BlendMode::color_dodge},
        {"burn", BlendMode::color_burn},
        {"hard_light", BlendMode::hard_light},
        {"diff", BlendMode::difference},
        {"saturation", BlendMode::saturation},
        {"luminize", BlendMode::luminosity},
        {"hue", BlendMode::hue},
        {"color", BlendMode::color},
        {"add", BlendMode::linear_dodge},
        {"negation", BlendMode::negation},
        {"xor", BlendMode::xor_},
        {"grain_extract", BlendMode::grain_extract},
        {"grain_merge", BlendMode::grain_merge},
    };
    for (const auto& [name, mode] : kModes) {
        if (op == name) {
            return mode;
        }
    }
    return ora::detail::blend_mode_from_composite_op("krita:" + std::string(op));
}

// Modes that Photoshop also has pass at every depth; only the additional ones are asked about the
// depth.
bool available(BlendMode mode, BitDepth depth) noexcept {
    return !blend_mode_is_non_photoshop(mode) || blend_mode_supported_at_depth(mode, depth);
}

// Tries an exact mode, then a close one that is reported, and otherwise reports the operation as
// unmatched and leaves the layer's mode as it was.
void apply_blend_mode(Layer& layer, const Node& node, BuildState& state) {
    const std::string& op = node.composite_op;
    if (node.kind == NodeKind::adjustment && op == "copy") {
        // Keeps the mode that adjustment_layer took from the filter.
        return;
    }
    if (const auto mode = direct_blend_mode(op); mode && available(*mode, state.depth)) {
        layer.set_blend_mode(*mode);
        return;
    }
    static constexpr std::pair<std::string_view, BlendMode> kNearest[] = {
        {"soft_light_svg", BlendMode::soft_light},
        {"reflect", BlendMode::reflect},
        {"glow", BlendMode::glow},
        {"luminosity_sai", BlendMode::linear_dodge},
    };
    for (const auto& [name, mode] : kNearest) {
        if (op == name && available(mode, state.depth)) {
            layer.set_blend_mode(mode);
            add_unique(state.read.list(NoticeList::nearest_blend_modes), node.name + " (" + op + ")");
            return;
        }
    }
    add_unique(state.read.list(NoticeList::unmatched_blend_modes), node.name + " (" + op + ")");
}

// The properties every layer built from a node carries.
void apply_common(Layer& layer, const Node& node, BuildState& state, bool is_group) {
    layer.set_opacity(node.opacity);
    layer.set_visible(node.visible);
    layer.set_color_label(color_label_of(node.color_label));
    // A locked node sets all three locks. An alpha lock alone protects only the transparent
    // pixels, and is not carried over to groups.
    std::uint32_t locks = node.locked ? kLayerLockTransparentPixels | kLayerLockImagePixels | kLayerLockPosition : 0;
    if (node.alpha_locked && !is_group) {
        locks |= kLayerLockTransparentPixels;
    }
    layer.set_lock_flags(locks);
    if (node.restricted_channels != 0) {
        layer.set_restricted_channels(node.restricted_channels);
    }
    apply_blend_mode(layer, node, state);
    if (is_group && node.pass_through) {
        // Has to follow apply_blend_mode, which would otherwise replace pass-through with the mode
        // of the composite operation.
        layer.set_blend_mode(BlendMode::pass_through);
    }
    if (!node.layer_style.empty()) {
        // Both sides of this lookup must be normalised, because the same identifier may be written
        // with or without braces and in either case.
        const auto style = state.styles.find(normalized_uuid(node.layer_style));
        if (style == state.styles.end()) {
            add_unique(state.read.list(NoticeList::missing_styles), node.name);
        } else {
            layer.layer_style() = style->second.style;
            if (const auto& blending = style->second.blend_settings) {
                // The style stores fill opacity as a percentage, so 50 becomes 0.5 and values
                // outside 0..100 are limited.
                layer.set_fill_opacity(static_cast<float>(std::clamp(blending->fill_opacity, 0, 100)) / 100.0f);
                if (!blend_if_is_identity(blending->blend_if)) {
                    layer.set_blend_if(blending->blend_if, true);
                }
            }
        }
    }
    // The first selected node to arrive here wins. Siblings are built from the bottom up and
    // children before their group's properties are set, so a selected child takes precedence over
    // its selected group.
    if (node.selected && !state.active_layer) {
        state.active_layer = layer.id();
    }
}

// An empty pixel layer that stands in for a node whose content cannot be made. It keeps the node's
// place in the stack, its name and its shared properties.
Layer placeholder_layer(const Node& node, BuildState& state) {
    Layer layer(state.document.allocate_layer_id(), node.name,
                PixelBuffer(0, 0, with_bit_depth(PixelFormat::rgba8(), state.depth)));
    apply_common(layer, node, state, false);
    return layer;
}

std::uint8_t default_byte(const RawImage& image) noexcept {
    return image.default_pixel.empty() ? 0 : image.default_pixel[0];
}

// The mask's value at a document position.
std::uint8_t mask_at(const LayerMask& mask, int x, int y) {
    // Outside its stored rectangle a mask has its default value everywhere, so positions beyond
    // the pixels are valid input.
    if (!mask.bounds.contains(x, y)) {
        return mask.default_color;
    }
    return *mask.pixels.pixel(x - mask.bounds.x, y - mask.bounds.y);
}

// Charges a buffer of that many pixels to the read's budget.
void charge(BuildState& state, std::uint64_t pixels) {
    // Tested before subtracting, so the budget cannot drop below zero; a request for exactly what
    // is left still passes. Callers charge before they allocate, so an oversized file fails before
    // its memory is taken.
    if (state.read.pixel_budget < pixels) {
        throw read_error(kTooLarge);
    }
    state.read.pixel_budget -= pixels;
}

// The result covers the smallest rectangle around both masks. Beyond it both masks have their
// defaults, so the product of the defaults is the right default for the result. Adding 127 before
// dividing by 255 rounds to nearest: 128 times 128 gives 16511 / 255 = 64, and 255 times 255 stays
// 255.
LayerMask multiply_masks(const LayerMask& k, const LayerMask& m, BuildState& state) {
    const int left = std::min(k.bounds.x, m.bounds.x);
    const int top = std::min(k.bounds.y, m.bounds.y);
    // A position plus a size can exceed int, so the far edges and the sizes are computed in 64
    // bits and checked before they are narrowed.
    const std::int64_t right =
        std::max<std::int64_t>(std::int64_t{k.bounds.x} + k.bounds.width, std::int64_t{m.bounds.x} + m.bounds.width);
    const std::int64_t bottom =
        std::max<std::int64_t>(std::int64_t{k.bounds.y} + k.bounds.height, std::int64_t{m.bounds.y} + m.bounds.height);
    const std::int64_t width = right - left;
    const std::int64_t height = bottom - top;
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()) {
        throw read_error(kTooLarge);
    }
    charge(state, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
    LayerMask combined;
    combined.bounds = Rect{left, top, static_cast<int>(width), static_cast<int>(height)};
    combined.pixels = PixelBuffer(combined.bounds.width, combined.bounds.height, PixelFormat::gray8());
    combined.default_color = static_cast<std::uint8_t>((k.default_color * m.default_color + 127) / 255);
    // Fetched once before the bands start, since data() may first have to give the buffer its own
    // storage, which must not happen while workers write.
    std::uint8_t* const out = combined.pixels.data().data();
    const auto stride = static_cast<std::size_t>(combined.bounds.width);
    parallel_for_row_bands(combined.bounds.height, hardware_worker_threads(), 16, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            std::uint8_t* target = out + static_cast<std::size_t>(row) * stride;
            for (int column = 0; column < combined.bounds.width; ++column) {
                const int x = left + column;
                const int y = top + row;
                target[column] = static_cast<std::uint8_t>((mask_at(k, x, y) * mask_at(m, x, y) + 127) / 255);
            }
        }
    });
    return combined;
}

}  // namespace

// No result means that the selection hides nothing, so the layer needs no mask. The default value
// applies to the whole plane outside the selection's rectangle and therefore counts in that
// decision too.
std::optional<LayerMask> mask_from_selection(const RawImage& selection) {
    const std::uint8_t d = default_byte(selection);
    LayerMask mask;
    mask.default_color = d;
    // Without a rectangle the default holds everywhere. 255 hides nothing; any other value becomes
    // a single pixel of that value with the same default around it, since it still hides
    // something.
    if (selection.width <= 0 || selection.height <= 0) {
        if (d == 255) {
            return std::nullopt;
        }
        mask.bounds = Rect{0, 0, 1, 1};
        mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
        mask.pixels.clear(d);
        return mask;
    }
    mask.bounds = Rect{selection.x, selection.y, selection.width, selection.height};
    mask.pixels = PixelBuffer(selection.width, selection.height, PixelFormat::gray8());
    std::span<std::uint8_t> bytes = mask.pixels.data();
    // Copies no more than both sides hold, so a selection with too few or too many bytes stays
    // within bounds.
    std::memcpy(bytes.data(), selection.pixels.data(), std::min(bytes.size(), selection.pixels.size()));
    // The mask may be dropped only if the inside and the outside are both fully 255. With a
    // default of 0, a completely white rectangle still cuts off what lies around it.
    if (d == 255 && std::all_of(selection.pixels.begin(), selection.pixels.end(),
                                [](std::uint8_t value) { return value == 255; })) {
        return std::nullopt;
    }
    return mask;
}

// Folds the node's transparency masks into the one mask a layer can have. Masks without a
// selection, and those that hide nothing, are passed over and not counted, so the notice about
// combining appears only when at least two were really multiplied.
void apply_transparency_masks(Layer& layer, const Node& node, BuildState& state) {
    std::optional<LayerMask> combined;
    int count = 0;
    for (const MaskNode& mask : node.masks) {
        if (mask.kind != MaskKind::transparency || !mask.selection) {
            continue;
        }
        std::optional<LayerMask> made = mask_from_selection(*mask.selection);
        if (!made) {
            continue;
        }
        made->disabled = !mask.visible;
        ++count;
        combined = combined ? multiply_masks(*combined, *made, state) : std::move(*made);
    }
    if (count > 1) {
        add_unique(state.read.list(NoticeList::combined_transparency_masks), node.name);
    }
    if (combined) {
        layer.set_mask(std::move(*combined));
    }
}

namespace {

// The layer's or mask's selection as the layer's mask, when it hides something.
void set_selection_mask(Layer& layer, const std::optional<RawImage>& selection) {
    if (selection) {
        if (std::optional<LayerMask> mask = mask_from_selection(*selection)) {
            layer.set_mask(std::move(*mask));
        }
    }
}

// The adjustment layer for a filter layer (no owner) or a filter mask; none,
// with the filter listed as left out, when Velmor has no adjustment for it.
std::optional<Layer> adjustment_layer(const std::string& name, const FilterConfig& config,
                                      const std::optional<RawImage>& selection, BuildState& state,
                                      const std::string& owner_name) {
    // Both are filled in by adjustment_from_filter: whether the match is only approximate, and the
    // mode the adjustment should blend with.
    bool nearest = false;
    BlendMode blend_mode = BlendMode::normal;
    const std::optional<AdjustmentSettings> settings = adjustment_from_filter(config, nearest, blend_mode);
    const std::string label = (owner_name.empty() ? name : owner_name + " / " + name) + " (" + config.name + ")";
    if (!settings) {
        add_unique(state.read.list(NoticeList::filters_left_out), label);
        return std::nullopt;
    }
    if (nearest) {
        add_unique(state.read.list(NoticeList::nearest_filters), label);
    }
    Layer layer(state.document.allocate_layer_id(), name, LayerKind::adjustment);
    configure_adjustment_layer(layer, *settings);
    // This mode stands for filter masks, whose callers do not run apply_common. For filter layers
    // apply_common comes later and may set another.
    layer.set_blend_mode(blend_mode);
    set_selection_mask(layer, selection);
    return layer;
}

// Copies of the layers flattened on a canvas of the document's own, charged
// to the read's budget first.
PixelBuffer flatten_copies(const std::vector<Layer>& layers, BuildState& state) {
    Document& document = state.document;
    charge(state, std::uint64_t(document.width()) * std::uint64_t(document.height()));
    // The copies are flattened in a document of their own, so the real one is not changed. Depth,
    // global light and patterns are carried over because layer styles and pattern fills depend on
    // them.
    Document scratch(document.width(), document.height(), document.format());
    scratch.color_state().depth = state.depth;
    scratch.set_global_light(document.metadata().global_light);
    scratch.metadata().pattern_store = document.metadata().pattern_store;
    for (const Layer& layer : layers) {
        scratch.add_layer(layer);
    }
    if (scratch.layers().empty()) {
        return PixelBuffer(document.width(), document.height(), document.format());
    }
    return state.depth == BitDepth::u8 ? flatten_document_rgba8(scratch) : Compositor{}.flatten_rgba_deep(scratch);
}

// Searches the layer and everything nested in it, since the active layer may lie several groups
// deep.
bool holds_layer(const Layer& layer, std::uint64_t id) {
    if (layer.id() == id) {
        return true;
    }
    return std::any_of(layer.children().begin(), layer.children().end(),
                       [id](const Layer& child) { return holds_layer(child, id); });
}

// True for a paint layer that hides everything beneath it. One mask, reduced opacity, another
// composite operation or Inherit Alpha could let something through, so each rules it out.
bool is_opaque_base(const Node& node) {
    return node.kind == NodeKind::paint && node.opaque_cover && node.visible && node.opacity >= 1.0f &&
           node.masks.empty() && node.composite_op == "normal" && !node.inherit_alpha;
}

// Runs the conversion only to learn whether it succeeds. Where it does, the adjustment is
// preferred to drawing the filter, since it stays editable.
bool has_adjustment(const FilterConfig& config) {
    bool nearest = false;
    BlendMode blend_mode = BlendMode::normal;
    return adjustment_from_filter(config, nearest, blend_mode).has_value();
}

// Drawn into the pixels instead of an adjustment layer.
bool drawn_filter(const FilterConfig& config) { return !has_adjustment(config) && krita_filter_is_applied(config); }

// P + k × (F − P) with k the selection's coverage at each pixel's document position.
PixelBuffer blend_through_selection(const PixelBuffer& original, const PixelBuffer& filtered, const Rect& bounds,
                                    const RawImage& selection) {
    PixelBuffer out = original;
    const DeepDomain domain = deep_domain_for(original.format().depth);
    // The coverage of pixels that lie outside the selection's rectangle.
    const std::uint8_t outside = default_byte(selection);
    const int width = original.width();
    (void)out.data();  // made private before the bands write their rows
    parallel_for_row_bands(original.height(), hardware_worker_threads(), 16, [&](int begin, int end) {
        std::vector<float> p(static_cast<std::size_t>(width) * 4);
        std::vector<float> f(p.size());
        for (int row = begin; row < end; ++row) {
            load_rgba_row(original, row, 0, width, domain, p);
            load_rgba_row(filtered, row, 0, width, domain, f);
            // Positions are taken to document coordinates because the layer and the selection each
            // have their own origin, and in 64 bits because the sum may exceed int.
            const std::int64_t y = std::int64_t{bounds.y} + row;
            for (int column = 0; column < width; ++column) {
                const std::int64_t x = std::int64_t{bounds.x} + column;
                std::uint8_t coverage = outside;
                if (x >= selection.x && x < std::int64_t{selection.x} + selection.width && y >= selection.y &&
                    y < std::int64_t{selection.y} + selection.height) {
                    const std::size_t at = static_cast<std::size_t>(y - selection.y) * selection.width +
                                           static_cast<std::size_t>(x - selection.x);
                    // A position that the selection's bytes do not reach counts as unselected.
                    coverage = at < selection.pixels.size() ? selection.pixels[at] : 0;
                }
                const float k = static_cast<float>(coverage) / 255.0f;
                for (int c = 0; c < 4; ++c) {
                    float& value = p[static_cast<std::size_t>(column) * 4 + static_cast<std::size_t>(c)];
                    // The value read is the original and the value written is the blend: coverage
                    // 51 gives k = 0.2, and 100 with a filtered 200 becomes 120. Coverage 0 keeps
                    // the original exactly.
                    value += k * (f[static_cast<std::size_t>(column) * 4 + static_cast<std::size_t>(c)] - value);
                }
            }
            store_rgba_row(out, row, 0, width, domain, p);
        }
    });
    return out;
}

// Visible filter masks of the four drawn filters, from the last to the first.
void draw_filter_masks(const Node& node, PixelBuffer& pixels, const Rect& bounds, BuildState& state) {
    // Each filter works on the result of the one before, so the order decides the picture. Hidden
    // masks are skipped, because a filter drawn into pixels cannot be switched off or on later.
    for (auto mask = node.masks.rbegin(); mask != node.masks.rend(); ++mask) {
        if (mask->kind != MaskKind::filter || !mask->visible || !mask->filter || !drawn_filter(*mask->filter)) {
            continue;
        }
        // Filtered in a copy, because the untouched pixels are still needed where the selection
        // covers only partly.
        PixelBuffer filtered = pixels;
        (void)apply_krita_filter(*mask->filter, filtered, bounds);
        pixels =
            mask->selection ? blend_through_selection(pixels, filtered, bounds, *mask->selection) : std::move(filtered);
        add_unique(state.read.list(NoticeList::applied_filter_masks),
                   node.name + " / " + mask->name + " (" + mask->filter->name + ")");
    }
}

// Filter masks from the last to the first as clipped adjustment layers
// above the layer; filters without an adjustment are listed as left out.
void filter_masks_above(const Node& node, BuildState& state, std::vector<Layer>& above) {
    for (auto mask = node.masks.rbegin(); mask != node.masks.rend(); ++mask) {
        // Drawn filters are left to draw_filter_masks, so that no filter takes effect twice.
        // Hidden masks are kept here, unlike there, and become hidden layers.
        if (mask->kind != MaskKind::filter || !mask->filter || drawn_filter(*mask->filter)) {
            continue;
        }
        if (std::optional<Layer> layer =
                adjustment_layer(mask->name, *mask->filter, mask->selection, state, node.name)) {
            // Clipping limits the adjustment to the layer beneath it, as a filter mask affects
            // only its own layer. This needs build_list to place these layers directly above that
            // one.
            layer->set_clipped(true);
            layer->set_visible(mask->visible);
            above.push_back(std::move(*layer));
        }
    }
}

// Shared by paint, clone and file layers. The buffer is passed by value, so drawing filters into
// it leaves the node's pixels intact for clones made later. The drawing has to come first, because
// the pixels are then moved into the layer.
Layer pixel_layer(const Node& node, PixelBuffer pixels, const Rect& bounds, BuildState& state,
                  std::vector<Layer>& above) {
    draw_filter_masks(node, pixels, bounds, state);
    Layer layer(state.document.allocate_layer_id(), node.name, std::move(pixels));
    layer.set_bounds(bounds);
    apply_common(layer, node, state, false);
    apply_transparency_masks(layer, node, state);
    filter_masks_above(node, state, above);
    return layer;
}

// Used where the content is missing but the node's transparency masks are still worth keeping.
Layer masked_placeholder(const Node& node, BuildState& state) {
    Layer layer = placeholder_layer(node, state);
    apply_transparency_masks(layer, node, state);
    return layer;
}

// From server_check, loaded means only that reading may be tried; build_file_layer turns it into
// missing if the picture cannot be read after all.
enum class FileOutcome { loaded, missing, blocked };

// Passes for a local path and for one on the document's own server or on a
// server the caller allows.
FileOutcome server_check(const std::filesystem::path& target, const PathLocation& base, BuildState& state) {
    const PathLocation location = classify_path_location(path_to_utf8(target));
    switch (location.kind) {
        case PathLocationKind::local:
            return FileOutcome::loaded;
        case PathLocationKind::network_unnamed:
            return FileOutcome::missing;
        case PathLocationKind::network_server:
            break;
    }
    // The document came from this server already, so nobody is asked about it again.
    if (base.kind == PathLocationKind::network_server && base.server == location.server) {
        return FileOutcome::loaded;
    }
    // Without a callback no other server passes. Refused names are collected once each, so the
    // caller can tell which servers were asked for.
    if (state.allow_server && state.allow_server(location.server)) {
        return FileOutcome::loaded;
    }
    if (state.refused_servers != nullptr) {
        add_unique(*state.refused_servers, location.server);
    }
    return FileOutcome::blocked;
}

// The target lies in the document's folder or below it, symbolic links
// followed, so a file layer cannot read files elsewhere on the machine.
bool inside_folder(const std::filesystem::path& target, const std::filesystem::path& folder) {
    std::error_code error;
    // Links are resolved on both sides before comparing, for a link within the folder may point
    // out of it. A path that cannot be resolved counts as outside.
    const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        return false;
    }
    const std::filesystem::path file = std::filesystem::weakly_canonical(target, error);
    if (error) {
        return false;
    }
    // Compares whole path components, not characters, so that /a/docs/x is not taken to lie in
    // /a/doc. The folder itself is rejected, since it is not a file.
    const auto [end, unused] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    return end == base.end() && file != base;
}

// The picture of a file layer, its size read from the header and charged to
// the read's budget before it is decoded.
std::optional<PixelBuffer> read_file_layer_image(const std::filesystem::path& target, BuildState& state) {
    const formats::FileRead read = formats::read_regular_file(target, kMaxFileLayerBytes);
    if (read.failure || read.bytes.empty()) {
        return std::nullopt;
    }
    // Fits, because kMaxFileLayerBytes is the largest int.
    const auto length = static_cast<int>(read.bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // Each side is limited before the area, and the area is computed in 64 bits because two
    // permitted sides can multiply to more than int holds.
    if (stbi_info_from_memory(read.bytes.data(), length, &width, &height, &channels) == 0 || width < 1 ||
        width > kMaxFileLayerSide || height < 1 || height > kMaxFileLayerSide ||
        std::uint64_t(width) * std::uint64_t(height) > kMaxFileLayerPixels) {
        return std::nullopt;
    }
    charge(state, std::uint64_t(width) * std::uint64_t(height));
    // The last argument asks for four channels whatever the file contains, which the copy of width
    // * height * 4 bytes below depends on.
    stbi_uc* decoded = stbi_load_from_memory(read.bytes.data(), length, &width, &height, &channels, 4);
    if (decoded == nullptr) {
        return std::nullopt;
    }
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    std::memcpy(pixels.data().data(), decoded, std::size_t(width) * std::size_t(height) * 4);
    stbi_image_free(decoded);
    // The decoder delivers 8 bits a channel, so a deeper document needs its samples converted to
    // match its other layers.
    if (state.depth != BitDepth::u8) {
        return convert_pixel_buffer_depth(pixels, state.depth, SampleKind::color);
    }
    return pixels;
}

Layer build_file_layer(const Node& node, BuildState& state, std::vector<Layer>& above) {
    // Stays missing when the document has no folder or the node names no file, and nothing is then
    // looked up.
    FileOutcome outcome = FileOutcome::missing;
    std::optional<PixelBuffer> pixels;
    if (!state.base_folder.empty() && !node.source.empty()) {
        const std::filesystem::path source = std::filesystem::u8path(node.source);
        // A path with a root directory is used as it stands; others are relative to the document's
        // folder.
        const std::filesystem::path target = source.has_root_directory() ? source : state.base_folder / source;
        const std::filesystem::path normal = target.lexically_normal();
        const PathLocation base = classify_path_location(path_to_utf8(state.base_folder));
        outcome = server_check(target, base, state);
        if (outcome == FileOutcome::loaded) {
            // The normalised path is the one that is opened, and folding its ".." parts can change
            // where it points, so it must pass the check as well as the path as written.
            outcome = server_check(normal, base, state);
        }
        if (outcome == FileOutcome::loaded) {
            // Passing the server check is not enough: the file must also lie within the document's
            // folder. A file outside it is reported as missing.
            pixels = inside_folder(normal, state.base_folder) ? read_file_layer_image(normal, state) : std::nullopt;
            if (!pixels) {
                outcome = FileOutcome::missing;
            }
        }
    }
    const std::string entry = node.name + " (" + node.source + ")";
    if (outcome == FileOutcome::loaded) {
        add_unique(state.read.list(NoticeList::loaded_file_layers), entry);
        // pixels has a value here, since a failed read has already changed the outcome to missing.
        const Rect bounds{node.x, node.y, pixels->width(), pixels->height()};
        return pixel_layer(node, std::move(*pixels), bounds, state, above);
    }
    add_unique(state.read.list(outcome == FileOutcome::blocked ? NoticeList::blocked_file_layers
                                                               : NoticeList::missing_file_layers),
               entry);
    return masked_placeholder(node, state);
}

Layer build_clone(const Node& node, BuildState& state, std::vector<Layer>& above) {
    const Node* source = nullptr;
    // The identifier is tried first, because names need not be unique. The name is used only if
    // the identifier is not found, not if it leads to an unsuitable node.
    if (const auto found = state.nodes_by_uuid.find(normalized_uuid(node.clone_from_uuid));
        found != state.nodes_by_uuid.end()) {
        source = found->second;
    } else if (const auto named = state.nodes_by_name.find(node.clone_from); named != state.nodes_by_name.end()) {
        source = named->second;
    }
    // Only paint nodes with pixels can be copied. Clones of groups, fills or other clones become
    // empty layers and are reported.
    if (source == nullptr || source->kind != NodeKind::paint || !source->pixels) {
        add_unique(state.read.list(NoticeList::unsupported_layer_types),
                   node.name + " (clone of " + node.clone_from + ")");
        return masked_placeholder(node, state);
    }
    // The clone's position is an offset from its source: a source at x = 10 and a clone at x = 5
    // place the copy at 15. Filters and masks come from the clone's own node, not from the source.
    Rect bounds = source->pixel_bounds;
    bounds.x += node.x;
    bounds.y += node.y;
    add_unique(state.read.list(NoticeList::cloned_layers), node.name);
    return pixel_layer(node, *source->pixels, bounds, state, above);
}

Layer build_group(const Node& node, BuildState& state) {
    Layer group(state.document.allocate_layer_id(), node.name, LayerKind::group);
    const bool outer = state.opaque_below;
    // Layers below a group matter to its children only if it passes through; an isolated group
    // starts with nothing beneath. The flag has to be read before build_list, which sets it anew
    // for each child. The outer value is restored afterwards for the group's siblings.
    state.opaque_below = node.pass_through && state.node_opaque_below;
    std::vector<Layer> children = build_list(node.children, state);
    state.opaque_below = outer;
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    // A group has no pixels of its own to draw into, so its filter masks become the topmost
    // children. Unclipped there, they affect everything below them in the group.
    for (auto mask = node.masks.rbegin(); mask != node.masks.rend(); ++mask) {
        if (mask->kind != MaskKind::filter || !mask->filter) {
            continue;
        }
        if (std::optional<Layer> layer =
                adjustment_layer(mask->name, *mask->filter, mask->selection, state, node.name)) {
            layer->set_visible(mask->visible);
            group.add_child(std::move(*layer));
        }
    }
    apply_common(group, node, state, true);
    apply_transparency_masks(group, node, state);
    return group;
}

// Reads the SVG data if there is any and the ODG data only otherwise. A reading error becomes a
// note and drops what was read, so a damaged shape layer does not stop the document from opening.
Layer build_shape(const Node& node, BuildState& state) {
    std::vector<Layer> layers;
    std::vector<std::string> notes;
    if (!node.svg_data.empty()) {
        try {
            layers = read_vector_layer(node.svg_data, state.document, notes);
        } catch (const std::exception& error) {
            notes.emplace_back(error.what());
            layers.clear();
        }
    } else if (!node.odg_data.empty()) {
        try {
            layers = read_odg_vector_layer(node.odg_data, state.document, notes);
        } catch (const std::exception& error) {
            notes.emplace_back(error.what());
            layers.clear();
        }
    }
    for (const std::string& note : notes) {
        add_unique(state.read.list(NoticeList::vector_layer_notes), node.name + ": " + note);
    }
    // A single shape can take the place of the node itself. Masks or a layer style need the group,
    // because they belong to the node as a whole, and so do several shapes or none.
    if (layers.size() == 1 && layers[0].kind() != LayerKind::group && node.masks.empty() && node.layer_style.empty()) {
        Layer layer = std::move(layers[0]);
        // Saved because apply_common overwrites it with the node's opacity. Both have to count: a
        // shape at 0.5 in a node at 0.8 ends at 0.4.
        const float own = layer.opacity();
        layer.set_name(node.name);
        apply_common(layer, node, state, false);
        layer.set_opacity(own * node.opacity);
        return layer;
    }
    Layer group(state.document.allocate_layer_id(), node.name, LayerKind::group);
    for (Layer& layer : layers) {
        group.add_child(std::move(layer));
    }
    apply_common(group, node, state, true);
    apply_transparency_masks(group, node, state);
    return group;
}

// Filters that are drawn do not come here, since build_list handles them first. A filter with no
// adjustment leaves an empty layer in its place, after adjustment_layer has listed it.
Layer build_adjustment(const Node& node, BuildState& state) {
    if (node.filter) {
        if (std::optional<Layer> layer = adjustment_layer(node.name, *node.filter, node.selection, state, {})) {
            apply_common(*layer, node, state, false);
            apply_transparency_masks(*layer, node, state);
            return std::move(*layer);
        }
    }
    return placeholder_layer(node, state);
}

// A fill layer of canvas size; generators without a fill open empty.
Layer build_fill(const Node& node, BuildState& state) {
    const std::optional<VectorFill> fill = node.filter ? fill_from_generator(*node.filter) : std::nullopt;
    if (!fill) {
        add_unique(state.read.list(NoticeList::undrawable_fills), node.name + " (" + node.filter_name + ")");
        return placeholder_layer(node, state);
    }
    Document& document = state.document;
    // The fill is rasterised at canvas size below, so that many pixels are charged first.
    charge(state, std::uint64_t(document.width()) * std::uint64_t(document.height()));
    Layer layer(document.allocate_layer_id(), node.name, PixelBuffer(0, 0, PixelFormat::rgba8()));
    VectorShapeContent content;
    content.fill = *fill;
    // The content must be set before update_vector_shape_raster, which fills the still empty pixel
    // buffer from it.
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    update_vector_shape_raster(layer, Rect::from_size(document.width(), document.height()),
                               &document.metadata().pattern_store);
    apply_common(layer, node, state, false);
    set_selection_mask(layer, node.selection);
    return layer;
}

// Only paint, clone and file nodes add to above. The other kinds either have no filter masks to
// clip or handle them inside their own group.
Layer build_layer(const Node& node, BuildState& state, std::vector<Layer>& above) {
    switch (node.kind) {
        case NodeKind::paint:
            if (node.pixels) {
                return pixel_layer(node, *node.pixels, node.pixel_bounds, state, above);
            }
            return masked_placeholder(node, state);
        case NodeKind::clone:
            return build_clone(node, state, above);
        case NodeKind::file:
            return build_file_layer(node, state, above);
        case NodeKind::group:
            return build_group(node, state);
        case NodeKind::shape:
            return build_shape(node, state);
        case NodeKind::adjustment:
            return build_adjustment(node, state);
        case NodeKind::generator:
            return build_fill(node, state);
        case NodeKind::other:
            add_unique(state.read.list(NoticeList::unsupported_layer_types), node.name + " (" + node.node_type + ")");
            return placeholder_layer(node, state);
    }
    return placeholder_layer(node, state);
}

// A group cannot be clipped: its children flattened into one pixel layer.
Layer merge_group(Layer group, BuildState& state) {
    // The children are flattened without the group's own opacity, mask, style and blend mode.
    // These are copied to the new layer instead, so they take effect once and remain editable.
    Layer merged(state.document.allocate_layer_id(), group.name(), flatten_copies(group.children(), state));
    merged.set_bounds(Rect::from_size(state.document.width(), state.document.height()));
    merged.set_opacity(group.opacity());
    merged.set_visible(group.visible());
    merged.set_lock_flags(group.lock_flags());
    merged.set_color_label(group.color_label());
    // A layer with pixels of its own has nothing to pass through.
    merged.set_blend_mode(group.blend_mode() == BlendMode::pass_through ? BlendMode::normal : group.blend_mode());
    if (group.mask()) {
        merged.set_mask(*group.mask());
    }
    merged.layer_style() = group.layer_style();
    // The group and its children disappear here. If one of them was the active layer, its id would
    // no longer lead anywhere, so the merged layer takes over.
    if (state.active_layer && holds_layer(group, *state.active_layer)) {
        state.active_layer = merged.id();
    }
    return merged;
}

// Clipping attaches a layer to the nearest unclipped one beneath it, whereas Inherit Alpha refers
// to everything below in the group. The two agree only if the list holds one base with clipped
// layers on it; otherwise the layers below are first gathered into one.
void clip_inherit_alpha(const Node& node, Layer& layer, std::vector<Layer>& out, BuildState& state) {
    if (state.node_opaque_below) {
        return;
    }
    if (out.empty()) {
        add_unique(state.read.list(NoticeList::unclipped_inherit_alpha), node.name);
        return;
    }
    // For A with a clipped layer on it this is true and the list stays as it is. For A and B, both
    // unclipped, it is false, and they move into a base group. Starting at the second element is
    // valid because an empty list has already returned.
    const bool one_base = !out.front().clipped() &&
                          std::all_of(out.begin() + 1, out.end(), [](const Layer& below) { return below.clipped(); });
    if (!one_base) {
        Layer base(state.document.allocate_layer_id(), "Inherit Alpha base", LayerKind::group);
        for (Layer& below : out) {
            base.add_child(std::move(below));
        }
        out.clear();
        out.push_back(std::move(base));
        add_unique(state.read.list(NoticeList::inherit_alpha_bases), node.name);
    }
    // Merging comes after the base is made and before the clipping flag is set, since the flag is
    // meant for the merged layer that replaces the group.
    if (layer.kind() == LayerKind::group) {
        layer = merge_group(std::move(layer), state);
        add_unique(state.read.list(NoticeList::merged_inherit_alpha_groups), node.name);
    }
    layer.set_clipped(true);
}

// A filter layer drawn as a filtered copy of everything below it in its list.
Layer filtered_copy(const Node& node, const std::vector<Layer>& below, BuildState& state) {
    // The layers below stay in the list; the copy is laid over them. Its buffer starts at the
    // canvas origin, so pixelize blocks line up with the document.
    PixelBuffer pixels = flatten_copies(below, state);
    (void)apply_krita_filter(*node.filter, pixels, Rect::from_size(pixels.width(), pixels.height()));
    Layer layer(state.document.allocate_layer_id(), node.name, std::move(pixels));
    layer.set_bounds(Rect::from_size(state.document.width(), state.document.height()));
    layer.set_opacity(node.opacity);
    layer.set_visible(node.visible);
    layer.set_color_label(color_label_of(node.color_label));
    // The filter ran on the whole canvas, so the selection becomes a mask that shows the copy only
    // where the filter should apply.
    set_selection_mask(layer, node.selection);
    apply_transparency_masks(layer, node, state);
    add_unique(state.read.list(NoticeList::filtered_copy_layers), node.name + " (" + node.filter->name + ")");
    return layer;
}

void index_node(const Node& node, BuildState& state, std::set<std::string>& style_uuids) {
    if (!node.uuid.empty()) {
        // Stores pointers into the node tree, so the tree must neither move nor change until the
        // layers are built. For a repeated identifier the last node wins, for a repeated name the
        // first, because emplace does not replace.
        state.nodes_by_uuid[normalized_uuid(node.uuid)] = &node;
    }
    state.nodes_by_name.emplace(node.name, &node);
    if (!node.layer_style.empty()) {
        style_uuids.insert(normalized_uuid(node.layer_style));
    }
    index_nodes(node.children, state, style_uuids);
}

}  // namespace

// Makes identifiers comparable, so "{AB-1}" and "ab-1" are the same key. Text stored as a key and
// text looked up must both pass through here.
std::string normalized_uuid(std::string text) {
    std::erase_if(text, [](char c) { return c == '{' || c == '}'; });
    for (char& c : text) {
        // tolower is undefined for negative values other than EOF, which a plain char may hold,
        // hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

void index_nodes(const std::vector<Node>& nodes, BuildState& state, std::set<std::string>& style_uuids) {
    for (const Node& node : nodes) {
        index_node(node, state, style_uuids);
    }
}

std::vector<Layer> build_list(const std::vector<Node>& nodes, BuildState& state) {
    std::vector<Layer> out;
    // Nodes are listed from the top down, while the layers are collected from the bottom up, so
    // the loop runs backwards. Decrementing inside the condition keeps the unsigned index valid,
    // also for an empty list.
    for (std::size_t index = nodes.size(); index-- > 0;) {
        const Node& node = nodes[index];
        // Looks for a covering layer among the nodes further down this list, or in the enclosing
        // lists if the group passes through. It must be set before build_layer, as build_group
        // reads it.
        state.node_opaque_below =
            state.opaque_below || std::any_of(nodes.begin() + static_cast<std::ptrdiff_t>(index) + 1, nodes.end(),
                                              [](const Node& below) { return is_opaque_base(below); });
        // Drawn filter layers need the finished layers beneath them, which out holds at exactly
        // this point.
        if (node.kind == NodeKind::adjustment && node.filter && drawn_filter(*node.filter)) {
            out.push_back(filtered_copy(node, out, state));
            continue;
        }
        std::vector<Layer> above;
        Layer layer = build_layer(node, state, above);
        if (node.inherit_alpha) {
            clip_inherit_alpha(node, layer, out, state);
        }
        out.push_back(std::move(layer));
        // Added directly after their layer and before the next node, because a clipped layer
        // belongs to whatever lies right below it.
        for (Layer& clipped : above) {
            out.push_back(std::move(clipped));
        }
    }
    return out;
}

}  // namespace velmor::kra::detail
