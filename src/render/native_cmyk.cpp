// The 8-bit CMYK render: every layer split into a CMY copy and a K copy whose
// pixels hold inverted inks coded as RGB, both composited through the
// ordinary render tree into a two-plane target, and the finished inks
// converted to RGB through the document's profile.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/black_white_gradient_map.h"
#include "core/adjust/channel_mixer_selective_color.h"
#include "core/adjust/native_gradient_map.h"
#include "core/color/blend_if.h"
#include "core/color/blend_maths.h"
#include "core/color/icc_transform.h"
#include "core/edit/artboards.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_mask.h"
#include "core/vector/shape_layer_raster.h"
#include "core/process/parallel_rows.h"
#include "render/compositor_p.h"
#include "render/group_compositing.h"
#include "render/group_targets.h"
#include "render/native_renders.h"
#include "render/native_renders_p.h"
#include "render/pixel_layer_compositing.h"
#include "render/render_bounds.h"

namespace velmor {

namespace {

using render_detail::CompositeSampleT;
using render_detail::CompositeSnapshotT;
using render_detail::IsolatedClipGroupTargetT;
using render_detail::LayerBoundsOverride;
using render_detail::LayerBoundsOverrides;

// Raised by two for each ink_transforms cache miss, one per direction. Like the counter below it
// is only a statistic, so relaxed ordering is enough: no other data is published through it.
std::atomic<std::uint64_t> g_transform_builds{0};
// Counts the pixels that went through ink_pixels, including the one-row swatches channel_fill
// makes for paint colours. Layers served from imported planes or from the layer cache add nothing.
std::atomic<std::uint64_t> g_separated_pixels{0};

using render_detail::InkTransforms;

// Two isolated planes written together: C, M, Y as the colour of `cmy`, K in
// all three bytes of `k`.
struct NativeTarget {
    // Both planes get the same rect, so one index addresses the same pixel in either. paint relies
    // on this when it uses the CMY index for K as well.
    explicit NativeTarget(Rect rect) : cmy(rect, false, DeepDomain::display), k(rect, false, DeepDomain::display) {}

    IsolatedClipGroupTargetT<RgbColor> cmy;
    IsolatedClipGroupTargetT<RgbColor> k;
    // Stack of the pass-through groups being drawn, pushed and popped by composite_native_layers.
    // The pointers are not owned and refer to layers of the CMY copy, which must outlive the
    // drawing.
    std::vector<const Layer*> group_masks;
    // The two copies of the layer now going through composite_pixel_layer, null at other times.
    // The render tree is handed only the CMY copy, so these pointers are how the target finds the
    // matching K bytes.
    const Layer* current_cmy_layer = nullptr;
    const Layer* current_k_layer = nullptr;

    // Masks of nested groups multiply: two masks of 0.5 at a pixel leave 0.25. With no group on
    // the stack the result is 1, so nothing is held back.
    [[nodiscard]] float group_mask_at(int x, int y) const {
        float m = 1.0f;
        for (const Layer* g : group_masks) {
            m *= layer_mask_alpha_at(*g, x, y);
        }
        return m;
    }

    // The render tree reads colours only for what supported_layers refuses
    // (blend-if, knockout, clipping); this keeps the protocol complete.
    [[nodiscard]] CompositeSampleT<RgbColor> sample_color(int x, int y) const noexcept { return cmy.sample_color(x, y); }

    // Looks up the K ink of the current layer at a canvas position, for calls that bring only a
    // colour. The format must have at least three channels, since three bytes are read.
    [[nodiscard]] RgbColor k_of_current(int x, int y) const {
        if (current_k_layer != nullptr) {
            const Rect b = layer_pixel_bounds(*current_k_layer);
            const PixelBuffer& pixels = current_k_layer->pixels();
            if (x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height && !pixels.empty()) {
                const std::size_t channels = pixels.format().channel_count;
                const std::uint8_t* p =
                    pixels.data().data() +
                    (static_cast<std::size_t>(y - b.y) * static_cast<std::size_t>(pixels.width()) +
                     static_cast<std::size_t>(x - b.x)) *
                        channels;
                return {p[0], p[1], p[2]};
            }
        }
        // Inks are inverted, so 255 means no black. Outside the K copy's pixels, or with no
        // current layer, a colour is therefore painted with its K plate bare.
        return {255, 255, 255};
    }

    // Meeting point for pixels that carry a whole four-ink colour: single colours, rows that
    // cannot be blended plane by plane, and finished isolated groups. Group masks are applied
    // here, so callers pass an alpha without them.
    void paint(int x, int y, RgbColor c, RgbColor kk, float alpha, BlendMode mode) {
        float e = clamp_unit(alpha * group_mask_at(x, y));
        // Dissolve is settled once, before the planes part, and then drawn as normal. Both planes
        // thus share one coverage decision, and a pixel cannot get its CMY without its K.
        if (mode == BlendMode::dissolve) {
            e = dissolve_coverage(x, y, e, 0);
            mode = BlendMode::normal;
        }
        // These modes pick one whole colour, so all four inks must be judged together. With source
        // 200,200,200 and K 128 over backdrop 100,100,100 and K 255, separate planes would take
        // CMY from the backdrop but K from the source, a colour found in neither. Here the sums
        // are 2,560,000 and 2,550,000, so darker_color keeps the backdrop in both planes.
        if (mode == BlendMode::darker_color || mode == BlendMode::lighter_color) {
            const std::ptrdiff_t i = cmy.index_of(x, y);
            if (i < 0) {
                return;
            }
            const auto u = static_cast<std::size_t>(i);
            const RgbColor d = cmy.colors[u];
            const float l = cmy.alpha[u];
            const RgbColor dk = k.index_of(x, y) >= 0 ? k.colors[u] : RgbColor{0, 0, 0};
            // Combined coverage of backdrop and source: 0.5 over 0.5 gives 0.75. It is the divisor
            // in mix, so a pixel with zero coverage must leave before the division.
            const float o = l * (1.0f - e) + e;
            if (!(o > 0.0f)) {
                return;
            }
            // Weighted grey of the CMY bytes times K, left undivided because only the order of the
            // two matters. Integer sums make ties exact, and on a tie both modes keep the
            // backdrop, as the test below is strict.
            const long long us = (30LL * c.r + 59LL * c.g + 11LL * c.b) * kk.r;
            const long long ws = (30LL * d.r + 59LL * d.g + 11LL * d.b) * dk.r;
            const bool source = mode == BlendMode::darker_color ? us < ws : ws < us;
            // Three shares add up to o: backdrop alone, source alone, and the overlap, which takes
            // the chosen colour. With l and e at 0.5, backdrop 100, source 200 and the backdrop
            // chosen, (25 + 50 + 25) / 0.75 gives about 133.
            const auto mix = [&](std::uint8_t dst, std::uint8_t src, std::uint8_t chosen) {
                return static_cast<std::uint8_t>(
                    clamp_byte((dst * l * (1.0f - e) + src * e * (1.0f - l) + chosen * e * l) / o));
            };
            const RgbColor cc = source ? c : d;
            const RgbColor ck = source ? kk : dk;
            cmy.colors[u] = {mix(d.r, c.r, cc.r), mix(d.g, c.g, cc.g), mix(d.b, c.b, cc.b)};
            k.colors[u] = {mix(dk.r, kk.r, ck.r), mix(dk.g, kk.g, ck.g), mix(dk.b, kk.b, ck.b)};
            // Both alphas get the same value, which keeps the planes equal in coverage. Later
            // steps read alpha from the CMY plane alone and trust it for K.
            cmy.alpha[u] = clamp_unit(o);
            k.alpha[u] = clamp_unit(o);
            return;
        }
        // Other modes can run on each plane alone. K sits in three equal bytes, so it is blended
        // as a grey with the same alpha and mode as the colour.
        cmy.composite_color(x, y, c, e, mode);
        k.composite_color(x, y, kk, e, mode);
    }

