// The options bar's fill and stroke swatches in the real window: the paint
// menu's entries per tool, each entry answered as a person answers it (the
// colour dialog, the Gradient and Pattern Managers), the plain colours from
// a Palette panel swatch, the foreground and the eyedropper; then the
// new-shape paints, the layers, the pattern store and the undo steps.

#include <gtest/gtest.h>

#include <QAction>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "shape_appearance_driving.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/color_panel/palette_panel.h"
#include "ui/dialogs/color_picker.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_options_bar_shape_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/options_bar/options_bar_vector_paint_menu.h"

namespace velmor::ui {
namespace {

using appearance_test::settle;
using appearance_test::solid;
using test::DialogAnswerer;
using test::WindowHarness;

// Plays a user's paint choices through the options bar's menus and dialogs and compares the
// results in the new-shape settings, the selected layers' content and the undo history. Answers
// are queued first, in the order in which the menu and dialogs will open, and then a swatch click
// or a direct call sets them off. Settings and layers are separate stores: editing the settings
// alone prepares a state without touching any shape, and several tests use this to make the two
// differ on purpose.
struct PaintMenuWindow : ::testing::Test {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DialogAnswerer answers;
    // Holds the shapes in the order they were made; its size also places the next one.
    std::vector<std::uint64_t> ids;

    // The swatch helper insists on visible buttons, so the window is made wide and the stroke is
    // switched on before the first tool is chosen.
    PaintMenuWindow() {
        window.resize(1900, 900);
        harness.add_blank_document(64, 64);
        // The stroke on, so that its swatch shows.
        paint().edit_settings([](VectorPaintSettings& s) { s.stroke_enabled = true; });
        choose(CanvasTool::Rect);
    }

    void choose(CanvasTool tool) {
        window.activate_tool(tool);
        settle();
    }
    // The options are looked up on every call, so a test holds no pointer to them while it changes
    // tools. Both steps are dereferenced unchecked and need a window that has its options bar.
    [[nodiscard]] VectorPaintOptions& paint() { return *vector_paint_options_of(*options_bar_of(window)); }
    [[nodiscard]] const VectorPaintSettings& values() { return paint().settings(); }

    // The position is worked out before the new id is stored, so the first shape starts at x 4 and
    // the second at x 14. The stroke colour 9, 9, 9 is the same for each shape and serves as the
    // mark of an untouched stroke.
    std::uint64_t add(RgbColor color) {
        ids.push_back(
            appearance_test::add_square_shape_layer(window, 4.0 + 10.0 * ids.size(), 8.0, color, 2.0, {9, 9, 9}));
        return ids.back();
    }
    // The list must not be empty, since its first id is also passed on separately.
    void select(const std::vector<std::uint64_t>& chosen) {
        window.select_layers_in_layer_list(chosen, chosen.front(), false);
        settle();
    }
    // Refers into the layer's own data and expects a shape layer. To compare with an earlier
    // state, take a copy, as the palette test does before each click.
    [[nodiscard]] const VectorShapeContent& content(std::uint64_t id) {
        return *window.document().find_layer(id)->vector_shape();
    }
    [[nodiscard]] std::size_t steps() { return window.session().history.undo_states.size(); }

