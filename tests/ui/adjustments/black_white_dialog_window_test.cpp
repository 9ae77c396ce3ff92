/*
 * Tests the Black & White dialog from the menu action to the finished layer, and then its
 * thumbnail functions alone. The fixture opens a window on a red and blue document. A queued
 * answer drives the dialog while it is open and watches the preview layer in the document. After
 * it closes, the tests check the layers, the undo history and the resulting colours.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include "adjustment_dialog_support.h"
#include "core/adjust/adjustment_application.h"
#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/black_white_gradient_map.h"
#include "ui/adjustments/black_white_dialog.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using test::child;

// Left half pure red, right half pure blue.
Document red_blue_document() {
    // The halves meet at x = 20 and are fully opaque, so each flattened pixel shows the effect of
    // one colour's weight without blending.
    Document document(40, 20, PixelFormat::rgba8());
    PixelBuffer pixels(40, 20, PixelFormat::rgba8());
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = x < 20 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 20 ? 0 : 255;
            p[3] = 255;
        }
    }
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    // The new layer is made active, so the adjustment starts from a document with a current layer.
    document.set_active_layer(document.layers().back().id());
    return document;
}

// The variable is set before the harness is built, so the window runs against an empty presets
// folder from the start. The window reference is bound to the harness and must be declared after
// it. Google Test builds a new fixture for each test, so the tests share no document.
struct BlackWhiteWindow : testing::Test {
    test::ScratchFolder presets{"velmor-bw-presets"};
    test::ScopedEnv env{"VELMOR_ADJUSTMENT_PRESETS_DIR", presets.path().string().c_str()};
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    BlackWhiteWindow() { harness.add_document(red_blue_document()); }
};

TEST_F(BlackWhiteWindow, TilesTintAndWeightsPreviewAndOkAddsTheLayer) {
    // Taken before the dialog opens, to show at the end that the whole session, with its many
    // value changes, costs one undo step.
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorBlackWhiteDialog"), [&](QWidget& dialog) {
        // The preview layer is added while the dialog is still open and may take a moment, hence
        // the wait. A failing ASSERT in here leaves the lambda, not the test, and the dialog is
        // then not closed by press_ok.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().layers().size() == 2; }, 5000));
        // Chips on every row; meters because there is a source: half red, half blue.
        EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("blackWhiteMagentasChip")), nullptr);
        auto* reds = dialog.findChild<QWidget*>(QStringLiteral("blackWhiteRedsInfluence"));
        ASSERT_NE(reds, nullptr);
        EXPECT_EQ(reds->accessibleName(),
                  QStringLiteral("The bar shows how much of this image the slider acts on: 50% of its color"));
        // The underscore in the pattern picks out the tiles and leaves out names such as
        // "blackWhitePresetUserHeader". The 22 include the "Custom" tile.
        EXPECT_EQ(dialog.findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("^blackWhitePreset_")))
                      .size(),
                  22);
        // The header for user presets stays hidden because the scratch folder holds none.
        EXPECT_TRUE(child<QLabel*>(dialog, "blackWhitePresetUserHeader").isHidden());
        auto& custom = child<QAbstractButton*>(dialog, "blackWhitePreset_custom");
        auto& default_tile = child<QAbstractButton*>(dialog, "blackWhitePreset_black_white.default");
        EXPECT_TRUE(default_tile.isChecked());
        auto& tint = child<QCheckBox*>(dialog, "blackWhiteTintCheck");
        EXPECT_FALSE(child<QSpinBox*>(dialog, "blackWhiteTintHueSpin").isEnabled());
        QTest::mouseClick(&child<QAbstractButton*>(dialog, "blackWhitePreset_black_white.tinted.sepia"),
                          Qt::LeftButton);
        EXPECT_TRUE(tint.isChecked());
        EXPECT_TRUE(child<QSpinBox*>(dialog, "blackWhiteTintHueSpin").isEnabled());
        // The controls change at once, but the preview layer may follow later, so the test polls
        // the settings stored in that layer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return adjustment_settings_from_layer(window.document().layers().back())
                                                     ->black_white.tint; },
                                    2000));
        // Back to Default: the tint goes off, the sepia colour is kept.
        QTest::mouseClick(&default_tile, Qt::LeftButton);
        EXPECT_FALSE(tint.isChecked());
        auto& red_spin = child<QSpinBox*>(dialog, "blackWhiteRedsSpin");
        // The checked tile follows from comparing values, not from the last click: 41 matches no
        // preset and selects "Custom", and going back to 40 selects Default again.
        red_spin.setValue(41);
        EXPECT_TRUE(custom.isChecked());
        red_spin.setValue(40);
        EXPECT_TRUE(default_tile.isChecked());
        // The two weights are pushed far apart so that the red and blue halves end up clearly
        // different in the result.
        red_spin.setValue(250);
        child<QSpinBox*>(dialog, "blackWhiteBluesSpin").setValue(-100);
        test::press_ok(dialog);
    });
    test::open_new_adjustment_from_menu(window, "layerNewBlackWhiteAdjustmentAction");
    ASSERT_TRUE(answers.all_answered());
    ASSERT_EQ(window.document().layers().size(), 2U);
    EXPECT_EQ(window.document().layers().back().name(), "Black & White");
    const AdjustmentSettings settings = *adjustment_settings_from_layer(window.document().layers().back());
    EXPECT_EQ(settings.black_white.weights[0], 250);
    EXPECT_EQ(settings.black_white.weights[4], -100);
    EXPECT_FALSE(settings.black_white.tint);
    // The expected values come from applying the stored settings to the pure colours. Column 5
    // lies in the red half and column 30 in the blue one, so the flattened picture must agree with
    // the settings.
    const RgbColor red = apply_adjustment_to_color(RgbColor{255, 0, 0}, settings);
    const RgbColor blue = apply_adjustment_to_color(RgbColor{0, 0, 255}, settings);
    EXPECT_EQ(test::flattened_red(window.document(), 5, 5), red.r);
    EXPECT_EQ(test::flattened_red(window.document(), 30, 5), blue.r);
    EXPECT_GT(red.r, blue.r);
    ASSERT_EQ(window.session().history.undo_states.size(), steps + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Black & White adjustment layer"));
}

TEST_F(BlackWhiteWindow, CancelAddsNothingAndClampedInitialWeightsReturnUnchanged) {
    test::DialogAnswerer answers;
    // Cancel has to take the preview layer away again, leaving the one layer of the fixture.
    answers.expect(QStringLiteral("velmorBlackWhiteDialog"), [&](QWidget& dialog) { test::press_cancel(dialog); });
    test::open_new_adjustment_from_menu(window, "layerNewBlackWhiteAdjustmentAction");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(window.document().layers().size(), 1U);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Cancelled Black & White"));

    BlackWhiteAdjustment wide;
    // Two weights lie outside the range of the dialog: 500 comes back as 300 and -300 as -200,
    // while the other four are returned as given. The tint colour must survive too, although
    // nobody touches it.
    wide.weights = {500, -300, 10, 20, 30, 40};
    wide.tint_color = {1, 2, 3};
    answers.expect(QStringLiteral("velmorBlackWhiteDialog"), [&](QWidget& dialog) {
        // Opened directly and without a source image, the dialog has nothing to measure, so the
        // influence bar is not created.
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("blackWhiteRedsInfluence")), nullptr);
        test::press_ok(dialog);
    });
    const auto result = request_black_white_settings(&window, {}, wide, nullptr);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->weights, (std::array<std::int32_t, 6>{300, -200, 10, 20, 30, 40}));
    EXPECT_EQ(result->tint_color, (RgbColor{1, 2, 3}));
}

TEST(BlackWhiteThumbnail, SizesLayOverWhiteAndFallBackOnTheChart) {
    const struct {
        // Sources are scaled to fit 64 x 48 with their proportions kept. 640 x 480 shrinks to a
        // tenth; 1000 x 10 would be 0.64 pixels high and is raised to 1; 10 x 10 grows until its
        // height reaches 48.
        int w, h, tw, th;
    } sizes[] = {{640, 480, 64, 48}, {1000, 10, 64, 1}, {10, 10, 48, 48}};
    for (const auto& c : sizes) {
        PixelBuffer source(c.w, c.h, PixelFormat::rgba8());
        source.clear(200);
        const QImage t = black_white_source_thumbnail(&source);
        EXPECT_EQ(t.size(), QSize(c.tw, c.th)) << c.w << "x" << c.h;
    }
    PixelBuffer red(2, 2, PixelFormat::rgba8());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            std::uint8_t* p = red.pixel(x, y);
            p[0] = 255;
            p[1] = 0;
            p[2] = 0;
            p[3] = 128;
        }
    }
    // Half transparent red is laid over white: red stays at 255, and the other channels get the
    // white share, 255 - 128 = 127.
    EXPECT_EQ(black_white_source_thumbnail(&red).pixelColor(0, 0), QColor(255, 127, 127));
    PixelBuffer gray(8, 8, PixelFormat::gray8());
    // An 8 x 8 source would scale to 48 x 48, so the size of 64 x 48 shows that the chart was used
    // in place of this gray buffer, just as for a null pointer.
    EXPECT_EQ(black_white_source_thumbnail(&gray).size(), QSize(64, 48));
    EXPECT_EQ(black_white_source_thumbnail(nullptr).size(), QSize(64, 48));
    // An empty image gives a null image back, so a caller may pass on a missing source.
    EXPECT_TRUE(black_white_thumbnail(QImage(0, 0, QImage::Format_RGB888), BlackWhiteAdjustment{}).isNull());
}

}  // namespace
}  // namespace velmor::ui
