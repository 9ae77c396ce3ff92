/*
 * Keeps the registered filter definitions and checks invocations against them. Normalizing is the
 * central step: it starts from the defaults, lays the accepted given values over them and refuses
 * the whole invocation if one value is unacceptable. Support checks only ask whether normalizing
 * succeeds, and scaling continues from its result. Recipes go through the same steps entry by
 * entry.
 */
#include "filters/filter_registry.h"

#include "core/color/blend_mode.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace velmor {

namespace {

// Exactly 2^63, which a double can hold, whereas the largest 64-bit integer cannot be held
// exactly. Bounds are compared with this before any cast, because converting an out-of-range
// double to an integer is undefined.
constexpr double kTwoPow63 = 9223372036854775808.0;

// v raised to ⌈minimum⌉ and lowered to ⌊maximum⌋, each when present; bounds
// beyond the 64-bit range saturate.
std::int64_t clamp_integer(std::int64_t v, const FilterParameterDefinition& definition) {
    if (definition.minimum) {
        // Rounded inwards, so a minimum of 2.5 admits 3 as the smallest integer.
        const double low = std::ceil(*definition.minimum);
        if (low >= kTwoPow63) {
            v = std::numeric_limits<std::int64_t>::max();
        } else if (low > -kTwoPow63 && v < static_cast<std::int64_t>(low)) {
            v = static_cast<std::int64_t>(low);
        }
    }
    // Applied after the minimum, so the maximum wins if the two bounds cross.
    if (definition.maximum) {
        const double high = std::floor(*definition.maximum);
        if (high < -kTwoPow63) {
            v = std::numeric_limits<std::int64_t>::min();
        } else if (high < kTwoPow63 && v > static_cast<std::int64_t>(high)) {
            v = static_cast<std::int64_t>(high);
        }
    }
    return v;
}

double clamp_real(double v, const FilterParameterDefinition& definition) {
    if (definition.minimum && v < *definition.minimum) {
        v = *definition.minimum;
    }
    if (definition.maximum && v > *definition.maximum) {
        v = *definition.maximum;
    }
    return v;
}

// The value a definition accepts, clamped; none when it is refused.
std::optional<FilterParameterValue> checked_value(const FilterParameterDefinition& definition,
                                                  const FilterParameterValue& value) {
    switch (definition.kind) {
    case FilterParameterKind::Integer:
        if (const auto* v = std::get_if<std::int64_t>(&value)) {
            return clamp_integer(*v, definition);
        }
        // Integer parameters refuse reals, even whole ones such as 3.0.
        return std::nullopt;
    case FilterParameterKind::Real: {
        double v = 0.0;
        if (const auto* real = std::get_if<double>(&value)) {
            // NaN has to be refused here: its comparisons are all false, so clamp_real would let
            // it through.
            if (!std::isfinite(*real)) {
                return std::nullopt;
            }
            v = *real;
        } else if (const auto* integer = std::get_if<std::int64_t>(&value); integer && definition.accepts_integer) {
            v = static_cast<double>(*integer);
        } else {
            return std::nullopt;
        }
        return clamp_real(v, definition);
    }
    case FilterParameterKind::Boolean:
        if (std::holds_alternative<bool>(value)) {
            return value;
        }
        return std::nullopt;
    case FilterParameterKind::Choice:
        if (const auto* text = std::get_if<std::string>(&value)) {
            // The text must equal one of the options exactly; with an empty option list every text
            // is refused.
            for (const FilterParameterOption& option : definition.options) {
                if (option.value == *text) {
                    return value;
                }
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// A scaled value, clamped; none when it cannot be held.
std::optional<FilterParameterValue> scaled_value(const FilterParameterDefinition& definition,
                                                 const FilterParameterValue& value, double factor) {
    if (const auto* real = std::get_if<double>(&value)) {
        const double x = *real * factor;
        // A product that overflows to infinity is refused, not lowered to the maximum.
        if (!std::isfinite(x)) {
            return std::nullopt;
        }
        return clamp_real(x, definition);
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        const double x = static_cast<double>(*integer) * factor;
        // A magnitude of exactly 2^63 passes: the negative one is the smallest 64-bit integer, and
        // the positive one is lowered by one below.
        if (std::fabs(x) > kTwoPow63) {
            return std::nullopt;
        }
        // Halves round away from zero, so 5 scaled by 0.5 gives 2.5 and then 3.
        const double rounded = std::round(x);
        // 2^63 itself is one past the largest integer.
        const std::int64_t v = rounded >= kTwoPow63 ? std::numeric_limits<std::int64_t>::max()
                                                    : static_cast<std::int64_t>(rounded);
        return clamp_integer(v, definition);
    }
    // Booleans and text have no size and come back unchanged.
    return value;
}

// Accepts the modes numbered from normal to lighter_color inclusive, so the result depends on the
// numeric order of the modes.
bool blend_mode_allowed_in_recipes(BlendMode mode) noexcept {
    const std::int32_t v = blend_mode_value(mode);
    return v >= blend_mode_value(BlendMode::normal) && v <= blend_mode_value(BlendMode::lighter_color);
}

}  // namespace

void FilterRegistry::register_filter(FilterDefinition definition) {
    if (definition.id.empty()) {
        throw std::invalid_argument("Filter identifier cannot be empty");
    }
    if (!definition.default_apply) {
        throw std::invalid_argument("Filter implementation cannot be empty");
    }
    // All checks come before the insertion, so a refused definition leaves the registry unchanged.
    // Unique identifiers also mean that find has at most one match.
    if (find(definition.id) != nullptr) {
        throw std::invalid_argument("Filter identifier is already registered");
    }
    definitions_.push_back(std::move(definition));
}

const FilterDefinition* FilterRegistry::find(std::string_view id) const noexcept {
    for (const FilterDefinition& definition : definitions_) {
        if (definition.id == id) {
            return &definition;
        }
    }
    return nullptr;
}

const FilterDefinition* FilterRegistry::find_catalogued(std::string_view id) const noexcept {
    const FilterDefinition* definition = find(id);
    // A filter registered without a catalog executor gives the same null as an unknown one, so it
    // can be neither normalized nor scaled.
    return definition != nullptr && definition->catalog.executor ? definition : nullptr;
}

void FilterRegistry::apply(std::string_view id, PixelBuffer& pixels) const {
    // Uses the plain lookup, so filters without a catalog executor can be applied here too.
    const FilterDefinition* definition = find(id);
    if (definition == nullptr) {
        throw std::invalid_argument("Unknown filter identifier");
    }
    definition->default_apply(pixels);
}

FilterInvocation FilterRegistry::default_invocation(std::string_view id, RgbColor foreground,
                                                    RgbColor background) const {
    const FilterDefinition* definition = find_catalogued(id);
    if (definition == nullptr) {
        throw std::invalid_argument("Unknown or uncatalogued filter identifier");
    }
    FilterInvocation invocation;
    invocation.filter_id = definition->id;
    invocation.schema_version = definition->catalog.schema_version;
    invocation.foreground = foreground;
    invocation.background = background;
    for (const FilterParameterDefinition& parameter : definition->catalog.parameters) {
        invocation.parameters.emplace(parameter.name, parameter.default_value);
    }
    return invocation;
}

std::optional<FilterInvocation> FilterRegistry::normalize(const FilterInvocation& invocation) const {
    const FilterDefinition* definition = find_catalogued(invocation.filter_id);
    // Another schema version is refused outright; parameters are not converted between versions.
    if (definition == nullptr || invocation.schema_version != definition->catalog.schema_version) {
        return std::nullopt;
    }
    // Starting from the defaults fills in parameters that were not given. Names the definition
    // does not know are dropped, as only its own parameters are copied over.
    FilterInvocation result = default_invocation(definition->id, invocation.foreground, invocation.background);
    result.guide_paths = invocation.guide_paths;
    if (invocation.parameters.empty()) {
        return result;
    }
    for (const FilterParameterDefinition& parameter : definition->catalog.parameters) {
        const auto given = invocation.parameters.find(std::string_view(parameter.name));
        if (given == invocation.parameters.end()) {
            continue;
        }
        // Numbers out of range are clamped, but a value of the wrong kind makes the whole
        // invocation fail.
        std::optional<FilterParameterValue> value = checked_value(parameter, given->second);
        if (!value) {
            return std::nullopt;
        }
        // The lookup finds an entry because default_invocation has added one for every parameter
        // of this definition.
        result.parameters.find(std::string_view(parameter.name))->second = std::move(*value);
    }
    return result;
}

bool FilterRegistry::supports(const FilterInvocation& invocation) const {
    return normalize(invocation).has_value();
}

bool FilterRegistry::supports(const FilterRecipe& recipe) const {
    for (const FilterRecipeEntry& entry : recipe.entries) {
        // The finite check is needed for NaN, which would pass both range comparisons. Disabled
        // entries are checked as well, and an empty recipe counts as supported.
        if (!std::isfinite(entry.opacity) || entry.opacity < 0.0 || entry.opacity > 1.0 ||
            !blend_mode_allowed_in_recipes(entry.blend_mode) || !supports(entry.invocation)) {
            return false;
        }
    }
    return true;
}

std::optional<FilterInvocation> FilterRegistry::scale(const FilterInvocation& invocation, double factor) const {
    if (!std::isfinite(factor) || !(factor > 0.0)) {
        return std::nullopt;
    }
    // Values are clamped before scaling and again afterwards. With a maximum of 100 and a factor
    // of 0.5, 150 first becomes 100 and then 50, not 75.
    std::optional<FilterInvocation> result = normalize(invocation);
    if (!result) {
        return std::nullopt;
    }
    // Not null here, since normalizing has just succeeded with the same identifier.
    const FilterDefinition* definition = find_catalogued(invocation.filter_id);
    for (const FilterParameterDefinition& parameter : definition->catalog.parameters) {
        if (!parameter.scales_with_image) {
            continue;
        }
        const auto held = result->parameters.find(std::string_view(parameter.name));
        if (held == result->parameters.end()) {
            continue;
        }
        std::optional<FilterParameterValue> value = scaled_value(parameter, held->second, factor);
        if (!value) {
            return std::nullopt;
        }
        held->second = std::move(*value);
    }
    // Guide points scale by the same factor as the size-dependent parameters, and no limits apply
    // to them.
    for (FilterGuidePath& path : result->guide_paths) {
        for (FilterGuidePoint& point : path) {
            point.x *= factor;
            point.y *= factor;
        }
    }
    return result;
}

std::optional<FilterRecipe> FilterRegistry::scale(const FilterRecipe& recipe, double factor) const {
    if (!std::isfinite(factor) || !(factor > 0.0) || !supports(recipe)) {
        return std::nullopt;
    }
    FilterRecipe result;
    result.entries.reserve(recipe.entries.size());
    for (const FilterRecipeEntry& entry : recipe.entries) {
        // Can still fail for a supported entry, for example when a scaled value no longer fits 64
        // bits. One failing entry then discards the whole recipe, so callers never get a partly
        // scaled one.
        std::optional<FilterInvocation> scaled = scale(entry.invocation, factor);
        if (!scaled) {
            return std::nullopt;
        }
        result.entries.push_back(FilterRecipeEntry{std::move(*scaled), entry.enabled, entry.opacity, entry.blend_mode});
    }
    return result;
}

}  // namespace velmor
