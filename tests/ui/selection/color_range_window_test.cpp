// Select > Color Range: the dialog by its object names, clicks on its
// preview and on the canvas, then the selection and history it leaves.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/selection/color_range_dialog.h"

namespace velmor::ui {
namespace {

// The dialog once it shows, for the answer to drive.
void when_dialog_shows(test::DialogAnswerer& answerer, const std::function<void(QDialog&)>& answer) {
    // The name is matched when the dialog appears, so this must run before the dialog is opened.
    // The answer is copied into the handler, but whatever it captures by reference has to live
    // until the dialog closes.
    answerer.expect(QStringLiteral("velmorColorRangeDialog"),
                    [answer](QWidget& widget) { answer(static_cast<QDialog&>(widget)); });
}

// Looks the widget up by object name at any depth. Callers downcast the result with static_cast,
// which checks nothing, so the name has to belong to a widget of the class they cast to.
[[nodiscard]] QWidget& child(QDialog& dialog, const char* name) {
    QWidget* widget = dialog.findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
}

// The count comes from a dynamic property of the strip. A property that does not exist reads as 0,
// so renaming it shows up here as a wrong count and not as a build error.
[[nodiscard]] int sample_count(QDialog& dialog) {
    return child(dialog, "colorRangeSampleStrip").property("sampleCount").toInt();
}

// A press on the preview at a point of its image rectangle's own pixels.
void click_preview(QDialog& dialog, QPoint image_point, Qt::KeyboardModifiers modifiers = {}) {
    // The point goes to mouseClick unchanged, so it is in the preview widget's coordinates, and
    // callers add the place where the image starts inside the frame, such as (1, 76).
    QWidget& preview = child(dialog, "colorRangePreview");
    QTest::mouseClick(&preview, Qt::LeftButton, modifiers, image_point);
}

// Holds a value after the dialog is accepted and stays empty after it is rejected.
struct Opened {
    std::optional<ColorRangeSettings> result;
};

// Runs the dialog on a source image with the answer, returning what it gave.
Opened run_dialog(const QImage& source, ColorRangeSettings settings, const std::function<void(QDialog&)>& answer,
                  bool single_layer = true) {
    QWidget parent;
    ColorRangeDialogHooks hooks;
    // The same image is returned whichever value the flag has, so these tests see no difference
    // between one layer and all layers.
    hooks.source_image = [source](bool /*all*/) { return source; };
    hooks.single_layer_available = single_layer;
    test::DialogAnswerer answerer;
    // The request below returns its result directly, so the answer has to be waiting before it
    // starts, and it has to accept or reject the dialog itself.
    when_dialog_shows(answerer, answer);
    return {request_color_range_settings(&parent, settings, hooks)};
}

TEST(ColorRangeDialog, APreviewPressMapsToTheFullSource) {
    // 1000 × 500 shows as 300 × 150 inside the frame, starting at (1, 76).
    QImage source(1000, 500, QImage::Format_RGBA8888);
    source.fill(QColor(10, 10, 10));
    // The patch is 3 × 3 around (500, 250), which leaves one pixel of room for rounding. It is
    // narrower than one preview pixel, about 3.3 source pixels, so a colour averaged from a
    // smoothly shrunken preview would carry some of the grey.
    for (int y = 249; y <= 251; ++y) {
        for (int x = 499; x <= 501; ++x) {
            source.setPixelColor(x, y, QColor(200, 100, 50));
        }
    }
    ColorRangeSettings settings;
    const Opened opened = run_dialog(source, settings, [](QDialog& dialog) {
        // Preview point (150, 75) of 300 × 150 maps to 150 × 1000 / 300 = 500 and 75 × 500 / 150 =
        // 250, the middle of the patch.
        click_preview(dialog, QPoint(1 + 150, 76 + 75));
        EXPECT_EQ(sample_count(dialog), 1);
        dialog.accept();
    });
    ASSERT_TRUE(opened.result.has_value());
    ASSERT_EQ(opened.result->options.samples.size(), 1U);
    const ColorRangeSample& sample = opened.result->options.samples.front();
    EXPECT_EQ(std::vector<int>({sample.red, sample.green, sample.blue, sample.subtract}),
              std::vector<int>({200, 100, 50, 0}));
}

TEST(ColorRangeDialog, SamplesAreAddedSubtractedAndCappedAtThirtyTwo) {
    // Columns of distinct reds, the right end transparent.
    QImage source(300, 10, QImage::Format_RGBA8888);
    source.fill(Qt::transparent);
    for (int x = 0; x < 280; ++x) {
        for (int y = 0; y < 10; ++y) {
            // Red wraps after 255, so green tells the later columns apart: column 261 is (5, 100,
            // 7) while column 5 is (5, 0, 7). The clicks below use both columns, and they must
            // count as different colours.
            source.setPixelColor(x, y, QColor(x % 256, x / 256 * 100, 7));
        }
    }
    ColorRangeSettings settings;
    // Below the range on purpose: the spin box and the returned settings must both show 0.
    settings.options.fuzziness = -5;
    const Opened opened = run_dialog(source, settings, [](QDialog& dialog) {
        EXPECT_EQ(static_cast<QSpinBox&>(child(dialog, "colorRangeFuzzinessSpin")).value(), 0);
        const auto at = [](int x) { return QPoint(1 + x, 146 + 5); };  // 300 × 10 sits at (1, 146)
        click_preview(dialog, at(5));
        EXPECT_EQ(sample_count(dialog), 1);
        // The plain click took column 5, and these add columns 13, 21 and so on up to 261. That
        // makes 33 colours for 32 places, so the oldest, column 5, falls out.
        for (int i = 1; i <= 32; ++i) {
            click_preview(dialog, at(5 + 8 * i), Qt::ShiftModifier);
        }
        EXPECT_EQ(sample_count(dialog), 32);
        click_preview(dialog, at(5 + 8 * 32), Qt::ShiftModifier);  // the same colour again
        EXPECT_EQ(sample_count(dialog), 32);
        click_preview(dialog, at(295), Qt::ShiftModifier);  // transparent
        EXPECT_EQ(sample_count(dialog), 32);
        // Column 21 is already there as an added sample. With Alt it goes in again as a
        // subtracting one, so the same colour may stand in the list once for each sign, and column
        // 13 falls out to make room.
        click_preview(dialog, at(21), Qt::ShiftModifier | Qt::AltModifier);
        EXPECT_EQ(sample_count(dialog), 32);
        dialog.accept();
    });
    ASSERT_TRUE(opened.result.has_value());
    const std::vector<ColorRangeSample>& samples = opened.result->options.samples;
    ASSERT_EQ(samples.size(), 32U);
    // This also proves that the repeated and the transparent click were ignored. Had either been
    // stored, one more old sample would have gone and the front would be 29 instead of 21.
    EXPECT_EQ(samples.front().red, 5 + 8 * 2);  // the first two were dropped
    EXPECT_EQ(samples.back().red, 21);
    EXPECT_EQ(samples.back().subtract, 1);
    EXPECT_EQ(opened.result->options.fuzziness, 0);
}

TEST(ColorRangeDialog, OtherModesDisableSamplingAndIgnoreClicks) {
    QImage source(20, 20, QImage::Format_RGBA8888);
    source.fill(QColor(250, 10, 10));
    ColorRangeSettings settings;
    // 40 samples are more than the dialog keeps, so opening it must already cut the list to 32.
    for (int i = 0; i < 40; ++i) {
        settings.options.samples.push_back({static_cast<std::uint8_t>(i), 0, 0, 0});
    }
    const Opened opened = run_dialog(
        source, settings,
        [](QDialog& dialog) {
            EXPECT_EQ(sample_count(dialog), 32);
            auto& check = static_cast<QCheckBox&>(child(dialog, "colorRangeSampleAllLayersCheck"));
            // run_dialog is told below that no single layer is available, so sampling all layers
            // is the one choice left: the box is ticked and cannot be changed.
            EXPECT_TRUE(check.isChecked());
            EXPECT_FALSE(check.isEnabled());
            auto& mode = static_cast<QComboBox&>(child(dialog, "colorRangeModeCombo"));
            // The mode is found by its stored value and not by its position, so reordering the
            // combo box does not break the test.
            mode.setCurrentIndex(mode.findData(1));
            EXPECT_FALSE(child(dialog, "colorRangePickButton").isEnabled());
            EXPECT_FALSE(child(dialog, "colorRangeSampleStrip").isEnabled());
            EXPECT_FALSE(child(dialog, "colorRangeHintLabel").isEnabled());
            // 400 is the whole 20 × 20 source, since its one colour falls inside this mode's
            // range. Inverting must therefore bring the count to 0.
            EXPECT_EQ(child(dialog, "colorRangePreview").property("selectedPixels").toInt(), 400);
            click_preview(dialog, QPoint(100, 100));
            EXPECT_EQ(sample_count(dialog), 32);
            static_cast<QAbstractButton&>(child(dialog, "colorRangeInvertCheck")).click();
            EXPECT_EQ(child(dialog, "colorRangePreview").property("selectedPixels").toInt(), 0);
            dialog.reject();
        },
        false);
    EXPECT_FALSE(opened.result.has_value());
}

// Two opaque halves that share no colour: columns 0 to 29 are (220, 30, 30) and columns 30 to 59
// are (20, 40, 200). A range picked in one half can so be told from the other by a single point.
[[nodiscard]] Document halves_document() {
    Document document(60, 40, PixelFormat::rgba8());
    PixelBuffer pixels(60, 40, PixelFormat::rgba8());
    for (int y = 0; y < 40; ++y) {
        std::uint8_t* p = pixels.row(y).data();
        for (int x = 0; x < 60; ++x, p += 4) {
            const bool left = x < 30;
            p[0] = left ? 220 : 20;
            p[1] = left ? 30 : 40;
            p[2] = left ? 30 : 200;
            p[3] = 255;
        }
    }
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    document.set_active_layer(document.layers().front().id());
    return document;
}

struct ColorRangeWindow : testing::Test {
    ColorRangeWindow() : session(harness.add_document(halves_document())), canvas(*session.canvas) {
        QCoreApplication::processEvents();
    }
    [[nodiscard]] QString status() { return harness.window().statusBar()->currentMessage(); }
    [[nodiscard]] std::size_t steps() { return harness.window().session().history.undo_states.size(); }

