// The shape tools' fill and stroke, combine and pen controls in the real
// window: the draw mode buttons, the stroke width field's rules, the dash
// combo's entries, the stored keys with the one-time migration of older
// shape settings, the combine index and Auto Add/Delete.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <cstdint>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/appearance/shape_appearance_settings.h"
#include "ui/appearance/shape_pixel_options.h"
#include "ui/appearance/stroke_style_presets.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/tools/vector_option_mode_rules.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Works the fill, stroke, combine and pen controls of a real window by object name and compares
// the result with the paint settings, the stroke a new shape would get, and the settings file. The
// helpers send keys, clicks or index changes and then settle the event queue, so values() can be
// read straight after them. They demand a control that is not hidden, so a test first chooses a
// tool, and where needed a draw mode, that shows it. Stored values are seeded when the window is
// built, and save_tool_settings() comes before most checks of the file. Two tests need no window:
// they check the visibility rules and the merging of edits directly.
struct PaintWindow {
    explicit PaintWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    [[nodiscard]] VectorPaintOptions& paint() { return *vector_paint_options_of(bar()); }
    [[nodiscard]] const VectorPaintSettings& values() { return paint().settings(); }
    // Dereferences the active canvas, so a document has to be open first.
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return bar().content()->findChild<W*>(QLatin1String(name));
    }
    void choose(CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    void pick(const char* name, int index) {
        auto* combo = control<QComboBox>(name);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_NE(combo, nullptr) << name;
        ASSERT_FALSE(combo->isHidden()) << name;
        combo->setFocus();
        // Steps one key at a time, so every entry on the way is really chosen: from 0 to 2 the
        // combo also passes through 1. Use choose_item() where the choices in between would
        // disturb the state being checked.
        while (combo->currentIndex() != index) {
            const int before = combo->currentIndex();
            QTest::keyClick(combo, before < index ? Qt::Key_Down : Qt::Key_Up);
            // An index that does not move means the target is out of reach; without this check the
            // loop would never end.
            ASSERT_NE(combo->currentIndex(), before) << name << " cannot reach " << index;
        }
        settle();
    }
    // As a click in the open list: one change, straight to the item.
    void choose_item(const char* name, int index) {
        auto* combo = control<QComboBox>(name);
        ASSERT_NE(combo, nullptr) << name;
        ASSERT_FALSE(combo->isHidden()) << name;
        combo->setCurrentIndex(index);
        settle();
    }
    void type_width(const QString& text) {
        auto* spin = control<QDoubleSpinBox>("vectorStrokeWidthSpin");
        ASSERT_NE(spin, nullptr);
        // The width field is hidden for the Rect tool while the stroke is off, so a drawing mode
        // with a stroke has to be chosen before typing.
        ASSERT_FALSE(spin->isHidden());
        spin->setFocus();
        // Selecting the old text first makes the typed digits replace it instead of joining it.
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
        settle();
    }
    void click(const char* name) {
        auto* button = control<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_FALSE(button->isHidden()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    [[nodiscard]] bool shown(const char* name) {
        auto* widget = control<QWidget>(name);
        // Gives false for a name with no widget as well as for a hidden one. isHidden() is used
        // because it tells whether the widget itself was hidden, whatever the state of its
        // parents.
        return widget != nullptr && !widget->isHidden();
    }
    static void settle() {
        // Events handled in one turn may post more, such as a layout request after a widget is
        // hidden, so the queue is run three times.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    WindowHarness harness;
};

TEST(VectorPaintOptions, EachToolAndModeShowsItsPaintControls) {
    PaintWindow w;
    w.harness.add_blank_document(32, 32);
    const QStringList watched{"shapeDrawFillButton",     "shapeDrawStrokeButton",    "shapeDrawBothButton",
                              "vectorFillSwatchButton",  "vectorStrokeWidthSpin",    "vectorStrokeSwatchButton",
                              "vectorStrokeDashCombo",   "vectorStrokeAlignCombo",   "vectorShapeWidthSpin",
                              "vectorShapeLinkSizeButton", "vectorShapeHeightSpin",  "vectorCombineCombo",
                              "vectorMergeShapesButton", "vectorSplitShapesButton",  "penAutoAddDeleteCheck",
                              "vectorAppearanceButton"};
    // Walks the registrations in order, so the expected lists must follow the order of the bar and
    // not that of the watched list. Labels, separators and other widgets not being watched are
    // left out.
    const auto shown_now = [&w, &watched] {
        QStringList names;
        for (const OptionsBar::Registration& entry : w.bar().registrations()) {
            if (!entry.widget->isHidden() && watched.contains(entry.widget->objectName())) {
                names.append(entry.widget->objectName());
            }
        }
        return names;
    };
    const QStringList draw{"shapeDrawFillButton", "shapeDrawStrokeButton", "shapeDrawBothButton"};
    // A new window fills and does not stroke: the stroke widgets are hidden.
    const QStringList fill_only_rect = draw + QStringList{"vectorFillSwatchButton", "vectorCombineCombo",
                                                          "vectorAppearanceButton"};
    // Each case is a tool, a mode index (0 Shape, 1 Path, 2 Pixels) and the watched controls
    // expected. Rect in Pixels mode keeps the draw buttons and the fill but loses combine and
    // appearance, while Line in Pixels mode shows none of them. Pen has no draw buttons and shows
    // its stroke controls even though a new window has the stroke off.
    const struct {
        CanvasTool tool;
        int mode;
        QStringList shown;
    } cases[] = {
        {CanvasTool::Rect, 0, fill_only_rect},
        {CanvasTool::Rect, 1, {"vectorCombineCombo"}},
        {CanvasTool::Rect, 2, draw + QStringList{"vectorFillSwatchButton"}},
        {CanvasTool::Line, 0,
         draw + QStringList{"vectorFillSwatchButton", "vectorShapeWidthSpin", "vectorShapeLinkSizeButton",
                            "vectorShapeHeightSpin", "vectorCombineCombo", "vectorAppearanceButton"}},
        {CanvasTool::Line, 2, {}},
        {CanvasTool::Pen,
         0,
         {"vectorFillSwatchButton", "vectorStrokeWidthSpin", "vectorStrokeSwatchButton", "vectorStrokeDashCombo",
          "vectorShapeWidthSpin", "vectorShapeLinkSizeButton", "vectorShapeHeightSpin", "vectorCombineCombo",
          "penAutoAddDeleteCheck", "vectorAppearanceButton"}},
        {CanvasTool::Pen, 1, {"vectorCombineCombo", "penAutoAddDeleteCheck"}},
        {CanvasTool::Pen, 2, {"vectorCombineCombo", "penAutoAddDeleteCheck"}},
        {CanvasTool::PathSelect, 0, {"vectorCombineCombo", "vectorMergeShapesButton", "vectorSplitShapesButton"}},
    };
    for (const auto& c : cases) {
        // The mode is set with Rect active because pick() needs the mode combo to be visible,
        // which is not a given for the tool under test, such as PathSelect. The mode then carries
        // over to that tool.
        w.choose(CanvasTool::Rect);
        w.pick("vectorModeCombo", c.mode);
        w.choose(c.tool);
        EXPECT_EQ(shown_now(), c.shown) << static_cast<int>(c.tool) << " mode " << c.mode;
    }
}

// A dashed 10 x 10 square shape layer, added on top; its id.
std::uint64_t add_dashed_square(MainWindow& window) {
    // The same point is given three times, so the control points sit on the anchor and the sides
    // of the square stay straight.
    const auto corner = [](double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; };
    PathSubpath square;
    square.anchors = {corner(4, 4), corner(14, 4), corner(14, 14), corner(4, 14)};
    Layer layer = shape_layer_from_subpaths(window, {square});
    // A copy of the content is edited here and written back only after the layer is in the
    // document, so the changes take effect through write_shape_layer_content().
    VectorShapeContent content = *layer.vector_shape();
    content.stroke.enabled = true;
    content.stroke.width = 2.0;
    apply_stroke_dash_preset(content.stroke, StrokeDashPreset::dotted);
    // The layer is moved from here, so from this point on only the returned pointer may be used.
    Layer* added = window.document().add_layer(std::move(layer));
    write_shape_layer_content(window, *added, content);
    // Brings the list up to date with the document, as the tests go on to select layers by id in
    // that list.
    window.refresh_layer_list();
    return added->id();
}

std::uint64_t add_pixel_layer(MainWindow& window) {
    Document& document = window.document();
    // The id comes from the document that receives the layer, so it cannot clash with the ids
    // already in use there.
    Layer* added =
        document.add_layer(test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(8, 8, 1, 2, 3)));
    window.refresh_layer_list();
    return added->id();
}

TEST(VectorOptionModeRules, TheFirstMatchingRuleDecides) {
    using G = VectorOptionGroup;
    using T = CanvasTool;
    // The rows run through the rules in turn. Brush is not bound by them, so paint shows even in
    // mode 1. For PathSelect and DirectSelect, size and paint depend on a selected shape and not
    // on the mode: DirectSelect in mode 1 shows size with one selected, where Rect in mode 1 hides
    // it. In Pixels mode a listed paint control shows for Ellipse, but being listed does not help
    // Line or Pen.
    const struct {
        T tool;
        int mode;
        bool selected;
        bool listed;
        G group;
        bool visible;
    } cases[] = {
        {T::Brush, 1, false, false, G::paint, true},
        {T::Rect, 0, false, false, G::size, true},
        {T::Rect, 1, false, false, G::size, false},
        {T::DirectSelect, 1, true, false, G::size, true},
        {T::DirectSelect, 0, false, false, G::size, false},
        {T::PathSelect, 0, false, false, G::paint, false},
        {T::PathSelect, 2, true, false, G::paint, true},
        {T::PathSelect, 0, false, false, G::pixel_only, true},
        {T::PathSelect, 2, false, false, G::vector_only, true},
        {T::Ellipse, 0, false, false, G::pixel_only, false},
        {T::Ellipse, 2, false, false, G::pixel_only, true},
        {T::Pen, 2, false, false, G::pixel_only, false},
        {T::Ellipse, 2, false, true, G::paint, true},
        {T::Ellipse, 2, false, false, G::paint, false},
        {T::Line, 2, false, true, G::paint, false},
        {T::Pen, 2, false, true, G::paint, false},
        {T::Pen, 0, false, false, G::paint, true},
        {T::Rect, 1, false, false, G::vector_only, true},
        {T::Pen, 2, false, false, G::vector_only, true},
        {T::Line, 2, false, false, G::vector_only, false},
        {T::Polygon, 2, false, false, G::other, true},
    };
    for (const auto& c : cases) {
        // The tool, mode and selection are settled into rules first; the group and the listed flag
        // belong to the single widget and come in only at the second step.
        const VectorOptionModeRules rules = vector_option_mode_rules(c.tool, c.mode, c.selected);
        EXPECT_EQ(vector_option_widget_visible(rules, c.group, c.listed), c.visible)
            << static_cast<int>(c.tool) << " mode " << c.mode << " group " << static_cast<int>(c.group);
    }
}

TEST(VectorPaintOptions, PathSelectionToolsShowPaintAndSizeForSelectedShapeLayers) {
    PaintWindow w;
    w.harness.add_blank_document(32, 32);
    const std::uint64_t pixels = add_pixel_layer(w.window());
    const std::uint64_t shape = add_dashed_square(w.window());
    // These controls follow the selection; the combine combo is checked apart because it stays
    // visible with either layer selected.
    const char* const follow[] = {"vectorFillSwatchButton", "vectorStrokeWidthSpin", "vectorStrokeSwatchButton",
                                  "vectorStrokeDashCombo",  "vectorShapeWidthSpin",  "vectorShapeHeightSpin"};
    for (const CanvasTool tool : {CanvasTool::PathSelect, CanvasTool::DirectSelect}) {
        // The pass before this one ends with the shape selected, so each tool starts again from
        // the pixel layer.
        w.window().select_layers_in_layer_list({pixels}, pixels, false);
        w.choose(tool);
        // Makes sure the hidden state below really comes from having no editable shape in the
        // selection.
        ASSERT_TRUE(editable_selected_shape_layer_ids(w.window()).empty());
        for (const char* name : follow) {
            EXPECT_FALSE(w.shown(name)) << name;
        }
        EXPECT_TRUE(w.shown("vectorCombineCombo"));
        w.window().select_layers_in_layer_list({shape}, shape, false);
        w.settle();
        for (const char* name : follow) {
            EXPECT_TRUE(w.shown(name)) << name;
        }
        EXPECT_TRUE(w.shown("vectorCombineCombo"));
    }
}

TEST(VectorPaintOptions, StrokeControlsNeedADocumentAndNoPreviewLock) {
    PaintWindow w;
    w.choose(CanvasTool::Rect);
    const char* const stroke[] = {"vectorStrokeSwatchButton", "vectorStrokeWidthLabel", "vectorStrokeWidthSpin",
                                  "vectorStrokeDashCombo"};
    // The enabled state can be read from a hidden widget too, which matters here because Rect
    // starts with the stroke off and its stroke controls out of sight.
    const auto enabled = [&w, &stroke](bool expected) {
        for (const char* name : stroke) {
            auto* widget = w.control<QWidget>(name);
            ASSERT_NE(widget, nullptr) << name;
            EXPECT_EQ(widget->isEnabled(), expected) << name;
        }
    };
    enabled(false);
    w.harness.add_blank_document(16, 16);
    w.settle();
    enabled(true);
    // The lock has to be ended again below; the last check shows that the controls then recover
    // with no new tool or document chosen.
    w.window().begin_preview_dialog_edit_lock();
    w.settle();
    enabled(false);
    w.window().end_preview_dialog_edit_lock();
    w.settle();
    enabled(true);
}

TEST(VectorPaintOptions, TheDashComboFollowsTheSelectedShapeLayer) {
    PaintWindow w;
    w.harness.add_blank_document(32, 32);
    const std::uint64_t pixels = add_pixel_layer(w.window());
    const std::uint64_t shape = add_dashed_square(w.window());
    w.choose(CanvasTool::PathSelect);
    auto* combo = w.control<QComboBox>("vectorStrokeDashCombo");
    ASSERT_NE(combo, nullptr);
    w.window().select_layers_in_layer_list({shape}, shape, false);
    w.settle();
    // The combo's data holds the preset's number, so the comparison does not depend on the
    // position or the text of the entry.
    EXPECT_EQ(combo->currentData().toInt(), static_cast<int>(StrokeDashPreset::dotted));
    w.window().select_layers_in_layer_list({pixels}, pixels, false);
    w.settle();
    // With a pixel layer selected there is no shape to follow, so the combo must leave dotted and
    // go back to the tool's own preset, which is solid with fresh settings.
    EXPECT_EQ(combo->currentData().toInt(), static_cast<int>(w.values().dash_preset));
}

TEST(VectorPaintOptions, DrawModesTurnFillAndStrokeAndKeepTheFillKind) {
    // A stored gradient fill together with an enabled stroke has to come up as the "both" draw
    // mode.
    PaintWindow w([](QSettings& settings) {
        settings.setValue(QStringLiteral("tools/vectorFillKind"), QStringLiteral("gradient"));
        settings.setValue(QStringLiteral("tools/vectorStrokeEnabled"), true);
    });
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::Rect);
    ASSERT_EQ(w.values().fill.kind, VectorFillKind::gradient);
    EXPECT_TRUE(w.control<QAbstractButton>("shapeDrawBothButton")->isChecked());
    // A copy taken before the clicks, so the gradient that returns can be compared with the one
    // from before the fill was turned off.
    const LayerStyleGradient gradient = w.values().fill.gradient;
    w.click("shapeDrawStrokeButton");
    EXPECT_EQ(w.values().fill.kind, VectorFillKind::none);
    EXPECT_TRUE(w.values().stroke_enabled);
    EXPECT_FALSE(w.shown("vectorFillSwatchButton"));
    w.click("shapeDrawBothButton");
    // Stroke mode sets the kind to none, yet the earlier kind is remembered: the fill goes from
    // gradient to none and back to gradient, not to solid.
    EXPECT_EQ(w.values().fill.kind, VectorFillKind::gradient);
    EXPECT_EQ(w.values().fill.gradient, gradient);
    w.click("shapeDrawFillButton");
    EXPECT_FALSE(w.values().stroke_enabled);
    // With the stroke off the field shows 0, but the setting keeps its width of 3 for when the
    // stroke is turned on again. Field and setting therefore differ on purpose.
    EXPECT_EQ(w.control<QDoubleSpinBox>("vectorStrokeWidthSpin")->value(), 0.0);
    EXPECT_DOUBLE_EQ(w.values().stroke_width, 3.0);
    w.window().save_tool_settings();
    const QByteArray bytes = w.harness.settings_bytes();
    EXPECT_TRUE(bytes.contains("vectorFillKind=gradient\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("vectorStrokeEnabled=false\n")) << bytes.toStdString();
}

TEST(VectorPaintOptions, TheStrokeWidthFieldClampsAndZeroTurnsTheStrokeOff) {
    PaintWindow w;
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::Rect);
    // A new window does not stroke, and type_width() fails on a hidden field, so the stroke is
    // turned on first.
    w.click("shapeDrawBothButton");
    w.type_width(QStringLiteral("2000"));
    // 2000 is above the limit, so both the field and the setting end at 1000.
    EXPECT_EQ(w.control<QDoubleSpinBox>("vectorStrokeWidthSpin")->value(), 1000.0);
    EXPECT_DOUBLE_EQ(w.values().stroke_width, 1000.0);
    w.type_width(QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(w.values().stroke_width, 12.5);
    auto* spin = w.control<QDoubleSpinBox>("vectorStrokeWidthSpin");
    spin->setFocus();
    spin->selectAll();
    // Typed by hand instead of through type_width(), which would press Return at once and skip the
    // state between typing and committing that is checked next.
    QTest::keyClicks(spin, QStringLiteral("0"));
    PaintWindow::settle();
    EXPECT_FALSE(w.values().stroke_enabled);
    // Zero turns the stroke off but is not stored as the width, so the last real width of 12.5
    // stays.
    EXPECT_DOUBLE_EQ(w.values().stroke_width, 12.5);
    // Shown while the field keeps the focus, hidden once Return hands the keys back.
    EXPECT_TRUE(w.shown("vectorStrokeWidthSpin"));
    QTest::keyClick(spin, Qt::Key_Return);
    PaintWindow::settle();
    EXPECT_FALSE(w.shown("vectorStrokeWidthSpin"));
    // 0.05 is above zero, so it turns the stroke back on, and it is then raised to the smallest
    // width of 0.1. Only zero itself means off.
    w.paint().set_stroke_width_from_field(0.05);
    EXPECT_TRUE(w.values().stroke_enabled);
    EXPECT_DOUBLE_EQ(w.values().stroke_width, 0.1);
    w.window().save_tool_settings();
    EXPECT_TRUE(w.harness.settings_bytes().contains("vectorStrokeWidth=0.1\n")) << w.harness.settings_bytes().toStdString();
}

TEST(VectorPaintOptions, TheDashComboListsThePresetsCustomAndManage) {
    PaintWindow w;
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::Pen);
    auto* combo = w.control<QComboBox>("vectorStrokeDashCombo");
    ASSERT_NE(combo, nullptr);
    QStringList texts;
    QList<int> data;
    for (int item = 0; item < combo->count(); ++item) {
        texts.append(combo->itemText(item));
        // The separator has no data, and toInt() on an invalid value would give 0, the same as
        // Solid; 99 keeps the two apart.
        data.append(combo->itemData(item).isValid() ? combo->itemData(item).toInt() : 99);
    }
    EXPECT_EQ(texts, (QStringList{"Solid", "Dashed", "Long dashes", "Short dashes", "Dotted", "Sparse dots",
                                  "Dash dot", "Dash dot dot", "Custom", "", "Manage Presets..."}));
    // The data are preset numbers in display order, so they do not rise evenly: Dotted is the
    // fifth entry but has the value 2. Custom and Manage Presets use -1 and -2, which no dash
    // preset has.
    EXPECT_EQ(data, (QList<int>{0, 1, 4, 5, 2, 6, 7, 8, -1, 99, -2}));
    EXPECT_EQ(combo->currentIndex(), 0);
    // Index 4 is Dotted. The keys pass through Dashed, Long dashes and Short dashes on the way,
    // and only the last choice may remain.
    w.pick("vectorStrokeDashCombo", 4);
    EXPECT_EQ(w.values().dash_preset, StrokeDashPreset::dotted);
    w.window().save_tool_settings();
    EXPECT_TRUE(w.harness.settings_bytes().contains("vectorStrokeDashes=dotted\n"));
    w.choose(CanvasTool::Rect);
    // The alignment combo belongs to the stroke, so the stroke must be on before pick() can use
    // it.
    w.click("shapeDrawBothButton");
    // The combo shows the alignment new shapes get; a choice is stored for them.
    w.pick("vectorStrokeAlignCombo", 2);
    EXPECT_EQ(shape_pixel_options_of(w.window()).stroke_alignment, VectorStrokeAlignment::outside);
    w.pick("vectorStrokeAlignCombo", 0);
    EXPECT_EQ(shape_pixel_options_of(w.window()).stroke_alignment, VectorStrokeAlignment::inside);
}

// Two saved presets: "Wide dashes" (dashes 2 2, like the dashed preset) and
// "Odd" (3 1, no dash preset), both outside.
void seed_stroke_presets(QSettings& settings) {
    StrokeStylePreset wide;
    wide.name = QStringLiteral("Wide dashes");
    wide.alignment = VectorStrokeAlignment::outside;
    wide.dashes = {2.0, 2.0};
    // Starts as a copy of the first preset, which is how "Odd" gets its outside alignment without
    // setting it.
    StrokeStylePreset odd = wide;
    odd.name = QStringLiteral("Odd");
    odd.cap = VectorStrokeCap::round;
    odd.join = VectorStrokeJoin::bevel;
    odd.dashes = {3.0, 1.0};
    odd.dash_offset = 0.5;
    settings.setValue(QStringLiteral("shapeAppearance/strokeStylePresets"), stroke_style_presets_json({wide, odd}));
}

TEST(VectorPaintOptions, StrokeStylePresetsInTheDashComboSetTheStrokeOfNewShapes) {
    PaintWindow w(seed_stroke_presets);
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::Rect);
    w.click("shapeDrawBothButton");
    auto* combo = w.control<QComboBox>("vectorStrokeDashCombo");
    ASSERT_NE(combo, nullptr);
    // Saved presets carry 1000 plus their position as data, here 1000 and 1001, well away from the
    // dash presets' small numbers and the negative entries.
    const int wide = combo->findData(1000);
    const int odd = combo->findData(1001);
    ASSERT_GE(wide, 0);
    EXPECT_EQ(combo->itemText(wide), QStringLiteral("Wide dashes"));
    EXPECT_EQ(combo->itemText(odd), QStringLiteral("Odd"));
    // Custom comes straight after the last saved preset, so saved presets sit between the built-in
    // ones and Custom.
    EXPECT_EQ(combo->findData(-1), odd + 1);
    // Each saved preset's tool tip sums up its style.
    EXPECT_EQ(combo->itemData(wide, Qt::ToolTipRole).toString(),
              QStringLiteral("Align: Outside\nCaps: Butt\nCorners: Miter\n"
                             "Dashes: Dashed (2 2)\nDash offset: 0 x width"));
    EXPECT_EQ(combo->itemData(odd, Qt::ToolTipRole).toString(),
              QStringLiteral("Align: Outside\nCaps: Round\nCorners: Bevel\n"
                             "Dashes: 3 1 x width\nDash offset: 0.5 x width"));

    // Chosen in one step, because moving there by keys would also apply "Wide dashes" and the
    // other entries on the way.
    w.choose_item("vectorStrokeDashCombo", odd);
    EXPECT_EQ(w.window().statusBar()->currentMessage(), QStringLiteral("Stroke preset: Odd"));
    ASSERT_TRUE(w.values().new_shape_stroke.has_value());
    const ShapePixelOptions& record = shape_pixel_options_of(w.window());
    // A style preset sets the alignment for closed shapes and for lines alike; the two are stored
    // separately and can part again later.
    EXPECT_EQ(record.stroke_alignment, VectorStrokeAlignment::outside);
    EXPECT_EQ(record.line_stroke_alignment, VectorStrokeAlignment::outside);
    // New shapes take the style over the dash preset; a line keeps its own alignment last.
    VectorStroke stroke = current_shape_appearance_content(w.window(), false).stroke;
    EXPECT_EQ(stroke.dashes, (std::vector<double>{3.0, 1.0}));
    EXPECT_EQ(stroke.cap, VectorStrokeCap::round);
    EXPECT_EQ(stroke.join, VectorStrokeJoin::bevel);
    EXPECT_DOUBLE_EQ(stroke.dash_offset, 0.5);
    EXPECT_EQ(stroke.alignment, VectorStrokeAlignment::outside);
    EXPECT_TRUE(stroke.enabled);
    EXPECT_EQ(combo->currentIndex(), odd);
    EXPECT_EQ(w.control<QComboBox>("vectorStrokeAlignCombo")->currentIndex(), 2);
    w.choose(CanvasTool::Line);
    w.pick("vectorStrokeAlignCombo", 1);
    // The second argument asks for a line's content. The Line tool's choice of center changes only
    // that one, and other shapes keep outside from the preset.
    EXPECT_EQ(current_shape_appearance_content(w.window(), true).stroke.alignment, VectorStrokeAlignment::center);
    EXPECT_EQ(current_shape_appearance_content(w.window(), false).stroke.alignment, VectorStrokeAlignment::outside);
    w.choose(CanvasTool::Rect);

    // A dash preset that fixes no join replaces the style's pattern and offset only.
    w.choose_item("vectorStrokeDashCombo", combo->findData(static_cast<int>(StrokeDashPreset::long_dashes)));
    stroke = current_shape_appearance_content(w.window(), false).stroke;
    EXPECT_EQ(w.values().dash_preset, StrokeDashPreset::long_dashes);
    // Reading the pattern back needs the dashes and the cap together, so this also shows that the
    // cap suits the preset.
    EXPECT_EQ(stroke_dash_preset_for(stroke.dashes, stroke.cap), StrokeDashPreset::long_dashes);
    EXPECT_DOUBLE_EQ(stroke.dash_offset, 0.0);
    // The bevel corners still come from "Odd", while the offset has gone from 0.5 to 0.
    EXPECT_EQ(stroke.join, VectorStrokeJoin::bevel);

    // "Wide dashes" reads as the dashed preset, but its own item is shown.
    w.choose_item("vectorStrokeDashCombo", wide);
    // The dashes 2 2 are the same as the dashed preset's, so two entries fit this stroke. The
    // combo must go by the chosen item and not by the pattern alone.
    EXPECT_EQ(w.values().dash_preset, StrokeDashPreset::dashed);
    EXPECT_EQ(combo->currentIndex(), wide);
    w.window().save_tool_settings();
    // The current style is stored in the same JSON form as the saved presets, as a list with one
    // entry named "current", so the same parser reads both.
    const std::vector<StrokeStylePreset> stored =
        parse_stroke_style_presets_json(w.harness.setting(QStringLiteral("tools/vectorStrokeStyle")).toString());
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored.front().name, QStringLiteral("current"));
    EXPECT_EQ(stored.front().dashes, (std::vector<double>{2.0, 2.0}));
    EXPECT_EQ(stored.front().alignment, VectorStrokeAlignment::outside);
}

