#pragma once

// Offscreen targets, snapshots and target wrappers of the render tree.
//
// IsolatedClipGroupTargetT<Color> is an offscreen rectangle (RgbColor for
// 8-bit renders, DeepRgb for deep ones) that isolated groups, clipping runs
// and the deep flatten composite into before merging into a parent.
// CompositeSnapshotT is a copy of a rectangle of any target, taken before
// later writes. GroupMaskedTarget and ChannelRestrictedTarget wrap any target
// (wrappers included) and offer the target protocol of compositing_target.h
// themselves, so the render tree runs unchanged on a wrapped target.
//
// All of them are plain values used by one thread; a wrapper holds a
// reference to its inner target and must not outlive it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <algorithm>
#include <vector>

#include "core/adjust/adjustment_application.h"
#include "core/adjust/deep_adjuster.h"
#include "core/color/blend_if.h"
#include "core/color/blend_maths.h"
#include "core/color/blend_mode.h"
#include "core/color/deep_blend.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/sample_access.h"
#include "render/compositing_target.h"
#include "render/compositing_target_p.h"
#include "render/group_targets_p.h"

namespace velmor::render_detail {

// Counter of adjustment passes on this thread; a deep target's cached
// adjuster is valid only while it is unchanged.
inline thread_local std::uint64_t adjustment_pass_serial = 0;

// A byte colour as a deep colour: the bytes in display, the sRGB decode
// table (×255) in linear.
[[nodiscard]] inline DeepRgb deep_from_byte(RgbColor c, DeepDomain domain) noexcept {
    if (domain == DeepDomain::linear) {
        const auto& table = linear_from_u8_table();
        return {table[c.r], table[c.g], table[c.b]};
    }
    return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
}

// NaN channels become 0; display values are clamped to 0..255.
[[nodiscard]] inline float sanitize_deep_channel(float v, DeepDomain domain) noexcept {
    if (std::isnan(v)) {
        return 0.0f;
    }
    if (domain == DeepDomain::display) {
        return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    }
    return v;
}

[[nodiscard]] inline DeepRgb sanitize_deep(const DeepRgb& c, DeepDomain domain) noexcept {
    return {sanitize_deep_channel(c[0], domain), sanitize_deep_channel(c[1], domain),
            sanitize_deep_channel(c[2], domain)};
}

template <class Color>
struct CompositeSnapshotT;

// An offscreen rectangle with a colour, an alpha and, in clipping mode, a
// base-coverage plane. Pixels outside `bounds` are outside the target.
//
// Clip rule: until `base_drawn` is set, a write at rate r sets
// A ← (1 − r) × A + r. Once it is set, nothing is written where the base
// coverage m is 0 and elsewhere A ← max(A, (1 − r) × min(m, A) + r × m): the
// alpha moves toward the base coverage and never falls.
template <class Color>
struct IsolatedClipGroupTargetT {
    static constexpr bool is_deep = std::is_same_v<Color, DeepRgb>;
    using color_type = Color;

    // All planes zeroed. The base-coverage plane exists only in clipping mode
    // (`base_drawn` is meant for clipping-mode targets; without the plane it
    // reads as 0 everywhere).
    IsolatedClipGroupTargetT(Rect bounds_, bool clipping_mode_, DeepDomain domain_)
        : bounds(bounds_), clipping_mode(clipping_mode_), domain(domain_) {
        const std::size_t n = plane_size(bounds.width, bounds.height);
        colors.assign(n, Color{});
        alpha.assign(n, 0.0f);
        if (clipping_mode) {
            base_coverage.assign(n, 0.0f);
        }
    }

    Rect bounds;
    std::vector<Color> colors;
    std::vector<float> alpha;
    std::vector<float> base_coverage;
    bool clipping_mode = false;
    bool base_drawn = false;
    DeepDomain domain = DeepDomain::display;
    // The deep instance's adjuster, valid for the settings object at
    // `cached_settings` during the adjustment pass `cached_pass` only.
    const AdjustmentSettings* cached_settings = nullptr;
    std::uint64_t cached_pass = 0;
    std::optional<DeepAdjuster> adjuster;

    [[nodiscard]] int width() const noexcept { return colors.empty() ? 0 : bounds.width; }
    [[nodiscard]] int height() const noexcept { return colors.empty() ? 0 : bounds.height; }
    [[nodiscard]] DeepDomain deep_domain() const noexcept { return domain; }

