#pragma once

// The value types through which the whole system speaks of filters: what a
// filter is and which parameters it takes, one run of a filter, a recipe of
// runs, and the outcome of a render. All are plain values with copy and move;
// copies are independent except that pixel buffers share their bytes until
// one side writes (PixelBuffer's copy on write).

#include "core/color/blend_mode.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmor {

class FilterRegistry;

// The menu group of a filter.
enum class FilterCategory : std::int32_t {
    Adjustments = 1,
    PhotoLooks = 2,
    Blur = 3,
    Sharpen = 4,
    Distort = 5,
    Noise = 6,
    Pixelate = 7,
    Stylize = 8,
    Render = 9,
    Artistic = 10,
};

// "Adjustments", "Photo Looks", …; any other value (0 included) gives "Other".
[[nodiscard]] std::string_view filter_category_text(FilterCategory category) noexcept;

// Integer holds a 64-bit integer, Real a double, Boolean a bool, Choice a
// text equal to one option's value. Other values make every invocation that
// carries the parameter invalid.
enum class FilterParameterKind : std::int32_t {
    Integer = 0,
    Real = 1,
    Boolean = 2,
    Choice = 3,
};

// How dialogs show a value; no effect on the value itself.
enum class FilterParameterUnit : std::int32_t {
    None = 0,
    Percent = 1,
    Pixels = 2,
    Degrees = 3,
};

// What a parameter means geometrically. The padded render remaps CenterX and
// CenterY and rescales real FocusHalfWidth, TransitionWidth, IrisWidth and
// IrisHeight values; the others concern dialogs only.
enum class FilterParameterPresentation : std::int32_t {
    Plain = 0,
    Angle = 1,
    CenterX = 2,     // percent of the image width
    CenterY = 3,     // percent of the image height
    Radius = 4,
    Amplitude = 5,
    Wavelength = 6,
    Phase = 7,
    FocusHalfWidth = 8,  // relative to the shorter image side
    TransitionWidth = 9,
    IrisWidth = 10,   // relative to the image width
    IrisHeight = 11,  // relative to the image height
    Seed = 12,
};

// The alternative's index is the type tag: 0 integer, 1 real, 2 bool, 3 text
// (UTF-8). Build text values from std::string, never from a bare literal.
using FilterParameterValue = std::variant<std::int64_t, double, bool, std::string>;

struct FilterParameterOption {
    std::string value;  // the token stored in invocations
    std::string label;  // shown to the user

    friend bool operator==(const FilterParameterOption&, const FilterParameterOption&) = default;
};

struct FilterParameterDefinition {
    std::string name;         // key in invocations, such as "radius"
    std::string label;        // dialog text, such as "Radius"
    std::string object_name;  // the dialog control's object name, such as "filterRadius"
    FilterParameterKind kind = FilterParameterKind::Integer;
    FilterParameterValue default_value;
    // Absent: unbounded or unspecified.
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> step;
    FilterParameterUnit unit = FilterParameterUnit::None;
    // A length in pixels that FilterRegistry::scale multiplies.
    bool scales_with_image = false;
    std::vector<FilterParameterOption> options;  // Choice parameters only, in display order
    FilterParameterPresentation presentation = FilterParameterPresentation::Plain;
    // Narrow the dialog's slider; minimum and maximum still bound the value.
    std::optional<double> slider_minimum;
    std::optional<double> slider_maximum;
    // A Real parameter that also takes an integer, converted to a double.
    bool accepts_integer = false;

    friend bool operator==(const FilterParameterDefinition&, const FilterParameterDefinition&) = default;
};

struct FilterGuidePoint {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const FilterGuidePoint&, const FilterGuidePoint&) = default;
};

using FilterGuidePath = std::vector<FilterGuidePoint>;

// Names compare as raw bytes and are found without building a key.
using FilterParameterMap = std::map<std::string, FilterParameterValue, std::less<>>;

// One run of one filter.
struct FilterInvocation {
    std::string filter_id;
    std::int32_t schema_version = 1;
    FilterParameterMap parameters;
    RgbColor foreground{0, 0, 0};
    RgbColor background{255, 255, 255};
    // Stroke polylines of a path, in source pixel coordinates, for filters
    // that follow one; empty otherwise.
    std::vector<FilterGuidePath> guide_paths;

    friend bool operator==(const FilterInvocation&, const FilterInvocation&) = default;
};

// One step of a recipe. Valid only with an opacity from 0 to 1 and a blend
// mode from normal (1) to lighter-color (26). Active when enabled with an
// opacity above 0.
struct FilterRecipeEntry {
    FilterInvocation invocation;
    bool enabled = true;
    double opacity = 1.0;
    BlendMode blend_mode = BlendMode::normal;

    friend bool operator==(const FilterRecipeEntry&, const FilterRecipeEntry&) = default;
};

// Entries run first to last.
struct FilterRecipe {
    std::vector<FilterRecipeEntry> entries;

    friend bool operator==(const FilterRecipe&, const FilterRecipe&) = default;
};

// Pixels with the rectangle they cover in the caller's coordinate space;
// bounds.width and bounds.height equal the pixels' size. A copy shares the
// pixels.
struct FilterRenderResult {
    PixelBuffer pixels;
    Rect bounds;
};

// The bounds of a recipe render's running result before each entry, one
// rectangle an entry, active or not.
struct FilterRecipeRenderTrace {
    std::vector<Rect> entry_bounds;
};

// Filters `pixels` in place by an already normalized invocation, keeping its
// size and format; reports to `progress` (may be null) as the contract of
// filter_progress.h says.
using FilterExecutor = std::function<void(const FilterRegistry& registry, const FilterInvocation& invocation,
                                          PixelBuffer& pixels, const FilterProgress* progress)>;
// Pixels by which a result may grow on every side, for a normalized invocation
// and the source's width and height.
using FilterOutputMargin = std::function<int(const FilterInvocation& invocation, int width, int height)>;
// The radius within which each output pixel depends on the input when the
// filter is the same everywhere; none when it depends on the whole image or
// on position.
using FilterTranslationInvariantSupport = std::function<std::optional<int>(const FilterInvocation& invocation)>;

// What a registry knows of a filter beyond its id and name. A filter whose
// executor is empty is uncatalogued: it runs only through its default_apply.
struct FilterCatalogMetadata {
    FilterCategory category{};
    bool adjustment_only = false;  // only wraps an adjustment
    bool fills_canvas = false;     // its output covers the whole canvas
    std::int32_t schema_version = 1;
    std::vector<FilterParameterDefinition> parameters;  // dialog order
    FilterExecutor executor;
    FilterOutputMargin output_margin;                              // empty: 0
    FilterTranslationInvariantSupport translation_invariant_support;  // empty: none
};

struct FilterDefinition {
    std::string id;  // unique in a registry, such as "velmor.filters.gaussian_blur"
    std::string display_name;
    // Applies the filter with its own defaults; never empty in a registry.
    std::function<void(PixelBuffer&)> default_apply;
    FilterCatalogMetadata catalog;
};

// The smallest rectangle holding both (an empty one yields the other
// unchanged); throws std::overflow_error with `message` when an edge or a
// size of the union does not fit an int.
[[nodiscard]] Rect checked_union_bounds(Rect a, Rect b, const char* message);

}  // namespace velmor
