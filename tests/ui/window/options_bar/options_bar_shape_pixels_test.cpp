// The shape tools' pixel-mode controls in the real window: the brush fields
// the Line tool shows and the pixel opacity and softness of the box shape
// tools appear only in Pixels mode, and the pixel fields mirror the brush
// fields that hold the one value the canvas paints with.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// This list is the filter for shown(): a registered control whose object name is missing here
// never appears in the result, so a new pixel control must be added before the cases can check it.
// The order of the names has no effect.
const QStringList kWatched{"brushSizeSpin", "brushSizeSlider", "brushOpacitySpin", "brushSoftnessSpin",
                           "shapePixelOpacitySpin", "shapePixelSoftSpin"};

// Each test builds its own window, so no state passes between tests. canvas() dereferences the
// active canvas, so a document has to be added before it is called.
struct ShapeWindow {
    ShapeWindow() {
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return bar().content()->findChild<W*>(QLatin1String(name));
    }
    void choose(CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    // Steps the combo one entry per key press, from entry 0 to 2 with two Down presses. The loop
    // ends only on reaching the index, so the index must exist in the combo. A failed ASSERT
    // leaves this helper but not the calling test.
    void pick_mode(int index) {
        auto* combo = control<QComboBox>("vectorModeCombo");
        ASSERT_NE(combo, nullptr);
        ASSERT_FALSE(combo->isHidden());
        combo->setFocus();
        while (combo->currentIndex() != index) {
            QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        }
        settle();
    }
    void type(const char* name, const char* text) {
        auto* spin = control<QSpinBox>(name);
        ASSERT_NE(spin, nullptr) << name;
        ASSERT_FALSE(spin->isHidden()) << name;
        spin->setFocus();
        // With the old value selected, the typed digits replace it instead of being inserted into
        // it. Return then commits the entry.
        spin->selectAll();
        QTest::keyClicks(spin, QString::fromLatin1(text));
        QTest::keyClick(spin, Qt::Key_Return);
        settle();
    }
    [[nodiscard]] QStringList shown() {
        QStringList names;
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            // isHidden() tells whether the widget itself was hidden, whatever the state of its
            // parents. Names come out in registration order, so comparing lists checks the order
            // too.
            if (!entry.widget->isHidden() && kWatched.contains(entry.widget->objectName())) {
                names.append(entry.widget->objectName());
            }
        }
        return names;
    }
    static void settle() {
        // Handling one event can post another, so a single pass could leave follow-up work undone.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    WindowHarness harness;
};

TEST(ShapePixelOptions, PixelControlsShowOnlyInPixelsMode) {
    ShapeWindow w;
    w.harness.add_blank_document(32, 32);
    const QStringList line_pixels{"brushSizeSpin", "brushSizeSlider", "brushOpacitySpin", "brushSoftnessSpin"};
    const QStringList box_pixels{"shapePixelOpacitySpin", "shapePixelSoftSpin"};
    const struct {
        CanvasTool tool;
        int mode;
        QStringList shown;
    } cases[] = {
        {CanvasTool::Line, 0, {}},
        {CanvasTool::Line, 1, {}},
        {CanvasTool::Line, 2, line_pixels},
        {CanvasTool::Rect, 0, {}},
        {CanvasTool::Rect, 2, box_pixels},
        {CanvasTool::Ellipse, 2, box_pixels},
        {CanvasTool::Polygon, 2, box_pixels},
        {CanvasTool::CustomShape, 1, {}},
        {CanvasTool::CustomShape, 2, box_pixels},
    };
    // The cases share one window, so each starts from the tool and mode the previous one left.
    // Both are set every time to make the result independent of that.
    for (const auto& c : cases) {
        w.choose(c.tool);
        w.pick_mode(c.mode);
        EXPECT_EQ(w.shown(), c.shown) << static_cast<int>(c.tool) << " mode " << c.mode;
    }
    // The brush tools show their fields whatever the shape mode.
    w.pick_mode(0);
    // The mode is picked before this switch because pick_mode() requires the mode combo to be
    // unhidden.
    w.choose(CanvasTool::Brush);
    EXPECT_EQ(w.shown(), line_pixels);
    // A lower bound, so more widgets can join the group without changing the test.
    EXPECT_TRUE(w.bar().vector_pixel_mode_widgets().size() >= 13U);
}

TEST(ShapePixelOptions, PixelFieldsMirrorTheBrushFields) {
    ShapeWindow w;
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::Rect);
    w.pick_mode(2);
    w.type("shapePixelOpacitySpin", "40");
    w.type("shapePixelSoftSpin", "65");
    EXPECT_EQ(w.canvas().brush_opacity(), 40);
    EXPECT_EQ(w.canvas().brush_softness(), 65);
    EXPECT_EQ(w.control<QSpinBox>("brushOpacitySpin")->value(), 40);
    EXPECT_EQ(w.control<QSpinBox>("brushSoftnessSpin")->value(), 65);
    w.window().save_tool_settings();
    // The line break in the pattern ends the value, so a stored 400 would not pass for 40.
    EXPECT_TRUE(w.harness.settings_bytes().contains("brushOpacity=40\n")) << w.harness.settings_bytes().toStdString();

    w.choose(CanvasTool::Brush);
    w.type("brushOpacitySpin", "75");
    // The pixel field may be hidden while the brush is active. control() finds it anyway, because
    // only type() insists on an unhidden field.
    EXPECT_EQ(w.control<QSpinBox>("shapePixelOpacitySpin")->value(), 75);
    // A canvas change read back by the refresh reaches the pixel fields too.
    w.canvas().set_brush_softness(12);
    // Softness was 65 in every field, so reading 12 afterwards shows the value came from the
    // canvas.
    w.choose(CanvasTool::Ellipse);
    EXPECT_EQ(w.control<QSpinBox>("shapePixelSoftSpin")->value(), 12);
}

}  // namespace
}  // namespace velmor::ui