    // The harness has to stay ahead of the two references. Members are initialised in the order of
    // declaration, and both references are taken from the document that the harness adds.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(ColorRangeWindow, ACanvasClickSamplesAndOkSelectsInOneStep) {
    // This colour is in neither half, so a selection of the right half has to come from the canvas
    // click.
    canvas.set_primary_color(QColor(1, 2, 3));
    const std::size_t before = steps();
    test::DialogAnswerer answerer;
    when_dialog_shows(answerer, [this](QDialog& dialog) {
        // The click goes to the canvas while the dialog is open. Column 45 is in the right half,
        // and the extra (1, 1) moves the point off the pixel's corner.
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.widget_position(QPoint(45, 20)) + QPoint(1, 1));
        EXPECT_EQ(sample_count(dialog), 1);
        EXPECT_EQ(child(dialog, "colorRangePreview").property("selectedPixels").toInt() > 0, true);
        dialog.accept();
    });
    harness.trigger(QStringLiteral("select.color_range"));
    EXPECT_EQ(status(), QStringLiteral("Selected a color range"));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("Color Range"));
    EXPECT_TRUE(canvas.selection_contains(QPoint(45, 20)));
    EXPECT_FALSE(canvas.selection_contains(QPoint(10, 20)));
    // Nothing in this test changes the fuzziness, so 40 is the value the dialog opened with,
    // stored on OK.
    EXPECT_EQ(harness.setting(QStringLiteral("tools/colorRangeFuzziness")).toInt(), 40);
}