    // Plane index of a document pixel, or −1 outside.
    [[nodiscard]] std::ptrdiff_t index_of(int x, int y) const noexcept {
        if (colors.empty()) {
            return -1;
        }
        const long long bx = static_cast<long long>(x) - bounds.x;
        const long long by = static_cast<long long>(y) - bounds.y;
        if (bx < 0 || by < 0 || bx >= bounds.width || by >= bounds.height) {
            return -1;
        }
        return static_cast<std::ptrdiff_t>(by * bounds.width + bx);
    }

    // Base coverage of a plane index (0 without a plane).
    [[nodiscard]] float base_at(std::size_t i) const noexcept {
        return i < base_coverage.size() ? base_coverage[i] : 0.0f;
    }

    [[nodiscard]] CompositeSampleT<Color> sample_color(int x, int y) const noexcept {
        const std::ptrdiff_t i = index_of(x, y);
        if (i < 0) {
            return {};
        }
        return {colors[static_cast<std::size_t>(i)], alpha[static_cast<std::size_t>(i)]};
    }

    void store_color(int x, int y, const Color& color, float a) noexcept {
        const std::ptrdiff_t i = index_of(x, y);
        if (i < 0) {
            return;
        }
        if constexpr (is_deep) {
            colors[static_cast<std::size_t>(i)] = sanitize_deep(color, domain);
        } else {
            colors[static_cast<std::size_t>(i)] = color;
        }
        alpha[static_cast<std::size_t>(i)] = clamp_unit(a);
    }

    void composite_color(int x, int y, const Color& color, float source_alpha, BlendMode mode) noexcept {
        const float a = clamp_unit(source_alpha);
        if (!(a > 0.0f)) {
            return;
        }
        const std::ptrdiff_t si = index_of(x, y);
        if (si < 0) {
            return;
        }
        const auto i = static_cast<std::size_t>(si);
        if (base_drawn && !(base_at(i) > 0.0f)) {
            return;
        }
        const float backdrop_alpha = base_drawn ? 1.0f : alpha[i];
        if constexpr (is_deep) {
            colors[i] = sanitize_deep(composite_blended_rgb_deep(color, colors[i], mode, a, backdrop_alpha, domain),
                                      domain);
        } else {
            colors[i] = to_rgb_color(composite_blended_rgb(to_byte_rgb(color), to_byte_rgb(colors[i]), mode, a,
                                                           backdrop_alpha));
        }
        apply_clip_rule(i, a, (1.0f - a) * alpha[i] + a);
    }

    // Deep targets also take byte colours, converted with deep_from_byte.
    // A member template, so that explicit instantiation of 8-bit targets never
    // instantiates it.
    template <typename ByteColor>
        requires(is_deep && std::is_same_v<ByteColor, RgbColor>)
    void composite_color(int x, int y, ByteColor color, float source_alpha, BlendMode mode) noexcept {
        composite_color(x, y, deep_from_byte(color, domain), source_alpha, mode);
    }

    void composite_special_fill_color(int x, int y, const Color& color, float coverage, float fill, float opacity,
                                      BlendMode mode) noexcept {
        const float c = clamp_unit(coverage);
        const float f = clamp_unit(fill);
        const float o = clamp_unit(opacity);
        const float r = c * f * o;
        if (!(r > 0.0f)) {
            return;
        }
        const std::ptrdiff_t si = index_of(x, y);
        if (si < 0) {
            return;
        }
        const auto i = static_cast<std::size_t>(si);
        if (base_drawn && !(base_at(i) > 0.0f)) {
            return;
        }
        const float backdrop_alpha = base_drawn ? 1.0f : alpha[i];
        float new_alpha = 0.0f;
        if constexpr (is_deep) {
            const auto [out, a] =
                composite_special_fill_rgb_deep(color, colors[i], mode, o, f, c, backdrop_alpha, domain);
            colors[i] = sanitize_deep(out, domain);
            new_alpha = a;
        } else {
            const auto [out, a] =
                composite_special_fill_rgb(to_byte_rgb(color), to_byte_rgb(colors[i]), mode, o, f, c, backdrop_alpha);
            colors[i] = to_rgb_color(out);
            new_alpha = a;
        }
        apply_clip_rule(i, r, new_alpha);
    }

