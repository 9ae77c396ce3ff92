/*
 * Runs filter invocations and recipes on pixels, either in place or on a copy that may grow beyond
 * its source. Each public entry point here first validates through normalize or supports, and an
 * executor is reached only with a normalized invocation. An expanding render pads the source,
 * shifts the position parameters to match, runs the in-place apply on the padded buffer and trims
 * the outcome. Recipe calls chain the single-invocation calls over their active entries, each with
 * its own progress phase.
 */
#include "filters/filter_registry.h"

#include "filters/filter_row_bands_p.h"
#include "filters/kernels/trim_transparent_border.h"
#include "filters/recipe_blend_p.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace velmor {

namespace {

constexpr std::int64_t kMaxWorkingPixels = std::int64_t{1} << 30;

bool entry_active(const FilterRecipeEntry& entry) noexcept { return entry.enabled && entry.opacity > 0.0; }

// The recipe loops below must skip by the same test, since they number their phases from 0 and
// rely on staying under this count.
int active_entry_count(const FilterRecipe& recipe) noexcept {
    return static_cast<int>(std::count_if(recipe.entries.begin(), recipe.entries.end(), entry_active));
}

bool replaces_result(const FilterRecipeEntry& entry) noexcept {
    return entry.opacity >= 1.0 && entry.blend_mode == BlendMode::normal;
}

// The step's own sink: a phase of the caller's, or one nobody listens to.
FilterProgress step_progress(const FilterProgress* progress, int phase, int phases) {
    // With nobody listening the step gets a default FilterProgress, so filter_progress_phase is
    // called only with a non-null progress that has a callback.
    if (progress == nullptr || !progress->callback) {
        return {};
    }
    return filter_progress_phase(progress, phase, phases);
}

// Keeps a centre (percent of extent e, 0 the first pixel, 100 the last) on
// the same source pixel once the extent is padded by m a side.
void remap_center_parameter_for_padding(FilterInvocation& invocation, const FilterParameterDefinition& definition,
                                        int extent, int margin) {
    if (definition.presentation != FilterParameterPresentation::CenterX &&
        definition.presentation != FilterParameterPresentation::CenterY) {
        return;
    }
    const auto held = invocation.parameters.find(std::string_view(definition.name));
    if (held == invocation.parameters.end()) {
        return;
    }
    // Widened to 64 bits so that doubling the margin cannot overflow; a padded extent under 2
    // would leave the remapping a divisor of zero or less.
    const std::int64_t padded = 2 * std::int64_t{margin} + extent;
    if (padded < 2) {
        return;
    }
    // The percent becomes a pixel index, moves by the margin, and becomes a percent of the padded
    // span. With extent 101 and margin 50, 0 maps to (0 + 50) * 100 / 200 = 25, 50 stays 50 and
    // 100 maps to 75. An extent of 1 has span 0, so every percent lands on its single pixel.
    const auto remapped = [&](double v) {
        const double span = extent >= 2 ? static_cast<double>(extent - 1) : 0.0;
        return (std::clamp(v, 0.0, 100.0) * span / 100.0 + margin) * 100.0 / static_cast<double>(padded - 1);
    };
    if (auto* real = std::get_if<double>(&held->second)) {
        *real = remapped(*real);
    } else if (auto* integer = std::get_if<std::int64_t>(&held->second)) {
        *integer = static_cast<std::int64_t>(std::round(remapped(static_cast<double>(*integer))));
    }
}

void scale_real_parameter(FilterInvocation& invocation, const FilterParameterDefinition& definition, double ratio) {
    const auto held = invocation.parameters.find(std::string_view(definition.name));
    if (held == invocation.parameters.end()) {
        return;
    }
    if (auto* real = std::get_if<double>(&held->second)) {
        *real *= ratio;
    }
}

// Shrinks a relative size by as much as its reference side grew, so it spans the same pixels:
// extent 100 and margin 50 give 100 / 200 = 0.5, and a size of 40 percent becomes 20 percent of
// 200, still 40 pixels. The two maxima keep an extent of 0 from giving a zero ratio or a division
// by zero.
double padding_ratio(int extent, int margin) {
    return static_cast<double>(std::max(extent, 1)) / static_cast<double>(std::max<std::int64_t>(extent + 2 * std::int64_t{margin}, 1));
}

// The invocation adjusted to a source padded by `margin` a side.
FilterInvocation adjusted_for_padding(const FilterInvocation& normalized, const FilterCatalogMetadata& catalog,
                                      int width, int height, int margin) {
    FilterInvocation adjusted = normalized;
    // Padding adds the same amount to both sides, so the shorter side stays the shorter one and
    // its ratio holds for the padded buffer.
    const int shorter = std::min(width, height);
    for (const FilterParameterDefinition& definition : catalog.parameters) {
        switch (definition.presentation) {
        case FilterParameterPresentation::CenterX:
            remap_center_parameter_for_padding(adjusted, definition, width, margin);
            break;
        case FilterParameterPresentation::CenterY:
            remap_center_parameter_for_padding(adjusted, definition, height, margin);
            break;
        case FilterParameterPresentation::FocusHalfWidth:
        case FilterParameterPresentation::TransitionWidth:
            scale_real_parameter(adjusted, definition, padding_ratio(shorter, margin));
            break;
        case FilterParameterPresentation::IrisWidth:
            scale_real_parameter(adjusted, definition, padding_ratio(width, margin));
            break;
        case FilterParameterPresentation::IrisHeight:
            scale_real_parameter(adjusted, definition, padding_ratio(height, margin));
            break;
        default:
            break;
        }
    }
    return adjusted;
}

// `source` in the middle of a transparent buffer `margin` larger on every
// side; the caller has checked the padded size.
PixelBuffer padded_copy(const PixelBuffer& source, int margin) {
    PixelBuffer padded(source.width() + 2 * margin, source.height() + 2 * margin, source.format());
    if (source.empty()) {
        return padded;
    }
    const std::size_t pixel_bytes = bytes_per_pixel(source.format());
    const std::size_t row_bytes = source.stride_bytes();
    const std::size_t padded_stride = padded.stride_bytes();
    const std::size_t offset = static_cast<std::size_t>(margin) * padded_stride + static_cast<std::size_t>(margin) * pixel_bytes;
    const std::uint8_t* from = source.data().data();
    std::uint8_t* to = padded.data().data() + offset;
    // Both pointers are fetched before the split, so the bands only do arithmetic on them and
    // write separate rows. The work per row is its pixel count: a 2048 × 2048 source, 4194304
    // pixels, is the smallest square one to be handed to the pool.
    filter_detail::for_row_bands(source.height(), source.width(), [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            std::memcpy(to + static_cast<std::size_t>(r) * padded_stride, from + static_cast<std::size_t>(r) * row_bytes,
                        row_bytes);
        }
    });
    return padded;
}

}  // namespace