    // The menu's action names as it shows, then the named one chosen with the keyboard (none: Escape).
    void answer_menu(const char* menu_name, const char* choice, std::vector<QString>* listed = nullptr) {
        // The answer runs later, when the menu opens, so the names must be string literals or live
        // as long, and the vector behind the pointer must still exist by then. The names are
        // recorded before a choice is made, while the menu is still open.
        answers.expect(QLatin1String(menu_name), [choice, listed](QWidget& widget) {
            auto& menu = static_cast<QMenu&>(widget);
            if (listed != nullptr) {
                for (QAction* action : menu.actions()) {
                    listed->push_back(action->objectName());
                }
            }
            if (choice == nullptr) {
                QTest::keyClick(&menu, Qt::Key_Escape);
                return;
            }
            // Making the action active first means that Return triggers exactly that entry,
            // wherever it stands in the menu.
            menu.setActiveAction(menu.findChild<QAction*>(QLatin1String(choice)));
            QTest::keyClick(&menu, Qt::Key_Return);
        });
    }
    // A hidden or disabled button could not be clicked by a user, so both are ruled out before the
    // click. A failed check only leaves this helper; the test that called it carries on.
    void click_swatch(bool stroke) {
        auto* button = options_bar_of(window)->content()->findChild<QToolButton*>(
            stroke ? QStringLiteral("vectorStrokeSwatchButton") : QStringLiteral("vectorFillSwatchButton"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    void answer_color(const QColor& color, bool accept) {
        answers.expect(QStringLiteral("velmorColorDialog"), [color, accept](QWidget& dialog) {
            // The colour is set before either button is pressed. With Cancel, the dialog has
            // therefore already held the new colour, and the test can tell whether any of it stays
            // behind.
            dialog.findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"))->setCurrentColor(color);
            dialog.findChild<QDialogButtonBox*>()
                ->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        });
    }
    // Works for both managers, which differ only in the names of their dialog, tree and button.
    // Answering takes three steps: find the item, make it current, then press the button that uses
    // it.
    void answer_manager(const char* dialog_name, const char* tree_name, const char* use_name, const QString& item) {
        answers.expect(QLatin1String(dialog_name), [tree_name, use_name, item](QWidget& dialog) {
            auto* tree = dialog.findChild<QTreeWidget*>(QLatin1String(tree_name));
            // The search is recursive because an entry may sit inside a folder of the tree, and
            // exact so that a similar name is not taken instead.
            const QList<QTreeWidgetItem*> found = tree->findItems(item, Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_FALSE(found.isEmpty());
            tree->setCurrentItem(found.front());
            dialog.findChild<QPushButton*>(QLatin1String(use_name))->click();
        });
    }
};

// The fill entry for no paint is expected with the pen and Path Select but not with the rectangle
// tool. The pen is tried once more for the stroke, so a menu that looked at the tool alone would
// fail there.
TEST_F(PaintMenuWindow, NoFillIsOfferedOnlyWhereAShapeMayLackAFillAndNeverForTheStroke) {
    struct Case {
        CanvasTool tool;
        bool stroke;
        bool no_fill;
    };
    for (const Case& c : {Case{CanvasTool::Rect, false, false}, Case{CanvasTool::Pen, false, true},
                          Case{CanvasTool::PathSelect, false, true}, Case{CanvasTool::Pen, true, false}}) {
        choose(c.tool);
        std::vector<QString> listed;
        // No choice is given, so the menu is closed with Escape after its entries have been
        // recorded.
        answer_menu(c.stroke ? "vectorStrokePaintMenu" : "vectorFillPaintMenu", nullptr, &listed);
        show_vector_paint_menu(window, c.stroke);
        ASSERT_TRUE(answers.all_answered());
        const QString prefix = c.stroke ? QStringLiteral("vectorStroke") : QStringLiteral("vectorFill");
        std::vector<QString> expected;
        if (c.no_fill) {
            expected.push_back(QStringLiteral("vectorFillNoneAction"));
        }
        for (const char* name : {"ForegroundAction", "SolidAction", "GradientAction", "PatternAction"}) {
            expected.push_back(prefix + QLatin1String(name));
        }
        // The vectors are compared whole, so the order of the entries counts as well as their
        // presence. Where it is offered, the entry without a fill has to come first.
        EXPECT_EQ(listed, expected) << static_cast<int>(c.tool) << " stroke " << c.stroke;
    }
}

// Turning the fill off has to remember what it was, so that it can come back. The shape, the
// new-shape settings and the history are checked together after the first choice.
TEST_F(PaintMenuWindow, NoFillAndForegroundColorReachTheSelectedShapeAsOneStepEach) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    choose(CanvasTool::Pen);
    const std::size_t before = steps();
    answer_menu("vectorFillPaintMenu", "vectorFillNoneAction");
    show_vector_paint_menu(window, false);
    EXPECT_EQ(values().fill.kind, VectorFillKind::none);
    EXPECT_EQ(values().remembered_fill_kind, VectorFillKind::solid);
    EXPECT_EQ(content(a).fill.kind, VectorFillKind::none);
    EXPECT_EQ(steps(), before + 1);
    // Again with the fill already off: the remembered kind stays.
    paint().edit_settings([](VectorPaintSettings& s) { s.remembered_fill_kind = VectorFillKind::gradient; });
    answer_menu("vectorFillPaintMenu", "vectorFillNoneAction");
    show_vector_paint_menu(window, false);
    // The remembered kind was set to gradient by hand while the fill was off. A second choice of
    // no fill must not overwrite it with the current kind, which is none.
    EXPECT_EQ(values().remembered_fill_kind, VectorFillKind::gradient);

    choose(CanvasTool::Rect);
    window.active_canvas()->set_primary_color(QColor(10, 200, 30));
    answer_menu("vectorStrokePaintMenu", "vectorStrokeForegroundAction");
    click_swatch(true);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(values().stroke_paint.kind, VectorFillKind::solid);
    EXPECT_EQ(values().stroke_paint.color, (RgbColor{10, 200, 30}));
    EXPECT_EQ(content(a).stroke.paint.color, (RgbColor{10, 200, 30}));
    // The foreground colour went to the stroke alone: the fill that was turned off earlier stays
    // off.
    EXPECT_EQ(content(a).fill.kind, VectorFillKind::none);
    // Two steps in all, one for the fill and one for the stroke. Choosing no fill a second time
    // therefore added none.
    EXPECT_EQ(steps(), before + 2);
}

// The same colour is first cancelled and then accepted, so the button pressed is the only
// difference between the two rounds. Two shapes are selected to show that one accepted dialog
// makes one step for both.
TEST_F(PaintMenuWindow, SolidColorPreviewsOnTheShapesAndOkLandsOneStepCancelNone) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0});
    select({a, b});
    const std::size_t before = steps();
    // Two answers are queued because the menu entry opens the colour dialog: the menu is answered
    // first, the dialog second.
    answer_menu("vectorFillPaintMenu", "vectorFillSolidAction");
    answer_color(QColor(1, 2, 250), false);
    click_swatch(false);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(content(a).fill.color, (RgbColor{255, 0, 0}));
    // The new-shape paint must be restored as well, or the next shape drawn would take the
    // cancelled colour.
    EXPECT_NE(values().fill.color, (RgbColor{1, 2, 250}));

