// Edit > Stroke Selection on the real window: the band's place for each
// location and width, hard edges on a soft selection, the refusals, the
// remembered width and location, and one undo step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QSpinBox>
#include <QStatusBar>

#include <array>
#include <cstring>
#include <functional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Strokes selections through the real window and checks the pixels, undo steps, status text and
// settings that result. The fixture opens a 16×16 document with one layer and makes blue the
// primary colour. Each test sets up a selection, then run() triggers the command and answers its
// dialog with a function, often one built by choose(). The tests count on layer 1 starting with
// alpha 0, so a 255 read through alpha() marks the stroke.
class StrokeSelectionWindow : public ::testing::Test {
protected:
    StrokeSelectionWindow() {
        Document document(16, 16, PixelFormat::rgba8());
        Layer layer(1, "Layer 1", PixelBuffer(16, 16, PixelFormat::rgba8()));
        layer.set_bounds({0, 0, 16, 16});
        document.add_layer(std::move(layer));
        document.set_active_layer(1);
        harness_.add_document(std::move(document));
        harness_.window().active_canvas()->set_primary_color(QColor(0, 0, 255));
    }
    CanvasWidget& canvas() { return *harness_.window().active_canvas(); }
    std::uint8_t alpha(int x, int y) { return harness_.window().document().find_layer(1)->pixels().pixel(x, y)[3]; }
    // The answer is registered before the trigger, so it is ready when the dialog opens. Returning
    // true accepts the dialog and false rejects it. If the dialog never opens, all_answered()
    // fails, so a refusal that comes before the dialog has to be triggered directly instead.
    void run(const std::function<bool(QDialog&)>& answer) {
        test::DialogAnswerer answerer;
        answerer.expect(QStringLiteral("velmorStrokeSelectionDialog"), [&](QWidget& widget) {
            auto& dialog = static_cast<QDialog&>(widget);
            answer(dialog) ? dialog.accept() : dialog.reject();
        });
        harness_.trigger(QStringLiteral("edit.stroke_selection"));
        QApplication::processEvents();
        EXPECT_TRUE(answerer.all_answered());
    }
    // The location is looked up by the combo's item data, not its visible text; an unknown key
    // gives index -1 and leaves nothing chosen. The lambda copies the pointer, not the characters,
    // so location must outlive it, as a literal does.
    static std::function<bool(QDialog&)> choose(int width, const char* location) {
        return [=](QDialog& dialog) {
            dialog.findChild<QSpinBox*>(QStringLiteral("strokeSelectionWidthSpin"))->setValue(width);
            auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("strokeSelectionLocationCombo"));
            combo->setCurrentIndex(combo->findData(QString::fromLatin1(location)));
            return true;
        };
    }

    test::WindowHarness harness_;
};

TEST_F(StrokeSelectionWindow, TheBandLiesWhereTheLocationAndWidthPutIt) {
    struct Case {
        int width;
        const char* location;
        std::array<bool, 5> painted;  // at x = 2..6 of row 6; the selection starts at 4
    };
    // The selection's left edge lies between x = 3 and x = 4. An odd centred width puts its extra
    // pixel inside: width 1 paints x = 4, width 3 paints 3, 4 and 5. Row 6 is below the top band,
    // which reaches row 5 at its deepest, so only the left band crosses it.
    const Case cases[] = {
        {1, "center", {false, false, true, false, false}},
        {3, "center", {false, true, true, true, false}},
        {2, "inside", {false, false, true, true, false}},
        {2, "outside", {true, true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.location) + " " + std::to_string(c.width));
        canvas().select_region(QRegion(4, 4, 8, 8));
        // Counted after the selection is made, so the difference is the stroke's step alone.
        const std::size_t steps = harness_.window().session().history.undo_states.size();
        run(choose(c.width, c.location));
        EXPECT_EQ(harness_.window().session().history.undo_states.size(), steps + 1);
        EXPECT_EQ(harness_.window().session().history.current_label, QStringLiteral("Stroke selection"));
        for (int x = 2; x <= 6; ++x) {
            EXPECT_EQ(alpha(x, 6) == 255, c.painted[x - 2]) << x;
        }
        // Undoing also clears the layer for the next case, whose unpainted pixels would otherwise
        // still hold this band. Every case paints x = 3 or x = 4, so these two pixels show that
        // the stroke is gone.
        harness_.window().undo();
        EXPECT_EQ(alpha(3, 6), 0);
        EXPECT_EQ(alpha(4, 6), 0);
    }
}

TEST_F(StrokeSelectionWindow, ASoftSelectionGetsAHardStroke) {
    QImage mask(8, 8, QImage::Format_Grayscale8);
    // Coverage of 100 out of 255 everywhere; a stroke scaled by the selection would stay well
    // below the alpha of 255 expected here.
    mask.fill(100);
    canvas().set_selection_from_mask(QRegion(4, 4, 8, 8), QRect(4, 4, 8, 8), mask);
    run(choose(1, "inside"));
    EXPECT_EQ(alpha(4, 6), 255);
    EXPECT_EQ(harness_.window().document().find_layer(1)->pixels().pixel(4, 6)[2], 255);
}

TEST_F(StrokeSelectionWindow, RefusalsAndAnEmptyBandLeaveNoStep) {
    test::StatusMessages messages(harness_.window().statusBar());
    harness_.trigger(QStringLiteral("edit.stroke_selection"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Make a selection before stroking")));
    // With the whole canvas selected, a band outside it falls entirely off the canvas, so the
    // dialog is accepted but there is nothing to paint.
    canvas().select_region(QRegion(0, 0, 16, 16));
    const std::size_t steps = harness_.window().session().history.undo_states.size();
    run(choose(4, "outside"));
    EXPECT_EQ(harness_.window().session().history.undo_states.size(), steps);
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Nothing to stroke")));
}

TEST_F(StrokeSelectionWindow, TheWidthIsReadIntoItsRangeAndKeptOnlyWhenAccepted) {
    canvas().select_region(QRegion(4, 4, 8, 8));
    // One stored width lies below the range and one above: 0 is shown as 1 and 900 as 250.
    for (const auto& [stored, shown] : {std::pair{0, 1}, std::pair{900, 250}}) {
        app_settings().setValue(QStringLiteral("tools/strokeSelectionWidth"), stored);
        run([shown = shown](QDialog& dialog) {
            auto* spin = dialog.findChild<QSpinBox*>(QStringLiteral("strokeSelectionWidthSpin"));
            EXPECT_EQ(spin->value(), shown);
            // The edit to 7 is then rejected, so the setting must still hold the raw stored
            // number, neither 7 nor the clamped value.
            spin->setValue(7);
            return false;
        });
        EXPECT_EQ(app_settings().value(QStringLiteral("tools/strokeSelectionWidth")).toInt(), stored);
    }
    run(choose(3, "inside"));
    EXPECT_EQ(app_settings().value(QStringLiteral("tools/strokeSelectionWidth")).toInt(), 3);
    EXPECT_EQ(app_settings().value(QStringLiteral("tools/strokeSelectionLocation")).toString(),
              QStringLiteral("inside"));
}

}  // namespace
}  // namespace velmor::ui