    void composite_color(int x, int y, RgbColor color, float alpha, BlendMode mode) {
        paint(x, y, color, k_of_current(x, y), alpha, mode);
    }

    void composite_special_fill_color(int x, int y, RgbColor color, float coverage, float fill, float opacity,
                                      BlendMode mode) {
        // The group masks go into coverage, not into fill or opacity, because the special fill
        // formula treats those as separate inputs.
        const float m = group_mask_at(x, y);
        cmy.composite_special_fill_color(x, y, color, coverage * m, fill, opacity, mode);
        k.composite_special_fill_color(x, y, k_of_current(x, y), coverage * m, fill, opacity, mode);
    }

    void store_color(int x, int y, RgbColor color, float alpha) {
        const std::ptrdiff_t i = cmy.index_of(x, y);
        if (i >= 0) {
            cmy.colors[static_cast<std::size_t>(i)] = color;
            cmy.alpha[static_cast<std::size_t>(i)] = clamp_unit(alpha);
        }
        const std::ptrdiff_t j = k.index_of(x, y);
        if (j >= 0) {
            k.alpha[static_cast<std::size_t>(j)] = clamp_unit(alpha);
        }
    }

    // The K copy's bytes beside a run of the CMY copy's pixels (both copies
    // have one format and size); null when the run is not the CMY copy's.
    [[nodiscard]] const std::uint8_t* k_row_of(const std::uint8_t* source, int count, std::uint16_t channels) const {
        // Rows can only be paired while both copies are set, which is the span of one
        // composite_pixel_layer call.
        if (current_cmy_layer == nullptr || current_k_layer == nullptr) {
            return nullptr;
        }
        const std::span<const std::uint8_t> cmy_bytes = current_cmy_layer->pixels().data();
        const std::span<const std::uint8_t> k_bytes = current_k_layer->pixels().data();
        // The run must lie wholly inside the CMY copy's bytes and both buffers must have one size.
        // Only then does the same byte offset name the same pixel in K; a row from some other
        // buffer gives null and the caller looks K up by position.
        if (cmy_bytes.size() != k_bytes.size() || source < cmy_bytes.data() ||
            source + static_cast<std::size_t>(count) * channels > cmy_bytes.data() + cmy_bytes.size()) {
            return nullptr;
        }
        return k_bytes.data() + (source - cmy_bytes.data());
    }

    // Rows of the layer go through both planes' row blends; what needs the
    // whole colour or the group masks goes pixel by pixel.
    void composite_blended_row(int x, int y, const std::uint8_t* source, const float* coverage, int count,
                               std::uint16_t channels, float opacity, BlendMode mode) {
        // A colour needs three bytes per pixel, so rows with fewer channels are dropped along with
        // empty ones.
        if (count < 1 || source == nullptr || channels < 3) {
            return;
        }
        const std::uint8_t* k_source = k_row_of(source, count, channels);
        // The fast path needs a K row to pair with and no group masks, because the planes' own row
        // blends know nothing of the mask stack. The three modes named here need the single
        // decision that paint makes for both planes.
        if (k_source != nullptr && group_masks.empty() && mode != BlendMode::darker_color &&
            mode != BlendMode::lighter_color && mode != BlendMode::dissolve) {
            cmy.composite_blended_row(x, y, source, coverage, count, channels, opacity, mode);
            k.composite_blended_row(x, y, k_source, coverage, count, channels, opacity, mode);
            return;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* p = source + static_cast<std::size_t>(i) * channels;
            // A row without a fourth channel counts as opaque and a null coverage as full. Source
            // alpha 128 at opacity 0.5 and full coverage gives about 0.25. Group masks are left
            // out because paint multiplies them in.
            const float a = opacity * (channels >= 4 ? static_cast<float>(p[3]) / 255.0f : 1.0f) *
                            (coverage != nullptr ? coverage[i] : 1.0f);
            if (!(a > 0.0f)) {
                continue;
            }
            // K comes from the paired row when there is one. Otherwise the colour did not come
            // straight from the CMY copy, and K is read at the pixel's canvas position.
            const RgbColor kk = k_source != nullptr
                                    ? RgbColor{k_source[static_cast<std::size_t>(i) * channels],
                                               k_source[static_cast<std::size_t>(i) * channels + 1],
                                               k_source[static_cast<std::size_t>(i) * channels + 2]}
                                    : k_of_current(x + i, y);
            paint(x + i, y, {p[0], p[1], p[2]}, kk, a, mode);
        }
    }

    // Adjustments run in composite_native_layers, never through the tree.
    void adjust_color(int, int, const AdjustmentSettings&, float) {}
    void adjust_color(int, int, const AdjustmentLut&, float) {}
};

// -- what the render supports -------------------------------------------------

std::optional<AdjustmentSettings> native_adjustment_settings(const Layer& layer) {
    // Settings read from the layer may lack the ink gradient kept from import, so it is attached
    // here. supported_native_layers and composite_native_layers both call this, which makes the
    // check and the drawing see the same settings.
    std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer);
    if (settings && settings->native_gradient_map == nullptr && layer.psd_native_colors() != nullptr &&
        layer.psd_native_colors()->gradient_map != nullptr) {
        // The cast is unchecked, so whatever fills gradient_map on a layer's native colours must
        // store a NativeGradientMap there.
        settings->native_gradient_map =
            std::static_pointer_cast<const NativeGradientMap>(layer.psd_native_colors()->gradient_map);
    }
    return settings;
}

// Only a ramp whose stops are already CMYK can be drawn, since its result is written straight into
// the ink planes.
bool has_ink_ramp(const AdjustmentSettings& settings) {
    return settings.native_gradient_map != nullptr &&
           settings.native_gradient_map->color_space == NativeGradientMap::ColorSpace::cmyk;
}

// channel_fill turns just the plain colour and the gradient's colour stops into inks. Patterns and
// noise gradients take their colours from elsewhere, so they are refused.
bool paint_supported(const VectorFill& paint) {
    if (paint.kind == VectorFillKind::pattern) {
        return false;
    }
    return !(paint.kind == VectorFillKind::gradient && paint.gradient.definition.form == GradientForm::noise);
}

}  // namespace