    answer_menu("vectorFillPaintMenu", "vectorFillSolidAction");
    answer_color(QColor(1, 2, 250), true);
    click_swatch(false);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(content(a).fill.color, (RgbColor{1, 2, 250}));
    EXPECT_EQ(content(b).fill.color, (RgbColor{1, 2, 250}));
    // Only the colour was edited: the strokes stay as they were.
    EXPECT_EQ(content(b).stroke.paint.color, (RgbColor{9, 9, 9}));
    EXPECT_EQ(values().fill.color, (RgbColor{1, 2, 250}));
    window.undo();
    EXPECT_EQ(content(a).fill.color, (RgbColor{255, 0, 0}));

    // Without targets only the new-shape paint changes.
    choose(CanvasTool::Brush);
    answer_color(QColor(5, 6, 7), true);
    // Called without the menu while the brush is active. The shape is still selected, but its
    // stroke must keep 9, 9, 9 and only the settings change.
    pick_vector_solid_color(window, true);
    EXPECT_EQ(values().stroke_paint.color, (RgbColor{5, 6, 7}));
    EXPECT_EQ(content(a).stroke.paint.color, (RgbColor{9, 9, 9}));
}

// The first pick replaces a solid fill and gets the starting placement, linear at 90 degrees. The
// second finds a gradient already in place and may replace its colours, but not its type, angle,
// scale or direction.
TEST_F(PaintMenuWindow, AGradientPickStartsLinearAt90AndASecondPickKeepsThePlacement) {
    GradientDefinition definition;
    definition.color_stops = {GradientColorStop{0.0f, {8, 9, 10}, 0.5f, GradientColorStopKind::color, 0.0f},
                              GradientColorStop{1.0f, {200, 100, 0}, 0.5f, GradientColorStopKind::color, 0.0f}};
    definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    const QString id = window.gradient_library().add_gradient(QStringLiteral("Managed"), definition, QString());
    ASSERT_FALSE(id.isEmpty());
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    const std::size_t before = steps();
    answer_menu("vectorFillPaintMenu", "vectorFillGradientAction");
    answer_manager("gradientManagerDialog", "gradientManagerTree", "gradientManagerUseButton",
                   QStringLiteral("Managed"));
    click_swatch(false);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(values().fill.kind, VectorFillKind::gradient);
    EXPECT_EQ(values().fill_gradient_id, id);
    EXPECT_EQ(values().fill.gradient.type, LayerStyleGradientType::linear);
    EXPECT_FLOAT_EQ(values().fill.gradient.angle_degrees, 90.0f);
    EXPECT_EQ(values().remembered_fill_kind, VectorFillKind::gradient);
    EXPECT_EQ(content(a).fill.kind, VectorFillKind::gradient);
    // The layer's fill carries the colours themselves and not just the library id, so its first
    // stop must match the definition added at the start.
    EXPECT_EQ(content(a).fill.gradient.definition.color_stops.front().color, (RgbColor{8, 9, 10}));
    EXPECT_EQ(steps(), before + 1);

    // Every value differs from the starting placement, so a pick that reset even one of them would
    // fail a check below.
    paint().edit_settings([](VectorPaintSettings& s) {
        s.fill.gradient.type = LayerStyleGradientType::radial;
        s.fill.gradient.angle_degrees = 30.0f;
        s.fill.gradient.scale = 2.0f;
        s.fill.gradient.reverse = true;
    });
    answer_manager("gradientManagerDialog", "gradientManagerTree", "gradientManagerUseButton",
                   QStringLiteral("Managed"));
    pick_vector_gradient(window, false);
    EXPECT_EQ(values().fill.gradient.type, LayerStyleGradientType::radial);
    EXPECT_FLOAT_EQ(values().fill.gradient.angle_degrees, 30.0f);
    EXPECT_FLOAT_EQ(values().fill.gradient.scale, 2.0f);
    EXPECT_TRUE(values().fill.gradient.reverse);
}

// A library pattern and the document's store can hold the same id for different pixels. Using that
// id as it stands would paint with the document's tile, so the chosen pattern has to enter the
// store under another one.
TEST_F(PaintMenuWindow, APatternWhoseIdTheDocumentHoldsForOtherPixelsGetsAFreshId) {
    PixelBuffer tile(4, 4, PixelFormat::rgba8());
    tile.data()[0] = 200;
    const std::string library_id = generate_pattern_uuid();
    ASSERT_FALSE(window.pattern_library()
                     .add_pattern(QStringLiteral("Tile"), tile, QString(), QString::fromStdString(library_id))
                     .isEmpty());
    // The document already holds that id, with other pixels.
    PatternResource other{library_id, "Tile", PixelBuffer(4, 4, PixelFormat::rgba8()), 1};
    // Put into the store before the pick, so the clash is already there when the library pattern
    // arrives.
    window.document().metadata().pattern_store.adopt(other);
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    const std::size_t before = steps();
    answer_menu("vectorStrokePaintMenu", "vectorStrokePatternAction");
    answer_manager("patternManagerDialog", "patternManagerTree", "patternManagerUseButton", QStringLiteral("Tile"));
    click_swatch(true);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(steps(), before + 1);
    const VectorFill& paint = content(a).stroke.paint;
    EXPECT_EQ(paint.kind, VectorFillKind::pattern);
    EXPECT_NE(paint.pattern_id, library_id);
    // The new id must be unknown to the library too; otherwise it would clash with another entry
    // there.
    EXPECT_EQ(window.pattern_library().find_entry_by_pattern_id(QString::fromStdString(paint.pattern_id)), nullptr);
    const PatternResource* stored = window.document().metadata().pattern_store.find(paint.pattern_id);
    ASSERT_NE(stored, nullptr);
    // The byte set to 200 marks the library's tile, so this shows whose pixels were stored under
    // the new id.
    EXPECT_EQ(stored->pixels.data()[0], 200);
    // Shapes drawn later must use the new id as well, since the old one still stands for the other
    // pixels in this document.
    EXPECT_EQ(values().stroke_paint.pattern_id, paint.pattern_id);
    EXPECT_DOUBLE_EQ(paint.pattern_scale, 1.0);
}

// A plain colour has one place to go at most: the fill if it is solid, or the stroke if the fill
// is off and the stroke is on and solid. The settings are changed in turn to walk through these
// cases.
TEST_F(PaintMenuWindow, PlainColoursGoToTheSolidPaintOnly) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0});
    select({a});
    const std::size_t before = steps();
    // A gradient fill takes no plain colour, and neither does a stroke while the fill is on.
    paint().edit_settings([](VectorPaintSettings& s) {
        s.fill.kind = VectorFillKind::gradient;
        s.stroke_enabled = true;
        s.stroke_paint = solid({1, 1, 1});
    });
    apply_solid_color_to_shape_paint(window, QColor(50, 60, 70), false, false);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(values().stroke_paint.color, (RgbColor{1, 1, 1}));
    // The fill off and the stroke on and solid: the stroke takes it.
    paint().edit_settings([](VectorPaintSettings& s) { s.fill.kind = VectorFillKind::none; });
    apply_solid_color_to_shape_paint(window, QColor(50, 60, 70), false, false);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(content(a).stroke.paint.color, (RgbColor{50, 60, 70}));
    // The settings say that the fill is off, but the layer's own fill was solid and stays so. Only
    // the stroke's colour is written, not the whole set of settings.
    EXPECT_EQ(content(a).fill.kind, VectorFillKind::solid);

    // The eyedropper's pick reaches every editable selected shape layer.
    paint().edit_settings([](VectorPaintSettings& s) { s.fill = solid({0, 0, 0}); });
    select({a, b});
    choose(CanvasTool::Pick);
    // Two shapes take the picked colour in one step, which brings the total to two.
    apply_picked_color_to_selected_shapes(window, QColor(7, 77, 177));
    EXPECT_EQ(content(a).fill.color, (RgbColor{7, 77, 177}));
    EXPECT_EQ(content(b).fill.color, (RgbColor{7, 77, 177}));
    EXPECT_EQ(steps(), before + 2);
}