// A new shape is filled with the tool's own paint, solid black until the person
// chooses another, not with the foreground colour of the moment.
TEST(VectorPaintOptions, ShapesDrawnWithFreshSettingsAreFilledSolidBlack) {
    PaintWindow w;
    DocumentSession& session = w.harness.add_blank_document(64, 64);
    // A foreground far from black, so a fill that followed it could not pass for the expected one.
    w.canvas().set_primary_color(QColor(200, 30, 40));
    w.choose(CanvasTool::Rect);
    const auto send = [&](QEvent::Type type, QPointF document_point, Qt::MouseButtons buttons) {
        const QPointF local = w.canvas().widget_position_f(document_point);
        // The events carry canvas positions worked out from document points, so the drag covers
        // the same document area at any zoom or scroll offset. For a release the buttons still
        // held are none, though the button that caused the event is the left one.
        QMouseEvent event(type, local, w.canvas().mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&w.canvas(), &event);
    };
    const std::size_t layers = session.document.layers().size();
    send(QEvent::MouseButtonPress, {8, 8}, Qt::LeftButton);
    send(QEvent::MouseMove, {20, 14}, Qt::LeftButton);
    send(QEvent::MouseMove, {40, 24}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {40, 24}, Qt::NoButton);
    PaintWindow::settle();
    // One drag must add exactly one layer, however many moves it has; the lookup below relies on
    // that layer being the active one.
    ASSERT_EQ(session.document.layers().size(), layers + 1);
    const Layer* shape = session.document.find_layer(*session.document.active_layer_id());
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->vector_shape(), nullptr);
    EXPECT_EQ(shape->vector_shape()->fill.kind, VectorFillKind::solid);
    EXPECT_EQ(shape->vector_shape()->fill.color, (RgbColor{0, 0, 0}));
}