    template <typename ByteColor>
        requires(is_deep && std::is_same_v<ByteColor, RgbColor>)
    void composite_special_fill_color(int x, int y, ByteColor color, float coverage, float fill, float opacity,
                                      BlendMode mode) noexcept {
        composite_special_fill_color(x, y, deep_from_byte(color, domain), coverage, fill, opacity, mode);
    }

    // 8-bit only: each channel mixed toward its table entry by
    // clamp_unit(amount); pixels without alpha and the alpha stay as they are.
    // A member template for the same reason as the byte-colour overloads: some
    // compilers instantiate constrained members with the class.
    template <typename Lut>
        requires(!is_deep && std::is_same_v<Lut, AdjustmentLut>)
    void adjust_color(int x, int y, const Lut& lut, float amount) noexcept {
        const float t = clamp_unit(amount);
        const std::ptrdiff_t i = adjustable_index(x, y, t);
        if (i >= 0) {
            RgbColor& c = colors[static_cast<std::size_t>(i)];
            std::uint8_t p[3] = {c.r, c.g, c.b};
            mix_adjusted(p, lut.red[c.r], lut.green[c.g], lut.blue[c.b], t);
            c = {p[0], p[1], p[2]};
        }
    }

    // The adjusted colour mixed in by clamp_unit(amount). The deep instance
    // keeps one DeepAdjuster per settings object and adjustment pass.
    void adjust_color(int x, int y, const AdjustmentSettings& settings, float amount) {
        const float t = clamp_unit(amount);
        const std::ptrdiff_t i = adjustable_index(x, y, t);
        if (i < 0) {
            return;
        }
        Color& c = colors[static_cast<std::size_t>(i)];
        if constexpr (is_deep) {
            if (cached_settings != &settings || cached_pass != adjustment_pass_serial || !adjuster) {
                adjuster.emplace(settings, domain);
                cached_settings = &settings;
                cached_pass = adjustment_pass_serial;
            }
            const std::array<float, 3> a = adjuster->apply(c);
            const float keep = 1.0f - t;
            c = sanitize_deep({a[0] * t + c[0] * keep, a[1] * t + c[1] * keep, a[2] * t + c[2] * keep}, domain);
        } else {
            const RgbColor a = apply_adjustment_to_color(c, settings);
            std::uint8_t p[3] = {c.r, c.g, c.b};
            mix_adjusted(p, a.r, a.g, a.b, t);
            c = {p[0], p[1], p[2]};
        }
    }

    // 8-bit only: blends a run of source pixels into one row, recording the
    // base coverage in clipping mode until the base is drawn.
    template <typename Byte>
        requires(!is_deep && std::is_same_v<Byte, std::uint8_t>)
    void composite_blended_row(int x, int y, const Byte* source, const float* coverage, int count,
                               std::uint16_t channels, float opacity, BlendMode mode) noexcept {
        if (count < 1 || source == nullptr || channels < 3 || colors.empty()) {
            return;
        }
        const long long row = static_cast<long long>(y) - bounds.y;
        if (row < 0 || row >= bounds.height) {
            return;
        }
        long long column = static_cast<long long>(x) - bounds.x;
        if (column >= bounds.width) {
            return;
        }
        if (column < 0) {
            const long long skip = -column;
            if (skip >= count) {
                return;
            }
            count -= static_cast<int>(skip);
            source += skip * channels;
            if (coverage) {
                coverage += skip;
            }
            column = 0;
        }
        const int n = static_cast<int>(std::min<long long>(bounds.width - column, count));
        const std::size_t offset = static_cast<std::size_t>(row * bounds.width + column);
        float* base = base_coverage.empty() ? nullptr : base_coverage.data() + offset;
        const RowAlphaPlanes planes{alpha.data() + offset, base, clipping_mode && !base_drawn && base != nullptr,
                                    base_drawn};
        blend_rgb8_row(reinterpret_cast<std::uint8_t*>(colors.data() + offset), source, coverage, n, channels,
                       opacity, mode, planes);
    }

    // 8-bit: RGBA8 with alpha byte lroundf(clamp_unit(alpha) × 255). Deep:
    // RGBA at 32-bit float in the linear domain, 16-bit in the display one.
    [[nodiscard]] PixelBuffer to_pixel_buffer() const;

    // Composites every covered pixel into `target` with `mode` (dissolve:
    // either fully in normal mode or not at all).
    template <class Target>
    void merge_into(Target& target, BlendMode mode) const;