// Runs one click through five situations and expects the foreground to change in all of them,
// while the shape follows only where the table says so. The second shape stays unselected and acts
// as the control.
TEST_F(PaintMenuWindow, APaletteSwatchClickRecoloursTheSolidPaintOfTheTargetsAsOneStep) {
    const std::uint64_t a = add({255, 0, 0});
    const std::uint64_t b = add({0, 255, 0});
    select({a});
    auto* grid = window.findChild<PaletteSwatchGrid*>(QStringLiteral("paletteSwatchGrid"));
    ASSERT_NE(grid, nullptr);
    window.set_document_palette({RgbColor{12, 34, 56}, RgbColor{210, 180, 20}}, QStringLiteral("Palette"), QString(),
                                {});
    // The colours are read back from the window, so that an index into this list matches the
    // swatch displayed at that index.
    const std::vector<RgbColor> swatches = window.displayed_palette_colors();
    ASSERT_EQ(swatches.size(), 2U);
    const auto click = [&](int index) {
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->swatch_rect(index).center());
        settle();
        const RgbColor c = swatches[static_cast<std::size_t>(index)];
        EXPECT_EQ(window.active_canvas()->primary_color(), QColor(c.r, c.g, c.b)) << "the foreground, always";
        return c;
    };
    struct Case {
        const char* what;
        CanvasTool tool;
        VectorFill fill;
        bool lock;
        bool recolours_fill;
        bool recolours_stroke;
    };
    // Both special fills start as solid black and then change their kind, so their colour is known
    // and can be compared after the click.
    VectorFill gradient = solid({0, 0, 0});
    gradient.kind = VectorFillKind::gradient;
    VectorFill none = solid({0, 0, 0});
    none.kind = VectorFillKind::none;
    const Case cases[] = {
        {"a gradient fill takes no plain colour, nor does the stroke", CanvasTool::Rect, gradient, false, false, false},
        {"the fill off: the solid stroke takes it", CanvasTool::Rect, none, false, false, true},
        {"a solid fill takes it", CanvasTool::Pen, solid({0, 0, 0}), false, true, false},
        {"a tool that edits no shapes", CanvasTool::Brush, solid({0, 0, 0}), false, false, false},
        {"a preview dialog holds the document", CanvasTool::Rect, solid({0, 0, 0}), true, false, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        choose(c.tool);
        paint().edit_settings([&](VectorPaintSettings& s) {
            s.fill = c.fill;
            s.stroke_enabled = true;
            s.stroke_paint = solid({1, 1, 1});
        });
        // A copy and not a reference, as the click may change the layer that it would refer to.
        const VectorShapeContent was = content(a);
        const std::size_t before = steps();
        // Only one case holds the lock, so it sits in an optional that stays empty for the others.
        // It is released right after the click, before the checks and any undo.
        std::optional<MainWindow::PreviewDialogEditLock> lock;
        if (c.lock) {
            lock.emplace(window.lock_preview_dialog_edits());
        }
        // The index starts at 0, so the passes use 1, 0, 1, 0, 1. Clicking the same swatch twice
        // would leave the foreground as it was, and the check on it would prove nothing.
        index = 1 - index;  // a colour that differs from the last one
        const RgbColor taken = click(index);
        lock.reset();
        const bool changed = c.recolours_fill || c.recolours_stroke;
        EXPECT_EQ(steps(), before + (changed ? 1 : 0));
        EXPECT_EQ(content(a).fill.color, c.recolours_fill ? taken : was.fill.color);
        // The kind stays the layer's own, even when the settings hold a gradient or no fill at
        // all.
        EXPECT_EQ(content(a).fill.kind, was.fill.kind);
        EXPECT_EQ(content(a).stroke.paint.color, c.recolours_stroke ? taken : was.stroke.paint.color);
        EXPECT_EQ(values().fill.color, c.recolours_fill ? taken : c.fill.color);
        EXPECT_EQ(values().stroke_paint.color, (c.recolours_stroke ? taken : RgbColor{1, 1, 1}));
        // Only the options bar's targets: the unselected shape keeps its paint.
        EXPECT_EQ(content(b).fill.color, (RgbColor{0, 255, 0}));
        // Undoing proves that the step restores both paints and gives the next case the same
        // starting shape. Cases that changed nothing must not undo, since that would take back an
        // earlier step.
        if (changed) {
            window.undo();
            EXPECT_EQ(content(a).fill.color, was.fill.color);
            EXPECT_EQ(content(a).stroke.paint.color, was.stroke.paint.color);
        }
    }
}

