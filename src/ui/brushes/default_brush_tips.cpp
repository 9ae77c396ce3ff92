/*
 * Turns one constant table into the list of factory tip records. For each row the generator looks
 * up the translated name, draws the image, starts from default dynamics and lets the row's
 * callback adjust them; a second pass then copies the spacing into the drawn tip and cleans the
 * display name. The table order is the output order. The id is built from the untranslated name,
 * so it stays the same in any interface language.
 */
#include "ui/brushes/default_brush_tips.h"

#include <iterator>

#include <QCoreApplication>

#include "ui/brushes/default_brush_tip_drawing_p.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

using namespace default_tips;

// The first four kinds have a drawing function of their own that takes no arguments. The texture
// and shape kinds are families: their drawing function gets the row's name and has nothing else to
// tell the tips apart.
enum class Image : std::uint8_t { chalk, smoke, spatter, square, texture, shape };

// One row of the factory table; `changes` adjusts the factory dynamics.
struct Row {
    // Serves as translation key, as the source of the id and, for texture and shape rows, as the
    // argument of the drawing function, so changing a name touches all of these.
    const char* name;
    double spacing;
    int version;
    Image image;
    // Null when the row keeps the default dynamics. The lambdas in the table capture nothing,
    // which is what lets them convert to this plain function pointer.
    void (*changes)(BrushDynamics&);
};

constexpr BrushDynamicControl direction = BrushDynamicControl::direction;

// The rows that scatter symbols share their shape of changes.
void scattered(BrushDynamics& d, double size, double minimum, double angle, double scatter, int count,
               double opacity) {
    // The jitters, the minimum diameter and the scatter are written without conditions, so a zero
    // argument overwrites the default rather than keeping it.
    d.size_jitter = size;
    d.minimum_diameter = minimum;
    d.angle_jitter = angle;
    d.scatter = scatter;
    d.scatter_both_axes = true;
    // A count of 1, as Flower and Heart pass, leaves both count fields at their defaults. Stipple
    // passes 3 and so gets count 3 with count jitter 0.5.
    if (count > 1) {
        d.count = count;
        d.count_jitter = 0.5;
    }
    d.opacity_jitter = opacity;
}

