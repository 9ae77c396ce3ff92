// The text phase of the stress scene: the boot screen typed through four
// inline-editor lifecycles and its glow, the pixel-art game with its title
// and credit, two sticky notes (the second turned by Free Transform), the big
// styled title, and a re-edit of the load line. Text steps carry no
// megapixels; only the sticky notes send synthetic input.

#include <QCoreApplication>
#include <QTextEdit>

#include <cmath>
#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/stress/stress_scene_geometry.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {

namespace {

// Appears in the re-edit step alone, after SEARCHING FOR. The painted scene spells its name out in
// its own string literals, so a change here does not reach those.
constexpr const char* kGameShortTitle = "PIPKIN TRAIL";
// Typed by step_boot_text and reused as the first of the three lines in step_text_reedit, so one
// constant keeps the re-edited text starting with what was there before.
constexpr const char* kLoadLine = "LOAD \"PIPKIN TRAIL\",8,1";
constexpr const char* kGameTitle = "THE GREAT OLD PIPKIN TRAIL";
constexpr const char* kGameCredit = "ZIBBO ARCADE WORKS PRESENTS - STARRING PIP & DOT";
constexpr const char* kSecondNoteText = "feed Pip\n& Dot";

const QColor kBootTextColor(150, 138, 232);

// Eight rows of five characters, top row first. step_game_pixels passes the 8 by hand, so adding
// or dropping a row in either sprite means changing its append_sprite_cells call too.
constexpr const char* kBlueShirtSprite[] = {".HHH.", ".FFF.", ".FgF.", "SSSSS", ".SSS.", ".PPP.", ".P.P.", ".B.B."};
constexpr const char* kRedDressSprite[] = {".hhh.", "hhhhh", "hFFFh", ".FFF.", "DDDDD", ".DDD.", ".DDD.", ".B.B."};

// A rectangle in grid units, not pixels, measured from the top left of screen_game_rect.
// step_game_pixels multiplies the four numbers by its unit: with a unit of 4, the cell 24, 2, 20,
// 12 becomes 80 by 48 pixels, 96 right and 8 down.
struct GridCell {
    int gx;
    int gy;
    int gw;
    int gh;
    QColor colour;
};

// The shop, its sign and the ground, back to front.
const GridCell kGameBackground[] = {
    {0, 14, 46, 3, QColor(92, 80, 64)},    {24, 2, 20, 12, QColor(226, 218, 198)},
    {24, 0, 20, 2, QColor(44, 40, 38)},    {24, 2, 20, 1, QColor(150, 46, 42)},
    {26, 3, 3, 3, QColor(56, 62, 128)},    {30, 3, 3, 3, QColor(56, 62, 128)},
    {34, 3, 3, 3, QColor(56, 62, 128)},    {26, 8, 6, 4, QColor(140, 176, 208)},
    {37, 8, 4, 6, QColor(96, 66, 44)},     {1, 3, 8, 1, QColor(188, 52, 44)},
    {2, 5, 6, 1, QColor(188, 52, 44)},     {2, 3, 1, 11, QColor(168, 46, 40)},
    {7, 3, 1, 11, QColor(168, 46, 40)},
};

// A new style's switches with no effects.
LayerStyle new_style() {
    // Returned by value, so each step appends its own effects without touching another step's
    // style. The switches are set explicitly, which keeps the scene from shifting if the defaults
    // of LayerStyle change.
    LayerStyle style;
    style.effects_visible = true;
    style.blend_clipped_elements = true;
    style.layer_mask_hides_effects = false;
    style.vector_mask_hides_effects = false;
    style.blend_interior_elements = false;
    return style;
}

StyleContour linear_contour() { return StyleContour{"Linear", {}}; }

// Opacity is a fraction, while distance and size are pixels that callers derive from the canvas
// side. The angle is fixed at 120 degrees with global light off, so the shadow does not depend on
// a document-wide light setting.
LayerDropShadow shadow(float opacity, float distance, float size) {
    LayerDropShadow effect;
    effect.enabled = true;
    effect.blend_mode = BlendMode::multiply;
    effect.color = RgbColor{0, 0, 0};
    effect.opacity = opacity;
    effect.angle_degrees = 120.0f;
    effect.distance = distance;
    effect.spread = 0.0f;
    effect.size = size;
    effect.layer_conceals = true;
    effect.use_global_light = false;
    effect.continuous = false;
    effect.fade = 0.0f;
    effect.contour = linear_contour();
    effect.anti_aliased = false;
    effect.noise = 0.0f;
    return effect;
}

LayerStroke outside_stroke(RgbColor colour, float size) {
    LayerStroke stroke;
    stroke.enabled = true;
    stroke.blend_mode = BlendMode::normal;
    stroke.color = colour;
    stroke.opacity = 1.0f;
    stroke.size = size;
    stroke.position = LayerStrokePosition::outside;
    stroke.uses_gradient = false;
    stroke.gradient = LayerStyleGradient{};
    stroke.overprint = false;
    return stroke;
}

// Handles the events already pending and returns without waiting for new ones. The sticky note and
// re-edit steps call it between editor or transform calls, so anything those calls queued gets a
// chance to run first.
void process_events_once() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace

// Positions and sizes in the scene are fractions of the canvas side, so the same layout scales
// with each preset. A fraction of 0.25 lands at about 1024 on a 4096 canvas.
int StressTestRunner::scene_px(double fraction) const { return stress_px(canvas_px_, fraction); }

// Rounds to the nearest pixel, then lifts the result to the floor, so thin effects survive small
// canvases. With floor 2 and fraction 0.0025, a 512 canvas gives 1.28, rounded to 1 and lifted to
// 2, while a 4096 canvas gives 10.
int StressTestRunner::scene_px_at_least(int floor, double fraction) const {
    return std::max(floor, static_cast<int>(std::lround(fraction * canvas_px_)));
}

// The order matters because steps hand layer ids on through members. step_boot_text fills
// boot_text_layers_, load_line_layer_, load_line_point_ and boot_screen_folder_; the glow, game,
// title and re-edit steps then read them.
void StressTestRunner::phase_text() {
    step_boot_text();
    step_boot_text_glow();
    step_game_pixels();
    step_game_title();
    step_sticky_notes();
    step_title_text();
    step_text_reedit();
}

void StressTestRunner::step_boot_text() {
    // When begin_step returns false the step leaves at once, without settle or finish_step, and
    // the members it would have set keep their earlier values. The other steps follow the same
    // pattern.
    if (!begin_step(QStringLiteral("12_boot_text"), QStringLiteral("Boot text (4 editor lifecycles)"),
                    QStringLiteral("text"), -1.0)) {
        return;
    }
    // Calling back() on an empty layer list is undefined behaviour, so the insert position is
    // chosen only when there is a layer to choose.
    if (!window_.document().layers().empty()) {
        activate_layer_for_insert(window_.document().layers().back().id());
    }
    set_monospace_text_family();
    // The folder grouping below and the glow step both work on whatever this list holds, so it
    // must start empty or ids from an earlier call would be grouped and styled again.
    boot_text_layers_.clear();
    // Lines start 0.03 of the side apart. On a 4096 canvas that is about 123 pixels between lines
    // for a text size of about 51.
    const int size = scene_px(0.0125);
    const int x = scene_px(0.222);
    boot_text_layers_.push_back(add_text_layer(QPoint(x, scene_px(0.212)),
                                               QStringLiteral("**** VELMOR 64 STRESS TEST ****"), size,
                                               kBootTextColor));
    boot_text_layers_.push_back(add_text_layer(QPoint(x, scene_px(0.242)),
                                               QStringLiteral("64K RAM SYSTEM  38911 STRESS BYTES FREE"), size,
                                               kBootTextColor));
    boot_text_layers_.push_back(add_text_layer(QPoint(x, scene_px(0.272)), QStringLiteral("READY."), size,
                                               kBootTextColor));
    // Kept in a member because step_text_reedit must hand the same point to add_text_at later.
    load_line_point_ = QPoint(x, scene_px(0.302));
    load_line_layer_ = add_text_layer(load_line_point_, QString::fromLatin1(kLoadLine), size, kBootTextColor);
    boot_text_layers_.push_back(load_line_layer_);
    // Zero stands for a screen layer that does not exist, in which case the cursor is left out.
    // The block is painted pixels at a fixed place near the load line's height; it is not measured
    // from the text, so a longer load line would need a new x fraction.
    if (screen_layer != 0) {
        paint_cells_direct(screen_layer,
                           {{QRect(scene_px(0.46), scene_px(0.301), scene_px(0.01), scene_px(0.014)),
                             kBootTextColor}},
                           QStringLiteral("Cursor block"));
    }
    // Grouping needs the four text layers to be there already. The folder id is stored because
    // step_game_title moves its title and credit into the same folder.
    boot_screen_folder_ = group_layers_into_folder(boot_text_layers_, QStringLiteral("Boot screen"));
    settle();
    finish_step();
}

void StressTestRunner::step_boot_text_glow() {
    if (!begin_step(QStringLiteral("13_boot_text_glow"), QStringLiteral("Outer glow on boot text"),
                    QStringLiteral("styles"), -1.0)) {
        return;
    }
    // Built once and applied to each boot line, so the lines share identical settings. The glow
    // size is 16 pixels at 4096 and 2 at 512.
    LayerStyle style = new_style();
    LayerOuterGlow glow;
    glow.enabled = true;
    glow.blend_mode = BlendMode::normal;
    glow.color = RgbColor{124, 112, 230};
    glow.opacity = 0.8f;
    glow.spread = 0.0f;
    glow.size = static_cast<float>(scene_px_at_least(2, 0.004));
    glow.technique = LayerGlowTechnique::softer;
    glow.range = 50.0f;
    glow.contour = linear_contour();
    glow.anti_aliased = false;
    glow.jitter = 0.0f;
    glow.noise = 0.0f;
    glow.gradient.reset();
    style.outer_glows.push_back(glow);
    for (const std::uint64_t id : boot_text_layers_) {
        // add_text_layer ids are compared with 0 before styling, so a line that was not created is
        // skipped and the others still get their glow.
        if (id != 0) {
            set_layer_style_direct(id, style, QStringLiteral("Boot glow"));
        }
    }
    settle();
    finish_step();
}

void StressTestRunner::step_game_pixels() {
    if (!begin_step(QStringLiteral("14_game_parody_pixels"),
                    QStringLiteral("PIPKIN TRAIL pixel-art scene (scattered cells)"), QStringLiteral("paint"), -1.0)) {
        return;
    }
    // Sets the insert position explicitly, next to the load line, instead of relying on whichever
    // layer the previous step left active.
    activate_layer_for_insert(load_line_layer_);
    game_layer = add_named_layer(QStringLiteral("Pipkin Trail"));
    const int left = screen_game_rect.left();
    const int top = screen_game_rect.top();
    // QRect::right() is the last column inside the rectangle, hence the + 1 to get the width. The
    // background is 46 units wide, so a 200 pixel rectangle gives a unit of 4 and the scene covers
    // 184 pixels. Results of 0 or 1 are raised to 2, because a unit of 0 would leave cells with no
    // area.
    int unit = (screen_game_rect.right() - left + 1) / 46;
    if (unit < 3) {
        unit = 2;
    }
    StressCellList cells;
    // A capacity hint that spares reallocations while cells are added; the list can still grow
    // past it.
    cells.reserve(141);
    for (const GridCell& cell : kGameBackground) {
        cells.emplace_back(QRect(left + cell.gx * unit, top + cell.gy * unit, cell.gw * unit, cell.gh * unit),
                           cell.colour);
    }
    // The sprites are appended after the background so that they come later in the back-to-front
    // list. Their points are grid units: the two figures start at row 6 and are 8 rows tall, so
    // they end at row 14, exactly where the ground begins.
    const QPoint offset(left, top);
    append_sprite_cells(cells, kBlueShirtSprite, 8, QPoint(12, 6), unit, offset, false);
    append_sprite_cells(cells, kRedDressSprite, 8, QPoint(18, 6), unit, offset, false);
    append_sprite_cells(cells, kDogSprite, 6, QPoint(10, 12), unit, offset, true);
    append_sprite_cells(cells, kDogSprite, 6, QPoint(21, 12), unit, offset, false);
    append_sprite_cells(cells, kDuckSprite, 4, QPoint(32, 13), unit, offset, false);
    paint_cells_direct(game_layer, cells, QStringLiteral("Pipkin Trail scene"));
    tighten_layer_to_opaque(game_layer);
    settle();
    finish_step();
}

void StressTestRunner::step_game_title() {
    if (!begin_step(QStringLiteral("15_game_title_text"), QStringLiteral("Game title + starring credit"),
                    QStringLiteral("text"), -1.0)) {
        return;
    }
    // Title and credit are placed upwards from the game rectangle's top edge. On a 4096 canvas the
    // title starts about 123 pixels above it at size 49, and the credit about 49 above it at size
    // 33, so the two lines do not share a starting row.
    const int x = screen_game_rect.left() + scene_px(0.004);
    game_title_layer_ = add_text_layer(QPoint(x, screen_game_rect.top() - scene_px(0.03)),
                                       QString::fromLatin1(kGameTitle), scene_px(0.012), QColor(238, 216, 130));
    game_credit_layer_ = add_text_layer(QPoint(x, screen_game_rect.top() - scene_px(0.012)),
                                        QString::fromLatin1(kGameCredit), scene_px(0.008), kBootTextColor);
    // The stroke and shadow go to the title alone; the credit keeps its plain colour.
    LayerStyle style = new_style();
    style.strokes.push_back(outside_stroke(RgbColor{64, 30, 24}, static_cast<float>(scene_px(0.0015))));
    style.drop_shadows.push_back(shadow(0.75f, static_cast<float>(scene_px(0.002)),
                                        static_cast<float>(scene_px_at_least(2, 0.003))));
    if (game_title_layer_ != 0) {
        set_layer_style_direct(game_title_layer_, style, QStringLiteral("Game title style"));
    }
    move_layer_into_folder(game_credit_layer_, boot_screen_folder_, QStringLiteral("Move credit"));
    move_layer_into_folder(game_title_layer_, boot_screen_folder_, QStringLiteral("Move title"));
    settle();
    finish_step();
}

void StressTestRunner::step_sticky_notes() {
    if (!begin_step(QStringLiteral("16_sticky_notes"), QStringLiteral("Sticky notes + free-transform rotate"),
                    QStringLiteral("text"), -1.0)) {
        return;
    }
    if (!window_.document().layers().empty()) {
        activate_layer_for_insert(window_.document().layers().back().id());
    }
    const int radius = scene_px(0.003);
    // draw_shape is given no layer id, so the note's own layer is created first and the shape
    // drawn straight after. Adding the text before the shape would put another layer in between.
    sticky_note_layer_ = add_named_layer(QStringLiteral("Sticky note"));
    draw_shape(CanvasTool::Rect, QRect(scene_px(0.588), scene_px(0.3), scene_px(0.068), scene_px(0.062)),
               QColor(240, 222, 110), radius);
    add_text_layer(QPoint(scene_px(0.593), scene_px(0.312)), QStringLiteral("TODO: make\ndirty rects\nfaster ;)"),
                   scene_px(0.0085), QColor(88, 74, 40));
    const std::uint64_t second_note = add_named_layer(QStringLiteral("Sticky note 2"));
    draw_shape(CanvasTool::Rect, QRect(scene_px(0.075), scene_px(0.745), scene_px(0.07), scene_px(0.058)),
               QColor(214, 232, 120), radius);
    add_text_layer(QPoint(scene_px(0.08), scene_px(0.757)), QString::fromLatin1(kSecondNoteText), scene_px(0.009),
                   QColor(70, 82, 36));
    // The selection holds the paper layer alone. The id returned for the note's text was not kept,
    // so the text is not among the transform targets.
    select_move_targets({second_note});
    window_.activate_tool(CanvasTool::Move);
    // Without a canvas, or if the transform does not start, the note simply stays unturned; the
    // rest of the step still runs and no warning is added.
    if (CanvasWidget* canvas = window_.active_canvas(); canvas != nullptr && canvas->begin_free_transform()) {
        const std::optional<CanvasWidget::TransformControlsState> state = canvas->transform_controls_state();
        // The fallback is the centre of the second note's rectangle: 0.075 plus half of 0.07 is
        // 0.11, and 0.745 plus half of 0.058 is 0.774. Moving or resizing that note means
        // recomputing both fractions.
        const QPointF reference = state ? state->reference_position : QPointF(scene_px(0.11), scene_px(0.774));
        canvas->set_transform_controls_state(reference, 100.0, 100.0, -6.0);
        process_events_once();
        // The canvas is fetched again because handling events may have changed which one is
        // active, or left none.
        if (CanvasWidget* after = window_.active_canvas()) {
            after->commit_free_transform();
        }
    }
    tighten_layer_to_opaque(sticky_note_layer_);
    tighten_layer_to_opaque(second_note);
    LayerStyle style = new_style();
    style.drop_shadows.push_back(shadow(0.45f, static_cast<float>(scene_px(0.003)),
                                        static_cast<float>(scene_px_at_least(2, 0.005))));
    set_layer_style_direct(sticky_note_layer_, style, QStringLiteral("Sticky shadow"));
    settle();
    finish_step();
}

void StressTestRunner::step_title_text() {
    if (!begin_step(QStringLiteral("17_title_text"), QStringLiteral("Big styled title (heavy fx)"),
                    QStringLiteral("text"), -1.0)) {
        return;
    }
    title_text_layer_ = add_text_layer(QPoint(scene_px(0.3), scene_px(0.026)), QStringLiteral("VELMOR STRESS TEST"),
                                       scene_px(0.032), QColor(234, 228, 212));
    // Stacks a gradient fill, a stroke, a drop shadow and a bevel on one text layer. The stroke
    // and shadow sizes use pixel floors, so they do not vanish on a 512 canvas.
    LayerStyle style = new_style();
    LayerGradientFill overlay;
    overlay.enabled = true;
    overlay.blend_mode = BlendMode::normal;
    overlay.opacity = 1.0f;
    overlay.gradient = LayerStyleGradient{};
    overlay.gradient.definition.name = "Custom";
    GradientColorStop warm;
    warm.location = 0.0f;
    warm.color = RgbColor{255, 214, 130};
    GradientColorStop deep;
    deep.location = 1.0f;
    deep.color = RgbColor{214, 108, 70};
    overlay.gradient.definition.color_stops = {warm, deep};
    overlay.gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    overlay.gradient.type = LayerStyleGradientType::linear;
    overlay.gradient.angle_degrees = 90.0f;
    overlay.gradient.scale = 1.0f;
    overlay.gradient.align_with_layer = true;
    style.gradient_fills.push_back(overlay);
    style.strokes.push_back(outside_stroke(RgbColor{46, 34, 30}, static_cast<float>(scene_px_at_least(2, 0.0025))));
    style.drop_shadows.push_back(shadow(0.75f, static_cast<float>(scene_px_at_least(2, 0.004)),
                                        static_cast<float>(scene_px_at_least(3, 0.006))));
    LayerBevelEmboss bevel;
    bevel.enabled = true;
    bevel.highlight_blend_mode = BlendMode::screen;
    bevel.highlight_color = RgbColor{255, 255, 255};
    bevel.highlight_opacity = 0.75f;
    bevel.shadow_blend_mode = BlendMode::multiply;
    bevel.shadow_color = RgbColor{0, 0, 0};
    bevel.shadow_opacity = 0.75f;
    // Equal to the angle set in shadow(), and neither effect uses global light, so the two agree
    // only because the numbers match. Change both together to keep the light coming from one side.
    bevel.angle_degrees = 120.0f;
    bevel.altitude_degrees = 30.0f;
    bevel.depth = 1.0f;
    bevel.size = static_cast<float>(scene_px(0.002));
    bevel.direction_up = true;
    bevel.use_global_light = false;
    bevel.style = BevelEmbossStyleKind::inner_bevel;
    bevel.technique = BevelTechnique::smooth;
    bevel.soften = 0.0f;
    bevel.gloss_contour = linear_contour();
    bevel.gloss_anti_aliased = false;
    bevel.contour = LayerBevelContour{};
    bevel.texture = LayerBevelTexture{};
    style.bevels.push_back(bevel);
    if (title_text_layer_ != 0) {
        set_layer_style_direct(title_text_layer_, style, QStringLiteral("Title style"));
    }
    settle();
    finish_step();
}

void StressTestRunner::step_text_reedit() {
    if (!begin_step(QStringLiteral("18_text_reedit"), QStringLiteral("Re-edit the LOAD line"), QStringLiteral("text"),
                    -1.0)) {
        return;
    }
    // If the load line was never created there is nothing to reopen; the step is still settled and
    // finished, and no warning is added.
    if (load_line_layer_ != 0) {
        window_.document().set_active_layer(load_line_layer_);
        window_.add_text_at(load_line_point_, QRect(), true, std::nullopt, std::nullopt, std::nullopt);
        process_events_once();
        QTextEdit* editor = nullptr;
        if (CanvasWidget* canvas = window_.active_canvas()) {
            // The editor is found by its object name, so renaming that widget makes findChild
            // return null and the step ends with the warning below instead of an edit.
            editor = canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
        }
        if (editor != nullptr) {
            // Replaces the whole text with three lines. The two-argument form of arg() fills both
            // places in one pass, so a percent sign inside either constant would not be taken for
            // a placeholder.
            editor->setPlainText(QStringLiteral("%1\nSEARCHING FOR %2\nLOADING")
                                     .arg(QString::fromLatin1(kLoadLine), QString::fromLatin1(kGameShortTitle)));
            // The plain text takes the editor's display font, at least 8 screen
            // pixels; the layer's own size goes back onto the characters.
            window_.apply_text_size_to_editor(*editor, std::nullopt);
            process_events_once();
            window_.finish_active_text_editor();
            process_events_once();
        } else {
            // A missing editor is recorded as a warning and does not stop the run: the step goes
            // on to settle and finish, and the layer keeps its old text.
            report_.warnings.append(QStringLiteral("Re-edit did not open the text editor"));
        }
    }
    settle();
    finish_step();
}

}  // namespace velmor::ui