    // Composites the whole target into `target` as the one layer `layer`
    // (its opacity, group fill, masks, blend-if and blend mode).
    template <class Target>
    void merge_layer_into(Target& target, const Layer& layer, const LayerBlendIf& blend_if,
                          const CompositeSnapshotT<Color>* underlying, std::optional<Rect> mask_bounds) const;

private:
    [[nodiscard]] std::ptrdiff_t adjustable_index(int x, int y, float t) const noexcept {
        if (!(t > 0.0f)) {
            return -1;
        }
        const std::ptrdiff_t i = index_of(x, y);
        return i >= 0 && alpha[static_cast<std::size_t>(i)] > 0.0f ? i : -1;
    }

    void apply_clip_rule(std::size_t i, float r, float unclipped_alpha) noexcept {
        if (!base_drawn) {
            alpha[i] = unclipped_alpha;
            return;
        }
        const float m = base_at(i);
        alpha[i] = std::max(alpha[i], (1.0f - r) * std::min(m, alpha[i]) + r * m);
    }
};

using IsolatedClipGroupTarget8 = IsolatedClipGroupTargetT<RgbColor>;
using IsolatedClipGroupTargetDeep = IsolatedClipGroupTargetT<DeepRgb>;

static_assert(sizeof(RgbColor) == 3, "8-bit isolated rows are read as packed RGB bytes");

template <class T>
struct is_isolated_target : std::false_type {};
template <class Color>
struct is_isolated_target<IsolatedClipGroupTargetT<Color>> : std::true_type {};
template <class T>
inline constexpr bool is_isolated_target_v = is_isolated_target<std::remove_cvref_t<T>>::value;

// A copy of a rectangle of a target; zero where the rectangle reached outside it.
template <class Color>
struct CompositeSnapshotT {
    CompositeSnapshotT() = default;

    template <class Target>
    CompositeSnapshotT(const Target& target, Rect rect) : bounds(rect) {
        static_assert(std::is_same_v<target_color_t<Target>, Color>, "a snapshot keeps the target's colour type");
        const std::size_t n = plane_size(rect.width, rect.height);
        colors.resize(n);
        alpha.resize(n);
        if (n == 0) {
            return;
        }
        if constexpr (is_isolated_target_v<Target>) {
            copy_from_isolated(target);
        } else {
            std::size_t i = 0;
            for (int y = rect.y; y < rect.y + rect.height; ++y) {
                for (int x = rect.x; x < rect.x + rect.width; ++x, ++i) {
                    const auto s = target.sample_color(x, y);
                    colors[i] = s.color;
                    alpha[i] = clamp_unit(s.alpha);
                }
            }
        }
    }

    Rect bounds;
    std::vector<Color> colors;
    std::vector<float> alpha;

    [[nodiscard]] std::ptrdiff_t index_of(int x, int y) const noexcept {
        if (colors.empty()) {
            return -1;
        }
        const long long bx = static_cast<long long>(x) - bounds.x;
        const long long by = static_cast<long long>(y) - bounds.y;
        if (bx < 0 || by < 0 || bx >= bounds.width || by >= bounds.height) {
            return -1;
        }
        return static_cast<std::ptrdiff_t>(by * bounds.width + bx);
    }

    // Colour 0 and alpha 0 outside.
    [[nodiscard]] CompositeSampleT<Color> sample_color(int x, int y) const noexcept {
        const std::ptrdiff_t i = index_of(x, y);
        if (i < 0) {
            return {};
        }
        return {colors[static_cast<std::size_t>(i)], alpha[static_cast<std::size_t>(i)]};
    }

private:
    template <class Target>
    void copy_from_isolated(const Target& target) {
        // Row copies of the overlap; the rest stays zero.
        const Rect overlap = intersect_rect(bounds, target.bounds);
        if (overlap.empty() || target.colors.empty()) {
            return;
        }
        for (int y = overlap.y; y < overlap.y + overlap.height; ++y) {
            const auto dst = static_cast<std::size_t>(index_of(overlap.x, y));
            const auto src = static_cast<std::size_t>(target.index_of(overlap.x, y));
            for (int k = 0; k < overlap.width; ++k) {
                colors[dst + k] = target.colors[src + k];
                alpha[dst + k] = clamp_unit(target.alpha[src + k]);
            }
        }
    }
};

// The snapshots a knockout layer reveals: `shallow` for knockout 1, `deep`
// for knockout 2; a null field reveals transparency.
template <class Color>
struct KnockoutBackdropT {
    const CompositeSnapshotT<Color>* shallow = nullptr;
    const CompositeSnapshotT<Color>* deep = nullptr;
};

// Scales every write by the masks of the enclosing pass-through groups. The
// stack is pushed when a masked group is entered and popped after its
// children. Samples and stores pass unmasked.
template <class Inner>
class GroupMaskedTarget {
public:
    using color_type = target_color_t<Inner>;
    using inner_type = Inner;