namespace render_detail {

// Decides for the whole tree before any pixel is prepared. One refused layer at any depth makes
// native_cmyk8 return nothing, and hidden layers count too, as visibility is not looked at.
bool supported_native_layers(const std::vector<Layer>& layers) {
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::adjustment) {
            const std::optional<AdjustmentSettings> settings = native_adjustment_settings(layer);
            if (!settings) {
                return false;
            }
            // These are the kinds composite_native_layers can compute on inks; its last branch
            // takes whatever is neither mixer nor gradient map to be a threshold. Admitting
            // another kind here needs a branch there. Blend modes other than normal are refused
            // because adjustments are written as a plain mix of old and new inks.
            const bool admitted = settings->kind == AdjustmentKind::threshold ||
                                  (settings->kind == AdjustmentKind::channel_mixer &&
                                   settings->channel_mixer.inks.has_value()) ||
                                  (settings->kind == AdjustmentKind::gradient_map && has_ink_ramp(*settings));
            if (!admitted || layer.blend_mode() != BlendMode::normal) {
                return false;
            }
        }
        if (layer.clipped()) {
            return false;
        }
        // A four-byte knko block refuses the layer when its first byte is 1 or 2. Any other value
        // passes and ends the search, while a block of another size is skipped and the search goes
        // on.
        for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
            if (block.key == "knko" && block.payload.size() == 4) {
                if (block.payload[0] == 1 || block.payload[0] == 2) {
                    return false;
                }
                break;
            }
        }
        if (!layer.layer_style().empty() || !layer.layer_style().satins.empty()) {
            return false;
        }
        // A decoded blend-if matters only if it changes something; identity ranges pass.
        if (layer.blend_if_payload_status() == BlendIfPayloadStatus::decoded && !blend_if_is_identity(layer.blend_if())) {
            return false;
        }
        if (layer.restricted_channels() != 0) {
            return false;
        }
        // prepare_pixels redraws a shape in inks only when it has no parts, hence that condition
        // here. Both paints are checked even with the stroke off, but the stroke's blend mode
        // counts only when the stroke is enabled.
        if (const VectorShapeContent* shape = layer.vector_shape()) {
            if (!paint_supported(shape->fill) || !paint_supported(shape->stroke.paint) || !shape->parts.empty() ||
                (shape->stroke.enabled && shape->stroke.blend_mode != BlendMode::normal)) {
                return false;
            }
        }
        if (!supported_native_layers(layer.children())) {
            return false;
        }
    }
    return true;
}

// Returns both transforms for a colour space, keeping the eight most recently used pairs. The key
// is the identity of the space object, not its contents, and the profile is read only on a miss,
// so a given space must come with the same profile each time.
std::shared_ptr<const InkTransforms> ink_transforms(const std::shared_ptr<const PsdNativeColorSpace>& space,
                                                   std::span<const std::uint8_t> profile) {
    using Pair = std::pair<std::shared_ptr<const PsdNativeColorSpace>, std::shared_ptr<const InkTransforms>>;
    static std::mutex mutex;
    static std::list<Pair> entries;
    // The lock is held through the build. Two renders that ask for the same space at once build it
    // one time, at the price of other spaces waiting meanwhile.
    const std::lock_guard lock(mutex);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->first == space) {
            // Moves the hit to the front without copying it, which keeps the list in order of use
            // so that the back is the one to drop.
            entries.splice(entries.begin(), entries, it);
            return entries.front().second;
        }
    }
    auto built = std::make_shared<InkTransforms>();
    built->to_rgb = CmykToRgbTransform::from_icc_profile(profile);
    built->to_cmyk = RgbToCmykTransform::from_icc_profile(profile);
    g_transform_builds.fetch_add(2, std::memory_order_relaxed);
    // The entry owns a reference to the space. Its address therefore cannot be reused by a new
    // space while the entry lives, and comparing pointers stays sound.
    entries.emplace_front(space, built);
    // The ninth space pushes out the least recently used pair. Renders still working with that
    // pair keep it alive through their own shared pointer.
    if (entries.size() > 8) {
        entries.pop_back();
    }
    return built;
}

}  // namespace render_detail

namespace {

// -- ink separation of layers ------------------------------------------------

struct ChannelPixels {
    PixelBuffer cmy;
    PixelBuffer k;
    Rect bounds{};
};

// CMYK8 of `rect` of the source: through the transform, else C=R, M=G, Y=B, K=255.
PixelBuffer ink_pixels(const PixelBuffer& source, Rect rect, const RgbToCmykTransform* to_cmyk) {
    // Negative sizes are clamped to zero, so an empty or inverted rect gives an empty buffer
    // instead of a bad allocation. Otherwise rect must lie inside the source: nothing below clips
    // it.
    PixelBuffer out(std::max(rect.width, 0), std::max(rect.height, 0), PixelFormat{ColorMode::cmyk, BitDepth::u8, 4});
    if (rect.width <= 0 || rect.height <= 0) {
        return out;
    }
    const std::size_t channels = source.format().channel_count;
    const std::span<const std::uint8_t> in = source.data();
    std::uint8_t* dst = out.data().data();
    // Rows are separated on the worker threads: the transform keeps no cache.
    const render_detail::FlattenBands layout = render_detail::flatten_band_layout(rect.width, rect.height);
    parallel_for_row_blocks(rect.height, 64, layout.workers, [&](int first_row, int end_row) {
    // The transform takes packed RGB, so each row is copied without its alpha first. The buffer
    // belongs to one block of rows, and no two workers share it.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rect.width) * 3);
    for (int y = first_row; y < end_row; ++y) {
        const std::uint8_t* src =
            in.data() + (static_cast<std::size_t>(rect.y + y) * static_cast<std::size_t>(source.width()) +
                         static_cast<std::size_t>(rect.x)) *
                            channels;
        std::uint8_t* o = dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.width) * 4;
        for (int x = 0; x < rect.width; ++x) {
            std::memcpy(&row[static_cast<std::size_t>(x) * 3], src + static_cast<std::size_t>(x) * channels, 3);
        }
        // Without a transform the RGB bytes stand in as inverted inks with no black. The fallback
        // in native_cmyk8 multiplies by K over 255, so an untouched 200 comes back as (255 × 200 +
        // 127) / 255 = 200.
        if (to_cmyk != nullptr) {
            to_cmyk->convert(row.data(), o, static_cast<std::size_t>(rect.width));
        } else {
            for (int x = 0; x < rect.width; ++x) {
                std::memcpy(o + static_cast<std::size_t>(x) * 4, &row[static_cast<std::size_t>(x) * 3], 3);
                o[static_cast<std::size_t>(x) * 4 + 3] = 255;
            }
        }
    }
    });
    g_separated_pixels.fetch_add(static_cast<std::uint64_t>(rect.width) * static_cast<std::uint64_t>(rect.height),
                                 std::memory_order_relaxed);
    return out;
}