// Callers follow this with find_catalogued and use its result without a null check, which holds
// because normalize gives none for an id that is unknown or uncatalogued.
FilterInvocation FilterRegistry::normalized_or_throw(const FilterInvocation& invocation) const {
    std::optional<FilterInvocation> normalized = normalize(invocation);
    if (!normalized) {
        throw std::invalid_argument("Unsupported filter invocation");
    }
    return std::move(*normalized);
}

void FilterRegistry::apply(const FilterInvocation& invocation, PixelBuffer& pixels,
                           const FilterProgress* progress) const {
    const FilterInvocation normalized = normalized_or_throw(invocation);
    const FilterDefinition* definition = find_catalogued(normalized.filter_id);
    definition->catalog.executor(*this, normalized, pixels, progress);
}

void FilterRegistry::apply(const FilterRecipe& recipe, PixelBuffer& pixels, const FilterProgress* progress) const {
    if (!supports(recipe)) {
        throw std::invalid_argument("Unsupported filter recipe");
    }
    if (recipe.entries.empty()) {
        return;
    }
    const int phases = std::max(active_entry_count(recipe), 1);
    int phase = 0;
    for (const FilterRecipeEntry& entry : recipe.entries) {
        if (!entry_active(entry)) {
            continue;
        }
        // The phase advances for active entries only: of three entries with the middle one
        // disabled, the outer two get phases 0 and 1 of 2.
        const FilterProgress step = step_progress(progress, phase++, phases);
        if (replaces_result(entry)) {
            apply(entry.invocation, pixels, &step);
            continue;
        }
        // Must be taken before the filter runs, as it holds the pixels the blend goes over. It
        // shares their bytes until the executor writes, when copy on write separates the two.
        FilterRenderResult under{pixels, Rect::from_size(pixels.width(), pixels.height())};
        apply(entry.invocation, pixels, &step);
        FilterRenderResult over{pixels, Rect::from_size(pixels.width(), pixels.height())};
        pixels = filter_detail::blend_recipe_result(std::move(under), std::move(over), entry.opacity, entry.blend_mode)
                     .pixels;
    }
}

int FilterRegistry::output_margin(const FilterInvocation& invocation, int width, int height) const {
    const FilterInvocation normalized = normalized_or_throw(invocation);
    const FilterCatalogMetadata& catalog = find_catalogued(normalized.filter_id)->catalog;
    return catalog.output_margin ? std::max(catalog.output_margin(normalized, width, height), 0) : 0;
}

std::optional<int> FilterRegistry::translation_invariant_support(const FilterInvocation& invocation) const {
    const std::optional<FilterInvocation> normalized = normalize(invocation);
    if (!normalized) {
        return std::nullopt;
    }
    const FilterCatalogMetadata& catalog = find_catalogued(normalized->filter_id)->catalog;
    if (!catalog.translation_invariant_support) {
        return std::nullopt;
    }
    return catalog.translation_invariant_support(*normalized);
}