TEST(VectorPaintOptions, TheStoredStrokeStyleIsRestoredAndAnUnmatchedOneShowsCustom) {
    // The pattern 7 3.5 matches no dash preset, so the combo shows Custom. An empty list and text
    // that is not JSON both leave the style unset.
    const struct {
        QString stored;
        bool restored;
    } cases[] = {
        {R"([{"name":"current","alignment":"center","cap":"square","join":"round","dashes":[7,3.5],"dashOffset":1}])",
         true},
        {QStringLiteral("[]"), false},
        {QStringLiteral("not json"), false},
    };
    for (const auto& c : cases) {
        PaintWindow w(
            [&c](QSettings& settings) { settings.setValue(QStringLiteral("tools/vectorStrokeStyle"), c.stored); });
        w.harness.add_blank_document(16, 16);
        w.choose(CanvasTool::Ellipse);
        const std::string label = c.stored.toStdString();
        ASSERT_EQ(w.values().new_shape_stroke.has_value(), c.restored) << label;
        auto* combo = w.control<QComboBox>("vectorStrokeDashCombo");
        const VectorStroke stroke = current_shape_appearance_content(w.window(), false).stroke;
        if (c.restored) {
            EXPECT_EQ(stroke.dashes, (std::vector<double>{7.0, 3.5})) << label;
            EXPECT_EQ(stroke.cap, VectorStrokeCap::square) << label;
            EXPECT_EQ(combo->currentData().toInt(), -1) << label;
        } else {
            // Without a restored style, the solid dash preset decides the pattern, which means no
            // dashes at all.
            EXPECT_TRUE(stroke.dashes.empty()) << label;
            EXPECT_EQ(combo->currentIndex(), 0) << label;
        }
        w.window().save_tool_settings();
        // Saving writes the key only when there is a style; an unusable stored value is removed
        // and does not stay in the file.
        EXPECT_EQ(w.harness.setting(QStringLiteral("tools/vectorStrokeStyle")).isValid(), c.restored) << label;
    }
}