const Row kRows[] = {
    {QT_TRANSLATE_NOOP("QObject", "Chalk"), 0.08, 1, Image::chalk,
     [](BrushDynamics& d) {
         d.angle_jitter = 0.08;
         d.opacity_jitter = 0.1;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Charcoal"), 0.06, 1, Image::texture,
     [](BrushDynamics& d) {
         d.angle_jitter = 0.06;
         d.opacity_jitter = 0.15;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Pastel"), 0.08, 1, Image::texture,
     [](BrushDynamics& d) {
         d.angle_jitter = 0.1;
         d.opacity_jitter = 0.1;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Bristle"), 0.03, 1, Image::texture,
     [](BrushDynamics& d) { d.angle_control = direction; }},
    {QT_TRANSLATE_NOOP("QObject", "Sponge"), 0.15, 1, Image::texture,
     [](BrushDynamics& d) {
         d.size_jitter = 0.15;
         d.angle_jitter = 1.0;
         d.opacity_jitter = 0.15;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Canvas"), 0.1, 1, Image::texture, nullptr},
    {QT_TRANSLATE_NOOP("QObject", "Smoke"), 0.12, 1, Image::smoke,
     [](BrushDynamics& d) {
         d.size_jitter = 0.25;
         d.angle_jitter = 1.0;
         // scatter_both_axes is not set here, so it keeps its default; Spray, the next row, turns
         // it on.
         d.scatter = 0.35;
         d.opacity_jitter = 0.35;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Spray"), 0.05, 1, Image::texture,
     [](BrushDynamics& d) {
         d.size_jitter = 0.5;
         d.angle_jitter = 1.0;
         d.scatter = 0.5;
         d.scatter_both_axes = true;
         d.opacity_jitter = 0.3;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Spatter"), 0.4, 1, Image::spatter,
     [](BrushDynamics& d) {
         d.size_jitter = 0.5;
         d.angle_jitter = 1.0;
         // Written out instead of calling scattered(), which would also turn on scatter_both_axes.
         d.scatter = 1.5;
         d.count = 2;
         d.count_jitter = 0.5;
         d.opacity_jitter = 0.25;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Stipple"), 0.6, 1, Image::texture,
     [](BrushDynamics& d) { scattered(d, 0.35, 0.0, 1.0, 1.2, 3, 0.3); }},
    {QT_TRANSLATE_NOOP("QObject", "Ink Splat"), 1.5, 1, Image::texture,
     [](BrushDynamics& d) {
         d.size_jitter = 0.6;
         d.angle_jitter = 1.0;
         d.scatter = 0.8;
         d.opacity_jitter = 0.2;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Grunge"), 0.8, 1, Image::texture,
     [](BrushDynamics& d) {
         d.size_jitter = 0.25;
         d.angle_jitter = 1.0;
         d.opacity_jitter = 0.25;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Square"), 0.05, 1, Image::square, nullptr},
    {QT_TRANSLATE_NOOP("QObject", "Calligraphy"), 0.04, 1, Image::texture, nullptr},
    {QT_TRANSLATE_NOOP("QObject", "Star"), 1.3, 1, Image::texture,
     [](BrushDynamics& d) { scattered(d, 0.6, 0.0, 1.0, 2.0, 2, 0.15); }},
    {QT_TRANSLATE_NOOP("QObject", "Grass"), 0.6, 1, Image::texture,
     [](BrushDynamics& d) {
         d.size_jitter = 0.4;
         d.angle_jitter = 0.06;
         d.angle_control = direction;
         d.scatter = 0.5;
         d.count = 2;
         d.count_jitter = 0.5;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Dotted Line"), 2.5, 3, Image::shape, nullptr},
    {QT_TRANSLATE_NOOP("QObject", "Dashed Line"), 2.0, 3, Image::shape,
     [](BrushDynamics& d) { d.angle_control = direction; }},
    {QT_TRANSLATE_NOOP("QObject", "Stitches"), 1.5, 3, Image::shape,
     [](BrushDynamics& d) { d.angle_control = direction; }},
    {QT_TRANSLATE_NOOP("QObject", "Chain"), 0.85, 3, Image::shape,
     [](BrushDynamics& d) { d.angle_control = direction; }},
    {QT_TRANSLATE_NOOP("QObject", "Rope"), 1.0, 3, Image::shape,
     [](BrushDynamics& d) { d.angle_control = direction; }},
    {QT_TRANSLATE_NOOP("QObject", "Arrow"), 2.2, 3, Image::shape,
     [](BrushDynamics& d) { d.angle_control = direction; }},
    {QT_TRANSLATE_NOOP("QObject", "Brick Road"), 1.0, 3, Image::shape,
     [](BrushDynamics& d) { d.angle_control = direction; }},
    {QT_TRANSLATE_NOOP("QObject", "Cobblestone"), 0.95, 3, Image::shape,
     [](BrushDynamics& d) { d.angle_control = direction; }},
    {QT_TRANSLATE_NOOP("QObject", "Leaf"), 1.2, 3, Image::shape,
     [](BrushDynamics& d) {
         // The shared helper comes first and the flip is added on top, since scattered() has no
         // parameter for it.
         scattered(d, 0.4, 0.3, 1.0, 1.5, 2, 0.15);
         d.flip_x_jitter = true;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Snowflake"), 2.0, 3, Image::shape,
     [](BrushDynamics& d) { scattered(d, 0.6, 0.2, 1.0, 3.0, 2, 0.3); }},
    {QT_TRANSLATE_NOOP("QObject", "Rain"), 1.5, 3, Image::shape,
     [](BrushDynamics& d) { scattered(d, 0.4, 0.4, 0.0, 2.5, 2, 0.4); }},
    {QT_TRANSLATE_NOOP("QObject", "Bubbles"), 1.4, 3, Image::shape,
     [](BrushDynamics& d) { scattered(d, 0.6, 0.15, 0.0, 2.5, 2, 0.25); }},
    {QT_TRANSLATE_NOOP("QObject", "Flower"), 1.7, 3, Image::shape,
     [](BrushDynamics& d) { scattered(d, 0.5, 0.25, 1.0, 2.0, 1, 0.15); }},
    {QT_TRANSLATE_NOOP("QObject", "Sparkle"), 1.8, 3, Image::shape,
     [](BrushDynamics& d) { scattered(d, 0.7, 0.1, 0.05, 2.0, 2, 0.4); }},
    {QT_TRANSLATE_NOOP("QObject", "Heart"), 1.5, 3, Image::shape,
     [](BrushDynamics& d) { scattered(d, 0.4, 0.3, 0.08, 1.5, 1, 0.1); }},
    {QT_TRANSLATE_NOOP("QObject", "Confetti"), 1.0, 3, Image::shape,
     [](BrushDynamics& d) { scattered(d, 0.5, 0.2, 1.0, 4.0, 3, 0.3); }},
    {QT_TRANSLATE_NOOP("QObject", "Paw Prints"), 2.0, 3, Image::shape,
     [](BrushDynamics& d) { d.angle_control = direction; }},
    {QT_TRANSLATE_NOOP("QObject", "Footprints"), 2.2, 3, Image::shape,
     [](BrushDynamics& d) { d.angle_control = direction; }},
    {QT_TRANSLATE_NOOP("QObject", "Crosshatch"), 0.5, 3, Image::shape,
     [](BrushDynamics& d) {
         d.size_jitter = 0.15;
         d.angle_jitter = 0.03;
         d.flip_x_jitter = true;
         d.flip_y_jitter = true;
         d.opacity_jitter = 0.2;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Tolvane Logo"), 1.3, 3, Image::shape, nullptr},
    {QT_TRANSLATE_NOOP("QObject", "Textured Chalk"), 0.08, 4, Image::chalk,
     [](BrushDynamics& d) {
         // The image, the spacing and these two jitters match the Chalk row; the three texture
         // fields are the whole difference in dynamics.
         d.angle_jitter = 0.08;
         d.opacity_jitter = 0.1;
         d.texture_enabled = true;
         d.texture_scale = 0.65;
         d.texture_depth = 0.55;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Dual Brush Dots"), 0.35, 4, Image::square,
     [](BrushDynamics& d) {
         d.dual_brush_enabled = true;
         d.dual_brush_size = 0.18;
         d.dual_brush_hardness = 0.9;
         d.dual_brush_spacing = 2.0;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Color Scatter"), 0.75, 4, Image::spatter,
     [](BrushDynamics& d) {
         d.size_jitter = 0.35;
         d.angle_jitter = 1.0;
         d.scatter = 1.25;
         d.scatter_both_axes = true;
         d.count = 2;
         d.count_jitter = 0.35;
         d.color_dynamics_enabled = true;
         d.foreground_background_jitter = 0.7;
         d.hue_jitter = 0.08;
         d.saturation_jitter = 0.12;
     }},
    {QT_TRANSLATE_NOOP("QObject", "Wet Edge Wash"), 0.12, 4, Image::smoke,
     [](BrushDynamics& d) {
         d.opacity_jitter = 0.1;
         d.wet_edges = true;
     }},
};

// Adding or removing a row without changing the constant in the header stops the build.
static_assert(std::size(kRows) == static_cast<std::size_t>(kDefaultBrushTipCount));

BrushTip image_of(const Row& row) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a new kind left out here.
    switch (row.image) {
    case Image::chalk:
        return make_chalk_tip();
    case Image::smoke:
        return make_smoke_tip();
    case Image::spatter:
        return make_spatter_tip();
    case Image::square:
        return make_square_tip();
    case Image::texture:
        return make_texture_tip(row.name);
    case Image::shape:
        return make_shape_tip(row.name);
    }
    // Reached only with a value outside the enumeration; the result is then a default tip.
    return {};
}

}  // namespace

std::vector<DefaultBrushTipRecipe> generate_default_brush_tips() {
    std::vector<DefaultBrushTipRecipe> factory_tips;
    factory_tips.reserve(std::size(kRows));
    for (const Row& row : kRows) {
        DefaultBrushTipRecipe factory_tip;
        // QT_TRANSLATE_NOOP only marks the table strings for extraction; the lookup happens here
        // on each call, under the same context. Without a matching translation Qt returns the
        // source text.
        factory_tip.name = QCoreApplication::translate("QObject", row.name);
        factory_tip.source_name = QString::fromLatin1(row.name);
        factory_tip.spacing = row.spacing;
        factory_tip.tip = image_of(row);
        // The factory dynamics are the type's defaults.
        factory_tip.dynamics = BrushDynamics{};
        // Each record starts from fresh dynamics, so nothing set by one row's callback carries
        // over to the next.
        if (row.changes != nullptr) {
            row.changes(factory_tip.dynamics);
        }
        factory_tip.version = row.version;
        factory_tips.push_back(std::move(factory_tip));
    }
    for (DefaultBrushTipRecipe& factory_tip : factory_tips) {
        // Replaces whatever spacing the drawing function left in the tip, so that both fields
        // agree, for example on 0.08 for Chalk.
        factory_tip.tip.spacing = factory_tip.spacing;
        factory_tip.name = without_direction_isolates(factory_tip.name);
    }
    return factory_tips;
}

QString default_brush_tip_id(const DefaultBrushTipRecipe& factory_tip) {
    QString id = QStringLiteral("default-");
    // QString lower-cases by the C locale, so the result does not depend on the user's language
    // settings.
    for (const QChar c : factory_tip.source_name.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            id.append(c);
        } else if (!id.endsWith(QLatin1Char('-'))) {
            // Only the first of several other characters adds a dash, because the next one finds
            // it already there: "Ink Splat" gives "default-ink-splat". The prefix ends in a dash
            // too, so a name that starts with such a character gets no second one, while a name
            // that ends with one keeps a trailing dash.
            id.append(QLatin1Char('-'));
        }
    }
    return id;
}

QString default_brush_tips_folder_name() {
    return without_direction_isolates(QCoreApplication::translate("QObject", "Velmor Defaults"));
}

}  // namespace velmor::ui