// A paint with its colours as inks: the imported CMY or K form while the
// paint is unchanged since import, else its colours separated.
VectorFill channel_fill(const VectorFill& fill, bool k, const RgbToCmykTransform* to_cmyk) {
    // The comparison is made on a copy without the variants, so it is the paint itself that is
    // held against its state at import. If they are equal, the stored rendering is used: index 0
    // for CMY, 1 for K.
    if (fill.native_variants != nullptr) {
        VectorFill plain = fill;
        plain.native_variants = nullptr;
        if (plain == fill.native_variants->as_read) {
            return fill.native_variants->channel_renderings[k ? 1 : 0];
        }
    }
    VectorFill out = fill;
    // The converted paint drops its variants, as they describe the RGB paint and not the ink-coded
    // one.
    out.native_variants = nullptr;
    // Gathers pointers to every colour to convert, the plain one first, so one transform call does
    // them all: a gradient with three stops makes a row of four pixels. The stop list must not be
    // resized while these pointers are in use.
    std::vector<RgbColor*> colors{&out.color};
    for (GradientColorStop& stop : out.gradient.definition.color_stops) {
        colors.push_back(&stop.color);
    }
    PixelBuffer row(static_cast<int>(colors.size()), 1, PixelFormat::rgb8());
    std::uint8_t* p = row.data().data();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        p[i * 3] = colors[i]->r;
        p[i * 3 + 1] = colors[i]->g;
        p[i * 3 + 2] = colors[i]->b;
    }
    const PixelBuffer inks = ink_pixels(row, {0, 0, row.width(), 1}, to_cmyk);
    const std::uint8_t* q = inks.data().data();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        *colors[i] = k ? RgbColor{q[i * 4 + 3], q[i * 4 + 3], q[i * 4 + 3]}
                       : RgbColor{q[i * 4], q[i * 4 + 1], q[i * 4 + 2]};
    }
    return out;
}

// Tells whether a layer still has the bytes it was imported with, which decides if its original
// ink planes may be used. Shared storage answers at once; otherwise the bytes are compared.
bool pixels_match_import(std::uint64_t id, std::span<const std::uint8_t> current,
                         std::span<const std::uint8_t> imported) {
    if (current.data() == imported.data() && current.size() == imported.size()) {
        return true;
    }
    // Remembers, per layer id, where an edited layer last differed, so a repeated render can
    // answer from a single byte. It is only a hint: the byte is read again from both buffers, so a
    // stale offset costs a full comparison but cannot give a wrong answer.
    static std::mutex mutex;
    static std::unordered_map<std::uint64_t, std::size_t> last_difference;
    {
        const std::lock_guard lock(mutex);
        if (auto it = last_difference.find(id); it != last_difference.end() && it->second < current.size() &&
                                                it->second < imported.size() &&
                                                current[it->second] != imported[it->second]) {
            return false;
        }
    }
    // The long comparison runs outside the lock, so other layers can be checked at the same time.
    if (current.size() == imported.size() && std::equal(current.begin(), current.end(), imported.begin())) {
        return true;
    }
    // When one buffer is merely longer, the mismatch falls at the end of the shorter. For 400
    // against 800 bytes the stored offset is 400, which fails the bounds test above, and the next
    // call compares in full again.
    const auto mismatch = std::mismatch(current.begin(), current.end(), imported.begin(), imported.end());
    const std::lock_guard lock(mutex);
    // Bounds the table's memory. Clearing it loses nothing but hints.
    if (last_difference.size() >= 4096) {
        last_difference.clear();
    }
    last_difference[id] = static_cast<std::size_t>(mismatch.first - current.begin());
    return false;
}