    struct MaskEntry {
        const Layer* layer = nullptr;
        std::optional<Rect> mask_bounds;
    };

    explicit GroupMaskedTarget(Inner& inner_) : inner(inner_) {}

    Inner& inner;
    std::vector<MaskEntry> masks;

    // Pushes an entry, with the mask's coverage plane over `window` kept for
    // fast lookups there (pixels outside it ask the layer directly).
    void push_mask(MaskEntry entry, Rect window) {
        masks.push_back(entry);
        planes_.push_back(mask_plane_for_window(*entry.layer, window, entry.mask_bounds));
    }
    void pop_mask() noexcept {
        masks.pop_back();
        planes_.pop_back();
    }

    // Product of the masks at the pixel; 0 as soon as one is 0.
    [[nodiscard]] float mask_factor(int x, int y) const noexcept {
        float f = 1.0f;
        for (std::size_t k = 0; k < masks.size(); ++k) {
            const MaskPlane* plane = k < planes_.size() ? &planes_[k] : nullptr;
            float m = 0.0f;
            if (plane && plane->rect.contains(x, y)) {
                m = plane->values[static_cast<std::size_t>(y - plane->rect.y) * plane->rect.width +
                                  static_cast<std::size_t>(x - plane->rect.x)];
            } else {
                m = mask_alpha_at(*masks[k].layer, x, y, masks[k].mask_bounds);
            }
            f *= m;
            if (!(f > 0.0f)) {
                return 0.0f;
            }
        }
        return f;
    }

    [[nodiscard]] DeepDomain deep_domain() const noexcept { return target_deep_domain(inner); }

    [[nodiscard]] auto sample_color(int x, int y) const noexcept { return inner.sample_color(x, y); }

    template <class Color>
    void store_color(int x, int y, const Color& color, float alpha) {
        inner.store_color(x, y, color, alpha);
    }

    template <class Color>
    void composite_color(int x, int y, const Color& color, float alpha, BlendMode mode) {
        const float f = mask_factor(x, y);
        if (alpha * f > 0.0f) {
            inner.composite_color(x, y, color, alpha * f, mode);
        }
    }

    template <class Color>
    void composite_special_fill_color(int x, int y, const Color& color, float coverage, float fill, float opacity,
                                      BlendMode mode) {
        const float f = mask_factor(x, y);
        if (coverage * f > 0.0f) {
            inner.composite_special_fill_color(x, y, color, coverage * f, fill, opacity, mode);
        }
    }

    // Both forms (lookup table, settings) pass through with the amount scaled.
    template <class Adjustment>
    void adjust_color(int x, int y, const Adjustment& adjustment, float amount) {
        const float f = mask_factor(x, y);
        if (amount * f > 0.0f) {
            inner.adjust_color(x, y, adjustment, amount * f);
        }
    }

    template <class L>
    void profile_compositor_step(const char* step, const L& layer, Rect rect, double milliseconds) const
        requires TargetHasProfileHook<Inner>
    {
        inner.profile_compositor_step(step, layer, rect, milliseconds);
    }

private:
    std::vector<MaskPlane> planes_;
};

template <class T>
struct is_group_masked_target : std::false_type {};
template <class Inner>
struct is_group_masked_target<GroupMaskedTarget<Inner>> : std::true_type {};
template <class T>
inline constexpr bool is_group_masked_target_v = is_group_masked_target<std::remove_cvref_t<T>>::value;

// Keeps the channels a layer excludes as they were: after each write the
// restricted channels get back their premultiplied value from before it.
template <class Inner>
class ChannelRestrictedTarget {
public:
    using color_type = target_color_t<Inner>;

    using inner_type = Inner;

    // `mask`: bit 0 red, bit 1 green, bit 2 blue; a set bit keeps the channel.
    ChannelRestrictedTarget(Inner& inner_, std::uint8_t mask)
        : inner(inner_), restriction_stack{mask}, restricted(static_cast<std::uint8_t>(mask & 7)) {}
    // A restriction stack carried over from another wrapper.
    ChannelRestrictedTarget(Inner& inner_, std::vector<std::uint8_t> stack)
        : inner(inner_), restriction_stack(std::move(stack)) {
        recompute();
    }

