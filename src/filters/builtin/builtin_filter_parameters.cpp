/*
 * Builds parameter definitions on request from a constant table that pairs each filter id with a
 * build function. A lookup scans the table, calls the function of the matching row and returns its
 * fresh list, so callers share nothing they could alter. The lists are put together from layered
 * helpers: one fills in the common fields, others add a range or options, and short forms fix the
 * name, unit or presentation of recurring controls. Wrappers then replace a slider range or object
 * name on a finished definition. The order inside the braces is the order the caller receives.
 */
#include "filters/builtin/builtin_filter_parameters.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace velmor {

namespace {

using Kind = FilterParameterKind;
using Unit = FilterParameterUnit;
using Presentation = FilterParameterPresentation;
using Parameters = std::vector<FilterParameterDefinition>;

// "filter" followed by the name in camel case: blade_curvature gives filterBladeCurvature.
std::string control_object_name(std::string_view name) {
    // An empty name would give just "filter".
    std::string object = "filter";
    // Starts true so that the first letter after the prefix is raised: radius gives filterRadius.
    bool capital = true;
    for (const char c : name) {
        // An underscore is dropped and only marks the next character, so several in a row act as
        // one and a trailing one leaves no trace.
        if (c == '_') {
            capital = true;
            continue;
        }
        // toupper is undefined for negative values other than EOF, which a signed char can hold,
        // hence the cast to unsigned char. The cast back keeps both arms of the conditional a
        // char. Digits pass through unchanged.
        object += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        capital = false;
    }
    return object;
}

// The common base of every definition here. Whatever it leaves unset keeps the default of
// FilterParameterDefinition, which is how booleans and choices end up without a range of their
// own.
FilterParameterDefinition parameter(std::string_view name, std::string_view label, Kind kind,
                                    FilterParameterValue value) {
    FilterParameterDefinition p;
    p.name = std::string(name);
    p.label = std::string(label);
    // Derived from the name, not the label, so rewording a label leaves the control's object name
    // alone, while renaming a parameter changes it unless with_object_name sets it.
    p.object_name = control_object_name(name);
    p.kind = kind;
    // The value was taken by copy, so moving it here spares a second copy of a choice's string.
    p.default_value = std::move(value);
    return p;
}

// Used for the integer and real kinds only. The limits are doubles for both, so an integer's range
// is stored as whole-numbered doubles.
void set_range(FilterParameterDefinition& p, double minimum, double maximum, double step, Unit unit,
               Presentation presentation) {
    p.minimum = minimum;
    p.maximum = maximum;
    p.step = step;
    p.unit = unit;
    // Scaling follows from the unit alone. Box Blur's radius is in pixels and scales with the
    // image; Twirl's radius is in percent and does not. A new length must be given Unit::Pixels,
    // or it will keep its number at every image size.
    p.scales_with_image = unit == Unit::Pixels;
    p.presentation = presentation;
}

// Integers always step by 1. The default is not checked against the range, so each caller must
// pass one that lies inside it.
FilterParameterDefinition integer(std::string_view name, std::string_view label, std::int64_t value, double minimum,
                                  double maximum, Unit unit = Unit::None,
                                  Presentation presentation = Presentation::Plain) {
    FilterParameterDefinition p = parameter(name, label, Kind::Integer, value);
    set_range(p, minimum, maximum, 1.0, unit, presentation);
    return p;
}

// The step comes last, so a caller that wants another one must also spell out the unit and
// presentation, as Median and Surface Blur do for 0.01.
FilterParameterDefinition real(std::string_view name, std::string_view label, double value, double minimum,
                               double maximum, Unit unit = Unit::None,
                               Presentation presentation = Presentation::Plain, double step = 0.1) {
    FilterParameterDefinition p = parameter(name, label, Kind::Real, value);
    set_range(p, minimum, maximum, step, unit, presentation);
    return p;
}

FilterParameterDefinition boolean(std::string_view name, std::string_view label, bool value) {
    return parameter(name, label, Kind::Boolean, value);
}

// Here value is the stored text of an option, not its label: "base_line", not "Base Line". It must
// equal the first string of one of the pairs, since nothing here compares them.
FilterParameterDefinition choice(std::string_view name, std::string_view label, std::string_view value,
                                 std::initializer_list<std::pair<std::string_view, std::string_view>> options) {
    FilterParameterDefinition p = parameter(name, label, Kind::Choice, std::string(value));
    // Options keep the order of the call. The texts are copied into strings, so the definition
    // does not depend on the views passed in.
    for (const auto& [option, option_label] : options) {
        p.options.push_back({std::string(option), std::string(option_label)});
    }
    return p;
}

// Sets the slider's span apart from the permitted range, which stays as it was. Box Blur allows a
// radius of 1 to 2000 while its slider covers 1 to 100. Taking and returning the definition by
// value lets the call wrap another one inside a braced list.
FilterParameterDefinition with_slider(FilterParameterDefinition p, double minimum, double maximum) {
    p.slider_minimum = minimum;
    p.slider_maximum = maximum;
    return p;
}

// Replaces the name that parameter() derived. Flame's "mode" would otherwise become filterMode,
// the same as the "mode" of Diffuse; with this it is filterFlameMode. The parameter's own name
// stays "mode".
FilterParameterDefinition with_object_name(FilterParameterDefinition p, std::string_view object_name) {
    p.object_name = std::string(object_name);
    return p;
}

// Whole percentages only; fractional ones call real() with Unit::Percent instead. The range may
// leave 0 to 100, as in Pinch/Bloat with -100 to 100.
FilterParameterDefinition percent(std::string_view name, std::string_view label, std::int64_t value,
                                  double minimum = 0.0, double maximum = 100.0) {
    return integer(name, label, value, minimum, maximum, Unit::Percent);
}

// Only the label and default vary. Soft Glow shows "Glow", yet its parameter is still called
// "amount" and its control filterAmount. Filters that need another range call percent() directly.
FilterParameterDefinition amount(std::string_view label = "Amount", std::int64_t value = 100) {
    return percent("amount", label, value);
}

// A percentage of the image's side rather than a pixel position, so it needs no scaling; 50 is the
// middle.
FilterParameterDefinition center_x(std::string_view label = "Center X", double value = 50.0) {
    return real("center_x", label, value, 0.0, 100.0, Unit::Percent, Presentation::CenterX);
}

// The vertical partner of center_x. The two have separate presentations, so a list that wants a
// full centre must hold both.
FilterParameterDefinition center_y(std::string_view label = "Center Y", double value = 50.0) {
    return real("center_y", label, value, 0.0, 100.0, Unit::Percent, Presentation::CenterY);
}

// The limits are left to the caller because they differ: Twirl takes two full turns either way
// (-720 to 720), Wind a single turn from 0 to 360.
FilterParameterDefinition angle(std::int64_t value, double minimum, double maximum) {
    return integer("angle", "Angle", value, minimum, maximum, Unit::Degrees, Presentation::Angle);
}

// The default is fixed at 1, so any range passed in must contain 1. Both ranges in use do: 1 to
// 9999 and 0 to 999999999.
FilterParameterDefinition seed(double minimum, double maximum) {
    return integer("seed", "Seed", 1, minimum, maximum, Unit::None, Presentation::Seed);
}

// Shared by Iris Blur and Tilt-Shift Blur so that both keep the same default of 15, range up to
// 500 and slider up to 50.
FilterParameterDefinition blur_radius(std::string_view name, std::string_view label) {
    return with_slider(real(name, label, 15.0, 0.0, 500.0, Unit::Pixels), 0.0, 50.0);
}

// Serves both Clouds and Difference Clouds, so a change here alters the two filters together. Only
// the scale is in pixels and follows the image size.
Parameters clouds() {
    return {integer("scale", "Scale", 96, 12, 512, Unit::Pixels), integer("detail", "Detail", 6, 1, 8),
            percent("contrast", "Contrast", 40), seed(1, 9999)};
}

Parameters flame() {
    // The three choices carry "Flame" in their object names. The base point reuses the centre
    // helpers, so under the labels Base X and Base Y the parameters are named center_x and
    // center_y. It starts at 50 across and 100 down the height.
    return {
        with_object_name(choice("colors", "Preset", "classic",
                                {{"classic", "Campfire"},
                                 {"candle", "Candle"},
                                 {"torch", "Torch"},
                                 {"wildfire", "Wildfire"},
                                 {"fire_wall", "Fire Wall"},
                                 {"fire_line", "Fire Line"},
                                 {"embers", "Embers"},
                                 {"smoky_fire", "Smoky Fire"},
                                 {"soft_glow", "Soft Glow"},
                                 {"blue", "Blue Gas"},
                                 {"green", "Green Magic"},
                                 {"purple_spirit", "Purple Spirit"},
                                 {"cold_flame", "Cold Flame"},
                                 {"colors", "Foreground to Background"}}),
                         "filterFlameColors"),
        with_object_name(choice("mode", "Mode", "base_line", {{"base_line", "Base Line"}, {"follow_path", "Follow Path"}}),
                         "filterFlameMode"),
        with_object_name(choice("rise", "Rise", "up", {{"up", "Straight Up"}, {"from_path", "Away from the Path"}}),
                         "filterFlameRise"),
        percent("length", "Length", 40, 5, 100),
        percent("width", "Width", 60, 1, 100),
        percent("turbulence", "Turbulence", 50),
        percent("flicker", "Flicker Size", 100, 10, 400),
        percent("density", "Density", 100, 10, 400),
        integer("lean", "Lean", 0, -60, 60, Unit::Degrees),
        percent("core", "Core Brightness", 100, 0, 200),
        percent("glow", "Glow", 100, 0, 200),
        percent("smoke", "Smoke", 100, 0, 200),
        percent("sparks", "Sparks", 100, 0, 200),
        percent("opacity", "Opacity", 100),
        seed(1, 9999),
        center_x("Base X"),
        center_y("Base Y", 100.0),
    };
}

// One table row. The id views a string literal, which lives as long as the program.
struct ParameterList {
    std::string_view id;
    // A plain function pointer, so a row's lambda must not capture anything. The list is built
    // only when the row is asked for.
    Parameters (*build)();
};

// Every built-in filter that takes parameters; the other seven take none.
const std::array<ParameterList, 50> kParameterLists{{
    {"velmor.filters.invert", [] { return Parameters{amount()}; }},
    {"velmor.filters.brightness_contrast",
     [] { return Parameters{integer("brightness", "Brightness", 0, -100, 100), percent("contrast", "Contrast", 0, -100, 100)}; }},
    {"velmor.filters.grayscale", [] { return Parameters{amount()}; }},
    {"velmor.filters.desaturate", [] { return Parameters{amount()}; }},
    {"velmor.filters.auto_tone", [] { return Parameters{amount()}; }},
    {"velmor.filters.auto_contrast", [] { return Parameters{amount()}; }},
    {"velmor.filters.auto_color", [] { return Parameters{amount()}; }},
    {"velmor.filters.soft_glow", [] { return Parameters{amount("Glow")}; }},
    {"velmor.filters.punchy_color", [] { return Parameters{amount("Intensity")}; }},
    {"velmor.filters.noir", [] { return Parameters{amount("Contrast")}; }},
    {"velmor.filters.cinematic_matte", [] { return Parameters{amount("Intensity")}; }},
    {"velmor.filters.vintage_fade", [] { return Parameters{amount("Fade")}; }},
    {"velmor.filters.sepia", [] { return Parameters{amount()}; }},
    {"velmor.filters.threshold", [] { return Parameters{integer("threshold", "Threshold", 128, 0, 255)}; }},
    {"velmor.filters.posterize", [] { return Parameters{integer("levels", "Levels", 4, 2, 255)}; }},
    {"velmor.filters.box_blur",
     [] { return Parameters{with_slider(integer("radius", "Radius", 1, 1, 2000, Unit::Pixels), 1, 100)}; }},
    {"velmor.filters.sharpen", [] { return Parameters{percent("amount", "Amount", 100, 0, 300)}; }},
    {"velmor.filters.unsharp_mask",
     [] {
         // Amount and radius start above zero, at 1 and 0.1, so zero is outside the range of both.
         return Parameters{percent("amount", "Amount", 150, 1, 500),
                           with_slider(real("radius", "Radius", 2.0, 0.1, 1000.0, Unit::Pixels), 0.1, 100.0),
                           integer("threshold", "Threshold", 8, 0, 255)};
     }},
    {"velmor.filters.gaussian_blur",
     [] {
         FilterParameterDefinition radius = with_slider(real("radius", "Radius", 2.0, 0.1, 1000.0, Unit::Pixels), 0.1, 100.0);
         // Set on a named variable because no helper covers this flag; it is the only parameter in
         // the table that has it.
         radius.accepts_integer = true;
         // The move only spares the copy into the braced list. The vector still copies from that
         // list, whose elements are const.
         return Parameters{std::move(radius)};
     }},
    {"velmor.filters.motion_blur",
     [] {
         // An angle of 270 is valid although the slider stops at 180.
         return Parameters{with_slider(angle(0, -360, 360), -180, 180),
                           with_slider(integer("distance", "Distance", 12, 1, 2000, Unit::Pixels), 1, 64)};
     }},
    {"velmor.filters.radial_blur",
     [] {
         return Parameters{amount("Amount", 35), integer("samples", "Samples", 16, 4, 32), center_x(), center_y()};
     }},
    {"velmor.filters.edge_detect", [] { return Parameters{percent("strength", "Strength", 100, 0, 300)}; }},
    {"velmor.filters.emboss",
     [] {
         return Parameters{with_slider(angle(135, -360, 360), -180, 180),
                           with_slider(integer("height", "Height", 2, 1, 100, Unit::Pixels), 1, 24),
                           with_object_name(with_slider(percent("amount", "Amount", 100, 0, 500), 0, 300), "filterDepth")};
     }},
    {"velmor.filters.glowing_edges",
     [] {
         return Parameters{integer("edge_width", "Edge Width", 2, 1, 12, Unit::Pixels),
                           percent("brightness", "Brightness", 140, 0, 300),
                           integer("smoothness", "Smoothness", 2, 0, 12, Unit::Pixels)};
     }},
    {"velmor.filters.twirl",
     [] {
         // This radius is a percentage with the Radius presentation, so unlike the pixel radii of
         // the blurs it is not scaled with the image.
         return Parameters{angle(180, -720, 720),
                           integer("radius", "Radius", 100, 1, 100, Unit::Percent, Presentation::Radius), center_x(),
                           center_y()};
     }},
    {"velmor.filters.wave",
     [] {
         // Amplitude and wavelength are lengths and scale together, which keeps the shape of the
         // wave; the phase is in degrees and stays put.
         return Parameters{integer("amplitude", "Amplitude", 12, 0, 999, Unit::Pixels, Presentation::Amplitude),
                           integer("wavelength", "Wavelength", 48, 4, 999, Unit::Pixels, Presentation::Wavelength),
                           integer("phase", "Phase", 0, 0, 360, Unit::Degrees, Presentation::Phase)};
     }},
    {"velmor.filters.pinch_bloat",
     [] {
         return Parameters{percent("amount", "Amount", 35, -100, 100),
                           integer("radius", "Radius", 100, 1, 100, Unit::Percent, Presentation::Radius), center_x(),
                           center_y()};
     }},
    {"velmor.filters.clouds", clouds},
    {"velmor.filters.pixelate", [] { return Parameters{integer("block_size", "Block Size", 4, 2, 200, Unit::Pixels)}; }},
    {"velmor.filters.color_halftone",
     [] {
         return Parameters{integer("cell_size", "Cell Size", 10, 4, 127, Unit::Pixels),
                           percent("intensity", "Intensity", 75), percent("contrast", "Contrast", 60)};
     }},
    {"velmor.filters.film_grain", [] { return Parameters{amount("Amount", 50)}; }},
    {"velmor.filters.add_noise",
     [] {
         // Built with real() because the default of 12.5 is fractional, which the amount() helper
         // cannot hold.
         return Parameters{with_slider(real("amount", "Amount", 12.5, 0.1, 400.0, Unit::Percent), 0.1, 100.0),
                           choice("distribution", "Distribution", "uniform", {{"uniform", "Uniform"}, {"gaussian", "Gaussian"}}),
                           boolean("monochromatic", "Monochromatic", false), seed(0, 999999999)};
     }},
    {"velmor.filters.vignette",
     [] { return Parameters{percent("strength", "Strength", 55), center_x(), center_y()}; }},
    {"velmor.filters.high_pass",
     [] { return Parameters{with_slider(real("radius", "Radius", 10.0, 0.1, 1000.0, Unit::Pixels), 0.1, 100.0)}; }},
    {"velmor.filters.median",
     [] { return Parameters{real("radius", "Radius", 1.0, 1.0, 500.0, Unit::Pixels, Presentation::Plain, 0.01)}; }},
    {"velmor.filters.dust_and_scratches",
     [] {
         return Parameters{integer("radius", "Radius", 1, 1, 500, Unit::Pixels), integer("threshold", "Threshold", 0, 0, 255)};
     }},
    {"velmor.filters.surface_blur",
     [] {
         // Plain is the default presentation, written out only to reach the step argument behind
         // it.
         return Parameters{
             with_slider(real("radius", "Radius", 5.0, 1.0, 100.0, Unit::Pixels, Presentation::Plain, 0.01), 1.0, 25.0),
             integer("threshold", "Threshold", 15, 2, 255)};
     }},
    {"velmor.filters.lens_blur",
     [] {
         return Parameters{with_slider(real("radius", "Radius", 15.0, 0.0, 100.0, Unit::Pixels), 0.0, 50.0),
                           integer("blades", "Blades", 6, 3, 8), percent("blade_curvature", "Blade Curvature", 50),
                           integer("rotation", "Rotation", 0, -180, 180, Unit::Degrees, Presentation::Angle)};
     }},
    {"velmor.filters.iris_blur",
     [] {
         return Parameters{blur_radius("blur", "Blur"),
                           center_x(),
                           center_y(),
                           angle(0, -180, 180),
                           real("iris_width", "Iris Width", 50.0, 1.0, 200.0, Unit::Percent, Presentation::IrisWidth),
                           real("iris_height", "Iris Height", 40.0, 1.0, 200.0, Unit::Percent, Presentation::IrisHeight),
                           real("focus", "Focus", 50.0, 0.0, 100.0, Unit::Percent)};
     }},
    {"velmor.filters.tilt_shift_blur",
     [] {
         return Parameters{
             blur_radius("blur", "Blur"),
             center_x(),
             center_y(),
             angle(0, -180, 180),
             real("focus_half_width", "Focus Half-Width", 10.0, 0.0, 100.0, Unit::Percent, Presentation::FocusHalfWidth),
             real("transition_width", "Transition Width", 20.0, 0.0, 100.0, Unit::Percent, Presentation::TransitionWidth)};
     }},
    {"velmor.filters.plastic_wrap",
     [] {
         return Parameters{integer("highlight_strength", "Highlight Strength", 9, 0, 20), integer("detail", "Detail", 7, 1, 15),
                           integer("smoothness", "Smoothness", 5, 1, 15)};
     }},
    {"velmor.filters.diffuse",
     [] {
         return Parameters{choice("mode", "Mode", "normal",
                                  {{"normal", "Normal"}, {"darken_only", "Darken Only"}, {"lighten_only", "Lighten Only"}})};
     }},
    {"velmor.filters.extrude",
     [] {
         return Parameters{
             with_object_name(choice("type", "Block Shape", "blocks", {{"blocks", "Blocks"}, {"pyramids", "Pyramids"}}),
                              "filterBlockShape"),
             integer("size", "Size", 30, 2, 255, Unit::Pixels),
             integer("depth", "Depth", 30, 1, 255, Unit::Pixels),
             choice("heights", "Heights", "random", {{"random", "Random"}, {"level_based", "Level-Based"}}),
             boolean("solid_front", "Solid Front Faces", false),
             seed(1, 9999)};
     }},
    {"velmor.filters.tiles",
     [] {
         // The derived names would be filterCount and filterMaxOffset.
         return Parameters{with_object_name(integer("count", "Number of Tiles", 10, 1, 99), "filterTileCount"),
                           with_object_name(percent("max_offset", "Maximum Offset", 10, 1, 99), "filterMaximumOffset"),
                           choice("fill", "Fill Gaps With", "background",
                                  {{"background", "Background Color"},
                                   {"foreground", "Foreground Color"},
                                   {"inverse", "Inverse Image"},
                                   {"unaltered", "Unaltered Image"},
                                   {"transparent", "Transparency"}}),
                           seed(1, 9999)};
     }},
    {"velmor.filters.trace_contour",
     [] {
         return Parameters{integer("level", "Level", 128, 0, 255),
                           choice("edge", "Edge", "lower", {{"lower", "Lower"}, {"upper", "Upper"}})};
     }},
    {"velmor.filters.wind",
     [] {
         return Parameters{
             choice("method", "Method", "wind", {{"wind", "Wind"}, {"blast", "Blast"}, {"stagger", "Stagger"}}),
             choice("direction", "Direction", "angle",
                    {{"angle", "Angle"}, {"from_right", "From the Right"}, {"from_left", "From the Left"}}),
             angle(180, 0, 360),
             integer("length", "Length", 40, 1, 200, Unit::Pixels)};
     }},
    {"velmor.filters.difference_clouds", clouds},
    {"velmor.filters.fibers",
     [] { return Parameters{integer("variance", "Variance", 16, 1, 64), integer("strength", "Strength", 4, 1, 64)}; }},
    {"velmor.filters.flame", flame},
    {"velmor.filters.lens_flare",
     [] {
         return Parameters{
             with_object_name(choice("lens", "Flare Type", "classic",
                                     {{"classic", "Classic"}, {"star", "Star"}, {"ring", "Halo Ring"}, {"anamorphic", "Wide Streak"}}),
                              "filterFlareType"),
             percent("brightness", "Brightness", 100, 10, 300), center_x("Center X", 30.0), center_y("Center Y", 30.0)};
     }},
}};

}  // namespace

std::vector<FilterParameterDefinition> builtin_filter_parameters(std::string_view id) {
    // A linear scan over 50 rows; the first match wins, so an id must not be listed twice. Ids are
    // compared whole: sharpen_more does not match the row of sharpen.
    for (const ParameterList& list : kParameterLists) {
        if (list.id == id) {
            return list.build();
        }
    }
    // Reached by a known filter without parameters, such as Find Edges, and by an unknown id
    // alike. The caller cannot tell the two apart from the result.
    return {};
}

}  // namespace velmor