std::optional<int> FilterRegistry::translation_invariant_support(const FilterRecipe& recipe) const {
    if (!supports(recipe)) {
        return std::nullopt;
    }
    std::int64_t sum = 0;
    for (const FilterRecipeEntry& entry : recipe.entries) {
        if (!entry_active(entry)) {
            continue;
        }
        const std::optional<int> support = translation_invariant_support(entry.invocation);
        if (!support || *support < 0) {
            return std::nullopt;
        }
        // Radii add up along the chain: 3 followed by 5 lets an output pixel depend on input up to
        // 8 away. Checking after each addition keeps the 64-bit sum within twice INT_MAX.
        sum += *support;
        if (sum > INT_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<int>(sum);
}

FilterRenderResult FilterRegistry::render(const FilterInvocation& invocation, const PixelBuffer& source, Rect bounds,
                                          bool expand_bounds, const FilterProgress* progress) const {
    return render_normalized(normalized_or_throw(invocation), source, bounds, expand_bounds, progress);
}

FilterRenderResult FilterRegistry::render_normalized(const FilterInvocation& normalized, const PixelBuffer& source,
                                                     Rect bounds, bool expand_bounds,
                                                     const FilterProgress* progress) const {
    const FilterCatalogMetadata& catalog = find_catalogued(normalized.filter_id)->catalog;
    int margin = 0;
    // Without a fourth channel there is no transparency to grow into, so the margin stays 0 and
    // the result covers the given bounds.
    if (expand_bounds && source.format().channel_count > 3 && catalog.output_margin) {
        margin = std::max(catalog.output_margin(normalized, source.width(), source.height()), 0);
    }
    if (margin == 0) {
        FilterRenderResult result{source, bounds};
        catalog.executor(*this, normalized, result.pixels, progress);
        return result;
    }

    // Everything is checked before the padded buffer is allocated: its size,
    // its pixel count, and that its origin and far edges are canvas coordinates.
    const std::int64_t padded_width = std::int64_t{source.width()} + 2 * std::int64_t{margin};
    const std::int64_t padded_height = std::int64_t{source.height()} + 2 * std::int64_t{margin};
    if (padded_width > INT_MAX || padded_height > INT_MAX) {
        throw std::overflow_error("Filter result dimensions overflow");
    }
    // Both sides are known to fit an int by now, so this 64-bit product stays below 2^62 and
    // cannot overflow.
    if (padded_width * padded_height > kMaxWorkingPixels) {
        throw std::overflow_error("Filter working buffer too large");
    }
    const std::int64_t left = std::int64_t{bounds.x} - margin;
    const std::int64_t top = std::int64_t{bounds.y} - margin;
    if (left < INT_MIN || top < INT_MIN || left + padded_width > INT_MAX || top + padded_height > INT_MAX) {
        throw std::overflow_error("Filter result bounds overflow");
    }
    PixelBuffer padded = padded_copy(source, margin);
    const FilterInvocation adjusted = adjusted_for_padding(normalized, catalog, source.width(), source.height(), margin);
    // Going through apply normalizes a second time, so shifted and rescaled values are clamped to
    // the catalog's ranges again before the executor sees them.
    apply(adjusted, padded, progress);
    const Rect padded_bounds{static_cast<int>(left), static_cast<int>(top), padded.width(), padded.height()};
    // Trimming has to finish before the buffer is moved into the result; folded into the braces
    // below, it would run after the move, since they evaluate left to right.
    const Rect trimmed = trim_transparent_border(padded, padded_bounds, bounds);
    return FilterRenderResult{std::move(padded), trimmed};
}

FilterRenderResult FilterRegistry::render(const FilterRecipe& recipe, const PixelBuffer& source, Rect bounds,
                                          bool expand_bounds, const FilterProgress* progress,
                                          FilterRecipeRenderTrace* trace) const {
    if (!supports(recipe)) {
        throw std::invalid_argument("Unsupported filter recipe");
    }
    if (trace != nullptr) {
        trace->entry_bounds.clear();
        trace->entry_bounds.reserve(recipe.entries.size());
    }
    FilterRenderResult running{source, bounds};
    if (recipe.entries.empty()) {
        return running;
    }
    const int phases = std::max(active_entry_count(recipe), 1);
    int phase = 0;
    for (const FilterRecipeEntry& entry : recipe.entries) {
        // Recorded before inactive entries are skipped, so index i in the trace belongs to entry i
        // of the recipe.
        if (trace != nullptr) {
            trace->entry_bounds.push_back(running.bounds);
        }
        if (!entry_active(entry)) {
            continue;
        }
        const FilterProgress step = step_progress(progress, phase++, phases);
        // Each step starts from the bounds the last one left, so growth accumulates: with margins
        // of 10 and 5, the second step may reach 15 pixels beyond the original bounds. The running
        // result is replaced only after the call returns, because the call reads its pixels.
        FilterRenderResult filtered = render(entry.invocation, running.pixels, running.bounds, expand_bounds, &step);
        if (replaces_result(entry)) {
            running = std::move(filtered);
        } else {
            running = filter_detail::blend_recipe_result(std::move(running), std::move(filtered), entry.opacity,
                                                         entry.blend_mode);
        }
    }
    return running;
}

}  // namespace velmor