TEST(VectorPaintOptions, ShapeAppearanceEditsMergeOnlyARepeatOfTheLastKey) {
    const ShapeAppearanceProperties table = shape_appearance_properties();
    // Captures a single property from a full settings value, found by its key. A key that is not
    // in the table fails the test and gives back an empty edit so that the lambda can still
    // return.
    const auto edit_of = [&table](const std::string& key, double width, VectorStrokeAlignment alignment) {
        ShapeAppearanceSettings value;
        value.stroke.width = width;
        value.stroke.alignment = alignment;
        for (const auto& property : table) {
            if (property.key == key) {
                return property.capture(value);
            }
        }
        ADD_FAILURE() << key;
        return AppearanceEdit<ShapeAppearanceSettings>{};
    };
    AppearanceEdits<ShapeAppearanceSettings> edits;
    edits.append(edit_of("stroke.width", 2.0, VectorStrokeAlignment::center));
    edits.append(edit_of("stroke.width", 3.0, VectorStrokeAlignment::center));
    edits.append(edit_of("stroke.alignment", 0.0, VectorStrokeAlignment::outside));
    edits.append(edit_of("stroke.width", 4.0, VectorStrokeAlignment::center));
    // Four edits become three: width 3 replaces width 2 because it follows directly with the same
    // key. Width 4 comes after the alignment edit, so it is kept as an item of its own.
    ASSERT_EQ(edits.items.size(), 3U);
    ShapeAppearanceSettings base;
    base.stroke.width = 9.0;
    const ShapeAppearanceSettings result = edits.applied(base);
    // The edits run in order over the base, so the width goes from 9 to 3 and then to 4, and the
    // alignment between them is kept.
    EXPECT_DOUBLE_EQ(result.stroke.width, 4.0);
    EXPECT_EQ(result.stroke.alignment, VectorStrokeAlignment::outside);
    edits.append({std::string(), [](ShapeAppearanceSettings&) {}});
    edits.append({std::string(), [](ShapeAppearanceSettings&) {}});
    // Edits with an empty key are not merged even when they follow each other, so three items
    // become five.
    EXPECT_EQ(edits.items.size(), 5U);
}