// Three colours are applied one after another, as when a user drags through a colour field. The
// shape follows each one at once, yet the history grows by one step in total.
TEST_F(PaintMenuWindow, ForegroundChangesRecolourTheShapesAsOneContinuingStep) {
    const std::uint64_t a = add({255, 0, 0});
    select({a});
    paint().edit_settings([](VectorPaintSettings& s) { s.fill = solid({0, 0, 0}); });
    const std::size_t before = steps();
    for (const QColor& color : {QColor(10, 0, 0), QColor(20, 0, 0), QColor(30, 0, 0)}) {
        window.apply_foreground_color(color);
        settle();
        EXPECT_EQ(content(a).fill.color, (RgbColor{static_cast<std::uint8_t>(color.red()), 0, 0}));
    }
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(values().fill.color, (RgbColor{30, 0, 0}));
    // A tool that does not edit shapes leaves them alone.
    choose(CanvasTool::Brush);
    // With the brush active the foreground may change, but the shape keeps the last red of 30.
    window.apply_foreground_color(QColor(99, 0, 0));
    EXPECT_EQ(content(a).fill.color, (RgbColor{30, 0, 0}));
}

// Calls the brush function directly with one fill of each kind. The zero scales matter because a
// gradient without length or a texture scaled to nothing would leave the swatch with no usable
// preview.
TEST_F(PaintMenuWindow, PreviewBrushesFollowThePaintWithFloorsForZeroScales) {
    VectorFill none;
    none.kind = VectorFillKind::none;
    EXPECT_EQ(vector_fill_preview_brush(window, none).style(), Qt::NoBrush);
    EXPECT_EQ(vector_fill_preview_brush(window, solid({1, 2, 3})).color(), QColor(1, 2, 3));

    VectorFill gradient;
    gradient.kind = VectorFillKind::gradient;
    gradient.gradient.definition.color_stops = {
        GradientColorStop{0.0f, {255, 0, 0}, 0.5f, GradientColorStopKind::color, 0.0f},
        GradientColorStop{1.0f, {0, 0, 255}, 0.5f, GradientColorStopKind::color, 0.0f}};
    gradient.gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f},
                                                GradientAlphaStop{1.0f, 0.0f, 0.5f}};
    gradient.gradient.angle_degrees = 0.0f;
    gradient.gradient.scale = 0.0f;
    gradient.gradient.reverse = true;
    const QBrush ramp = vector_fill_preview_brush(window, gradient);
    const auto* linear = static_cast<const QLinearGradient*>(ramp.gradient());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->type(), QGradient::LinearGradient);
    EXPECT_EQ(linear->coordinateMode(), QGradient::ObjectMode);
    // Object mode measures from 0 to 1 across the painted area, with the middle at 0.5. The ramp
    // reaches 0.025 to each side, a total length of 0.05, although the scale is 0.
    EXPECT_NEAR(linear->start().x(), 0.5 - 0.025, 1e-9);
    EXPECT_NEAR(linear->finalStop().x(), 0.5 + 0.025, 1e-9);
    // Reversed: blue, transparent, first; each stop keeps the opacity of its own location.
    ASSERT_EQ(linear->stops().size(), 2);
    // Blue sat at location 1, where the opacity is 0. Reversing moves it to the front and its
    // opacity goes with it, so it arrives as fully transparent blue.
    EXPECT_EQ(linear->stops().front().second, QColor(0, 0, 255, 0));
    EXPECT_EQ(linear->stops().back().second, QColor(255, 0, 0, 255));
    gradient.gradient.type = LayerStyleGradientType::radial;
    gradient.gradient.scale = 2.0f;
    const QBrush round = vector_fill_preview_brush(window, gradient);
    ASSERT_EQ(round.gradient()->type(), QGradient::RadialGradient);
    // The radius is half the area times the scale: 0.5 × 2 = 1.
    EXPECT_DOUBLE_EQ(static_cast<const QRadialGradient*>(round.gradient())->radius(), 1.0);

    PixelBuffer tile(2, 2, PixelFormat::rgba8());
    const std::string id = generate_pattern_uuid();
    window.document().metadata().pattern_store.adopt(PatternResource{id, "Mine", tile, 1});
    VectorFill pattern;
    pattern.kind = VectorFillKind::pattern;
    pattern.pattern_id = id;
    pattern.pattern_scale = 0.0;
    const QBrush texture = vector_fill_preview_brush(window, pattern);
    EXPECT_EQ(texture.style(), Qt::TexturePattern);
    // The horizontal factor of the texture's transform is held at 0.01 when the pattern scale is
    // 0.
    EXPECT_DOUBLE_EQ(texture.transform().m11(), 0.01);
    pattern.pattern_id = "missing";
    // An id that cannot be resolved gives an empty brush, the same result as having no fill.
    EXPECT_EQ(vector_fill_preview_brush(window, pattern).style(), Qt::NoBrush);
}

}  // namespace
}  // namespace velmor::ui
