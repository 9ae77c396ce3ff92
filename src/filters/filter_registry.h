#pragma once

// FilterRegistry: the one door to filters. It keeps filter definitions in
// registration order, finds them by id, builds default invocations, validates
// (normalizes) and rescales invocations and recipes against each filter's
// catalog, and applies and renders them.
//
// Threads: a registry is filled before it is shared and only read afterwards;
// any number of threads may then call the const members at once.
// Registration while others read is not supported.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <optional>
#include <string_view>
#include <vector>

namespace velmor {

class FilterRegistry {
public:
    // Throws std::invalid_argument "Filter identifier cannot be empty", "Filter
    // implementation cannot be empty" (no default_apply) or "Filter identifier
    // is already registered", in this order; the registry is then unchanged.
    // The catalog is not looked at.
    void register_filter(FilterDefinition definition);

    // Ids match whole, byte for byte; null when none does.
    [[nodiscard]] const FilterDefinition* find(std::string_view id) const noexcept;
    // In registration order.
    [[nodiscard]] const std::vector<FilterDefinition>& filters() const noexcept { return definitions_; }

    // Runs the definition's default_apply; an unknown id throws
    // std::invalid_argument "Unknown filter identifier".
    void apply(std::string_view id, PixelBuffer& pixels) const;

    // Every parameter's default under its name (the first definition of a
    // name wins), the catalog's schema version, the colours, no guide paths.
    // An unknown or uncatalogued id throws std::invalid_argument "Unknown or
    // uncatalogued filter identifier".
    [[nodiscard]] FilterInvocation default_invocation(std::string_view id, RgbColor foreground,
                                                      RgbColor background) const;

    // The invocation checked against its catalog: defaults filled in, integers
    // clamped to ⌈minimum⌉…⌊maximum⌋, reals to minimum…maximum, unknown names
    // dropped. None for an unknown or uncatalogued id, another schema version,
    // a value of the wrong kind, a non-finite real or a choice that is not
    // byte for byte one of the options. Idempotent; never throws on bad input.
    [[nodiscard]] std::optional<FilterInvocation> normalize(const FilterInvocation& invocation) const;
    [[nodiscard]] bool supports(const FilterInvocation& invocation) const;
    // The recipe test: every entry, enabled or not, has a finite opacity in
    // 0…1, a blend mode from normal (1) to lighter-color (26) and a supported
    // invocation. An empty recipe passes.
    [[nodiscard]] bool supports(const FilterRecipe& recipe) const;

    // The normalized invocation with every pixel-length parameter multiplied
    // by `factor` (integers rounded half away from zero, then clamped as in
    // normalize) and every guide point multiplied. None for a factor that is
    // not finite and above 0, an invocation that does not normalize, or a
    // result that cannot be held.
    [[nodiscard]] std::optional<FilterInvocation> scale(const FilterInvocation& invocation, double factor) const;
    // Every entry scaled, disabled ones too; none when the recipe fails the
    // recipe test or any entry fails to scale.
    [[nodiscard]] std::optional<FilterRecipe> scale(const FilterRecipe& recipe, double factor) const;

    // Applies a normalized copy of the invocation to `pixels` in place through
    // the catalog's executor. Throws std::invalid_argument "Unsupported filter
    // invocation" when it does not normalize or names an uncatalogued filter,
    // FilterCancelled when a report is refused, and whatever the executor
    // throws. Apply works in place: after an exception the buffer may hold
    // rows already filtered. A caller that can cancel, or must not see a
    // partly filtered buffer, filters a copy.
    void apply(const FilterInvocation& invocation, PixelBuffer& pixels, const FilterProgress* progress = nullptr) const;
    // The active entries one after another, each owning an equal phase of the
    // progress and mixed into the buffer by its opacity and blend mode. Throws
    // std::invalid_argument "Unsupported filter recipe" when the recipe fails
    // the recipe test, "Filter recipe changed the pixel format" when a step
    // does; in place like the invocation form: after an exception the earlier
    // steps stay applied.
    void apply(const FilterRecipe& recipe, PixelBuffer& pixels, const FilterProgress* progress = nullptr) const;

    // The catalog's margin for the normalized invocation and source size, at
    // least 0; throws "Unsupported filter invocation" as apply does.
    [[nodiscard]] int output_margin(const FilterInvocation& invocation, int width, int height) const;
    // The catalog's support radius; none when there is none or the
    // invocation does not normalize.
    [[nodiscard]] std::optional<int> translation_invariant_support(const FilterInvocation& invocation) const;
    // The sum over the active entries (0 without any); none when the recipe
    // fails the recipe test, an entry has no or a negative support, or the sum
    // exceeds the int range.
    [[nodiscard]] std::optional<int> translation_invariant_support(const FilterRecipe& recipe) const;

    // Filters a copy of `source`, which covers `bounds`; the source is never
    // changed. With `expand_bounds`, a source with alpha and a margin m above
    // 0, the source is padded by m transparent pixels a side, centre
    // parameters are remapped to stay on the same source pixel, and the result
    // is trimmed to its visible pixels (cut back to `bounds` when none is
    // visible); otherwise the result covers `bounds`. Throws as apply does,
    // and std::overflow_error "Filter result dimensions overflow", "Filter
    // working buffer too large" (more than 2^30 padded pixels, before
    // allocating) or "Filter result bounds overflow".
    [[nodiscard]] FilterRenderResult render(const FilterInvocation& invocation, const PixelBuffer& source, Rect bounds,
                                            bool expand_bounds, const FilterProgress* progress = nullptr) const;
    // The active entries rendered one after another on the running result,
    // each mixed in by its opacity and blend mode over the union of both
    // bounds. `trace` (may be null) receives the running bounds before each
    // entry. Throws as the recipe apply and the invocation render do, and
    // "Filter result bounds overflow" when a union does not fit.
    [[nodiscard]] FilterRenderResult render(const FilterRecipe& recipe, const PixelBuffer& source, Rect bounds,
                                            bool expand_bounds, const FilterProgress* progress = nullptr,
                                            FilterRecipeRenderTrace* trace = nullptr) const;

private:
    [[nodiscard]] const FilterDefinition* find_catalogued(std::string_view id) const noexcept;
    [[nodiscard]] FilterInvocation normalized_or_throw(const FilterInvocation& invocation) const;
    [[nodiscard]] FilterRenderResult render_normalized(const FilterInvocation& normalized, const PixelBuffer& source,
                                                       Rect bounds, bool expand_bounds,
                                                       const FilterProgress* progress) const;

    std::vector<FilterDefinition> definitions_;
};

}  // namespace velmor