TEST(VectorPaintOptions, StoredKeysAreReadByTheirRules) {
    // An unset key gives the default: width 3, solid fill, solid line, stroke off. Widths are
    // brought into range, 0 to 0.1 and 5000 to 1000. Names must match exactly, so "Gradient" and
    // "Dotted" fall back to solid, and so does "3", a number where a dash name is expected.
    const struct {
        QVariant width, kind, dashes, enabled;
        double width_read;
        VectorFillKind kind_read;
        StrokeDashPreset dashes_read;
        bool enabled_read;
    } cases[] = {
        {QVariant(), QVariant(), QVariant(), QVariant(), 3.0, VectorFillKind::solid, StrokeDashPreset::solid, false},
        {0, "Gradient", "dashed", "true", 0.1, VectorFillKind::solid, StrokeDashPreset::dashed, true},
        {5000, "none", "Dotted", "0", 1000.0, VectorFillKind::none, StrokeDashPreset::solid, false},
        {"7.5", "gradient", "dash-dot-dot", "1", 7.5, VectorFillKind::gradient, StrokeDashPreset::dash_dot_dot, true},
        // No pattern with that id: the kind falls back to solid.
        {2, "pattern", "3", QVariant(), 2.0, VectorFillKind::solid, StrokeDashPreset::solid, false},
    };
    for (const auto& c : cases) {
        PaintWindow w([&c](QSettings& settings) {
            const auto put = [&settings](const char* key, const QVariant& value) {
                // An invalid value leaves the key out of the file altogether, which is not the
                // same as storing an empty one.
                if (value.isValid()) {
                    settings.setValue(QLatin1String(key), value);
                }
            };
            put("tools/vectorStrokeWidth", c.width);
            put("tools/vectorFillKind", c.kind);
            put("tools/vectorStrokeDashes", c.dashes);
            put("tools/vectorStrokeEnabled", c.enabled);
            put("tools/vectorFillPatternId", "no-such-pattern");
        });
        w.harness.add_blank_document(16, 16);
        PaintWindow::settle();
        const std::string label = c.width.toString().toStdString() + "/" + c.kind.toString().toStdString();
        EXPECT_DOUBLE_EQ(w.values().stroke_width, c.width_read) << label;
        EXPECT_EQ(w.values().fill.kind, c.kind_read) << label;
        EXPECT_EQ(w.values().dash_preset, c.dashes_read) << label;
        EXPECT_EQ(w.values().stroke_enabled, c.enabled_read) << label;
        // The field shows the width only while the stroke is on; in the first case the setting is
        // 3 but the field reads 0.
        EXPECT_DOUBLE_EQ(w.control<QDoubleSpinBox>("vectorStrokeWidthSpin")->value(),
                         c.enabled_read ? c.width_read : 0.0)
            << label;
    }
}