// Makes the two ink copies of one layer by the best source at hand: a shape is redrawn with ink
// paints, an unedited import uses its own planes, and the rest is separated from RGB. bounds
// places the whole source on the canvas, while window, in source pixels, limits the work to a
// part.
ChannelPixels prepare_pixels(const Layer& layer, const PixelBuffer* replacement, Rect bounds,
                             std::optional<Rect> window, Rect canvas, const PatternStore& patterns,
                             const PsdNativeColorSpace& space, const RgbToCmykTransform* to_cmyk) {
    const VectorShapeContent* shape = layer.vector_shape();
    // Drawing the shape twice with converted paints lets a gradient run between ink values, which
    // separating the finished RGB raster would not do. Replacement pixels skip this route, since
    // they take the place of the layer's own content.
    if (replacement == nullptr && shape != nullptr && shape->fill.kind != VectorFillKind::pattern &&
        shape->stroke.paint.kind != VectorFillKind::pattern && shape->parts.empty()) {
        Layer cmy = layer;
        Layer k = layer;
        VectorShapeContent cmy_shape = *shape;
        VectorShapeContent k_shape = *shape;
        cmy_shape.fill = channel_fill(shape->fill, false, to_cmyk);
        cmy_shape.stroke.paint = channel_fill(shape->stroke.paint, false, to_cmyk);
        k_shape.fill = channel_fill(shape->fill, true, to_cmyk);
        k_shape.stroke.paint = channel_fill(shape->stroke.paint, true, to_cmyk);
        cmy.set_vector_shape(std::move(cmy_shape));
        k.set_vector_shape(std::move(k_shape));
        update_vector_shape_raster(cmy, canvas, &patterns);
        update_vector_shape_raster(k, canvas, &patterns);
        // One bounds serves both, as the copies differ only in colour. The window is not applied
        // here; prepare_layers asks for shapes without one.
        return {cmy.pixels(), k.pixels(), cmy.bounds()};
    }
    const PixelBuffer& source = replacement != nullptr ? *replacement : layer.pixels();
    const int w = source.width();
    const int h = source.height();
    const std::size_t channels = source.format().channel_count;
    const Rect region = window ? *window : Rect{0, 0, w, h};
    ChannelPixels out;
    out.cmy = PixelBuffer(region.width, region.height, source.format());
    out.k = PixelBuffer(region.width, region.height, source.format());
    // The result is placed where the window falls on the canvas: bounds at x 100 with a window at
    // x 20, 50 wide, gives x 120 and width 50.
    out.bounds = window ? Rect{bounds.x + window->x, bounds.y + window->y, window->width, window->height} : bounds;
    if (region.width <= 0 || region.height <= 0) {
        return out;
    }

    const PsdNativeLayerColors* planes = layer.psd_native_colors().get();
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Imported planes are used only if they belong to this very colour space object, cover the
    // same size, and the layer's bytes, alpha included, are unchanged. A single edited byte sends
    // the whole layer through separation. The byte comparison stands last because it can read the
    // entire layer.
    const bool use_planes =
        replacement == nullptr && planes != nullptr && planes->color_space.get() == &space && planes->width == w &&
        planes->height == h && planes->source_layer != nullptr &&
        planes->source_layer->pixels().format() == source.format() &&
        planes->source_layer->pixels().data().size() == source.data().size() &&
        std::all_of(planes->planes.begin(), planes->planes.end(),
                    [count](const std::vector<std::uint8_t>& p) { return p.size() == count; }) &&
        pixels_match_import(layer.id(), source.data(), planes->source_layer->pixels().data());

    PixelBuffer inks;
    if (!use_planes) {
        // Only the region is separated, so a large layer seen through a small window costs no more
        // than the window.
        inks = ink_pixels(source, region, to_cmyk);
    }
    const std::uint8_t* src = source.data().data();
    std::uint8_t* cmy = out.cmy.data().data();
    std::uint8_t* kk = out.k.data().data();
    const std::uint8_t* ink = use_planes ? nullptr : inks.data().data();
    const render_detail::FlattenBands layout = render_detail::flatten_band_layout(region.width, region.height);
    parallel_for_row_blocks(region.height, 64, layout.workers, [&](int first_row, int end_row) {
    for (int row = first_row; row < end_row; ++row) {
        for (int column = 0; column < region.width; ++column) {
            // Two indices are needed: o counts within the region, for the output and separated
            // inks, and s within the full source, for the planes and alpha. With w 1000 and region
            // x 10, y 20, width 50, row 1 and column 2 give o = 52 and s = 21012.
            const std::size_t o = (static_cast<std::size_t>(row) * static_cast<std::size_t>(region.width) +
                                   static_cast<std::size_t>(column));
            const std::size_t s = static_cast<std::size_t>(region.y + row) * static_cast<std::size_t>(w) +
                                  static_cast<std::size_t>(region.x + column);
            std::uint8_t c;
            std::uint8_t m;
            std::uint8_t y;
            std::uint8_t black;
            if (use_planes) {
                c = planes->planes[0][s];
                m = planes->planes[1][s];
                y = planes->planes[2][s];
                black = planes->planes[3][s];
            } else {
                c = ink[o * 4];
                m = ink[o * 4 + 1];
                y = ink[o * 4 + 2];
                black = ink[o * 4 + 3];
            }
            std::uint8_t* pc = cmy + o * channels;
            std::uint8_t* pk = kk + o * channels;
            pc[0] = c;
            pc[1] = m;
            pc[2] = y;
            pk[0] = pk[1] = pk[2] = black;
            // Both copies take the source alpha, so the same layer covers the two planes equally.
            if (channels >= 4) {
                pc[3] = pk[3] = src[s * channels + 3];
            }
        }
    }
    });
    return out;
}

using ChannelCache = render_detail::NativeLayerCache<ChannelPixels>;

// Room for a document's separated layers: an eighth of the machine's memory,
// at least 128 MiB and at most 4 GiB. Ten 4096 × 4096 layers take 1.25 GiB;
// with less room every render would separate most of them again.
std::size_t channel_cache_bytes() {
    constexpr std::uint64_t floor_bytes = 128ull << 20;
    constexpr std::uint64_t ceiling_bytes = 4ull << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    // A failed sysconf returns -1, which makes memory 0 here and the clamp then gives the 128 MiB
    // floor. A machine with 16 GiB gets 2 GiB.
    const std::uint64_t memory =
        pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) : 0;
    return static_cast<std::size_t>(std::clamp(memory / 8, floor_bytes, ceiling_bytes));
}

ChannelCache& channel_cache() {
    // Built on first use and shared by all renders in the process, so the memory size is asked for
    // once.
    static ChannelCache cache(1024, channel_cache_bytes());
    return cache;
}

}  // namespace

std::size_t render_detail::set_separated_layer_cache_limit_for_testing(std::size_t max_bytes) {
    return channel_cache().set_max_bytes(max_bytes);
}

