// The shape tools' geometry and style controls in the real window: which
// controls each tool shows and in what order, typed values reaching the
// canvas and the stored keys, the shape style's canvas size, and stored keys
// read back by their rules.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/appearance/shape_pixel_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_canvas_stash.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// The names shown() reports. Controls outside this list, such as the mode combo and the brush
// fields, are ignored even when they are on the bar, so the expected lists below leave them out.
// The order here has no effect on the result.
const QStringList kShapeControls{"polygonSidesSpin",         "customShapeCombo",        "vectorLineWeightSpin",
                                 "polygonStarInsetSpin",     "polygonCornerRadiusSpin", "lineArrowStartButton",
                                 "lineArrowEndButton",       "shapeCornerRadiusSpin",   "shapePixelOpacitySpin",
                                 "shapePixelSoftSpin",       "shapeStyleCombo",         "shapeRatioWidthSpin",
                                 "shapeRatioSwapButton",     "shapeRatioHeightSpin",    "shapeFixedWidthSpin",
                                 "shapeFixedSizeSwapButton", "shapeFixedHeightSpin"};

// Drives the options bar through key presses and mouse clicks in a window of its own. canvas()
// dereferences the active canvas, so tests that use it add a document first, while control() and
// shapes() need only the bar.
struct ShapeToolsWindow {
    // The seed goes to the harness, which lets a test put stored keys in place before the window
    // is used. Without one, the test runs on the harness's own starting settings.
    explicit ShapeToolsWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    [[nodiscard]] ShapeToolOptions& shapes() { return *shape_tool_options_of(bar()); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return bar().content()->findChild<W*>(QLatin1String(name));
    }
    void choose(CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    // Moves to the entry with one Up or Down press per step, so entries in between are selected on
    // the way. The index must exist, or the loop would not end. The ASSERTs return from this
    // helper only, and the test carries on after a failure.
    void pick(const char* name, int index) {
        auto* combo = control<QComboBox>(name);
        ASSERT_NE(combo, nullptr) << name;
        ASSERT_FALSE(combo->isHidden()) << name;
        combo->setFocus();
        while (combo->currentIndex() != index) {
            QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        }
        settle();
    }
    // Spin is the exact field class, QSpinBox for whole numbers or QDoubleSpinBox for fractions.
    // findChild() matches on the type as well as the name, so the wrong class gives null and fails
    // the first ASSERT.
    template <typename Spin>
    void type(const char* name, const QString& text) {
        auto* spin = control<Spin>(name);
        ASSERT_NE(spin, nullptr) << name;
        ASSERT_FALSE(spin->isHidden()) << name;
        spin->setFocus();
        // Selecting everything makes the typed text replace the old value rather than extend it.
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
        settle();
    }
    void click(const char* name) {
        auto* button = control<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        // Checking for a hidden button first gives a failure that names the control, instead of a
        // later mismatch in the values the click should have changed.
        ASSERT_FALSE(button->isHidden()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // The watched controls shown now, in build order.
    [[nodiscard]] QStringList shown() {
        QStringList names;
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            // isHidden() reads the widget's own hidden state, not whether it can be seen on
            // screen, so the answer does not depend on its parents being shown.
            if (!entry.widget->isHidden() && kShapeControls.contains(entry.widget->objectName())) {
                names.append(entry.widget->objectName());
            }
        }
        return names;
    }
    static void settle() {
        // Repeated because events handled in one turn may post more for the next. Expectations are
        // read only after these turns.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    WindowHarness harness;
};

// Each row gives a tool, a shape mode and a shape style, with the exact list of watched controls
// expected. A missing, extra or misplaced control fails the row.
TEST(ShapeToolOptions, EachToolShowsItsControlsInOrder) {
    ShapeToolsWindow w;
    w.harness.add_blank_document(64, 48);
    const QStringList pixels{"shapePixelOpacitySpin", "shapePixelSoftSpin"};
    const struct {
        CanvasTool tool;
        int mode;
        int style;
        QStringList shown;
    } cases[] = {
        {CanvasTool::Polygon, 0, 0, {"polygonSidesSpin", "polygonStarInsetSpin", "polygonCornerRadiusSpin"}},
        {CanvasTool::Polygon,
         2,
         0,
         {"polygonSidesSpin", "polygonStarInsetSpin", "polygonCornerRadiusSpin", "shapePixelOpacitySpin",
          "shapePixelSoftSpin"}},
        {CanvasTool::Line, 0, 0, {"vectorLineWeightSpin", "lineArrowStartButton", "lineArrowEndButton"}},
        // Weight and arrowheads are for vector lines only.
        {CanvasTool::Line, 2, 0, {}},
        {CanvasTool::Rect, 0, 0, {"shapeCornerRadiusSpin", "shapeStyleCombo"}},
        {CanvasTool::Rect,
         0,
         1,
         {"shapeCornerRadiusSpin", "shapeStyleCombo", "shapeRatioWidthSpin", "shapeRatioSwapButton",
          "shapeRatioHeightSpin"}},
        {CanvasTool::Ellipse,
         2,
         2,
         {"shapePixelOpacitySpin", "shapePixelSoftSpin", "shapeStyleCombo", "shapeFixedWidthSpin",
          "shapeFixedSizeSwapButton", "shapeFixedHeightSpin"}},
        // The polygon has no style combo: its size fields show only an active shape's size.
        {CanvasTool::Polygon, 1, 2, {"polygonSidesSpin", "polygonStarInsetSpin", "polygonCornerRadiusSpin"}},
        {CanvasTool::CustomShape, 0, 0, {"customShapeCombo", "shapeStyleCombo"}},
        {CanvasTool::CustomShape,
         2,
         0,
         {"customShapeCombo", "shapePixelOpacitySpin", "shapePixelSoftSpin", "shapeStyleCombo"}},
        {CanvasTool::Brush, 0, 0, {}},
    };
    for (const auto& c : cases) {
        // The Rect tool comes first because pick() needs both combos unhidden, and some tools in
        // the table lack the style combo. Mode and style carry over when the row's own tool is
        // chosen, which is how the polygon row gets style 2.
        w.choose(CanvasTool::Rect);
        w.pick("vectorModeCombo", c.mode);
        w.pick("shapeStyleCombo", c.style);
        w.choose(c.tool);
        EXPECT_EQ(w.shown(), c.shown) << static_cast<int>(c.tool) << " mode " << c.mode << " style " << c.style;
    }
}

// Checks that one record per window is shared: lookups return the same object, its widget pointers
// are the bar's own widgets, and its values are what the canvas receives.
TEST(ShapeToolOptions, TheWindowsRecordHoldsTheStyleAndTheBarsWidgets) {
    ShapeToolsWindow w;
    w.harness.add_blank_document(64, 48);
    w.choose(CanvasTool::Rect);
    w.pick("shapeStyleCombo", 2);
    w.type<QSpinBox>("shapeFixedWidthSpin", QStringLiteral("300"));
    const ShapePixelOptions* record = find_shape_pixel_options(w.window());
    ASSERT_NE(record, nullptr);
    // Compares addresses, not contents: both functions must lead to the same record, or a change
    // made through one would be lost to the other.
    EXPECT_EQ(record, &shape_pixel_options_of(w.window()));
    EXPECT_EQ(record->shape_style, MarqueeStyle::FixedSize);
    EXPECT_EQ(record->fixed_width, 300);
    EXPECT_EQ(record->fixed_width_spin, w.control<QSpinBox>("shapeFixedWidthSpin"));
    EXPECT_EQ(record->fixed_height_spin, w.control<QSpinBox>("shapeFixedHeightSpin"));
    EXPECT_EQ(record->opacity_spin, w.control<QSpinBox>("shapePixelOpacitySpin"));
    EXPECT_EQ(record->softness_spin, w.control<QSpinBox>("shapePixelSoftSpin"));
    // The pointer must equal the widget found by name, so a second combo with the same settings
    // would not pass.
    EXPECT_EQ(record->alignment_combo, w.control<QComboBox>("vectorStrokeAlignCombo"));
    ASSERT_NE(record->draw_mode_group, nullptr);
    EXPECT_EQ(record->draw_mode_group->objectName(), QStringLiteral("shapeDrawModeGroup"));
    const char* buttons[] = {"shapeDrawStrokeButton", "shapeDrawFillButton", "shapeDrawBothButton"};
    // The array index, the button's id in the group and the mode number must agree: 0 is stroke, 1
    // is fill and 2 is both. Reordering the buttons without their ids breaks this.
    for (std::size_t mode = 0; mode < 3; ++mode) {
        ASSERT_NE(record->draw_mode_buttons[mode], nullptr) << mode;
        EXPECT_EQ(record->draw_mode_buttons[mode]->objectName(), QLatin1String(buttons[mode]));
        EXPECT_EQ(record->draw_mode_group->id(record->draw_mode_buttons[mode]), static_cast<int>(mode));
    }
    // These counts are exact, so adding a widget to one of the groups or removing one means
    // updating the number here.
    EXPECT_EQ(record->ratio_widgets.size(), 5U);
    EXPECT_EQ(record->fixed_size_widgets.size(), 5U);
    EXPECT_EQ(record->fill_widgets.size(), 2U);
    EXPECT_EQ(record->stroke_widgets.size(), 5U);
    // A size the record holds reaches the canvas through the window.
    shape_pixel_options_of(w.window()).fixed_height = 40;
    // The height is written straight into the record, with no field edited, so this call is what
    // carries it over. The typed width of 300 and the written height of 40 arrive together as 300
    // by 40.
    w.bar().apply_to_canvas(&w.canvas());
    EXPECT_EQ(w.canvas().shape_fixed_size(), QSize(300, 40));
}

// The canvas takes whole-number sizes, so a ratio is passed scaled by 1000: 2 by 0.5 becomes 2000
// by 500 and keeps its fraction. Swapping then gives 500 by 2000.
TEST(ShapeToolOptions, FixedRatioGivesTheCanvasTheScaledRatioAndTheSwapTurnsIt) {
    ShapeToolsWindow w;
    w.harness.add_blank_document(64, 48);
    w.choose(CanvasTool::Rect);
    w.pick("shapeStyleCombo", 1);
    w.type<QDoubleSpinBox>("shapeRatioWidthSpin", QStringLiteral("2"));
    w.type<QDoubleSpinBox>("shapeRatioHeightSpin", QStringLiteral("0.5"));
    EXPECT_EQ(w.canvas().shape_style(), 1);
    EXPECT_EQ(w.canvas().shape_fixed_size(), QSize(2000, 500));
    w.click("shapeRatioSwapButton");
    EXPECT_EQ(w.canvas().shape_fixed_size(), QSize(500, 2000));
    // The fixed size started from the window's build, before any document.
    w.pick("shapeStyleCombo", 2);
    EXPECT_EQ(w.canvas().shape_style(), 2);
    EXPECT_EQ(w.canvas().shape_fixed_size(), QSize(1024, 768));
    // Ratio and fixed size are separate pairs: the earlier ratio swap left 1024 by 768 unturned,
    // and this button turns only the fixed size.
    w.click("shapeFixedSizeSwapButton");
    EXPECT_EQ(w.canvas().shape_fixed_size(), QSize(768, 1024));
    w.type<QSpinBox>("shapeFixedWidthSpin", QStringLiteral("300"));
    // Only the width is typed, so the height stays at the 1024 it received from the swap.
    EXPECT_EQ(w.canvas().shape_fixed_size(), QSize(300, 1024));
    w.pick("shapeStyleCombo", 0);
    EXPECT_EQ(w.canvas().shape_style(), 0);
}

// Works on a bare record, with no window. Style 1 scales the ratio by 1000, so 4 by 3 gives 4000
// by 3000. For 1000 by 0.01 that would be 1000000 by 10; the expected 30000 by 1 fits shrinking
// both sides together to a limit of 30000, where the short side would be 0.3 and is raised to 1.
// Styles 0 and 2 ignore the ratio and return the fixed size.
TEST(ShapeToolOptions, StyleSizesForTheCanvas) {
    const struct {
        int style;
        double ratio_width, ratio_height;
        QSize expected;
    } cases[] = {
        {1, 1.0, 1.0, {1000, 1000}}, {1, 4.0, 3.0, {4000, 3000}}, {1, 1000.0, 0.01, {30000, 1}},
        {1, 0.01, 0.01, {10, 10}},   {0, 2.0, 1.0, {1024, 768}},  {2, 2.0, 1.0, {1024, 768}},
    };
    for (const auto& c : cases) {
        ShapePixelOptions settings;
        settings.shape_style = static_cast<MarqueeStyle>(c.style);
        settings.ratio_width = c.ratio_width;
        settings.ratio_height = c.ratio_height;
        EXPECT_EQ(settings.fixed_size_for_canvas(), c.expected) << c.style << " " << c.ratio_width;
    }
}

// No document is added, so there is no canvas to ask. The values are read from the fields and from
// the window's record instead, which must agree.
TEST(ShapeToolOptions, WithoutADocumentFixedSizeStartsAt1024By768) {
    ShapeToolsWindow w;
    w.choose(CanvasTool::Rect);
    EXPECT_EQ(w.control<QSpinBox>("shapeFixedWidthSpin")->value(), 1024);
    EXPECT_EQ(w.control<QSpinBox>("shapeFixedHeightSpin")->value(), 768);
    EXPECT_EQ(shape_pixel_options_of(w.window()).fixed_size_for_canvas(), QSize(1024, 768));
}

// Follows typed values along three ways out: the corner radius to the canvas, the polygon and line
// values to the bar's geometry settings, and all of them to the stored keys.
TEST(ShapeToolOptions, TypedValuesReachTheCanvasAndTheStoredKeys) {
    ShapeToolsWindow w;
    w.harness.add_blank_document(64, 48);
    w.choose(CanvasTool::Rect);
    w.type<QSpinBox>("shapeCornerRadiusSpin", QStringLiteral("12"));
    EXPECT_EQ(w.canvas().shape_corner_radius(), 12);
    w.choose(CanvasTool::Polygon);
    w.type<QSpinBox>("polygonSidesSpin", QStringLiteral("8"));
    w.type<QSpinBox>("polygonStarInsetSpin", QStringLiteral("40"));
    w.type<QSpinBox>("polygonCornerRadiusSpin", QStringLiteral("6"));
    w.choose(CanvasTool::Line);
    w.type<QDoubleSpinBox>("vectorLineWeightSpin", QStringLiteral("2.5"));
    // Only the end arrow is clicked, so the start arrow has to stay false. That shows the two
    // buttons do not share a value.
    w.click("lineArrowEndButton");
    const ShapeGeometrySettings& g = w.shapes().geometry();
    EXPECT_EQ(g.polygon_sides, 8);
    EXPECT_EQ(g.polygon_star_inset, 40);
    EXPECT_EQ(g.polygon_corner_radius, 6);
    EXPECT_DOUBLE_EQ(g.line_weight, 2.5);
    EXPECT_FALSE(g.arrow_start);
    EXPECT_TRUE(g.arrow_end);
    // The stored bytes are checked only after an explicit save, so the test does not depend on
    // when the window would write them by itself.
    w.window().save_tool_settings();
    const QByteArray bytes = w.harness.settings_bytes();
    // Each pattern includes the line break, so the whole value has to match: polygonSides=8 would
    // otherwise also be found in a stored 80.
    for (const char* line : {"shapeCornerRadius=12\n", "polygonSides=8\n", "polygonStarInset=40\n",
                             "polygonCornerRadius=6\n", "vectorLineWeight=2.5\n", "lineArrowStart=false\n",
                             "lineArrowEnd=true\n"}) {
        EXPECT_TRUE(bytes.contains(line)) << line << "\n" << bytes.toStdString();
    }
}

// The rows cover absent keys, values below and above the limits, and text that is not a number. A
// fresh window is built for each row because the keys are read only once a canvas appears.
TEST(ShapeToolOptions, StoredKeysAreReadByTheirRules) {
    // Absent keys give the defaults: 5 sides, inset 0, weight 4, radius 0 and no arrow.
    // Out-of-range numbers move to the nearest limit, so 2 sides become 3, 500 become 100, an
    // inset of 150 becomes 99 and a weight of 5000 becomes 1000. Text such as "x" is read like 0
    // and then limited, giving 3 sides rather than the default 5, and "z" gives weight 1 rather
    // than 4.
    const struct {
        QVariant sides, inset, weight, radius, arrow;
        int sides_read, inset_read;
        double weight_read;
        int radius_read;
        bool arrow_read;
    } cases[] = {
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 5, 0, 4.0, 0, false},
        {2, 150, 0, -4, "true", 3, 99, 1.0, 0, true},
        {500, -1, 5000, 20, "false", 100, 0, 1000.0, 20, false},
        {"x", 30, "2.5", 700, "0", 3, 30, 2.5, 700, false},
        {7, "y", "z", "q", "1", 7, 0, 1.0, 0, true},
    };
    for (const auto& c : cases) {
        ShapeToolsWindow w([&c](QSettings& settings) {
            const auto put = [&settings](const char* key, const QVariant& value) {
                // An invalid QVariant means the key is not written at all. Storing it would create
                // a key with an empty value, which is a different case from an absent one.
                if (value.isValid()) {
                    settings.setValue(QLatin1String(key), value);
                }
            };
            // The part before the slash is the settings group, which the file holds as a section.
            // That is why the saved lines checked elsewhere start with the bare key name.
            put("tools/polygonSides", c.sides);
            put("tools/polygonStarInset", c.inset);
            put("tools/vectorLineWeight", c.weight);
            put("tools/shapeCornerRadius", c.radius);
            put("tools/lineArrowStart", c.arrow);
        });
        // The settings are read when the first canvas appears.
        w.harness.add_blank_document(16, 16);
        ShapeToolsWindow::settle();
        const std::string label = c.sides.toString().toStdString() + "/" + c.weight.toString().toStdString();
        EXPECT_EQ(w.control<QSpinBox>("polygonSidesSpin")->value(), c.sides_read) << label;
        EXPECT_EQ(w.control<QSpinBox>("polygonStarInsetSpin")->value(), c.inset_read) << label;
        EXPECT_DOUBLE_EQ(w.control<QDoubleSpinBox>("vectorLineWeightSpin")->value(), c.weight_read) << label;
        EXPECT_EQ(w.control<QPushButton>("lineArrowStartButton")->isChecked(), c.arrow_read) << label;
        // The field and the geometry settings must hold the same limited number, so the limit
        // applies to the value in use and not just to its display.
        EXPECT_EQ(w.shapes().geometry().polygon_sides, c.sides_read) << label;
        // The radius above the field's range is kept for the canvas.
        EXPECT_EQ(w.shapes().geometry().shape_corner_radius, c.radius_read) << label;
        EXPECT_EQ(w.canvas().shape_corner_radius(), c.radius_read) << label;
    }
}

// The first part picks a shape and saves its id; the second starts new windows with an id already
// stored and expects the same shape back. The inner scope destroys the first window before the
// others are built, and the id lives outside it so it can be reused.
TEST(ShapeToolOptions, TheCustomShapePickerGivesTheCanvasItsShapeAndIsStored) {
    QString picked;
    {
        ShapeToolsWindow w;
        w.harness.add_blank_document(64, 48);
        w.choose(CanvasTool::CustomShape);
        auto* combo = w.control<QComboBox>("customShapeCombo");
        ASSERT_NE(combo, nullptr);
        // The picker must offer one entry for each shape the library holds at this point.
        EXPECT_EQ(combo->count(), static_cast<int>(custom_shape_library_of(w.window()).entries().size()));
        EXPECT_EQ(combo->iconSize(), QSize(24, 24));
        w.pick("customShapeCombo", 2);
        // The entry's data is the shape id, which is also the text stored under customShapeId. The
        // library lookup below uses the same id.
        picked = combo->currentData().toString();
        const CustomShapeLibraryEntry* entry = custom_shape_library_of(w.window()).find_entry_by_shape_id(picked);
        ASSERT_NE(entry, nullptr);
        // The pointer is checked first because the next line dereferences it; a canvas without a
        // shape ends the test here.
        ASSERT_NE(w.canvas().custom_shape_path(), nullptr);
        EXPECT_EQ(w.canvas().custom_shape_path()->subpaths.size(), entry->path.subpaths.size());
        w.window().save_tool_settings();
        EXPECT_TRUE(w.harness.settings_bytes().contains(("customShapeId=" + picked + "\n").toUtf8()));
    }
    const struct {
        QString stored;
        bool pack;
    } cases[] = {{picked, false}, {QStringLiteral("shape.iconpack.velmor.star-five"), true}};
    // The id picked above must be restored without loading the icon pack, while an id from the
    // pack must cause it to load. Loading it in both cases would fail the first row.
    for (const auto& c : cases) {
        ShapeToolsWindow w([&c](QSettings& settings) { settings.setValue("tools/customShapeId", c.stored); });
        w.harness.add_blank_document(16, 16);
        ShapeToolsWindow::settle();
        auto* combo = w.control<QComboBox>("customShapeCombo");
        EXPECT_EQ(combo->currentData().toString(), c.stored);
        // The flag is read before the lookup below, so that lookup cannot be what loaded the pack.
        EXPECT_EQ(custom_shape_library_of(w.window()).pack_loaded(), c.pack);
        const CustomShapeLibraryEntry* entry = custom_shape_library_of(w.window()).find_entry_by_shape_id(c.stored);
        ASSERT_NE(entry, nullptr) << c.stored.toStdString();
        ASSERT_NE(w.canvas().custom_shape_path(), nullptr);
        // Compares the whole path, a stricter check than the subpath count used after picking.
        EXPECT_EQ(*w.canvas().custom_shape_path(), entry->path);
    }
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

// Tool values set on one document's canvas must carry over to the canvas of the next document.
// Fill and zoom values are set on the canvas itself and the polygon sides through the bar, so both
// sources are covered.
TEST(StashedCanvasToolSettings, TheNextDocumentsCanvasTakesFillZoomAndPolygonValues) {
    ShapeToolsWindow w;
    w.harness.add_blank_document(16, 16, QStringLiteral("First"));
    ShapeToolsWindow::settle();
    // This reference is used again after the second document is added, so the first document has
    // to stay open until then.
    CanvasWidget& first = w.canvas();
    first.set_fill_opacity(40);
    first.set_fill_softness(12);
    first.set_fill_tolerance(90);
    first.set_fill_contiguous(false);
    first.set_zoom_scrubby(true);
    first.set_zoom_tool_zooms_out(true);
    w.choose(CanvasTool::Polygon);
    w.type<QSpinBox>("polygonSidesSpin", QStringLiteral("9"));
    w.harness.add_blank_document(16, 16, QStringLiteral("Second"));
    ShapeToolsWindow::settle();
    CanvasWidget& second = w.canvas();
    // If both names meant the same canvas, the checks below would only read back what was set
    // above, so the test stops here in that case.
    ASSERT_NE(&second, &first);
    EXPECT_EQ(second.fill_opacity(), 40);
    EXPECT_EQ(second.fill_softness(), 12);
    EXPECT_EQ(second.fill_tolerance(), 90);
    EXPECT_FALSE(second.fill_contiguous());
    EXPECT_TRUE(second.zoom_scrubby());
    EXPECT_TRUE(second.zoom_tool_zooms_out());
    const std::optional<StashedCanvasToolSettings> stash = stashed_canvas_tool_settings(w.bar());
    // The stash is optional and is dereferenced below, so its presence has to be established
    // first.
    ASSERT_TRUE(stash.has_value());
    // The sides typed in the bar and the opacity set on the canvas must end up in the same stash.
    EXPECT_EQ(stash->polygon_sides, 9);
    EXPECT_EQ(stash->fill_opacity, 40);
}

}  // namespace
}  // namespace velmor::ui
