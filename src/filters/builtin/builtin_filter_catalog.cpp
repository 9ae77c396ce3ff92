/*
 * Describes the built-in filters as metadata looked up by id. A constant table gives each id a
 * category plus two enum values, and margin_function and support_function turn those into
 * callables that read an invocation and answer in pixels. The sizing helpers apply the defaults
 * and limits of the filter routines themselves, so the two sides have to change together.
 * builtin_filter_catalog joins a table row with the filter's parameter definitions and the common
 * executor, while builtin_filter_ids exposes the ids in table order.
 */
#include "filters/builtin/builtin_filter_catalog.h"

#include "filters/builtin/builtin_filter_executor.h"
#include "filters/builtin/builtin_filter_parameters.h"
#include "filters/filter_parameter_reading.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <utility>

namespace velmor {

namespace {

using Category = FilterCategory;

// Serves as both margin and support of the box blur, with the default and range that box_blur
// applies to its radius.
int box_radius(const FilterInvocation& invocation) {
    return std::clamp(filter_value(invocation, "radius", 1), 1, 2000);
}

int three_sigma(const FilterInvocation& invocation, double fallback) {
    const double r = filter_number(invocation, "radius", fallback);
    if (r < 0.1) {
        return 1;
    }
    return static_cast<int>(std::ceil(3.0 * std::min(r, 1000.0)));
}

// Rounds halves up, so 5.5 gives 6, after limiting the radius to 1…100 as surface_blur does.
int surface_radius(const FilterInvocation& invocation) {
    const double r = filter_number(invocation, "radius", 5.0);
    if (r < 1.0) {
        return 1;
    }
    return static_cast<int>(std::floor(std::min(r, 100.0) + 0.5));
}

// The reach of a polygonal aperture kernel sampled in steps of about a sixth of its radius.
int aperture(const FilterInvocation& invocation, bool lens_blur) {
    // The two filters store their size under different keys and with different limits, radius up
    // to 100 for lens blur and blur up to 500 for iris blur, but share the default of 15.
    const double r = filter_number(invocation, lens_blur ? "radius" : "blur", 15.0);
    const double x = r < 0.0 ? 0.0 : std::min(r, lens_blur ? 100.0 : 500.0);
    if (x <= 0.0) {
        return 0;
    }
    // Rounds up to whole steps and adds room: a radius of 15 has c = 15 and s = 3, which gives 3 ·
    // (5 + 2) = 21. The integer division drops the remainder, yet the added 2 keeps the result
    // more than one full step beyond c. A tiny radius such as 0.5 has c = 1 and s = 1 and gives 3.
    const auto c = static_cast<int>(std::ceil(x));
    const int s = std::max(1, static_cast<int>(std::ceil(x / 6.0)));
    return s * (c / s + 2);
}

// Limits the blur to 0…500 as tilt_shift_blur does and rounds up, so 12.2 needs 13 pixels.
int tilt_shift(const FilterInvocation& invocation) {
    const double r = filter_number(invocation, "blur", 15.0);
    return r < 0.0 ? 0 : static_cast<int>(std::ceil(std::min(r, 500.0)));
}

// Used unchanged as the margin and with one pixel added as the support.
int motion_distance(const FilterInvocation& invocation) {
    return std::clamp(filter_value(invocation, "distance", 12), 1, 2000);
}

// How far a spin about the centre carries the image's corners beyond it. The
// centred case is a separate, smaller estimate.
int radial_sweep(const FilterInvocation& invocation, int width, int height) {
    const double cx = filter_number(invocation, "center_x", 50.0);
    const double cy = filter_number(invocation, "center_y", 50.0);
    int amount = filter_value(invocation, "amount", 35);
    // Exact comparison is enough, since 50.0 is representable and is also the default. A centre
    // even slightly off takes the corner sweep below.
    if (cx == 50.0 && cy == 50.0) {
        amount = std::min(amount, 100);
        if (amount <= 0) {
            return 0;
        }
        const double w = width;
        const double h = height;
        // Diagonal minus shorter side; half of it is how far a corner can pass the nearer edges in
        // a full spin. For 400 × 300 that is 500 - 300 = 200, so amount 100 gives 100 and amount
        // 35 gives 35. The result stops at 256.
        const double d = std::sqrt(w * w + h * h) - std::min(w, h);
        return static_cast<int>(std::clamp(std::ceil(amount * (d * 0.5) / 100.0), 0.0, 256.0));
    }
    if (amount < 0) {
        return 0;
    }
    amount = std::min(amount, 100);
    if (height <= 0 || width <= 0 || amount == 0) {
        return 0;
    }
    // Same default and limits as radial_blur. The minimum of 4 also keeps samples - 1 from being
    // zero in the division below.
    const int samples = std::clamp(filter_value(invocation, "samples", 16), 4, 32);
    // Coordinates are pixel indices, so the far corner is size - 1 and the pivot follows the same
    // formula as centre_in_pixels.
    const double last_x = static_cast<double>(width) - 1.0;
    const double last_y = static_cast<double>(height) - 1.0;
    const double px = std::clamp(cx, 0.0, 100.0) * last_x / 100.0;
    const double py = std::clamp(cy, 0.0, 100.0) * last_y / 100.0;
    // Amount 100 stands for a full turn of 360° and 25 for 90°, in radians. The negative sign only
    // reverses the order of the angles, because they lie symmetrically around zero.
    const double span = amount * 3.6 * std::numbers::pi / -180.0;
    // The box starts as the image itself, so rotated corners can only enlarge it and the
    // overshoots below cannot be negative.
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = last_x;
    double max_y = last_y;
    const std::array<std::pair<double, double>, 4> corners{{{0.0, 0.0}, {last_x, 0.0}, {0.0, last_y}, {last_x, last_y}}};
    for (int i = 0; i < samples; ++i) {
        // Spreads the angles evenly over the span with both ends included; five samples use -0.5,
        // -0.25, 0, 0.25 and 0.5 of it.
        const double theta = (static_cast<double>(i) / static_cast<double>(samples - 1) - 0.5) * span;
        const double cos_t = std::cos(theta);
        const double sin_t = std::sin(theta);
        for (const auto& [x, y] : corners) {
            // Standard rotation of the corner about the pivot (px, py), which need not be the
            // image centre.
            const double rx = px + (x - px) * cos_t - (y - py) * sin_t;
            const double ry = py + (x - px) * sin_t + (y - py) * cos_t;
            min_x = std::min(min_x, rx);
            min_y = std::min(min_y, ry);
            max_x = std::max(max_x, rx);
            max_y = std::max(max_y, ry);
        }
    }
    // A single margin has to cover all four sides, so the largest overshoot decides.
    const double e = std::max({-min_x, -min_y, max_x - last_x, max_y - last_y, 0.0});
    if (e <= 0.0) {
        return 0;
    }
    // Rounds up and adds one spare pixel, so an overshoot of 12.3 gives 14.
    const double m = std::ceil(e) + 1.0;
    // The comparison happens in double before the cast, as converting a value beyond int's range
    // is undefined.
    return m >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(m);
}

// Names a margin rule so that the table can hold plain constants; margin_function supplies the
// matching callable. A new value needs a case there.
enum class Margin : std::uint8_t { none, box_radius, three_sigma, surface_radius, lens_aperture, iris_aperture, tilt_shift, motion_distance, radial_sweep, constant_one };
// Chosen independently of Margin: sharpen has a support of 1 but no margin, while radial blur has
// a margin but no support.
enum class Support : std::uint8_t { none, box_radius, three_sigma, three_sigma_high_pass, motion_distance_plus_one, constant_one };

// Margin::none yields an empty function, so a caller has to test it before calling. Without a
// default label, compilers can warn when an enumerator has no case.
FilterOutputMargin margin_function(Margin margin) {
    switch (margin) {
    case Margin::none: return {};
    case Margin::box_radius: return [](const FilterInvocation& i, int, int) { return box_radius(i); };
    case Margin::three_sigma: return [](const FilterInvocation& i, int, int) { return three_sigma(i, 2.0); };
    case Margin::surface_radius: return [](const FilterInvocation& i, int, int) { return surface_radius(i); };
    // Lens and iris share one calculation; the captured flag picks the parameter key and the
    // limit.
    case Margin::lens_aperture: return [lens = true](const FilterInvocation& i, int, int) { return aperture(i, lens); };
    case Margin::iris_aperture: return [lens = false](const FilterInvocation& i, int, int) { return aperture(i, lens); };
    case Margin::tilt_shift: return [](const FilterInvocation& i, int, int) { return tilt_shift(i); };
    case Margin::motion_distance: return [](const FilterInvocation& i, int, int) { return motion_distance(i); };
    // The one rule that uses width and height; the others depend on the parameters or are
    // constant.
    case Margin::radial_sweep: return radial_sweep;
    case Margin::constant_one: return [](const FilterInvocation&, int, int) { return 1; };
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// Missing support is expressed by an empty function, not by an empty optional: each callable built
// here returns a number.
FilterTranslationInvariantSupport support_function(Support support) {
    using Answer = std::optional<int>;
    switch (support) {
    case Support::none: return {};
    case Support::box_radius: return [](const FilterInvocation& i) -> Answer { return box_radius(i); };
    case Support::three_sigma: return [](const FilterInvocation& i) -> Answer { return three_sigma(i, 2.0); };
    // The fallback of 10.0 equals the default radius of high_pass; using 2.0 would understate the
    // support whenever the radius is not given.
    case Support::three_sigma_high_pass: return [](const FilterInvocation& i) -> Answer { return three_sigma(i, 10.0); };
    case Support::motion_distance_plus_one:
        // One pixel more than the margin rule: the default distance of 12 answers 13.
        return [](const FilterInvocation& i) -> Answer { return motion_distance(i) + 1; };
    case Support::constant_one: return [](const FilterInvocation&) -> Answer { return 1; };
    }
    return {};
}

// The id is a view, so it must point to text that outlives the table, as the string literals below
// do.
struct CatalogRow {
    std::string_view id;
    Category category;
    Margin margin;
    Support support;
};

// The size must equal the number of rows. Too many rows fail to compile, but too few leave blank
// entries at the end, which kIds would list too. Row order is the order in which
// builtin_filter_ids reports the filters, and ids must be unique because the lookup stops at the
// first match.
constexpr std::array<CatalogRow, 57> kCatalog{{
    {"velmor.filters.invert", Category::Adjustments, Margin::none, Support::none},
    {"velmor.filters.brightness_contrast", Category::Adjustments, Margin::none, Support::none},
    {"velmor.filters.grayscale", Category::Adjustments, Margin::none, Support::none},
    {"velmor.filters.desaturate", Category::Adjustments, Margin::none, Support::none},
    {"velmor.filters.auto_tone", Category::Adjustments, Margin::none, Support::none},
    {"velmor.filters.auto_contrast", Category::Adjustments, Margin::none, Support::none},
    {"velmor.filters.auto_color", Category::Adjustments, Margin::none, Support::none},
    {"velmor.filters.soft_glow", Category::PhotoLooks, Margin::none, Support::none},
    {"velmor.filters.punchy_color", Category::PhotoLooks, Margin::none, Support::none},
    {"velmor.filters.noir", Category::PhotoLooks, Margin::none, Support::none},
    {"velmor.filters.cinematic_matte", Category::PhotoLooks, Margin::none, Support::none},
    {"velmor.filters.vintage_fade", Category::PhotoLooks, Margin::none, Support::none},
    {"velmor.filters.sepia", Category::PhotoLooks, Margin::none, Support::none},
    {"velmor.filters.threshold", Category::Adjustments, Margin::none, Support::none},
    {"velmor.filters.posterize", Category::Adjustments, Margin::none, Support::none},
    {"velmor.filters.box_blur", Category::Blur, Margin::box_radius, Support::box_radius},
    {"velmor.filters.sharpen", Category::Sharpen, Margin::none, Support::constant_one},
    {"velmor.filters.unsharp_mask", Category::Sharpen, Margin::none, Support::three_sigma},
    {"velmor.filters.gaussian_blur", Category::Blur, Margin::three_sigma, Support::three_sigma},
    {"velmor.filters.motion_blur", Category::Blur, Margin::motion_distance, Support::motion_distance_plus_one},
    {"velmor.filters.radial_blur", Category::Blur, Margin::radial_sweep, Support::none},
    {"velmor.filters.edge_detect", Category::Stylize, Margin::none, Support::constant_one},
    {"velmor.filters.emboss", Category::Stylize, Margin::none, Support::none},
    {"velmor.filters.glowing_edges", Category::Stylize, Margin::none, Support::none},
    {"velmor.filters.twirl", Category::Distort, Margin::none, Support::none},
    {"velmor.filters.wave", Category::Distort, Margin::none, Support::none},
    {"velmor.filters.pinch_bloat", Category::Distort, Margin::none, Support::none},
    {"velmor.filters.clouds", Category::Render, Margin::none, Support::none},
    {"velmor.filters.pixelate", Category::Pixelate, Margin::none, Support::none},
    {"velmor.filters.color_halftone", Category::Pixelate, Margin::none, Support::none},
    {"velmor.filters.film_grain", Category::Noise, Margin::none, Support::none},
    {"velmor.filters.add_noise", Category::Noise, Margin::none, Support::none},
    {"velmor.filters.vignette", Category::PhotoLooks, Margin::none, Support::none},
    {"velmor.filters.high_pass", Category::Sharpen, Margin::none, Support::three_sigma_high_pass},
    {"velmor.filters.median", Category::Noise, Margin::none, Support::none},
    {"velmor.filters.dust_and_scratches", Category::Noise, Margin::none, Support::none},
    {"velmor.filters.surface_blur", Category::Blur, Margin::surface_radius, Support::none},
    {"velmor.filters.lens_blur", Category::Blur, Margin::lens_aperture, Support::none},
    {"velmor.filters.iris_blur", Category::Blur, Margin::iris_aperture, Support::none},
    {"velmor.filters.tilt_shift_blur", Category::Blur, Margin::tilt_shift, Support::none},
    {"velmor.filters.plastic_wrap", Category::Artistic, Margin::none, Support::none},
    {"velmor.filters.blur", Category::Blur, Margin::constant_one, Support::constant_one},
    {"velmor.filters.blur_more", Category::Blur, Margin::constant_one, Support::constant_one},
    {"velmor.filters.average", Category::Blur, Margin::none, Support::none},
    {"velmor.filters.sharpen_more", Category::Sharpen, Margin::none, Support::constant_one},
    {"velmor.filters.sharpen_edges", Category::Sharpen, Margin::none, Support::constant_one},
    {"velmor.filters.diffuse", Category::Stylize, Margin::none, Support::none},
    {"velmor.filters.extrude", Category::Stylize, Margin::none, Support::none},
    {"velmor.filters.find_edges", Category::Stylize, Margin::none, Support::constant_one},
    {"velmor.filters.solarize", Category::Stylize, Margin::none, Support::none},
    {"velmor.filters.tiles", Category::Stylize, Margin::none, Support::none},
    {"velmor.filters.trace_contour", Category::Stylize, Margin::none, Support::constant_one},
    {"velmor.filters.wind", Category::Stylize, Margin::none, Support::none},
    {"velmor.filters.difference_clouds", Category::Render, Margin::none, Support::none},
    {"velmor.filters.fibers", Category::Render, Margin::none, Support::none},
    {"velmor.filters.flame", Category::Render, Margin::none, Support::none},
    {"velmor.filters.lens_flare", Category::Render, Margin::none, Support::none},
}};

// Filled at compile time from the table, so ids and rows cannot drift apart.
constexpr std::array<std::string_view, kCatalog.size()> kIds = [] {
    std::array<std::string_view, kCatalog.size()> ids{};
    for (std::size_t i = 0; i < kCatalog.size(); ++i) {
        ids[i] = kCatalog[i].id;
    }
    return ids;
}();

}  // namespace

// The span views static storage and stays valid for the whole run.
std::span<const std::string_view> builtin_filter_ids() noexcept { return kIds; }

// Sets the common values and the executor shared by all entries; the margin and support functions
// are not set here. The parameter list is taken by value and moved in, which spares a copy when
// the caller passes a temporary.
FilterCatalogMetadata catalog_metadata(FilterCategory category, bool adjustment_only,
                                       std::vector<FilterParameterDefinition> parameters) {
    FilterCatalogMetadata metadata;
    metadata.category = category;
    metadata.adjustment_only = adjustment_only;
    metadata.fills_canvas = false;
    metadata.schema_version = 1;
    metadata.parameters = std::move(parameters);
    metadata.executor = execute_builtin_filter;
    return metadata;
}

// Searches the table linearly. An unknown id returns default-constructed metadata instead of
// raising an error, so the caller has to recognise that case.
FilterCatalogMetadata builtin_filter_catalog(std::string_view id) {
    const auto row = std::find_if(kCatalog.begin(), kCatalog.end(), [id](const CatalogRow& r) { return r.id == id; });
    if (row == kCatalog.end()) {
        return {};
    }
    FilterCatalogMetadata metadata =
        catalog_metadata(row->category, row->category == Category::Adjustments, builtin_filter_parameters(id));
    // Has to follow catalog_metadata, which sets this to false. Only the Render category, such as
    // clouds and flame, gets true, just as adjustment_only is derived from the Adjustments
    // category.
    metadata.fills_canvas = row->category == Category::Render;
    metadata.output_margin = margin_function(row->margin);
    metadata.translation_invariant_support = support_function(row->support);
    return metadata;
}

}  // namespace velmor