namespace {

struct PrepareContext {
    const Document& document;
    Rect rect;
    const RgbToCmykTransform* to_cmyk;
    const LayerBoundsOverrides* overrides;
};

// Copies the tree twice and replaces colours with inks in place. The two results keep the order
// and nesting of the source, which lets composite_native_layers pair them by index. On false they
// are only partly converted and the caller must discard them.
bool prepare_layers(std::vector<Layer>& cmy_layers, std::vector<Layer>& k_layers, const std::vector<Layer>& source,
                    const PrepareContext& context) {
    cmy_layers = source;
    k_layers = source;
    const Document& document = context.document;
    const Rect canvas{0, 0, document.width(), document.height()};
    const std::shared_ptr<const PsdNativeColorSpace>& space = document.metadata().native_color_space;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const Layer& layer = source[i];
        Layer& cmy = cmy_layers[i];
        Layer& k = k_layers[i];
        const LayerBoundsOverride* entry = render_detail::layer_override_for_render(layer, context.overrides);
        // Visibility and mask overrides go to both copies alike. Drawing reads them from the CMY
        // copy.
        if (entry != nullptr && entry->visible) {
            cmy.set_visible(*entry->visible);
            k.set_visible(*entry->visible);
        }
        if (entry != nullptr && entry->mask_bounds && layer.mask()) {
            LayerMask mask = *layer.mask();
            mask.bounds = *entry->mask_bounds;
            cmy.set_mask(mask);
            k.set_mask(std::move(mask));
        }
        if (layer.kind() == LayerKind::group) {
            if (!prepare_layers(cmy.children(), k.children(), layer.children(), context)) {
                return false;
            }
            // An artboard's paper is a colour too and must be separated. It is stored as
            // background type other, the one composite_native_layers paints, with a CMY colour in
            // one copy and the K value in the other.
            if (layer.artboard()) {
                if (const auto paper = artboard_background_rgba(*layer.artboard())) {
                    VectorFill fill;
                    fill.kind = VectorFillKind::solid;
                    fill.color = {(*paper)[0], (*paper)[1], (*paper)[2]};
                    LayerArtboard cmy_board = *layer.artboard();
                    LayerArtboard k_board = *layer.artboard();
                    cmy_board.background = ArtboardBackground::other;
                    k_board.background = ArtboardBackground::other;
                    cmy_board.background_color = channel_fill(fill, false, context.to_cmyk).color;
                    k_board.background_color = channel_fill(fill, true, context.to_cmyk).color;
                    cmy.set_artboard(std::move(cmy_board));
                    k.set_artboard(std::move(k_board));
                }
            }
            continue;
        }
        // Adjustments have no pixels to separate; they act later on the inks already composited.
        // Only overridden bounds matter here.
        if (layer.kind() == LayerKind::adjustment) {
            if (entry != nullptr) {
                cmy.set_bounds(entry->bounds);
                k.set_bounds(entry->bounds);
            }
            continue;
        }
        const PixelBuffer& pixels = entry != nullptr && entry->pixels != nullptr ? *entry->pixels : layer.pixels();
        if (pixels.empty() && layer.vector_shape() == nullptr) {
            continue;
        }
        // The copying below assumes 8-bit colour in the first three bytes and alpha in a fourth.
        // Any other format gives up the whole render, not just this layer.
        if (!pixels.empty() && pixels.format() != PixelFormat::rgb8() && pixels.format() != PixelFormat::rgba8()) {
            return false;
        }
        ChannelPixels prepared;
        if (entry == nullptr || entry->pixels == nullptr) {
            const Rect b = layer.bounds();
            const Rect placed = intersect_rect(context.rect, {b.x, b.y, pixels.width(), pixels.height()});
            // True when the layer lies entirely within the rendered area. Its separation then
            // serves any later area as well, so it is worth caching.
            const bool whole = placed.width == pixels.width() && placed.height == pixels.height();
            const auto build = [&] {
                return prepare_pixels(layer, nullptr, b, std::nullopt, canvas, document.metadata().pattern_store,
                                      *space, context.to_cmyk);
            };
            if (layer.vector_shape() != nullptr || whole) {
                // The canvas size is part of the key because shapes are rasterised against the
                // canvas. The last argument reports the bytes of both copies, which count towards
                // the cache's limit.
                prepared = channel_cache().find_or_build(
                    {layer.render_revision(), space.get(), document.width(), document.height()}, space, build,
                    [](const ChannelPixels& built) { return built.cmy.data().size() + built.k.data().size(); });
            } else {
                // A partly visible layer is separated only where it shows and is not cached, as
                // the piece fits this area alone. A layer at x -50, 200 wide, in an area starting
                // at 0 gives window x 50 and width 150. The clamps turn a layer wholly outside
                // into an empty window.
                const Rect window{std::max(placed.x - b.x, 0), std::max(placed.y - b.y, 0), std::max(placed.width, 0),
                                  std::max(placed.height, 0)};
                prepared = prepare_pixels(layer, nullptr, b, window, canvas, document.metadata().pattern_store, *space,
                                          context.to_cmyk);
            }
        } else {
            // Size comes from the replacement pixels, not the override's bounds. The result stays
            // out of the cache, whose key is the layer's own revision and says nothing about
            // replaced pixels.
            const Rect origin{entry->bounds.x, entry->bounds.y, pixels.width(), pixels.height()};
            const Rect clip = intersect_rect(context.rect, origin);
            std::optional<Rect> window;
            if (clip.width != pixels.width() || clip.height != pixels.height()) {
                window = Rect{std::max(clip.x - origin.x, 0), std::max(clip.y - origin.y, 0), std::max(clip.width, 0),
                              std::max(clip.height, 0)};
            }
            prepared = prepare_pixels(layer, &pixels, entry->bounds, window, canvas, document.metadata().pattern_store,
                                      *space, context.to_cmyk);
        }
        // With the shape left in place the copies would still carry its RGB paints. Removing it
        // leaves the prepared ink pixels as the layer's content, placed by the bounds of the piece
        // just made.
        cmy.clear_vector_shape();
        k.clear_vector_shape();
        cmy.set_pixels(std::move(prepared.cmy));
        k.set_pixels(std::move(prepared.k));
        cmy.set_bounds(prepared.bounds);
        k.set_bounds(prepared.bounds);
    }
    return true;
}

// -- compositing -------------------------------------------------------------

