/*
 * Holds a fixed list of named looks, each an ordered recipe of built-in filter steps with an
 * opacity and a blend mode, and fits a recipe to an image's size. The list is written with just
 * the parameters a step sets itself, completed once through a temporary registry and then kept
 * unchanged for the rest of the program. Callers find a look by id and pass it, with their own
 * registry and the image's size, to be scaled. No pixels are touched here; a look is data for
 * whoever applies the recipe.
 */
#include "filters/builtin/builtin_filter_looks.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "filters/builtin/builtin_filter_registration.h"

namespace velmor {

namespace {

// The side every look is authored for.
constexpr double kAuthoredLongestSide = 4000.0;

// Makes one recipe entry from a short key: "sepia" becomes the id "velmor.filters.sepia". The key
// must name a registered built-in filter, which the compiler can't check. `parameters` lists what
// the step sets itself, and an empty map leaves everything to the defaults filled in later.
// Opacity is a fraction, so 0.4 means 40 percent.
FilterRecipeEntry step(std::string_view key, FilterParameterMap parameters, double opacity, BlendMode mode) {
    FilterRecipeEntry entry;
    entry.invocation.filter_id = "velmor.filters." + std::string(key);
    entry.invocation.schema_version = 1;
    entry.invocation.parameters = std::move(parameters);
    entry.opacity = opacity;
    entry.blend_mode = mode;
    return entry;
}

// Wraps the steps as a recipe in the order given. The three texts arrive as views, so they should
// be string literals, as they are below, whose storage lasts as long as the program.
BuiltinFilterLook look(std::string_view id, std::string_view name, std::string_view description,
                       std::vector<FilterRecipeEntry> steps) {
    return BuiltinFilterLook{id, name, description, FilterRecipe{std::move(steps)}};
}

// Works in two stages: the list is written out first, then each step is completed from the
// catalog. Values are typed explicitly because a parameter can hold several types: whole numbers
// are std::int64_t, lengths such as a radius are doubles, and a choice such as "gaussian" is a
// std::string.
std::vector<BuiltinFilterLook> built_looks() {
    // The order of steps is part of each look. Where sepia stands between two inverts, the tint is
    // laid on the negative and the second invert turns its warm cast into a cool one; removing one
    // invert would leave a negative picture. In Ink Sketch, dividing by the blurred copy turns
    // even areas white, as 120 / 120 gives 255, while a line of 90 in surroundings blurred to 120
    // gives about 191, which the threshold of 232 makes black.
    std::vector<BuiltinFilterLook> looks{
        look("velmor.looks.warm_film", "Warm Film", "Golden tones, softened contrast and fine grain.",
             {
                 step("sepia", {}, 0.4, BlendMode::overlay),
                 step("brightness_contrast", {{"brightness", std::int64_t{0}}, {"contrast", std::int64_t{-8}}}, 1.0,
                      BlendMode::normal),
                 step("film_grain", {{"amount", std::int64_t{25}}}, 1.0, BlendMode::normal),
             }),
        look("velmor.looks.cool_cinema", "Cool Cinema", "Blue-teal grade with deeper contrast and a light vignette.",
             {
                 step("invert", {}, 1.0, BlendMode::normal),
                 step("sepia", {}, 0.4, BlendMode::overlay),
                 step("invert", {}, 1.0, BlendMode::normal),
                 step("brightness_contrast", {{"brightness", std::int64_t{-4}}, {"contrast", std::int64_t{14}}}, 1.0,
                      BlendMode::normal),
                 step("vignette", {{"strength", std::int64_t{30}}}, 1.0, BlendMode::normal),
             }),
        look("velmor.looks.faded_matte", "Faded Matte", "Lifted blacks and muted color for a soft, flat print.",
             {
                 step("brightness_contrast", {{"brightness", std::int64_t{10}}, {"contrast", std::int64_t{-28}}}, 1.0,
                      BlendMode::normal),
                 step("desaturate", {{"amount", std::int64_t{25}}}, 1.0, BlendMode::normal),
                 step("film_grain", {{"amount", std::int64_t{20}}}, 1.0, BlendMode::normal),
             }),
        look("velmor.looks.bold_black_and_white", "Bold Black and White",
             "High-contrast monochrome with punchy local detail.",
             {
                 step("grayscale", {}, 1.0, BlendMode::normal),
                 step("brightness_contrast", {{"contrast", std::int64_t{35}}}, 1.0, BlendMode::normal),
                 step("high_pass", {{"radius", 40.0}}, 0.5, BlendMode::soft_light),
                 step("vignette", {{"strength", std::int64_t{30}}}, 1.0, BlendMode::normal),
             }),
        look("velmor.looks.sepia_print", "Sepia Print", "Warm brown monochrome with grain and darkened corners.",
             {
                 step("grayscale", {}, 1.0, BlendMode::normal),
                 step("sepia", {}, 1.0, BlendMode::normal),
                 step("brightness_contrast", {{"brightness", std::int64_t{4}}, {"contrast", std::int64_t{-8}}}, 1.0,
                      BlendMode::normal),
                 step("film_grain", {{"amount", std::int64_t{25}}}, 1.0, BlendMode::normal),
                 step("vignette", {{"strength", std::int64_t{35}}}, 1.0, BlendMode::normal),
             }),
        look("velmor.looks.cross_process", "Cross Process",
             "Shifted, saturated colors with yellow highlights and cool shadows.",
             {
                 step("invert", {}, 1.0, BlendMode::normal),
                 step("sepia", {}, 0.35, BlendMode::color),
                 step("invert", {}, 1.0, BlendMode::normal),
                 step("sepia", {}, 0.6, BlendMode::soft_light),
                 step("punchy_color", {{"amount", std::int64_t{70}}}, 1.0, BlendMode::normal),
             }),
        look("velmor.looks.silver_contrast", "Silver Contrast", "Gritty, silvery contrast with low saturation.",
             {
                 step("desaturate", {}, 0.85, BlendMode::overlay),
                 step("desaturate", {{"amount", std::int64_t{35}}}, 1.0, BlendMode::normal),
             }),
        look("velmor.looks.vintage_print", "Vintage Print", "An aged, faded photo with a warm cast and vignette.",
             {
                 step("vintage_fade", {{"amount", std::int64_t{80}}}, 1.0, BlendMode::normal),
                 step("vignette", {{"strength", std::int64_t{40}}}, 1.0, BlendMode::normal),
             }),
        look("velmor.looks.cyanotype", "Cyanotype", "Deep blue monochrome in the style of an early photographic print.",
             {
                 step("invert", {}, 1.0, BlendMode::normal),
                 step("sepia", {}, 1.0, BlendMode::normal),
                 step("invert", {}, 1.0, BlendMode::normal),
                 step("brightness_contrast", {{"contrast", std::int64_t{10}}}, 1.0, BlendMode::normal),
                 step("film_grain", {{"amount", std::int64_t{20}}}, 1.0, BlendMode::normal),
             }),
        look("velmor.looks.dreamy_glow", "Dreamy Glow",
             "A soft halo around highlights for portraits and backlit scenes.",
             {
                 step("gaussian_blur", {{"radius", 30.0}}, 0.35, BlendMode::screen),
                 step("brightness_contrast", {{"brightness", std::int64_t{-6}}, {"contrast", std::int64_t{8}}}, 1.0,
                      BlendMode::normal),
             }),
        look("velmor.looks.crisp_detail", "Crisp Detail",
             "Adds local contrast and fine sharpening without changing color.",
             {
                 step("high_pass", {{"radius", 30.0}}, 0.6, BlendMode::soft_light),
                 step("unsharp_mask", {{"amount", std::int64_t{80}}, {"radius", 1.5}, {"threshold", std::int64_t{3}}},
                      1.0, BlendMode::normal),
             }),
        look(
            "velmor.looks.watercolor", "Watercolor", "Soft washes of color with darker pigment edges on light paper.",
            {
                step("median", {{"radius", 3.0}}, 1.0, BlendMode::normal),
                step("lens_blur",
                     {{"radius", 10.0}, {"blades", std::int64_t{8}}, {"blade_curvature", std::int64_t{100}}}, 1.0,
                     BlendMode::normal),
                step("posterize", {{"levels", std::int64_t{7}}}, 0.7, BlendMode::normal),
                step("glowing_edges",
                     {{"edge_width", std::int64_t{5}},
                      {"brightness", std::int64_t{160}},
                      {"smoothness", std::int64_t{6}}},
                     0.45, BlendMode::subtract),
                step("brightness_contrast", {{"brightness", std::int64_t{22}}, {"contrast", std::int64_t{-20}}}, 1.0,
                     BlendMode::normal),
                step("add_noise", {{"amount", 4.0}, {"distribution", std::string("gaussian")}, {"monochromatic", true}},
                     1.0, BlendMode::normal),
            }),
        look("velmor.looks.ink_sketch", "Ink Sketch", "Clean black ink lines on white.",
             {
                 step("grayscale", {}, 1.0, BlendMode::normal),
                 step("gaussian_blur", {{"radius", 8.0}}, 1.0, BlendMode::divide),
                 step("threshold", {{"threshold", std::int64_t{232}}}, 1.0, BlendMode::normal),
             }),
        look("velmor.looks.pencil_drawing", "Pencil Drawing", "Graphite strokes and shading on white paper.",
             {
                 step("grayscale", {}, 1.0, BlendMode::normal),
                 step("gaussian_blur", {{"radius", 20.0}}, 1.0, BlendMode::divide),
                 step("brightness_contrast", {{"brightness", std::int64_t{-25}}, {"contrast", std::int64_t{35}}}, 1.0,
                      BlendMode::normal),
             }),
        look("velmor.looks.comic", "Comic", "Bold outlines and flat, vivid color areas.",
             {
                 step("median", {{"radius", 3.0}}, 1.0, BlendMode::normal),
                 step("punchy_color", {{"amount", std::int64_t{60}}}, 1.0, BlendMode::normal),
                 step("posterize", {{"levels", std::int64_t{6}}}, 0.6, BlendMode::normal),
                 step("glowing_edges",
                      {{"edge_width", std::int64_t{4}},
                       {"brightness", std::int64_t{200}},
                       {"smoothness", std::int64_t{3}}},
                      0.75, BlendMode::subtract),
             }),
        look("velmor.looks.oil_paint", "Oil Paint", "Smoothed color with visible diagonal brush texture.",
             {
                 step("median", {{"radius", 4.0}}, 1.0, BlendMode::normal),
                 step("add_noise", {{"amount", 30.0}, {"monochromatic", true}}, 1.0, BlendMode::normal),
                 step("motion_blur", {{"angle", std::int64_t{45}}, {"distance", std::int64_t{14}}}, 1.0,
                      BlendMode::normal),
                 step("emboss",
                      {{"angle", std::int64_t{135}}, {"height", std::int64_t{3}}, {"amount", std::int64_t{200}}}, 0.45,
                      BlendMode::overlay),
                 step("punchy_color", {{"amount", std::int64_t{50}}}, 1.0, BlendMode::normal),
             }),
        look(
            "velmor.looks.halftone_print", "Halftone Print", "Bright color printed as large halftone dots.",
            {
                step("punchy_color", {{"amount", std::int64_t{35}}}, 1.0, BlendMode::normal),
                step("color_halftone",
                     {{"cell_size", std::int64_t{28}}, {"intensity", std::int64_t{75}}, {"contrast", std::int64_t{60}}},
                     1.0, BlendMode::normal),
            }),
        look(
            "velmor.looks.film_grain", "Film Grain", "Even monochrome grain with a touch of contrast.",
            {
                step("brightness_contrast", {{"contrast", std::int64_t{8}}}, 1.0, BlendMode::normal),
                step("desaturate", {{"amount", std::int64_t{12}}}, 1.0, BlendMode::normal),
                step("add_noise", {{"amount", 8.0}, {"distribution", std::string("gaussian")}, {"monochromatic", true}},
                     1.0, BlendMode::normal),
            }),
        look("velmor.looks.toy_camera", "Toy Camera",
             "Saturated color and heavy dark corners, like a plastic-lens camera.",
             {
                 step("punchy_color", {}, 1.0, BlendMode::normal),
                 step("sepia", {}, 0.25, BlendMode::soft_light),
                 step("vignette", {{"strength", std::int64_t{85}}}, 1.0, BlendMode::normal),
             }),
        look("velmor.looks.miniature", "Miniature",
             "A narrow band of focus and bright color that makes scenes look like models.",
             {
                 step("tilt_shift_blur", {{"blur", 30.0}, {"focus_half_width", 8.0}, {"transition_width", 18.0}}, 1.0,
                      BlendMode::normal),
                 step("punchy_color", {{"amount", std::int64_t{70}}}, 1.0, BlendMode::normal),
             }),
    };
    // Each step takes its filter's catalog defaults for what it leaves out.
    FilterRegistry registry;
    // Must come before the loop, since normalize works from the registered definitions. The
    // registry is local, so the finished list doesn't depend on which filters a caller's registry
    // holds.
    register_builtin_filters(registry);
    for (BuiltinFilterLook& entry : looks) {
        // Iterates by reference at both levels; with copies, the completed invocations would be
        // lost.
        for (FilterRecipeEntry& recipe_step : entry.recipe.entries) {
            // Completes a partly written step. Bold Black and White gives brightness_contrast a
            // contrast of 35 and no brightness, so brightness is filled in here. If normalize
            // returns nothing, the step stays as written. Completing the steps now also means that
            // the recipes scaled later carry their values explicitly.
            if (std::optional<FilterInvocation> normalized = registry.normalize(recipe_step.invocation)) {
                // Replaces the invocation alone. Opacity and blend mode belong to the recipe
                // entry, outside what normalize sees, and keep their written values.
                recipe_step.invocation = std::move(*normalized);
            }
        }
    }
    return looks;
}

}  // namespace

// Gives access to the one shared list. It is const and not rebuilt, so references and pointers to
// its looks stay valid until the program ends.
const std::vector<BuiltinFilterLook>& builtin_filter_looks() {
    // Built on the first call; threads that arrive meanwhile wait for it, as the language
    // guarantees for local statics. If building throws, the next call tries again. Nothing that
    // built_looks calls may call this function, because re-entering the initialization of a static
    // is undefined behaviour.
    static const std::vector<BuiltinFilterLook> looks = built_looks();
    return looks;
}

// Matches the full id, prefix included, so "warm_film" alone finds nothing. The result points into
// the shared list and isn't the caller's to free; null means no look has that id.
const BuiltinFilterLook* find_builtin_filter_look(std::string_view id) {
    const std::vector<BuiltinFilterLook>& looks = builtin_filter_looks();
    // Stops at the first match, so ids must stay unique: a second look with the same id could not
    // be reached from here.
    const auto found =
        std::find_if(looks.begin(), looks.end(), [id](const BuiltinFilterLook& entry) { return entry.id == id; });
    return found != looks.end() ? &*found : nullptr;
}

// Adapts a look to an image so that its effect covers the same share of the picture at any
// resolution. The look itself isn't changed. The registry is the caller's and should know the
// built-in filters, since the recipe's steps refer to them by id.
std::optional<FilterRecipe> builtin_look_recipe_for_size(const FilterRegistry& registry, const BuiltinFilterLook& look,
                                                         int width, int height) {
    // Using the longer side makes orientation irrelevant: 3000 × 2000 and 2000 × 3000 both give a
    // factor of 0.75.
    const int longest = std::max(width, height);
    // Stops when neither side is positive, because the factor would then be zero or negative and
    // no meaningful recipe could come of it.
    if (longest <= 0) {
        return std::nullopt;
    }
    // The factor is 1 at 4000 pixels, 1.5 at 6000 and 0.5 at 2000, where a radius written as 30
    // covers the same share of the picture at 15. Which parameters count as lengths is left to the
    // registry, so settings such as contrast need no special treatment here.
    return registry.scale(look.recipe, static_cast<double>(longest) / kAuthoredLongestSide);
}

}  // namespace velmor