TEST_F(ColorRangeWindow, NoMatchSaysSoAndEscapeOnTheCanvasCancels) {
    canvas.set_primary_color(QColor(1, 2, 3));
    test::DialogAnswerer answerer;
    when_dialog_shows(answerer, [](QDialog& dialog) {
        // With a fuzziness of 0 only an exact match counts, and no pixel of the document is (1, 2,
        // 3).
        static_cast<QSpinBox&>(child(dialog, "colorRangeFuzzinessSpin")).setValue(0);
        dialog.accept();
    });
    harness.trigger(QStringLiteral("select.color_range"));
    EXPECT_EQ(status(), QStringLiteral("Color Range found no matching pixels"));
    EXPECT_FALSE(canvas.has_selection());

    // Counted after the first run, so the comparison at the end covers the cancelled run alone.
    const std::size_t before = steps();
    bool rejected = false;
    when_dialog_shows(answerer, [this, &rejected](QDialog& dialog) {
        QObject::connect(&dialog, &QDialog::rejected, [&rejected] { rejected = true; });
        // Focus and key both go to the canvas and not to the dialog, so the dialog can only be
        // rejected if the canvas's Escape is passed on to it.
        canvas.setFocus();
        QTest::keyClick(&canvas, Qt::Key_Escape);
    });
    harness.trigger(QStringLiteral("select.color_range"));
    EXPECT_TRUE(rejected);
    EXPECT_EQ(steps(), before);
}

TEST_F(ColorRangeWindow, ADragInProgressRefusesTheCommand) {
    harness.trigger(QStringLiteral("tools.marquee"));
    const QPoint start = canvas.widget_position(QPoint(5, 5));
    QTest::mousePress(&canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(&canvas, start + QPoint(20, 20));
    // Without a live gesture the command would open the dialog, and no answer is registered here
    // to close it.
    ASSERT_TRUE(canvas.pointer_gesture_active());
    harness.trigger(QStringLiteral("select.color_range"));
    EXPECT_EQ(status(), QStringLiteral("Finish the current drag before using Color Range"));
    // Ends the drag, so that the window is not torn down in the middle of a gesture.
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, start + QPoint(20, 20));
}

}  // namespace
}  // namespace velmor::ui
