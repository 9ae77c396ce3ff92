/*
 * Checks the built-in filter catalog against two hand-written tables, one with a row per filter
 * and one with a row per parameter, so that a changed default, range, label or order shows up as a
 * failure. The walk follows the list of filter ids and looks up the record for each one, comparing
 * it with both tables and adding up totals. Further tests run the margin and support functions
 * with raw parameter values. The last ones load the whole catalog into a registry and check that
 * defaults, normalization, padding, scaling and rendering follow from the catalog data.
 */
#include "filters/builtin/builtin_filter_catalog.h"

#include "filters/builtin/builtin_filter_executor.h"
#include "filters/filter_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmor {
namespace {

using K = FilterParameterKind;
using U = FilterParameterUnit;
using P = FilterParameterPresentation;

// The catalog as its table reads: id, category, margin and support functions
// (by name; "-" for none) and parameter names in order.
struct CatalogEntry {
    const char* id;
    // The number behind the category enumerator. Rows use 1 to 10; 0 is left for the record that
    // an unknown id gives. Two flags are tied to it: 1 means adjustment_only and 9 means
    // fills_canvas.
    int category;
    // The walk only checks whether this is "-", so the other texts are a reminder of which
    // function is meant. The values the functions return are checked in MarginAndSupportFunctions,
    // which is where a changed formula shows up.
    std::string margin;
    std::string support;
    // The order counts, because the walk compares by position. An empty list stands for a filter
    // without parameters.
    std::vector<std::string> parameters;
};

// Row i has to describe the id at position i of builtin_filter_ids(), so a new filter is added at
// the same place in both. Its parameters go into kParameterTable, and the totals in the walk
// change with it.
const std::vector<CatalogEntry> kCatalogTable = {
    {"velmor.filters.invert", 1, "-", "-", {"amount"}},
    {"velmor.filters.brightness_contrast", 1, "-", "-", {"brightness", "contrast"}},
    {"velmor.filters.grayscale", 1, "-", "-", {"amount"}},
    {"velmor.filters.desaturate", 1, "-", "-", {"amount"}},
    {"velmor.filters.auto_tone", 1, "-", "-", {"amount"}},
    {"velmor.filters.auto_contrast", 1, "-", "-", {"amount"}},
    {"velmor.filters.auto_color", 1, "-", "-", {"amount"}},
    {"velmor.filters.soft_glow", 2, "-", "-", {"amount"}},
    {"velmor.filters.punchy_color", 2, "-", "-", {"amount"}},
    {"velmor.filters.noir", 2, "-", "-", {"amount"}},
    {"velmor.filters.cinematic_matte", 2, "-", "-", {"amount"}},
    {"velmor.filters.vintage_fade", 2, "-", "-", {"amount"}},
    {"velmor.filters.sepia", 2, "-", "-", {"amount"}},
    {"velmor.filters.threshold", 1, "-", "-", {"threshold"}},
    {"velmor.filters.posterize", 1, "-", "-", {"levels"}},
    {"velmor.filters.box_blur", 3, "box", "box", {"radius"}},
    {"velmor.filters.sharpen", 4, "-", "1", {"amount"}},
    {"velmor.filters.unsharp_mask", 4, "-", "sigma2", {"amount", "radius", "threshold"}},
    {"velmor.filters.gaussian_blur", 3, "sigma2", "sigma2", {"radius"}},
    {"velmor.filters.motion_blur", 3, "motion", "motion+1", {"angle", "distance"}},
    {"velmor.filters.radial_blur", 3, "radial", "-", {"amount", "samples", "center_x", "center_y"}},
    {"velmor.filters.edge_detect", 8, "-", "1", {"strength"}},
    {"velmor.filters.emboss", 8, "-", "-", {"angle", "height", "amount"}},
    {"velmor.filters.glowing_edges", 8, "-", "-", {"edge_width", "brightness", "smoothness"}},
    {"velmor.filters.twirl", 5, "-", "-", {"angle", "radius", "center_x", "center_y"}},
    {"velmor.filters.wave", 5, "-", "-", {"amplitude", "wavelength", "phase"}},
    {"velmor.filters.pinch_bloat", 5, "-", "-", {"amount", "radius", "center_x", "center_y"}},
    {"velmor.filters.clouds", 9, "-", "-", {"scale", "detail", "contrast", "seed"}},
    {"velmor.filters.pixelate", 7, "-", "-", {"block_size"}},
    {"velmor.filters.color_halftone", 7, "-", "-", {"cell_size", "intensity", "contrast"}},
    {"velmor.filters.film_grain", 6, "-", "-", {"amount"}},
    {"velmor.filters.add_noise", 6, "-", "-", {"amount", "distribution", "monochromatic", "seed"}},
    {"velmor.filters.vignette", 2, "-", "-", {"strength", "center_x", "center_y"}},
    {"velmor.filters.high_pass", 4, "-", "sigma10", {"radius"}},
    {"velmor.filters.median", 6, "-", "-", {"radius"}},
    {"velmor.filters.dust_and_scratches", 6, "-", "-", {"radius", "threshold"}},
    {"velmor.filters.surface_blur", 3, "surface", "-", {"radius", "threshold"}},
    {"velmor.filters.lens_blur", 3, "lens", "-", {"radius", "blades", "blade_curvature", "rotation"}},
    {"velmor.filters.iris_blur", 3, "iris", "-", {"blur", "center_x", "center_y", "angle", "iris_width", "iris_height", "focus"}},
    {"velmor.filters.tilt_shift_blur", 3, "tilt", "-", {"blur", "center_x", "center_y", "angle", "focus_half_width", "transition_width"}},
    {"velmor.filters.plastic_wrap", 10, "-", "-", {"highlight_strength", "detail", "smoothness"}},
    {"velmor.filters.blur", 3, "1", "1", {}},
    {"velmor.filters.blur_more", 3, "1", "1", {}},
    {"velmor.filters.average", 3, "-", "-", {}},
    {"velmor.filters.sharpen_more", 4, "-", "1", {}},
    {"velmor.filters.sharpen_edges", 4, "-", "1", {}},
    {"velmor.filters.diffuse", 8, "-", "-", {"mode"}},
    {"velmor.filters.extrude", 8, "-", "-", {"type", "size", "depth", "heights", "solid_front", "seed"}},
    {"velmor.filters.find_edges", 8, "-", "1", {}},
    {"velmor.filters.solarize", 8, "-", "-", {}},
    {"velmor.filters.tiles", 8, "-", "-", {"count", "max_offset", "fill", "seed"}},
    {"velmor.filters.trace_contour", 8, "-", "1", {"level", "edge"}},
    {"velmor.filters.wind", 8, "-", "-", {"method", "direction", "angle", "length"}},
    {"velmor.filters.difference_clouds", 9, "-", "-", {"scale", "detail", "contrast", "seed"}},
    {"velmor.filters.fibers", 9, "-", "-", {"variance", "strength"}},
    {"velmor.filters.flame", 9, "-", "-", {"colors", "mode", "rise", "length", "width", "turbulence", "flicker", "density", "lean", "core", "glow", "smoke", "sparks", "opacity", "seed", "center_x", "center_y"}},
    {"velmor.filters.lens_flare", 9, "-", "-", {"lens", "brightness", "center_x", "center_y"}},
};

// Every parameter definition as the parameter tables read.
struct ParameterEntry {
    // Rows are grouped by the text of this id. A misspelled id leaves its row out of the walk,
    // which the size check of that filter or the final count reports.
    const char* id;
    const char* name;
    const char* label;
    // Not derivable from the parameter name, so it is written out for each row: the amount of
    // emboss uses filterDepth, and the count of tiles uses filterTileCount.
    const char* object_name;
    K kind;
    // The type of the literal matters as much as its value, since the walk also compares which
    // alternative is held. The median radius is the real 1.0, while the box blur radius is the
    // integer std::int64_t{1}.
    FilterParameterValue default_value;
    // Integer and real rows give a minimum, a maximum and a step. Boolean and choice rows leave
    // all three empty, and an empty optional only equals another empty one, so a stray bound in
    // the catalog fails.
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> step;
    // Also decides scaling: the walk expects scales_with_image for pixel units and for no other
    // unit.
    U unit;
    P presentation;
    // A narrower range for the slider, set in pairs or not at all. It lies inside the accepted
    // range: the box blur radius may go up to 2000, but its slider ends at 100.
    std::optional<double> slider_minimum;
    std::optional<double> slider_maximum;
    // True only for the Gaussian blur radius. There an integer 3 is taken as 3.0, while the same
    // value for the unsharp mask radius is refused; the normalization test covers both.
    bool accepts_integer;
    // Each option is the stored value followed by its label. Only the stored value is valid as a
    // parameter, and the default of a choice row is one of them.
    std::vector<FilterParameterOption> options;
};

// Rows of different filters may stand in any order, but rows of one filter have to follow the
// order of its parameter names in kCatalogTable.
const std::vector<ParameterEntry> kParameterTable = {
    {"velmor.filters.invert", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.brightness_contrast", "brightness", "Brightness", "filterBrightness", K::Integer, std::int64_t{0}, -100, 100, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.brightness_contrast", "contrast", "Contrast", "filterContrast", K::Integer, std::int64_t{0}, -100, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.grayscale", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.desaturate", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.auto_tone", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.auto_contrast", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.auto_color", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.threshold", "threshold", "Threshold", "filterThreshold", K::Integer, std::int64_t{128}, 0, 255, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.posterize", "levels", "Levels", "filterLevels", K::Integer, std::int64_t{4}, 2, 255, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.soft_glow", "amount", "Glow", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.punchy_color", "amount", "Intensity", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.noir", "amount", "Contrast", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.cinematic_matte", "amount", "Intensity", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.vintage_fade", "amount", "Fade", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.sepia", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.vignette", "strength", "Strength", "filterStrength", K::Integer, std::int64_t{55}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.vignette", "center_x", "Center X", "filterCenterX", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterX, {}, {}, false, {}},
    {"velmor.filters.vignette", "center_y", "Center Y", "filterCenterY", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterY, {}, {}, false, {}},
    {"velmor.filters.box_blur", "radius", "Radius", "filterRadius", K::Integer, std::int64_t{1}, 1, 2000, 1, U::Pixels, P::Plain, 1, 100, false, {}},
    {"velmor.filters.gaussian_blur", "radius", "Radius", "filterRadius", K::Real, 2.0, 0.1, 1000.0, 0.1, U::Pixels, P::Plain, 0.1, 100.0, true, {}},
    {"velmor.filters.motion_blur", "angle", "Angle", "filterAngle", K::Integer, std::int64_t{0}, -360, 360, 1, U::Degrees, P::Angle, -180, 180, false, {}},
    {"velmor.filters.motion_blur", "distance", "Distance", "filterDistance", K::Integer, std::int64_t{12}, 1, 2000, 1, U::Pixels, P::Plain, 1, 64, false, {}},
    {"velmor.filters.radial_blur", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{35}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.radial_blur", "samples", "Samples", "filterSamples", K::Integer, std::int64_t{16}, 4, 32, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.radial_blur", "center_x", "Center X", "filterCenterX", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterX, {}, {}, false, {}},
    {"velmor.filters.radial_blur", "center_y", "Center Y", "filterCenterY", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterY, {}, {}, false, {}},
    {"velmor.filters.surface_blur", "radius", "Radius", "filterRadius", K::Real, 5.0, 1.0, 100.0, 0.01, U::Pixels, P::Plain, 1.0, 25.0, false, {}},
    {"velmor.filters.surface_blur", "threshold", "Threshold", "filterThreshold", K::Integer, std::int64_t{15}, 2, 255, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.lens_blur", "radius", "Radius", "filterRadius", K::Real, 15.0, 0.0, 100.0, 0.1, U::Pixels, P::Plain, 0.0, 50.0, false, {}},
    {"velmor.filters.lens_blur", "blades", "Blades", "filterBlades", K::Integer, std::int64_t{6}, 3, 8, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.lens_blur", "blade_curvature", "Blade Curvature", "filterBladeCurvature", K::Integer, std::int64_t{50}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.lens_blur", "rotation", "Rotation", "filterRotation", K::Integer, std::int64_t{0}, -180, 180, 1, U::Degrees, P::Angle, {}, {}, false, {}},
    {"velmor.filters.iris_blur", "blur", "Blur", "filterBlur", K::Real, 15.0, 0.0, 500.0, 0.1, U::Pixels, P::Plain, 0.0, 50.0, false, {}},
    {"velmor.filters.iris_blur", "center_x", "Center X", "filterCenterX", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterX, {}, {}, false, {}},
    {"velmor.filters.iris_blur", "center_y", "Center Y", "filterCenterY", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterY, {}, {}, false, {}},
    {"velmor.filters.iris_blur", "angle", "Angle", "filterAngle", K::Integer, std::int64_t{0}, -180, 180, 1, U::Degrees, P::Angle, {}, {}, false, {}},
    {"velmor.filters.iris_blur", "iris_width", "Iris Width", "filterIrisWidth", K::Real, 50.0, 1.0, 200.0, 0.1, U::Percent, P::IrisWidth, {}, {}, false, {}},
    {"velmor.filters.iris_blur", "iris_height", "Iris Height", "filterIrisHeight", K::Real, 40.0, 1.0, 200.0, 0.1, U::Percent, P::IrisHeight, {}, {}, false, {}},
    {"velmor.filters.iris_blur", "focus", "Focus", "filterFocus", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.tilt_shift_blur", "blur", "Blur", "filterBlur", K::Real, 15.0, 0.0, 500.0, 0.1, U::Pixels, P::Plain, 0.0, 50.0, false, {}},
    {"velmor.filters.tilt_shift_blur", "center_x", "Center X", "filterCenterX", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterX, {}, {}, false, {}},
    {"velmor.filters.tilt_shift_blur", "center_y", "Center Y", "filterCenterY", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterY, {}, {}, false, {}},
    {"velmor.filters.tilt_shift_blur", "angle", "Angle", "filterAngle", K::Integer, std::int64_t{0}, -180, 180, 1, U::Degrees, P::Angle, {}, {}, false, {}},
    {"velmor.filters.tilt_shift_blur", "focus_half_width", "Focus Half-Width", "filterFocusHalfWidth", K::Real, 10.0, 0.0, 100.0, 0.1, U::Percent, P::FocusHalfWidth, {}, {}, false, {}},
    {"velmor.filters.tilt_shift_blur", "transition_width", "Transition Width", "filterTransitionWidth", K::Real, 20.0, 0.0, 100.0, 0.1, U::Percent, P::TransitionWidth, {}, {}, false, {}},
    {"velmor.filters.sharpen", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{100}, 0, 300, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.unsharp_mask", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{150}, 1, 500, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.unsharp_mask", "radius", "Radius", "filterRadius", K::Real, 2.0, 0.1, 1000.0, 0.1, U::Pixels, P::Plain, 0.1, 100.0, false, {}},
    {"velmor.filters.unsharp_mask", "threshold", "Threshold", "filterThreshold", K::Integer, std::int64_t{8}, 0, 255, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.high_pass", "radius", "Radius", "filterRadius", K::Real, 10.0, 0.1, 1000.0, 0.1, U::Pixels, P::Plain, 0.1, 100.0, false, {}},
    {"velmor.filters.film_grain", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{50}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.add_noise", "amount", "Amount", "filterAmount", K::Real, 12.5, 0.1, 400.0, 0.1, U::Percent, P::Plain, 0.1, 100.0, false, {}},
    {"velmor.filters.add_noise", "distribution", "Distribution", "filterDistribution", K::Choice, std::string("uniform"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"uniform", "Uniform"}, {"gaussian", "Gaussian"}}},
    {"velmor.filters.add_noise", "monochromatic", "Monochromatic", "filterMonochromatic", K::Boolean, false, {}, {}, {}, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.add_noise", "seed", "Seed", "filterSeed", K::Integer, std::int64_t{1}, 0, 999999999, 1, U::None, P::Seed, {}, {}, false, {}},
    {"velmor.filters.median", "radius", "Radius", "filterRadius", K::Real, 1.0, 1.0, 500.0, 0.01, U::Pixels, P::Plain, {}, {}, false, {}},
    {"velmor.filters.dust_and_scratches", "radius", "Radius", "filterRadius", K::Integer, std::int64_t{1}, 1, 500, 1, U::Pixels, P::Plain, {}, {}, false, {}},
    {"velmor.filters.dust_and_scratches", "threshold", "Threshold", "filterThreshold", K::Integer, std::int64_t{0}, 0, 255, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.twirl", "angle", "Angle", "filterAngle", K::Integer, std::int64_t{180}, -720, 720, 1, U::Degrees, P::Angle, {}, {}, false, {}},
    {"velmor.filters.twirl", "radius", "Radius", "filterRadius", K::Integer, std::int64_t{100}, 1, 100, 1, U::Percent, P::Radius, {}, {}, false, {}},
    {"velmor.filters.twirl", "center_x", "Center X", "filterCenterX", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterX, {}, {}, false, {}},
    {"velmor.filters.twirl", "center_y", "Center Y", "filterCenterY", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterY, {}, {}, false, {}},
    {"velmor.filters.wave", "amplitude", "Amplitude", "filterAmplitude", K::Integer, std::int64_t{12}, 0, 999, 1, U::Pixels, P::Amplitude, {}, {}, false, {}},
    {"velmor.filters.wave", "wavelength", "Wavelength", "filterWavelength", K::Integer, std::int64_t{48}, 4, 999, 1, U::Pixels, P::Wavelength, {}, {}, false, {}},
    {"velmor.filters.wave", "phase", "Phase", "filterPhase", K::Integer, std::int64_t{0}, 0, 360, 1, U::Degrees, P::Phase, {}, {}, false, {}},
    {"velmor.filters.pinch_bloat", "amount", "Amount", "filterAmount", K::Integer, std::int64_t{35}, -100, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.pinch_bloat", "radius", "Radius", "filterRadius", K::Integer, std::int64_t{100}, 1, 100, 1, U::Percent, P::Radius, {}, {}, false, {}},
    {"velmor.filters.pinch_bloat", "center_x", "Center X", "filterCenterX", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterX, {}, {}, false, {}},
    {"velmor.filters.pinch_bloat", "center_y", "Center Y", "filterCenterY", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterY, {}, {}, false, {}},
    {"velmor.filters.pixelate", "block_size", "Block Size", "filterBlockSize", K::Integer, std::int64_t{4}, 2, 200, 1, U::Pixels, P::Plain, {}, {}, false, {}},
    {"velmor.filters.color_halftone", "cell_size", "Cell Size", "filterCellSize", K::Integer, std::int64_t{10}, 4, 127, 1, U::Pixels, P::Plain, {}, {}, false, {}},
    {"velmor.filters.color_halftone", "intensity", "Intensity", "filterIntensity", K::Integer, std::int64_t{75}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.color_halftone", "contrast", "Contrast", "filterContrast", K::Integer, std::int64_t{60}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.edge_detect", "strength", "Strength", "filterStrength", K::Integer, std::int64_t{100}, 0, 300, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.emboss", "angle", "Angle", "filterAngle", K::Integer, std::int64_t{135}, -360, 360, 1, U::Degrees, P::Angle, -180, 180, false, {}},
    {"velmor.filters.emboss", "height", "Height", "filterHeight", K::Integer, std::int64_t{2}, 1, 100, 1, U::Pixels, P::Plain, 1, 24, false, {}},
    {"velmor.filters.emboss", "amount", "Amount", "filterDepth", K::Integer, std::int64_t{100}, 0, 500, 1, U::Percent, P::Plain, 0, 300, false, {}},
    {"velmor.filters.glowing_edges", "edge_width", "Edge Width", "filterEdgeWidth", K::Integer, std::int64_t{2}, 1, 12, 1, U::Pixels, P::Plain, {}, {}, false, {}},
    {"velmor.filters.glowing_edges", "brightness", "Brightness", "filterBrightness", K::Integer, std::int64_t{140}, 0, 300, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.glowing_edges", "smoothness", "Smoothness", "filterSmoothness", K::Integer, std::int64_t{2}, 0, 12, 1, U::Pixels, P::Plain, {}, {}, false, {}},
    {"velmor.filters.diffuse", "mode", "Mode", "filterMode", K::Choice, std::string("normal"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"normal", "Normal"}, {"darken_only", "Darken Only"}, {"lighten_only", "Lighten Only"}}},
    {"velmor.filters.extrude", "type", "Block Shape", "filterBlockShape", K::Choice, std::string("blocks"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"blocks", "Blocks"}, {"pyramids", "Pyramids"}}},
    {"velmor.filters.extrude", "size", "Size", "filterSize", K::Integer, std::int64_t{30}, 2, 255, 1, U::Pixels, P::Plain, {}, {}, false, {}},
    {"velmor.filters.extrude", "depth", "Depth", "filterDepth", K::Integer, std::int64_t{30}, 1, 255, 1, U::Pixels, P::Plain, {}, {}, false, {}},
    {"velmor.filters.extrude", "heights", "Heights", "filterHeights", K::Choice, std::string("random"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"random", "Random"}, {"level_based", "Level-Based"}}},
    {"velmor.filters.extrude", "solid_front", "Solid Front Faces", "filterSolidFront", K::Boolean, false, {}, {}, {}, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.extrude", "seed", "Seed", "filterSeed", K::Integer, std::int64_t{1}, 1, 9999, 1, U::None, P::Seed, {}, {}, false, {}},
    {"velmor.filters.tiles", "count", "Number of Tiles", "filterTileCount", K::Integer, std::int64_t{10}, 1, 99, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.tiles", "max_offset", "Maximum Offset", "filterMaximumOffset", K::Integer, std::int64_t{10}, 1, 99, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.tiles", "fill", "Fill Gaps With", "filterFill", K::Choice, std::string("background"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"background", "Background Color"}, {"foreground", "Foreground Color"}, {"inverse", "Inverse Image"}, {"unaltered", "Unaltered Image"}, {"transparent", "Transparency"}}},
    {"velmor.filters.tiles", "seed", "Seed", "filterSeed", K::Integer, std::int64_t{1}, 1, 9999, 1, U::None, P::Seed, {}, {}, false, {}},
    {"velmor.filters.trace_contour", "level", "Level", "filterLevel", K::Integer, std::int64_t{128}, 0, 255, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.trace_contour", "edge", "Edge", "filterEdge", K::Choice, std::string("lower"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"lower", "Lower"}, {"upper", "Upper"}}},
    {"velmor.filters.wind", "method", "Method", "filterMethod", K::Choice, std::string("wind"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"wind", "Wind"}, {"blast", "Blast"}, {"stagger", "Stagger"}}},
    {"velmor.filters.wind", "direction", "Direction", "filterDirection", K::Choice, std::string("angle"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"angle", "Angle"}, {"from_right", "From the Right"}, {"from_left", "From the Left"}}},
    {"velmor.filters.wind", "angle", "Angle", "filterAngle", K::Integer, std::int64_t{180}, 0, 360, 1, U::Degrees, P::Angle, {}, {}, false, {}},
    {"velmor.filters.wind", "length", "Length", "filterLength", K::Integer, std::int64_t{40}, 1, 200, 1, U::Pixels, P::Plain, {}, {}, false, {}},
    {"velmor.filters.clouds", "scale", "Scale", "filterScale", K::Integer, std::int64_t{96}, 12, 512, 1, U::Pixels, P::Plain, {}, {}, false, {}},
    {"velmor.filters.clouds", "detail", "Detail", "filterDetail", K::Integer, std::int64_t{6}, 1, 8, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.clouds", "contrast", "Contrast", "filterContrast", K::Integer, std::int64_t{40}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.clouds", "seed", "Seed", "filterSeed", K::Integer, std::int64_t{1}, 1, 9999, 1, U::None, P::Seed, {}, {}, false, {}},
    {"velmor.filters.difference_clouds", "scale", "Scale", "filterScale", K::Integer, std::int64_t{96}, 12, 512, 1, U::Pixels, P::Plain, {}, {}, false, {}},
    {"velmor.filters.difference_clouds", "detail", "Detail", "filterDetail", K::Integer, std::int64_t{6}, 1, 8, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.difference_clouds", "contrast", "Contrast", "filterContrast", K::Integer, std::int64_t{40}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.difference_clouds", "seed", "Seed", "filterSeed", K::Integer, std::int64_t{1}, 1, 9999, 1, U::None, P::Seed, {}, {}, false, {}},
    {"velmor.filters.fibers", "variance", "Variance", "filterVariance", K::Integer, std::int64_t{16}, 1, 64, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.fibers", "strength", "Strength", "filterStrength", K::Integer, std::int64_t{4}, 1, 64, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "colors", "Preset", "filterFlameColors", K::Choice, std::string("classic"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"classic", "Campfire"}, {"candle", "Candle"}, {"torch", "Torch"}, {"wildfire", "Wildfire"}, {"fire_wall", "Fire Wall"}, {"fire_line", "Fire Line"}, {"embers", "Embers"}, {"smoky_fire", "Smoky Fire"}, {"soft_glow", "Soft Glow"}, {"blue", "Blue Gas"}, {"green", "Green Magic"}, {"purple_spirit", "Purple Spirit"}, {"cold_flame", "Cold Flame"}, {"colors", "Foreground to Background"}}},
    {"velmor.filters.flame", "mode", "Mode", "filterFlameMode", K::Choice, std::string("base_line"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"base_line", "Base Line"}, {"follow_path", "Follow Path"}}},
    {"velmor.filters.flame", "rise", "Rise", "filterFlameRise", K::Choice, std::string("up"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"up", "Straight Up"}, {"from_path", "Away from the Path"}}},
    {"velmor.filters.flame", "length", "Length", "filterLength", K::Integer, std::int64_t{40}, 5, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "width", "Width", "filterWidth", K::Integer, std::int64_t{60}, 1, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "turbulence", "Turbulence", "filterTurbulence", K::Integer, std::int64_t{50}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "flicker", "Flicker Size", "filterFlicker", K::Integer, std::int64_t{100}, 10, 400, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "density", "Density", "filterDensity", K::Integer, std::int64_t{100}, 10, 400, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "lean", "Lean", "filterLean", K::Integer, std::int64_t{0}, -60, 60, 1, U::Degrees, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "core", "Core Brightness", "filterCore", K::Integer, std::int64_t{100}, 0, 200, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "glow", "Glow", "filterGlow", K::Integer, std::int64_t{100}, 0, 200, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "smoke", "Smoke", "filterSmoke", K::Integer, std::int64_t{100}, 0, 200, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "sparks", "Sparks", "filterSparks", K::Integer, std::int64_t{100}, 0, 200, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "opacity", "Opacity", "filterOpacity", K::Integer, std::int64_t{100}, 0, 100, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.flame", "seed", "Seed", "filterSeed", K::Integer, std::int64_t{1}, 1, 9999, 1, U::None, P::Seed, {}, {}, false, {}},
    {"velmor.filters.flame", "center_x", "Base X", "filterCenterX", K::Real, 50.0, 0.0, 100.0, 0.1, U::Percent, P::CenterX, {}, {}, false, {}},
    {"velmor.filters.flame", "center_y", "Base Y", "filterCenterY", K::Real, 100.0, 0.0, 100.0, 0.1, U::Percent, P::CenterY, {}, {}, false, {}},
    {"velmor.filters.lens_flare", "lens", "Flare Type", "filterFlareType", K::Choice, std::string("classic"), {}, {}, {}, U::None, P::Plain, {}, {}, false, {{"classic", "Classic"}, {"star", "Star"}, {"ring", "Halo Ring"}, {"anamorphic", "Wide Streak"}}},
    {"velmor.filters.lens_flare", "brightness", "Brightness", "filterBrightness", K::Integer, std::int64_t{100}, 10, 300, 1, U::Percent, P::Plain, {}, {}, false, {}},
    {"velmor.filters.lens_flare", "center_x", "Center X", "filterCenterX", K::Real, 30.0, 0.0, 100.0, 0.1, U::Percent, P::CenterX, {}, {}, false, {}},
    {"velmor.filters.lens_flare", "center_y", "Center Y", "filterCenterY", K::Real, 30.0, 0.0, 100.0, 0.1, U::Percent, P::CenterY, {}, {}, false, {}},
    {"velmor.filters.plastic_wrap", "highlight_strength", "Highlight Strength", "filterHighlightStrength", K::Integer, std::int64_t{9}, 0, 20, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.plastic_wrap", "detail", "Detail", "filterDetail", K::Integer, std::int64_t{7}, 1, 15, 1, U::None, P::Plain, {}, {}, false, {}},
    {"velmor.filters.plastic_wrap", "smoothness", "Smoothness", "filterSmoothness", K::Integer, std::int64_t{5}, 1, 15, 1, U::None, P::Plain, {}, {}, false, {}},
};

using Executor = void (*)(const FilterRegistry&, const FilterInvocation&, PixelBuffer&, const FilterProgress*);

// Walks the ids by position, compares each catalog record with its row, and then compares each
// parameter with its own row. The totals at the end catch what a row-by-row comparison would miss,
// such as a table row that belongs to no filter.
TEST(BuiltinFilterCatalog, WalksEveryIdAgainstTheTables) {
    const std::span<const std::string_view> ids = builtin_filter_ids();
    // The sizes are asserted before the loop because it uses one index for both the id list and
    // kCatalogTable; with different lengths it would read past the end.
    ASSERT_EQ(ids.size(), 57u);
    ASSERT_EQ(kCatalogTable.size(), 57u);
    ASSERT_EQ(kParameterTable.size(), 132u);
    // The parameter tables group filters by category; rows of one filter stand in list order.
    std::map<std::string, std::vector<const ParameterEntry*>> tabled;
    for (const ParameterEntry& e : kParameterTable) {
        // Stores addresses into kParameterTable, which is constant, so they stay valid through the
        // whole walk. The key is a std::string, so rows group by the text of the id and not by the
        // pointer.
        tabled[e.id].push_back(&e);
    }
    // Counts the parameters actually compared, to be held against the table size after the loop.
    std::size_t walked = 0;
    int margins = 0;
    int supports = 0;
    std::map<K, int> kinds;
    int scaling = 0;
    int sliders = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const CatalogEntry& entry = kCatalogTable[i];
        SCOPED_TRACE(entry.id);
        // An assertion and not an expectation: once the order differs, every later row would be
        // compared with the wrong filter and bury the real cause.
        ASSERT_EQ(ids[i], entry.id);
        const FilterCatalogMetadata catalog = builtin_filter_catalog(entry.id);
        EXPECT_EQ(static_cast<int>(catalog.category), entry.category);
        EXPECT_EQ(catalog.adjustment_only, entry.category == 1);
        EXPECT_EQ(catalog.fills_canvas, entry.category == 9);
        EXPECT_EQ(catalog.schema_version, 1);
        ASSERT_TRUE(catalog.executor);
        // target() gives a null pointer unless the stored callable has exactly this function
        // pointer type. The catalog therefore has to store execute_builtin_filter directly; a
        // lambda that forwards to it would behave the same but fail here.
        const Executor* executor = catalog.executor.target<Executor>();
        ASSERT_NE(executor, nullptr);
        EXPECT_EQ(*executor, &execute_builtin_filter);
        // Only the presence of the function is compared here. Box blur has both functions, sharpen
        // only a support function, radial blur only a margin function, and invert neither.
        EXPECT_EQ(static_cast<bool>(catalog.output_margin), entry.margin != "-");
        EXPECT_EQ(static_cast<bool>(catalog.translation_invariant_support), entry.support != "-");
        margins += catalog.output_margin ? 1 : 0;
        supports += catalog.translation_invariant_support ? 1 : 0;

        ASSERT_EQ(catalog.parameters.size(), entry.parameters.size());
        // For a filter without parameters the lookup adds an empty list, whose size 0 matches, so
        // such filters need no special case. The two size checks also keep the index p valid in
        // all three lists below.
        ASSERT_EQ(tabled[entry.id].size(), entry.parameters.size());
        for (std::size_t p = 0; p < catalog.parameters.size(); ++p) {
            const FilterParameterDefinition& d = catalog.parameters[p];
            const ParameterEntry& e = *tabled[entry.id][p];
            ++walked;
            SCOPED_TRACE(e.name);
            EXPECT_EQ(d.name, entry.parameters[p]);
            EXPECT_EQ(d.name, e.name);
            EXPECT_EQ(d.label, e.label);
            EXPECT_EQ(d.object_name, e.object_name);
            EXPECT_EQ(d.kind, e.kind);
            // Compares the alternative as well as the value, so an integer 2 in place of the real
            // 2.0 fails.
            EXPECT_EQ(d.default_value, e.default_value);
            // The enumerators of FilterParameterKind number the alternatives of
            // FilterParameterValue, so index() and the kind have to agree. Reordering either one
            // without the other breaks this for the whole table.
            EXPECT_EQ(d.default_value.index(), static_cast<std::size_t>(e.kind));
            EXPECT_EQ(d.minimum, e.minimum);
            EXPECT_EQ(d.maximum, e.maximum);
            // An exact comparison of doubles: a step of 0.1 that had passed through a float would
            // no longer be equal.
            EXPECT_EQ(d.step, e.step);
            EXPECT_EQ(d.unit, e.unit);
            // Lengths in pixels shrink with a smaller preview, while percentages, angles and plain
            // counts do not. The motion blur distance scales, but the maximum offset of tiles, a
            // percentage, stays.
            EXPECT_EQ(d.scales_with_image, e.unit == U::Pixels);
            EXPECT_EQ(d.presentation, e.presentation);
            EXPECT_EQ(d.slider_minimum, e.slider_minimum);
            EXPECT_EQ(d.slider_maximum, e.slider_maximum);
            EXPECT_EQ(d.accepts_integer, e.accepts_integer);
            EXPECT_EQ(d.options, e.options);
            ++kinds[d.kind];
            scaling += d.scales_with_image ? 1 : 0;
            // Counts lower slider bounds only. That is enough for a count of parameters, since the
            // table sets both bounds together.
            sliders += d.slider_minimum ? 1 : 0;
        }
        // Names are unique within a filter.
        const std::set<std::string> names(entry.parameters.begin(), entry.parameters.end());
        // A set drops duplicates, so its size falls below the list size if a name occurs twice.
        // Parameter values are looked up by name, so a second one could not be told from the
        // first.
        EXPECT_EQ(names.size(), entry.parameters.size());
        // Every call builds an equal, independent record.
        FilterCatalogMetadata again = builtin_filter_catalog(entry.id);
        EXPECT_EQ(again.parameters, catalog.parameters);
        // Filters such as average and solarize have no parameters, and index 0 would be out of
        // range for them.
        if (!again.parameters.empty()) {
            again.parameters[0].label = "changed";
            // Asks for the record a third time after the second was changed, so a change that
            // leaked into shared state would show.
            EXPECT_NE(builtin_filter_catalog(entry.id).parameters[0].label, "changed");
        }
    }
    // Equal only if each row of kParameterTable was reached through some filter id.
    EXPECT_EQ(walked, kParameterTable.size());
    // The ten are box, Gaussian, motion, radial, surface, lens, iris and tilt-shift blur, plus
    // blur and blur_more with their fixed margin of 1.
    EXPECT_EQ(margins, 10);
    EXPECT_EQ(supports, 13);
    // The four kinds add up to the 132 parameters: 88 + 30 + 2 + 12. A parameter that changes its
    // kind moves two of these numbers.
    EXPECT_EQ(kinds[K::Integer], 88);
    EXPECT_EQ(kinds[K::Real], 30);
    EXPECT_EQ(kinds[K::Boolean], 2);
    EXPECT_EQ(kinds[K::Choice], 12);
    // One for each row whose unit is pixels.
    EXPECT_EQ(scaling, 23);
    EXPECT_EQ(sliders, 14);
}

// An unknown id is not an error: the lookup gives back a record with no parameters and no
// functions. Callers can tell it by its empty executor, which each known filter has.
TEST(BuiltinFilterCatalog, UnknownIdsGiveTheEmptyRecord) {
    // An id has to match as a whole and in case. The list tries a different case, another prefix,
    // the bare name, a trailing space, the prefix alone and a known id with one letter added.
    for (const char* id : {"velmor.filters.Gaussian_Blur", "", "velmor.looks.warm_film", "blur", "velmor.filters.blur ",
                           "velmor.filters.", "velmor.filters.blurs"}) {
        const FilterCatalogMetadata catalog = builtin_filter_catalog(id);
        // No row of kCatalogTable uses category 0, so it cannot be mistaken for a real one.
        EXPECT_EQ(static_cast<int>(catalog.category), 0) << id;
        EXPECT_FALSE(catalog.adjustment_only) << id;
        EXPECT_FALSE(catalog.fills_canvas) << id;
        // The version is 1 here as well, so it does not tell a known filter from an unknown one.
        EXPECT_EQ(catalog.schema_version, 1) << id;
        EXPECT_TRUE(catalog.parameters.empty()) << id;
        EXPECT_FALSE(catalog.executor) << id;
        EXPECT_FALSE(catalog.output_margin) << id;
        EXPECT_FALSE(catalog.translation_invariant_support) << id;
    }
}

// Makes an invocation with just the given parameters. Nothing is filled in, clamped or checked at
// this point, which lets the tests pass missing, mistyped and out-of-range values on to the
// function under test.
FilterInvocation built_in(const char* id, FilterParameterMap parameters = {}) {
    FilterInvocation invocation;
    invocation.filter_id = id;
    invocation.parameters = std::move(parameters);
    return invocation;
}

// Calls the margin and support functions straight from the catalog, without the registry
// normalizing the parameters first. They therefore have to cope with missing values, wrong types
// and values outside the range, and still give a usable pixel count.
TEST(BuiltinFilterCatalog, MarginAndSupportFunctions) {
    struct Case {
        const char* id;
        FilterParameterMap parameters;
        // Only the margin function is given the canvas size. In this table the size matters for
        // radial blur, whose margin depends on it; the other rows mostly use 10 × 10.
        int width;
        int height;
        std::optional<int> margin;   // none: no margin function
        std::optional<int> support;  // none: no support function
    };
    using std::int64_t;
    // Gaussian rows follow the radius times 3, rounded up: 0.5 gives 2 and 2.0 gives 6, and 5000
    // is held to 1000 and gives 3000. Motion blur support is its margin plus 1. A whole number is
    // read where a real is expected, so a high-pass radius of 4 gives 12, but a real distance of
    // 40.0 falls back to 12. An integer too large for 32 bits also falls back, while 5000 is held
    // to 2000.
    const Case cases[] = {
        {"velmor.filters.gaussian_blur", {{"radius", 0.05}}, 10, 10, 1, 1},
        {"velmor.filters.gaussian_blur", {{"radius", 0.5}}, 10, 10, 2, 2},
        {"velmor.filters.gaussian_blur", {{"radius", 2.0}}, 10, 10, 6, 6},
        {"velmor.filters.gaussian_blur", {{"radius", 1000.0}}, 10, 10, 3000, 3000},
        {"velmor.filters.gaussian_blur", {{"radius", 5000.0}}, 10, 10, 3000, 3000},  // not normalized
        {"velmor.filters.gaussian_blur", {}, 10, 10, 6, 6},                          // fallback 2.0
        {"velmor.filters.gaussian_blur", {{"radius", std::string("9")}}, 10, 10, 6, 6},
        {"velmor.filters.unsharp_mask", {}, 10, 10, std::nullopt, 6},
        {"velmor.filters.high_pass", {}, 10, 10, std::nullopt, 30},
        {"velmor.filters.high_pass", {{"radius", int64_t{4}}}, 10, 10, std::nullopt, 12},
        {"velmor.filters.lens_blur", {{"radius", 0.0}}, 10, 10, 0, std::nullopt},
        {"velmor.filters.lens_blur", {{"radius", 0.5}}, 10, 10, 3, std::nullopt},
        {"velmor.filters.lens_blur", {{"radius", 15.0}}, 10, 10, 21, std::nullopt},
        {"velmor.filters.lens_blur", {{"radius", 100.0}}, 10, 10, 119, std::nullopt},
        {"velmor.filters.lens_blur", {{"radius", 900.0}}, 10, 10, 119, std::nullopt},
        {"velmor.filters.lens_blur", {{"blur", 500.0}}, 10, 10, 21, std::nullopt},  // reads radius only
        {"velmor.filters.iris_blur", {{"blur", 500.0}}, 10, 10, 588, std::nullopt},
        {"velmor.filters.iris_blur", {{"blur", -1.0}}, 10, 10, 0, std::nullopt},
        {"velmor.filters.tilt_shift_blur", {{"blur", 15.0}}, 10, 10, 15, std::nullopt},
        {"velmor.filters.tilt_shift_blur", {{"blur", -3.0}}, 10, 10, 0, std::nullopt},
        {"velmor.filters.tilt_shift_blur", {{"blur", 0.2}}, 10, 10, 1, std::nullopt},
        {"velmor.filters.surface_blur", {{"radius", 0.5}}, 10, 10, 1, std::nullopt},
        {"velmor.filters.surface_blur", {{"radius", 2.5}}, 10, 10, 3, std::nullopt},
        {"velmor.filters.surface_blur", {{"radius", 99.6}}, 10, 10, 100, std::nullopt},
        {"velmor.filters.motion_blur", {{"distance", int64_t{12}}}, 10, 10, 12, 13},
        {"velmor.filters.motion_blur", {{"distance", int64_t{5000}}}, 10, 10, 2000, 2001},
        {"velmor.filters.motion_blur", {{"distance", 40.0}}, 10, 10, 12, 13},  // a real reads the fallback
        {"velmor.filters.motion_blur", {{"distance", int64_t{1} << 40}}, 10, 10, 12, 13},
        {"velmor.filters.box_blur", {{"radius", int64_t{0}}}, 10, 10, 1, 1},
        {"velmor.filters.box_blur", {{"radius", int64_t{7}}}, 10, 10, 7, 7},
        {"velmor.filters.radial_blur", {{"amount", int64_t{35}}}, 1000, 800, 85, std::nullopt},
        {"velmor.filters.radial_blur", {}, 100, 100, 8, std::nullopt},
        {"velmor.filters.radial_blur", {{"amount", int64_t{100}}}, 1000, 1000, 208, std::nullopt},
        {"velmor.filters.radial_blur", {{"amount", int64_t{400}}}, 1000, 1000, 208, std::nullopt},
        {"velmor.filters.radial_blur", {{"amount", int64_t{100}}}, 100000, 1000, 256, std::nullopt},
        {"velmor.filters.radial_blur",
         {{"amount", int64_t{35}}, {"samples", int64_t{16}}, {"center_x", 25.0}, {"center_y", 50.0}}, 1000, 800, 451,
         std::nullopt},
        {"velmor.filters.radial_blur",
         {{"amount", int64_t{10}}, {"samples", int64_t{4}}, {"center_x", 0.0}, {"center_y", 0.0}}, 100, 100, 32,
         std::nullopt},
        {"velmor.filters.radial_blur", {{"amount", int64_t{0}}}, 1000, 800, 0, std::nullopt},
        {"velmor.filters.radial_blur", {{"amount", int64_t{0}}, {"center_x", 0.0}}, 1000, 800, 0, std::nullopt},
        {"velmor.filters.radial_blur", {{"amount", int64_t{-5}}, {"center_x", 0.0}}, 1000, 800, 0, std::nullopt},
        {"velmor.filters.radial_blur", {{"amount", int64_t{35}}, {"center_x", 0.0}}, 0, 800, 0, std::nullopt},
        {"velmor.filters.blur", {}, 10, 10, 1, 1},
        {"velmor.filters.blur_more", {}, 10, 10, 1, 1},
        {"velmor.filters.sharpen", {}, 10, 10, std::nullopt, 1},
        {"velmor.filters.trace_contour", {}, 10, 10, std::nullopt, 1},
        {"velmor.filters.emboss", {}, 10, 10, std::nullopt, std::nullopt},
    };
    // For radial blur, an amount of 0 or less gives no margin even with the center moved, and so
    // does a canvas of zero width. Moving the center outward raises the margin: at amount 35 on
    // 1000 × 800 it goes from 85 to 451 when center_x changes from 50 to 25.
    for (const Case& c : cases) {
        const FilterCatalogMetadata catalog = builtin_filter_catalog(c.id);
        // The same invocation is used for both functions, so margin and support are compared for
        // identical parameters.
        const FilterInvocation invocation = built_in(c.id, c.parameters);
        // Calling an empty std::function throws, so its presence is tested first. A missing
        // function becomes nullopt, which keeps it apart from a function that returns 0, as lens
        // blur does for radius 0.
        const std::optional<int> margin =
            catalog.output_margin ? std::optional<int>(catalog.output_margin(invocation, c.width, c.height)) : std::nullopt;
        EXPECT_EQ(margin, c.margin) << c.id << " " << c.width << "x" << c.height;
        const std::optional<int> support = catalog.translation_invariant_support
                                               ? catalog.translation_invariant_support(invocation)
                                               : std::nullopt;
        EXPECT_EQ(support, c.support) << c.id;
        // In the comparison above, a missing function and a function returning nullopt look the
        // same. This tells them apart: where a support function exists, it has to give a value for
        // these parameters.
        if (catalog.translation_invariant_support) {
            EXPECT_TRUE(catalog.translation_invariant_support(invocation).has_value()) << c.id;
        }
    }
}

// A registry holding every built-in filter with its catalog.
FilterRegistry built_in_registry() {
    // Registers the filters under their catalog ids, so the tests below see the registry working
    // on the real parameter definitions and functions.
    FilterRegistry registry;
    for (const std::string_view id : builtin_filter_ids()) {
        FilterDefinition definition;
        definition.id = std::string(id);
        // Does nothing on purpose. These tests depend on the catalog record, whose executor is the
        // real one, and not on this callback.
        definition.default_apply = [](PixelBuffer&) {};
        definition.catalog = builtin_filter_catalog(id);
        // The definition is created anew in each pass, so moving it away leaves nothing behind for
        // the next filter.
        registry.register_filter(std::move(definition));
    }
    return registry;
}

// Checks three things: the default invocation of each filter holds exactly the catalog defaults
// and survives normalization unchanged, single values are accepted, clamped or refused by their
// definition, and filters without parameters end up with none.
TEST(BuiltinFilterCatalog, InvocationsNormalizeAgainstTheCatalog) {
    const FilterRegistry registry = built_in_registry();
    for (const std::string_view id : builtin_filter_ids()) {
        const FilterInvocation defaults = registry.default_invocation(id, {}, {});
        const FilterCatalogMetadata catalog = builtin_filter_catalog(id);
        // Equal sizes together with the lookups below prove that the names match exactly, with
        // nothing extra in the invocation.
        ASSERT_EQ(defaults.parameters.size(), catalog.parameters.size()) << id;
        for (const FilterParameterDefinition& d : catalog.parameters) {
            EXPECT_EQ(defaults.parameters.at(d.name), d.default_value) << id << " " << d.name;
        }
        // Defaults have to be valid by their own rules. A default outside its range would be
        // clamped, and one of the wrong type refused, so either would break this equality.
        EXPECT_EQ(registry.normalize(defaults), defaults) << id;
    }
    struct Case {
        const char* id;
        FilterParameterMap given;
        // A refusal applies to the whole invocation: normalize() then returns nothing at all, and
        // does not fall back to the default for the bad parameter.
        std::optional<FilterParameterValue> expected;  // under the first given name; none: refused
    };
    // A number of the right type but outside its range is clamped: a twirl angle of 1000 becomes
    // 720 and a median radius of 0.5 becomes 1.0. A wrong type, a NaN or an unknown choice is
    // refused. The limits are those of the filter, so seed 0 stays 0 for add_noise, where the
    // minimum is 0, but becomes 1 for clouds. For choices neither the label "From the Left" nor
    // the shortened "from_l" is accepted.
    const Case cases[] = {
        {"velmor.filters.gaussian_blur", {{"radius", std::int64_t{3}}}, 3.0},
        {"velmor.filters.unsharp_mask", {{"radius", std::int64_t{3}}}, std::nullopt},
        {"velmor.filters.gaussian_blur", {{"radius", std::numeric_limits<double>::quiet_NaN()}}, std::nullopt},
        {"velmor.filters.vignette", {{"center_x", std::int64_t{50}}}, std::nullopt},
        {"velmor.filters.twirl", {{"angle", std::int64_t{1000}}}, std::int64_t{720}},
        {"velmor.filters.box_blur", {{"radius", std::int64_t{0}}}, std::int64_t{1}},
        {"velmor.filters.add_noise", {{"seed", std::int64_t{0}}}, std::int64_t{0}},
        {"velmor.filters.clouds", {{"seed", std::int64_t{0}}}, std::int64_t{1}},
        {"velmor.filters.median", {{"radius", 0.5}}, 1.0},
        {"velmor.filters.wind", {{"direction", std::string("from_left")}}, std::string("from_left")},
        {"velmor.filters.wind", {{"direction", std::string("From the Left")}}, std::nullopt},
        {"velmor.filters.wind", {{"direction", std::string("from_l")}}, std::nullopt},
        {"velmor.filters.tiles", {{"fill", std::string("Transparent")}}, std::nullopt},
        {"velmor.filters.extrude", {{"solid_front", true}}, true},
    };
    for (const Case& c : cases) {
        const std::optional<FilterInvocation> normalized = registry.normalize(built_in(c.id, c.given));
        // Stops the test on a mismatch, so below this line a result always comes with an expected
        // value to compare it with.
        ASSERT_EQ(normalized.has_value(), c.expected.has_value()) << c.id;
        if (normalized) {
            // The map is sorted by name, and each case gives a single parameter, so begin() is the
            // one under test. The comparison includes the type: the integer 3 given for the
            // Gaussian radius has to come back as the real 3.0.
            EXPECT_EQ(normalized->parameters.at(c.given.begin()->first), *c.expected) << c.id;
        }
    }
    // Parameters given to a filter without any are dropped.
    for (const char* id : {"velmor.filters.blur", "velmor.filters.blur_more", "velmor.filters.average",
                           "velmor.filters.sharpen_more", "velmor.filters.sharpen_edges", "velmor.filters.find_edges",
                           "velmor.filters.solarize"}) {
        // An empty default here is what makes the next step meaningful: the parameters left after
        // normalizing can only come from the given ones.
        EXPECT_TRUE(registry.default_invocation(id, {}, {}).parameters.empty()) << id;
        const std::optional<FilterInvocation> normalized =
            registry.normalize(built_in(id, {{"radius", std::int64_t{3}}, {"amount", 9.0}}));
        // Names the filter does not know do not cause a refusal, unlike a bad value for a known
        // name.
        ASSERT_TRUE(normalized) << id;
        EXPECT_TRUE(normalized->parameters.empty()) << id;
    }
}

// Checks that the registry hands margin, support, scaling and rendering on to the catalog data,
// and how it fills the gaps where a filter has no such function.
TEST(BuiltinFilterCatalog, TheRegistryPadsByTheCatalogMargins) {
    const FilterRegistry registry = built_in_registry();
    // The same 85 as in the margin table: the defaults are amount 35 and a center of 50, 50.
    EXPECT_EQ(registry.output_margin(registry.default_invocation("velmor.filters.radial_blur", {}, {}), 1000, 800), 85);
    // The registry gives the clamped result for a radius far above the limit: 3 * 1000.
    EXPECT_EQ(registry.output_margin(built_in("velmor.filters.gaussian_blur", {{"radius", 5000.0}}), 10, 10), 3000);
    // Invert has no margin function, which the registry reads as a margin of 0.
    EXPECT_EQ(registry.output_margin(built_in("velmor.filters.invert"), 10, 10), 0);
    // A missing support function stays nullopt and does not become 0, so a caller can tell "not
    // known to be translation invariant" from "needs no neighbors".
    EXPECT_EQ(registry.translation_invariant_support(built_in("velmor.filters.invert")), std::nullopt);
    const FilterRecipe recipe{{{built_in("velmor.filters.box_blur", {{"radius", std::int64_t{3}}})},
                               {built_in("velmor.filters.motion_blur")}}};
    // The steps of a recipe add up, since each one reads around the result of the one before: 3
    // for the box blur and 13 for the motion blur, whose missing distance counts as the default
    // 12.
    EXPECT_EQ(registry.translation_invariant_support(recipe), 16);
    // Rescaled for a smaller preview: pixel lengths shrink, the rest stays.
    const std::optional<FilterInvocation> scaled =
        registry.scale(built_in("velmor.filters.wave", {{"amplitude", std::int64_t{12}}, {"phase", std::int64_t{90}}}), 0.25);
    ASSERT_TRUE(scaled);
    // An amplitude of 12 pixels at a factor of 0.25 gives 3, still held as an integer.
    EXPECT_EQ(scaled->parameters.at("amplitude"), FilterParameterValue(std::int64_t{3}));
    // The wavelength was not given, so its default of 48 is filled in and scaled along with the
    // rest: 48 * 0.25 = 12. Without this a preview would show the wave at its full-size length.
    EXPECT_EQ(scaled->parameters.at("wavelength"), FilterParameterValue(std::int64_t{12}));
    // The phase is in degrees, so it is not marked as scaling with the image and keeps its value.
    EXPECT_EQ(scaled->parameters.at("phase"), FilterParameterValue(std::int64_t{90}));
    // A render filter paints a padded copy; the source stays as it was.
    const PixelBuffer source(4, 4, PixelFormat::rgba8());
    // Flame is in category 9, so it paints the canvas itself and gives a result even for a source
    // that nothing was drawn on.
    const FilterRenderResult flame = registry.render(built_in("velmor.filters.flame"), source, {0, 0, 4, 4}, true);
    // The source is compared with a newly made buffer of the same size and format, so a single
    // byte written into it during rendering would show.
    EXPECT_EQ(source.const_bytes(), PixelBuffer(4, 4, PixelFormat::rgba8()).const_bytes());
    EXPECT_FALSE(flame.pixels.empty());
}

}  // namespace
}  // namespace velmor