TEST(VectorPaintOptions, OlderPixelShapeSettingsAreMigratedOnce) {
    // Only older keys are seeded for the paint, with two that disagree: shapeFill says no fill,
    // while shapeDrawMode says both. The draw mode wins, as fill and stroke are both on below.
    PaintWindow w([](QSettings& settings) {
        settings.setValue(QStringLiteral("tools/vectorToolMode"), QStringLiteral("pixels"));
        settings.setValue(QStringLiteral("tools/shapeFill"), QStringLiteral("false"));
        settings.setValue(QStringLiteral("tools/shapeDrawMode"), QStringLiteral("both"));
        settings.setValue(QStringLiteral("tools/shapePixelFillColor"), QStringLiteral("#ff0000"));
        settings.setValue(QStringLiteral("tools/shapePixelStrokeColor"), QStringLiteral("#8000ff00"));
        settings.setValue(QStringLiteral("tools/shapePixelStrokeDashes"), QStringLiteral("dotted"));
        settings.setValue(QStringLiteral("tools/shapePixelStrokeAlign"), QStringLiteral("inside"));
        settings.setValue(QStringLiteral("tools/brushSize"), 7);
    });
    w.harness.add_blank_document(16, 16);
    PaintWindow::settle();
    const VectorPaintSettings& s = w.values();
    EXPECT_EQ(s.fill.kind, VectorFillKind::solid);
    EXPECT_EQ(s.fill.color, (RgbColor{255, 0, 0}));
    // Qt reads eight hex digits as alpha, red, green and blue, so #8000ff00 is half transparent
    // green. The paint colour has no alpha, and only 0, 255, 0 is left.
    EXPECT_EQ(s.stroke_paint.color, (RgbColor{0, 255, 0}));
    EXPECT_TRUE(s.stroke_enabled);
    // The older settings have no stroke width of their own here, so it is taken from the brush
    // size, 7.
    EXPECT_DOUBLE_EQ(s.stroke_width, 7.0);
    EXPECT_EQ(s.dash_preset, StrokeDashPreset::dotted);
    EXPECT_EQ(shape_pixel_options_of(w.window()).stroke_alignment, VectorStrokeAlignment::inside);
    w.window().save_tool_settings();
    const QByteArray bytes = w.harness.settings_bytes();
    EXPECT_TRUE(bytes.contains("vectorFillFollowsForeground=false\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("vectorStrokeAlign=inside\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("vectorFillColor=#ff0000\n")) << bytes.toStdString();
    // A later load keeps what the user chose since: the older keys are not read again.
    w.choose(CanvasTool::Rect);
    // Turns the fill off, which differs from what the older keys say. If the load below read them
    // again, the red solid fill would come back.
    w.click("shapeDrawStrokeButton");
    w.window().save_tool_settings();
    w.window().load_tool_settings();
    EXPECT_EQ(w.values().fill.kind, VectorFillKind::none);
    EXPECT_DOUBLE_EQ(w.values().stroke_width, 7.0);
}

TEST(VectorPaintOptions, CombineOnlySetsTheIndexAndMergeWaitsDisabled) {
    PaintWindow w;
    auto* merge = w.control<QPushButton>("vectorMergeShapesButton");
    ASSERT_NE(merge, nullptr);
    w.choose(CanvasTool::PathSelect);
    // No document is open yet, so there is nothing to merge, though the tool shows the button.
    EXPECT_FALSE(merge->isEnabled());
    EXPECT_EQ(merge->toolTip(), "Merge Shapes: turn the selected shapes, combined as they show, into one outline");
    EXPECT_EQ(merge->text(), "Merge Shapes");
    w.harness.add_blank_document(16, 16);
    w.choose(CanvasTool::Rect);
    w.pick("vectorCombineCombo", 2);
    EXPECT_EQ(w.values().combine_index, 2);
    w.window().save_tool_settings();
    // Leaving out the first letter lets the search find the word with a capital or a small c. The
    // combine choice lasts only as long as the window and must not reach the file.
    EXPECT_FALSE(w.harness.settings_bytes().contains("ombine"));
}

TEST(VectorPaintOptions, AutoAddDeleteReachesTheCanvasAndTheKey) {
    // Stored as off, so the single click below has to turn it on and the new value cannot be
    // mistaken for the stored one.
    PaintWindow w([](QSettings& settings) { settings.setValue(QStringLiteral("tools/penAutoAddDelete"), false); });
    w.harness.add_blank_document(16, 16);
    w.choose(CanvasTool::Pen);
    auto* check = w.control<QCheckBox>("penAutoAddDeleteCheck");
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isChecked());
    // The stored value must reach the canvas of a newly opened document, not just the check box.
    EXPECT_FALSE(w.canvas().pen_auto_add_delete());
    w.click("penAutoAddDeleteCheck");
    EXPECT_TRUE(w.canvas().pen_auto_add_delete());
    w.window().save_tool_settings();
    EXPECT_TRUE(w.harness.settings_bytes().contains("penAutoAddDelete=true\n"));
}

}  // namespace
}  // namespace velmor::ui