    Inner& inner;
    std::vector<std::uint8_t> restriction_stack;
    std::uint8_t restricted = 0;

    // A nested restriction adds its channels for the time it is pushed.
    void push_restriction(std::uint8_t mask) {
        restriction_stack.push_back(mask);
        recompute();
    }
    void pop_restriction() noexcept {
        restriction_stack.pop_back();
        recompute();
    }

    [[nodiscard]] DeepDomain deep_domain() const noexcept { return target_deep_domain(inner); }

    [[nodiscard]] auto sample_color(int x, int y) const noexcept { return inner.sample_color(x, y); }

    template <class Color>
    void store_color(int x, int y, const Color& color, float alpha) {
        inner.store_color(x, y, color, alpha);
    }

    template <class Color>
    void composite_color(int x, int y, const Color& color, float alpha, BlendMode mode) {
        const auto before = inner.sample_color(x, y);
        inner.composite_color(x, y, color, alpha, mode);
        restore_restricted(x, y, before);
    }

    template <class Color>
    void composite_special_fill_color(int x, int y, const Color& color, float coverage, float fill, float opacity,
                                      BlendMode mode) {
        const auto before = inner.sample_color(x, y);
        inner.composite_special_fill_color(x, y, color, coverage, fill, opacity, mode);
        restore_restricted(x, y, before);
    }

    template <class Adjustment>
    void adjust_color(int x, int y, const Adjustment& adjustment, float amount) {
        const auto before = inner.sample_color(x, y);
        inner.adjust_color(x, y, adjustment, amount);
        restore_restricted(x, y, before);
    }

    template <class L>
    void profile_compositor_step(const char* step, const L& layer, Rect rect, double milliseconds) const
        requires TargetHasProfileHook<Inner>
    {
        inner.profile_compositor_step(step, layer, rect, milliseconds);
    }