void composite_native_layers(NativeTarget& target, const std::vector<Layer>& cmy_layers,
                             const std::vector<Layer>& k_layers, Rect rect) {
    // Goes through both trees in step, each layer drawn over those before it. Visibility, opacity,
    // masks and blend modes are read from the CMY copy, as the K copy holds the same ones.
    for (std::size_t i = 0; i < cmy_layers.size(); ++i) {
        const Layer& layer = cmy_layers[i];
        if (!layer.visible() || !(layer.opacity() > 0.0f)) {
            continue;
        }
        if (layer.kind() == LayerKind::adjustment) {
            const std::optional<AdjustmentSettings> settings = native_adjustment_settings(layer);
            if (!settings) {
                continue;
            }
            const CmykMixerWeights weights = cmyk_channel_mixer_weights(settings->channel_mixer);
            const Rect b = layer.bounds();
            // Empty bounds mean the adjustment covers everything being drawn.
            const Rect area = b.width <= 0 || b.height <= 0 ? rect : intersect_rect(rect, b);
            for (int y = area.y; y < area.y + area.height; ++y) {
                for (int x = area.x; x < area.x + area.width; ++x) {
                    const std::ptrdiff_t ci = target.cmy.index_of(x, y);
                    const std::ptrdiff_t ki = target.k.index_of(x, y);
                    const RgbColor c = ci >= 0 ? target.cmy.colors[static_cast<std::size_t>(ci)] : RgbColor{0, 0, 0};
                    const std::uint8_t kv = ki >= 0 ? target.k.colors[static_cast<std::size_t>(ki)].r : 0;
                    // C, M, Y, K order, each inverted: 255 is no ink and 0 is full ink. All three
                    // kinds of adjustment compute their result in this form.
                    const std::array<int, 4> old{c.r, c.g, c.b, kv};
                    std::array<int, 4> now{};
                    if (settings->kind == AdjustmentKind::channel_mixer) {
                        const auto mixed = mix_cmyk_inks(
                            weights,
                            {static_cast<std::uint16_t>(old[0]), static_cast<std::uint16_t>(old[1]),
                             static_cast<std::uint16_t>(old[2]), static_cast<std::uint16_t>(old[3])},
                            255);
                        now = {mixed[0], mixed[1], mixed[2], mixed[3]};
                    } else {
                        const long long lum = 30LL * old[0] + 59LL * old[1] + 11LL * old[2];
                        if (settings->kind == AdjustmentKind::gradient_map) {
                            // The divisor is 255 × 255 × 100, the largest value of K times the
                            // weighted sum, so t runs from 0 at full black to 1 at bare paper.
                            // White CMY with K 128 gives about 0.502.
                            const double t = static_cast<double>(old[3] * lum) / 6502500.0;
                            const auto inks = native_gradient_inks(*settings->native_gradient_map, t);
                            for (int n = 0; n < 4; ++n) {
                                // Brings 16-bit inks to 8 bits with rounding: 65535 is 255 × 257,
                                // so (65535 + 128) / 257 gives 255, and 32768 gives 128.
                                now[n] = (inks[n] + 128) / 257;
                            }
                        } else {
                            // Rounded grey, darkened by K. Inks 200,100,50 with K 255 sum to
                            // 12450, so g is 125; level 128 then yields black and level 125 yields
                            // white. Clamping the level to 1..255 keeps g 0 black and g 255 white
                            // at any setting.
                            const long long g = (old[3] * ((lum + 50) / 100) + 127) / 255;
                            // The result lives in K alone. C, M and Y are emptied, so black areas
                            // print with the black ink only.
                            now = {255, 255, 255, std::clamp(settings->threshold.level, 1, 255) > g ? 0 : 255};
                        }
                    }
                    // The adjustment's strength at this pixel. Enclosing group masks must be
                    // included by hand, since the colours are written to the planes directly and
                    // not through paint.
                    const float s = layer_mask_alpha_at(layer, x, y) * layer.opacity() * layer.fill_opacity() *
                                    target.group_mask_at(x, y);
                    std::array<std::uint8_t, 4> out{};
                    // Moves each ink from old towards new by s: 200 towards 100 at 0.25 gives 175.
                    for (int n = 0; n < 4; ++n) {
                        out[n] = static_cast<std::uint8_t>(
                            clamp_byte(static_cast<float>(now[n] - old[n]) * s + static_cast<float>(old[n])));
                    }
                    if (ci >= 0) {
                        const auto u = static_cast<std::size_t>(ci);
                        target.cmy.colors[u] = {out[0], out[1], out[2]};
                        // An adjustment changes colours but not coverage, so transparent pixels
                        // stay transparent.
                        target.cmy.alpha[u] = clamp_unit(target.cmy.alpha[u]);
                    }
                    if (ki >= 0) {
                        const auto u = static_cast<std::size_t>(ki);
                        target.k.colors[u] = {out[3], out[3], out[3]};
                        target.k.alpha[u] = clamp_unit(target.k.alpha[u]);
                    }
                }
            }
            continue;
        }
        if (layer.kind() == LayerKind::group) {
            // Artboards and groups with reduced fill cannot pass through; they are drawn on a
            // target of their own below.
            const bool pass_through = layer.blend_mode() == BlendMode::pass_through && !layer.artboard() &&
                                      std::min(layer.fill_opacity(), 1.0f) == 1.0f;
            if (pass_through) {
                std::optional<CompositeSnapshotT<RgbColor>> cmy_before;
                std::optional<CompositeSnapshotT<RgbColor>> k_before;
                // The snapshots must be taken before any child paints. Children are drawn at full
                // group strength and the result is then faded by the group's opacity. At full
                // opacity the copies are not needed and are skipped.
                if (layer.opacity() < 1.0f) {
                    cmy_before.emplace(target.cmy, rect);
                    k_before.emplace(target.k, rect);
                }
                // While the group is on the stack its mask weighs on everything its children
                // paint. The pop must match, or the mask would leak onto later layers.
                target.group_masks.push_back(&layer);
                composite_native_layers(target, layer.children(), k_layers[i].children(), rect);
                target.group_masks.pop_back();
                if (cmy_before) {
                    render_detail::fade_toward_snapshot(target.cmy, *cmy_before, rect, layer.opacity());
                    render_detail::fade_toward_snapshot(target.k, *k_before, rect, layer.opacity());
                }
                continue;
            }
            // An artboard clips its children to its own rectangle, while other groups need only
            // the area their layers reach.
            const Rect bounds = layer.artboard() ? layer.artboard()->bounds : layer_render_bounds(layer);
            const Rect area = intersect_rect(rect, bounds);
            if (area.width <= 0 || area.height <= 0) {
                continue;
            }
            // The group's target starts with an empty mask stack. Masks of outer groups are
            // applied once, when the finished group is painted into target, and not on each child
            // as well.
            NativeTarget sub(area);
            // Paper lies opaque under the children. The K value has to come from the K copy's
            // artboard, since the CMY copy holds only three inks.
            if (layer.artboard() && layer.artboard()->background == ArtboardBackground::other &&
                k_layers[i].artboard()) {
                std::fill(sub.cmy.colors.begin(), sub.cmy.colors.end(), layer.artboard()->background_color);
                std::fill(sub.k.colors.begin(), sub.k.colors.end(), k_layers[i].artboard()->background_color);
                std::fill(sub.cmy.alpha.begin(), sub.cmy.alpha.end(), 1.0f);
                std::fill(sub.k.alpha.begin(), sub.k.alpha.end(), 1.0f);
            }
            composite_native_layers(sub, layer.children(), k_layers[i].children(), area);
            const float fill = clamp_unit(layer.fill_opacity());
            for (int y = area.y; y < area.y + area.height; ++y) {
                for (int x = area.x; x < area.x + area.width; ++x) {
                    const auto u = static_cast<std::size_t>(sub.cmy.index_of(x, y));
                    // The finished group acts as a single layer: mask, coverage, opacity and fill
                    // become one weight. Coverage is read from the CMY plane, which matches K, and
                    // paint adds the outer masks and handles modes that need the whole colour.
                    const float weight = layer_mask_alpha_at(layer, x, y) * sub.cmy.alpha[u] * layer.opacity() * fill;
                    target.paint(x, y, sub.cmy.colors[u], sub.k.colors[u], weight, layer.blend_mode());
                }
            }
            continue;
        }
        // The tree composites the CMY copy and calls back into target, which finds K through these
        // pointers. They must be set before the call and are cleared after it so that no later
        // paint picks up this layer's K.
        target.current_cmy_layer = &layer;
        target.current_k_layer = &k_layers[i];
        render_detail::composite_pixel_layer(target, layer, rect, nullptr, true, nullptr, nullptr, nullptr, false,
                                             nullptr, nullptr, false);
        target.current_cmy_layer = nullptr;
        target.current_k_layer = nullptr;
    }
}

}  // namespace