    // Writes the restricted channels of `before` back, rescaled so that
    // their premultiplied value stays; nothing when no channel changed.
    void restore_restricted(int x, int y, const CompositeSampleT<color_type>& before) {
        const auto after = inner.sample_color(x, y);
        if (!(after.alpha > 0.0f)) {
            return;
        }
        auto color = after.color;
        bool changed = false;
        for (int k = 0; k < 3; ++k) {
            if (!(restricted & (1u << k))) {
                continue;
            }
            float v = static_cast<float>(channel(before.color, k));
            if (after.alpha != before.alpha) {
                v = v * before.alpha / after.alpha;
            }
            if constexpr (std::is_same_v<color_type, DeepRgb>) {
                const float kept = sanitize_deep_channel(v, target_deep_domain(inner));
                if (kept != color[static_cast<std::size_t>(k)]) {
                    color[static_cast<std::size_t>(k)] = kept;
                    changed = true;
                }
            } else {
                const long r = std::lroundf(v);
                const auto kept = static_cast<std::uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
                if (kept != channel(color, k)) {
                    set_channel(color, k, kept);
                    changed = true;
                }
            }
        }
        if (changed) {
            inner.store_color(x, y, color, after.alpha);
        }
    }

private:
    void recompute() noexcept {
        restricted = 0;
        for (const std::uint8_t m : restriction_stack) {
            restricted = static_cast<std::uint8_t>(restricted | (m & 7));
        }
    }
    static std::uint8_t channel(const RgbColor& c, int k) noexcept { return k == 0 ? c.r : (k == 1 ? c.g : c.b); }
    static float channel(const DeepRgb& c, int k) noexcept { return c[static_cast<std::size_t>(k)]; }
    static void set_channel(RgbColor& c, int k, std::uint8_t v) noexcept {
        (k == 0 ? c.r : (k == 1 ? c.g : c.b)) = v;
    }
};

template <class T>
struct is_channel_restricted_target : std::false_type {};
template <class Inner>
struct is_channel_restricted_target<ChannelRestrictedTarget<Inner>> : std::true_type {};
template <class T>
inline constexpr bool is_channel_restricted_target_v = is_channel_restricted_target<std::remove_cvref_t<T>>::value;

// The restricted-channel bits of a layer that count: 0 unless supported.
[[nodiscard]] inline std::uint8_t restricted_channel_mask(const Layer& layer) noexcept {
    return layer.channel_restriction_supported() ? static_cast<std::uint8_t>(layer.restricted_channels() & 7) : 0;
}

// Calls fn(target) for mask 0, else fn with the target restricted to keep
// the masked channels. A target that is already channel-restricted takes the
// mask on its stack for the call instead of being wrapped again, so wrapper
// types never nest without bound; every render function that restricts
// channels goes through here.
template <class Target, class Fn>
void with_channel_restriction(Target& target, std::uint8_t mask, Fn&& fn) {
    mask = static_cast<std::uint8_t>(mask & 7);
    if (mask == 0) {
        fn(target);
        return;
    }
    if constexpr (is_channel_restricted_target_v<Target>) {
        target.push_restriction(mask);
        try {
            fn(target);
        } catch (...) {
            target.pop_restriction();
            throw;
        }
        target.pop_restriction();
    } else {
        ChannelRestrictedTarget<Target> restricted(target, mask);
        fn(restricted);
    }
}

// The flattened content of a clipping run whose base has layer effects,
// drawn in place of the base's own pixels.
struct ClipRunContent {
    const PixelBuffer* content = nullptr;  // RGBA, from IsolatedClipGroupTargetT::to_pixel_buffer
    Rect rect{};                           // the document rectangle `content` covers
    bool overlays_folded = false;          // the base's overlays and satins are already in `content`
};

template <class Color>
PixelBuffer IsolatedClipGroupTargetT<Color>::to_pixel_buffer() const {
    const int w = width();
    const int h = height();
    if constexpr (is_deep) {
        const BitDepth depth = domain == DeepDomain::linear ? BitDepth::f32 : BitDepth::u16;
        PixelBuffer out(w, h, PixelFormat{ColorMode::rgb, depth, 4});
        std::vector<float> row(static_cast<std::size_t>(w) * 4);
        for (int y = 0; y < h; ++y) {
            const std::size_t base = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            for (int x = 0; x < w; ++x) {
                const Color& c = colors[base + static_cast<std::size_t>(x)];
                float* o = row.data() + static_cast<std::size_t>(x) * 4;
                o[0] = c[0];
                o[1] = c[1];
                o[2] = c[2];
                o[3] = clamp_unit(alpha[base + static_cast<std::size_t>(x)]) * 255.0f;
            }
            store_rgba_row(out, y, 0, w, domain, row);
        }
        return out;
    } else {
        PixelBuffer out(w, h, PixelFormat::rgba8());
        if (w == 0 || h == 0) {
            return out;
        }
        std::uint8_t* o = out.data().data();
        const std::size_t n = colors.size();
        for (std::size_t i = 0; i < n; ++i) {
            o[i * 4] = colors[i].r;
            o[i * 4 + 1] = colors[i].g;
            o[i * 4 + 2] = colors[i].b;
            o[i * 4 + 3] = static_cast<std::uint8_t>(std::lroundf(clamp_unit(alpha[i]) * 255.0f));
        }
        return out;
    }
}

template <class Color>
template <class Target>
void IsolatedClipGroupTargetT<Color>::merge_into(Target& target, BlendMode mode) const {
    const int w = width();
    const int h = height();
    if constexpr (!is_deep && TargetHasCompositeBlendedRow<Target>) {
        if (mode != BlendMode::dissolve) {
            for (int row = 0; row < h; ++row) {
                const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(w);
                target.composite_blended_row(bounds.x, bounds.y + row,
                                             reinterpret_cast<const std::uint8_t*>(colors.data() + i),
                                             alpha.data() + i, w, std::uint16_t{3}, 1.0f, mode);
            }
            return;
        }
    }
    for (int row = 0; row < h; ++row) {
        const int y = bounds.y + row;
        std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(w);
        for (int col = 0; col < w; ++col, ++i) {
            const float a = alpha[i];
            if (!(a > 0.0f)) {
                continue;
            }
            const int x = bounds.x + col;
            if (mode == BlendMode::dissolve) {
                if (dissolve_coverage(x, y, a, 0) > 0.0f) {
                    target.composite_color(x, y, colors[i], 1.0f, BlendMode::normal);
                }
            } else {
                target.composite_color(x, y, colors[i], a, mode);
            }
        }
    }
}

namespace detail_merge {

// The blend-if weight of a colour, 1 for an identity side.
template <class Color>
[[nodiscard]] inline float source_weight(const LayerBlendIf& blend_if, const Color& c, DeepDomain domain) noexcept {
    if constexpr (std::is_same_v<Color, DeepRgb>) {
        return blend_if_source_factor_deep(blend_if, c, domain);
    } else {
        (void)domain;
        return static_cast<float>(blend_if_source_alpha_byte(blend_if, c)) / 255.0f;
    }
}

template <class Color>
[[nodiscard]] inline float underlying_weight(const LayerBlendIf& blend_if, const Color& c, DeepDomain domain) noexcept {
    if constexpr (std::is_same_v<Color, DeepRgb>) {
        return blend_if_underlying_factor_deep(blend_if, c, domain);
    } else {
        (void)domain;
        return static_cast<float>(blend_if_underlying_alpha_byte(blend_if, c)) / 255.0f;
    }
}

}  // namespace detail_merge

template <class Color>
template <class Target>
void IsolatedClipGroupTargetT<Color>::merge_layer_into(Target& target, const Layer& layer,
                                                       const LayerBlendIf& blend_if,
                                                       const CompositeSnapshotT<Color>* underlying,
                                                       std::optional<Rect> mask_bounds) const {
    const int w = width();
    const int h = height();
    if (w == 0 || h == 0) {
        return;
    }
    const BlendMode mode = layer.blend_mode() == BlendMode::pass_through ? BlendMode::normal : layer.blend_mode();
    const bool source_ranges = !detail::blend_if_side_is_identity(blend_if, false);
    const bool under = !detail::blend_if_side_is_identity(blend_if, true);
    const float opacity = layer.opacity();
    const float fill = layer.kind() == LayerKind::group ? clamp_unit(layer.fill_opacity()) : 1.0f;
    const MaskPlane plane = mask_plane_for_window(layer, bounds, mask_bounds);
    const bool masked = !plane.values.empty();

    // The weight of pixel i at (x, y); ≤ 0 leaves it out.
    auto weight = [&](std::size_t i, int x, int y) {
        float e = alpha[i] * opacity * fill;
        if (masked) {
            e *= plane.values[i];
        }
        if (!(e > 0.0f)) {
            return 0.0f;
        }
        if (source_ranges) {
            e *= detail_merge::source_weight(blend_if, colors[i], domain);
        }
        if (under) {
            const auto u = underlying ? underlying->sample_color(x, y) : CompositeSampleT<Color>{};
            const float s = clamp_unit(u.alpha);
            e *= 1.0f - s + detail_merge::underlying_weight(blend_if, u.color, domain) * s;
        }
        return e;
    };

    if constexpr (!is_deep && TargetHasCompositeBlendedRow<Target>) {
        if (mode != BlendMode::dissolve) {
            // Rows of weights: one row call composites exactly as the
            // per-pixel calls would.
            constexpr int kChunk = 256;
            float weights[kChunk];
            for (int row = 0; row < h; ++row) {
                const int y = bounds.y + row;
                const std::size_t row_start = static_cast<std::size_t>(row) * static_cast<std::size_t>(w);
                for (int start = 0; start < w; start += kChunk) {
                    const int n = std::min(kChunk, w - start);
                    bool any = false;
                    for (int k = 0; k < n; ++k) {
                        const float e = weight(row_start + static_cast<std::size_t>(start + k), bounds.x + start + k, y);
                        weights[k] = e;
                        any = any || e > 0.0f;
                    }
                    if (any) {
                        target.composite_blended_row(
                            bounds.x + start, y,
                            reinterpret_cast<const std::uint8_t*>(colors.data() + row_start + start), weights, n,
                            std::uint16_t{3}, 1.0f, mode);
                    }
                }
            }
            return;
        }
    }
    for (int row = 0; row < h; ++row) {
        const int y = bounds.y + row;
        std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(w);
        for (int col = 0; col < w; ++col, ++i) {
            const int x = bounds.x + col;
            const float e = weight(i, x, y);
            if (!(e > 0.0f)) {
                continue;
            }
            if (mode == BlendMode::dissolve) {
                if (dissolve_coverage(x, y, e, 0) > 0.0f) {
                    target.composite_color(x, y, colors[i], 1.0f, BlendMode::normal);
                }
            } else {
                target.composite_color(x, y, colors[i], e, mode);
            }
        }
    }
}

}  // namespace velmor::render_detail