namespace {

// rgba gives converted colours with alpha. inks gives the four composited inks, inverted and
// without alpha.
enum class NativeCmykOutput : int { rgba = 0, inks = 1 };

// Shared by both public renders. No value means this path does not handle the document and the
// caller needs another render, whereas an empty buffer means the request misses the canvas.
std::optional<PixelBuffer> native_cmyk8(const Document& document, Rect rect, const LayerBoundsOverrides* overrides,
                                        NativeCmykOutput output) {
    const std::shared_ptr<const PsdNativeColorSpace>& space = document.metadata().native_color_space;
    if (space == nullptr || space->mode != 4 || space->depth != BitDepth::u8) {
        return std::nullopt;
    }
    if (document.color_state().depth != BitDepth::u8 || !document.color_state().icc_profile.empty()) {
        return std::nullopt;
    }
    if (render_detail::raster_view_context != nullptr) {
        return std::nullopt;
    }
    if (!render_detail::supported_native_layers(document.layers())) {
        return std::nullopt;
    }
    // A document with a single plain pixel layer is turned down if it has no native colours, or if
    // they came from the merged image.
    if (document.layers().size() == 1) {
        const Layer& only = document.layers().front();
        if (only.kind() == LayerKind::pixel && only.vector_shape() == nullptr &&
            (only.psd_native_colors() == nullptr || only.psd_native_colors()->from_merged_image)) {
            return std::nullopt;
        }
    }
    // The result has the size of the clipped area, not of rect: a request at x -10, 50 wide, gives
    // 40 columns. Callers must place it accordingly.
    const Rect area = intersect_rect(rect, {0, 0, document.width(), document.height()});
    if (area.width <= 0 || area.height <= 0) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    const std::span<const std::uint8_t> profile =
        space->icc_profile.empty() ? std::span<const std::uint8_t>(default_cmyk_profile())
                                   : std::span<const std::uint8_t>(space->icc_profile);
    // This reference keeps the transforms alive for the whole render, even if the cache drops
    // them; the context below holds a bare pointer into them.
    const std::shared_ptr<const InkTransforms> transforms = render_detail::ink_transforms(space, profile);

    std::vector<Layer> cmy_layers;
    std::vector<Layer> k_layers;
    const PrepareContext context{document, area, transforms->to_cmyk ? &*transforms->to_cmyk : nullptr, overrides};
    if (!prepare_layers(cmy_layers, k_layers, document.layers(), context)) {
        return std::nullopt;
    }
    // Layers are prepared once for the whole area; row bands composite and
    // convert on their own targets, each writing only its rows of `out`.
    const bool inks_out = output == NativeCmykOutput::inks;
    PixelBuffer out(area.width, area.height,
                    inks_out ? PixelFormat{ColorMode::cmyk, BitDepth::u8, 4} : PixelFormat::rgba8());
    std::uint8_t* po = out.data().data();
    const render_detail::FlattenBands layout = render_detail::flatten_band_layout(area.width, area.height);
    const std::vector<Rect> bands = layout.bands(area);
    // Draws one band from start to finish. Bands share the prepared layers, which are only read by
    // now, and have their own targets and row buffers.
    const auto render_band = [&](const Rect& band) {
        NativeTarget target(band);
        composite_native_layers(target, cmy_layers, k_layers, band);
        const PixelBuffer cmy = target.cmy.to_pixel_buffer();
        const PixelBuffer k = target.k.to_pixel_buffer();
        const std::uint8_t* pc = cmy.data().data();
        const std::uint8_t* pk = k.data().data();
        std::vector<std::uint8_t> inks(static_cast<std::size_t>(band.width) * 4);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(band.width) * 3);
        for (int y = 0; y < band.height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(band.width);
            for (int x = 0; x < band.width; ++x) {
                const std::size_t i = row + static_cast<std::size_t>(x);
                std::memcpy(&inks[static_cast<std::size_t>(x) * 4], pc + i * 4, 3);
                // K was stored in all three colour bytes, so the first is enough.
                inks[static_cast<std::size_t>(x) * 4 + 3] = pk[i * 4];
            }
            // Band rows are offset into the output: area y 100, band y 164 and y 3 give output row
            // 67.
            std::uint8_t* line = po + (static_cast<std::size_t>(band.y - area.y + y) * static_cast<std::size_t>(area.width)) * 4;
            if (inks_out) {
                // The inks as composited; where nothing covers the paper stays bare.
                for (int x = 0; x < band.width; ++x) {
                    const std::size_t i = row + static_cast<std::size_t>(x);
                    std::uint8_t* o = line + static_cast<std::size_t>(x) * 4;
                    // Ink output has no alpha, so an uncovered pixel becomes bare paper, 255 in
                    // all four. A partly covered pixel is written with its composited inks
                    // unchanged.
                    if (pc[i * 4 + 3] == 0) {
                        o[0] = o[1] = o[2] = o[3] = 255;
                    } else {
                        std::memcpy(o, &inks[static_cast<std::size_t>(x) * 4], 4);
                    }
                }
                continue;
            }
            // Converts a whole row at once, uncovered pixels included; those are overwritten with
            // zeros below.
            if (transforms->to_rgb) {
                transforms->to_rgb->convert(inks.data(), rgb.data(), static_cast<std::size_t>(band.width));
            }
            for (int x = 0; x < band.width; ++x) {
                const std::size_t i = row + static_cast<std::size_t>(x);
                const std::uint8_t a = pc[i * 4 + 3];
                std::uint8_t* o = line + static_cast<std::size_t>(x) * 4;
                if (a == 0) {
                    o[0] = o[1] = o[2] = o[3] = 0;
                    continue;
                }
                if (transforms->to_rgb) {
                    std::memcpy(o, &rgb[static_cast<std::size_t>(x) * 3], 3);
                } else {
                    // With no transform, each inverted ink is scaled by K: ink 200 with K 128
                    // gives (128 × 200 + 127) / 255 = 100.
                    const unsigned kk = inks[static_cast<std::size_t>(x) * 4 + 3];
                    for (int n = 0; n < 3; ++n) {
                        o[n] = static_cast<std::uint8_t>((kk * inks[static_cast<std::size_t>(x) * 4 + n] + 127) / 255);
                    }
                }
                o[3] = a;
            }
        }
    };
    // Without a second band or a second worker the area is drawn in one piece, which needs one
    // target for the full area.
    if (bands.size() < 2 || layout.workers < 2) {
        render_band(area);
    } else {
        // Each band is a block of its own, so a worker that finishes early can take the next.
        parallel_for_row_blocks(static_cast<int>(bands.size()), 1, layout.workers, [&](int first, int end) {
            for (int i = first; i < end; ++i) {
                render_band(bands[static_cast<std::size_t>(i)]);
            }
        });
    }
    return out;
}

}  // namespace

std::optional<PixelBuffer> render_native_cmyk8(const Document& document, Rect rect,
                                               const LayerBoundsOverrides* overrides) {
    return native_cmyk8(document, rect, overrides, NativeCmykOutput::rgba);
}

std::optional<PixelBuffer> render_native_cmyk8_inks(const Document& document, Rect rect,
                                                    const LayerBoundsOverrides* overrides) {
    return native_cmyk8(document, rect, overrides, NativeCmykOutput::inks);
}

// The two counters are read one after the other, so during a render they may belong to slightly
// different moments. They run for the life of the process; compare two readings to measure one
// render.
NativeCmykRenderStats native_cmyk_render_stats() noexcept {
    return {g_transform_builds.load(std::memory_order_relaxed), g_separated_pixels.load(std::memory_order_relaxed)};
}

}  // namespace velmor
