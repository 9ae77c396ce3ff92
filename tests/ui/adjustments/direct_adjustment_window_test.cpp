/*
 * Runs the direct adjustment commands of the Image menu on real layers and compares the results
 * with the adjustment engine. A table describes each command by its dialog, an edit and, where
 * given, the equivalent engine settings; one parameterized test takes every row through Cancel and
 * then OK at 8 and 16 bits under a soft selection. Further tests cover refusals, dialogs accepted
 * without effect, Auto All, and a close request that arrives while a result is being computed. The
 * pattern is the same throughout: take a copy of the pixels and the undo count, run the command,
 * then compare both.
 */
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <cstring>
#include <functional>

#include "adjustment_dialog_support.h"
#include "support/layer_fixtures.h"
#include "ui/adjustments/adjustment_pixels.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/menus/image_commands.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::child;

// Builds a one-layer document with an active layer, filled with noise. Only u16 gets converted
// pixels; any other depth keeps the rgba8 buffer, so callers should pass rgba8 or a four-channel
// u16 format.
Document noise_document(PixelFormat format) {
    Document document(24, 16, format);
    PixelBuffer pixels = test::noise_rgba8(24, 16, 9);
    if (format.depth == BitDepth::u16) {
        PixelBuffer deep(24, 16, format);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                for (int c = 0; c < 4; ++c) {
                    // Multiplying by 257 stretches 0..255 over the full 16-bit range: 255 becomes
                    // 65535 and 128 becomes 32896.
                    const std::uint16_t v = static_cast<std::uint16_t>(pixels.pixel(x, y)[c] * 257);
                    // pixel() is used as a byte address here, so channel c starts at byte c * 2.
                    // Copying with memcpy avoids alignment and aliasing trouble.
                    std::memcpy(deep.pixel(x, y) + c * 2, &v, 2);
                }
            }
        }
        pixels = std::move(deep);
    }
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    document.set_active_layer(document.layers().back().id());
    return document;
}

// A soft selection: full on the left third, a ramp across the middle, none on the right.
void select_softly(CanvasWidget& canvas) {
    QImage mask(24, 16, QImage::Format_Grayscale8);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            mask.setPixel(x, y, qRgb(0, 0, 0));
            // The ramp falls by 30 per column: x = 8 gives 240, x = 12 gives 120, x = 15 gives 30,
            // and from x = 16 on the coverage is 0.
            const int v = x < 8 ? 255 : x < 16 ? (16 - x) * 30 : 0;
            mask.scanLine(y)[x] = static_cast<uchar>(v);
        }
    }
    // The region spans columns 0 to 15, exactly those with nonzero coverage, while the rectangle
    // places the full 24 by 16 mask.
    canvas.set_selection_from_mask(QRegion(0, 0, 16, 16), QRect(0, 0, 24, 16), mask);
}

// One row of the command table. The title is used three ways: in the "Cancelled" and "Applied"
// status texts and as the history label, so all of these must agree.
struct Case {
    const char* command;
    const char* dialog;
    const char* title;
    // Must leave the dialog with settings that visibly change the noise, because the test waits
    // for a preview that differs from the original. It may be empty when the dialog's initial
    // settings already do so, as for Black & White.
    std::function<void(QWidget&)> edit;
    // Builds the engine settings that the edited dialog should amount to. A null function skips
    // the comparison with the engine, but the preview, undo and selection checks still run.
    std::function<AdjustmentSettings()> expected;
};

// The table is built once, on the first call, and shared by both depth runs. Rows must therefore
// hold no state that changes between runs.
const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"image.hue_saturation", "velmorHueSaturationDialog", "Hue/Saturation",
         [](QWidget& d) { child<QSpinBox*>(d, "hueSaturationHueSpin").setValue(90); },
         [] {
             AdjustmentSettings s;
             s.kind = AdjustmentKind::hue_saturation;
             s.hue_saturation.hue_shift = 90;
             return s;
         }},
        {"image.color_balance", "velmorColorBalanceDialog", "Color Balance",
         [](QWidget& d) { child<QSpinBox*>(d, "colorBalanceCyanRedSpin").setValue(70); },
         [] {
             AdjustmentSettings s;
             s.kind = AdjustmentKind::color_balance;
             s.color_balance.midtones.cyan_red = 70;
             // The edit does not touch this option, so the row also checks that the dialog opens
             // with luminosity preservation switched on.
             s.color_balance.preserve_luminosity = true;
             return s;
         }},
        {"image.black_white", "velmorBlackWhiteDialog", "Black & White", [](QWidget&) {},
         [] {
             AdjustmentSettings s;
             // Nothing else is set, so the dialog's initial values have to equal the defaults of
             // the settings struct. The Photo Filter and Gradient Map rows rest on the same rule.
             s.kind = AdjustmentKind::black_white;
             return s;
         }},
        {"image.vibrance", "velmorVibranceDialog", "Vibrance",
         [](QWidget& d) { child<QSpinBox*>(d, "vibranceSaturationSpin").setValue(60); },
         [] {
             AdjustmentSettings s;
             s.kind = AdjustmentKind::vibrance;
             s.vibrance.saturation = 60;
             return s;
         }},
        {"image.exposure", "velmorExposureDialog", "Exposure",
         [](QWidget& d) { child<QDoubleSpinBox*>(d, "exposureValueSpin").setValue(1.0); },
         [] {
             AdjustmentSettings s;
             s.kind = AdjustmentKind::exposure;
             // The engine stores exposure in hundredths: 1.0 in the spin box corresponds to 100
             // here.
             s.exposure.value = 100;
             return s;
         }},
        {"image.channel_mixer", "velmorChannelMixerDialog", "Channel Mixer",
         [](QWidget& d) { child<QSpinBox*>(d, "channelMixerGreenSpin").setValue(40); }, nullptr},
        {"image.photo_filter", "velmorPhotoFilterDialog", "Photo Filter", [](QWidget&) {},
         [] {
             AdjustmentSettings s;
             s.kind = AdjustmentKind::photo_filter;
             return s;
         }},
        {"image.gradient_map", "velmorGradientMapDialog", "Gradient Map", [](QWidget&) {},
         [] {
             AdjustmentSettings s;
             s.kind = AdjustmentKind::gradient_map;
             return s;
         }},
        {"image.selective_color", "velmorSelectiveColorDialog", "Selective Color",
         [](QWidget& d) { child<QSpinBox*>(d, "selectiveColorCyanSpin").setValue(60); }, nullptr},
    };
    return all;
}

// Members are initialized in declaration order, and that order matters: the folder must exist
// before the variable can point to it, and the variable must be set before the window is built.
// Destruction runs in reverse, so the window goes first.
struct DirectAdjustmentWindow : testing::TestWithParam<BitDepth> {
    test::ScratchFolder presets{"velmor-direct-presets"};
    test::ScopedEnv env{"VELMOR_ADJUSTMENT_PRESETS_DIR", presets.path().string().c_str()};
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // Looks up the active document again on each call, so it follows newly added documents. The
    // reference points to live pixels; a test that needs the earlier state has to copy them.
    [[nodiscard]] const PixelBuffer& pixels() const { return window.document().layers().front().pixels(); }
    [[nodiscard]] QString status() const { return window.statusBar()->currentMessage(); }
};

TEST_P(DirectAdjustmentWindow, EachEntryPreviewsOnTheLayerCommitsLikeTheEngineAndCancelLeavesItAlone) {
    const PixelFormat format = GetParam() == BitDepth::u8 ? PixelFormat::rgba8() : PixelFormat{ColorMode::rgb,
                                                                                                 BitDepth::u16, 4};
    for (const Case& c : cases()) {
        // Each command gets its own document, which keeps the previous command's result and
        // history out of the comparison.
        harness.add_document(noise_document(format));
        select_softly(*window.active_canvas());
        // This is a copy, not a reference, because the preview writes into the same layer buffer.
        const PixelBuffer original = pixels();
        const Rect bounds = window.document().layers().front().bounds();
        // Captured before any dialog opens, so the reference result is computed with the same soft
        // coverage that the command finds on the canvas.
        const FilterSelection selection = filter_selection(*window.active_canvas());
        const std::size_t steps = window.session().history.undo_states.size();
        // Cancel runs first and must restore the layer exactly, which lets the OK run start from
        // the same original pixels and undo count.
        for (const bool ok : {false, true}) {
            test::DialogAnswerer answers;
            answers.expect(QLatin1String(c.dialog), [&](QWidget& dialog) {
                c.edit(dialog);
                // Waiting for a difference makes the Cancel check meaningful: the pixels have
                // really been changed before they are expected to be back.
                ASSERT_TRUE(QTest::qWaitFor([&] { return !pixel_buffers_equal(pixels(), original); }, 5000))
                    << c.command << ": the layer shows the preview";
                EXPECT_EQ(window.document().layers().size(), 1U);
                if (ok) {
                    test::press_ok(dialog);
                } else {
                    test::press_cancel(dialog);
                }
            });
            window.registered_action(QLatin1String(c.command))->trigger();
            ASSERT_TRUE(answers.all_answered()) << c.command;
            if (!ok) {
                EXPECT_TRUE(pixel_buffers_equal(pixels(), original)) << c.command << ": byte for byte after Cancel";
                EXPECT_EQ(status(), QStringLiteral("Cancelled %1").arg(QLatin1String(c.title)));
                EXPECT_EQ(window.session().history.undo_states.size(), steps);
                continue;
            }
            EXPECT_EQ(status(), QStringLiteral("Applied %1").arg(QLatin1String(c.title))) << c.command;
            // Fatal on purpose: the undo further down makes sense only if exactly one step was
            // added.
            ASSERT_EQ(window.session().history.undo_states.size(), steps + 1);
            EXPECT_EQ(window.session().history.current_label, QLatin1String(c.title));
            // Outside the selection nothing changes.
            EXPECT_EQ(std::memcmp(pixels().pixel(20, 3), original.pixel(20, 3), bytes_per_pixel(original.format())),
                      0)
                << c.command;
            if (c.expected) {
                PixelBuffer reference = original;
                // Applies the settings in place to a copy of the original, with the same bounds
                // and selection. The comparison is exact, so the command has to blend and round
                // along the ramp just as the engine does.
                apply_adjustment_settings_to_pixels(reference, bounds, selection, c.expected());
                EXPECT_TRUE(pixel_buffers_equal(pixels(), reference)) << c.command;
            }
            // A single undo has to restore the buffer completely, including the partly selected
            // columns.
            window.undo();
            EXPECT_TRUE(pixel_buffers_equal(pixels(), original)) << c.command;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, DirectAdjustmentWindow, ::testing::Values(BitDepth::u8, BitDepth::u16));

TEST(DirectAdjustmentCommands, RefusalsAndInitialSettingsWithoutEffect) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const auto status = [&window] { return window.statusBar()->currentMessage(); };
    // Nothing is asserted here: the commands simply have to return without a document, and no
    // answerer exists yet to close a dialog.
    for (const char* command : {"image.hue_saturation", "image.exposure"}) {
        window.registered_action(QLatin1String(command))->trigger();  // no document: nothing
    }
    Document two(8, 8, PixelFormat::rgba8());
    for (int i = 0; i < 2; ++i) {
        two.layers().push_back(test::placed_layer(two.allocate_layer_id(), test::noise_rgba8(8, 8, 3)));
    }
    // Two layers with none active leave the command without a clear target, so it has to refuse
    // instead of choosing one.
    two.clear_active_layer();
    harness.add_document(std::move(two));
    window.registered_action(QStringLiteral("image.exposure"))->trigger();
    EXPECT_EQ(status(), QStringLiteral("Exposure: select a layer first"));

    harness.add_document(noise_document(PixelFormat::rgba8()));
    const PixelBuffer original = window.document().layers().front().pixels();
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    // Presses OK with the initial values. They amount to no change, so the command must report
    // that and add no undo step.
    answers.expect(QStringLiteral("velmorHueSaturationDialog"), [](QWidget& d) { test::press_ok(d); });
    window.registered_action(QStringLiteral("image.hue_saturation"))->trigger();
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(status(), QStringLiteral("Hue/Saturation made no changes"));
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
    EXPECT_TRUE(pixel_buffers_equal(window.document().layers().front().pixels(), original));
    // The same answerer takes a second expectation once the first has been met; Color Lookup must
    // likewise have no effect as it opens.
    answers.expect(QStringLiteral("velmorColorLookupDialog"), [](QWidget& d) { test::press_ok(d); });
    window.registered_action(QStringLiteral("image.color_lookup"))->trigger();
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(status(), QStringLiteral("Color Lookup made no changes"));

    Document gray(8, 8, PixelFormat::gray8());
    gray.layers().push_back(test::placed_layer(gray.allocate_layer_id(), PixelBuffer(8, 8, PixelFormat::gray8())));
    // The layer is made active so that the refusal can come only from its gray format, not from a
    // missing layer selection.
    gray.set_active_layer(gray.layers().back().id());
    harness.add_document(std::move(gray));
    window.registered_action(QStringLiteral("image.color_balance"))->trigger();
    EXPECT_EQ(status(), QStringLiteral("Select an editable RGB pixel layer"));
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

// A low-contrast, tinted ramp that the three corrections all change.
Document dull_document(PixelFormat format) {
    Document document(20, 10, format);
    PixelBuffer pixels(20, 10, format);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            // v runs from 90 at the left edge to 147 at x = 19. Red then spans 100 to 157 and blue
            // 70 to 127, so every value fits a byte and leaves room for contrast and color
            // correction.
            const int v = 90 + x * 3;
            const std::array<int, 4> c{v + 10, v, v - 20, 255};
            for (int k = 0; k < 4; ++k) {
                if (format.depth == BitDepth::u8) {
                    pixels.pixel(x, y)[k] = static_cast<std::uint8_t>(c[static_cast<std::size_t>(k)]);
                } else {
                    // The same scaling by 257 as in noise_document keeps both depths equivalent:
                    // 100 becomes 25700.
                    const std::uint16_t w = static_cast<std::uint16_t>(c[static_cast<std::size_t>(k)] * 257);
                    std::memcpy(pixels.pixel(x, y) + k * 2, &w, 2);
                }
            }
        }
    }
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    return document;  // no active layer: the only one is made active
}

TEST(AutoAll, CorrectsTheOnlyLayerInsideTheSelectionAsOneStepAtEightAndSixteenBits) {
    for (const PixelFormat format : {PixelFormat::rgba8(), PixelFormat{ColorMode::rgb, BitDepth::u16, 4}}) {
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        harness.add_document(dull_document(format));
        // Covers columns 0 to 9, the left half, so that x = 2 lies inside and x = 15 outside.
        window.active_canvas()->set_selection_from_region(QRegion(0, 0, 10, 10));
        const PixelBuffer original = window.document().layers().front().pixels();
        // Kept to check that Auto All does not replace the entry for the last used filter.
        const QString last_filter = window.last_filter_action()->text();
        const std::size_t steps = window.session().history.undo_states.size();
        window.registered_action(QStringLiteral("image.auto_all"))->trigger();
        EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Applied Auto All"));
        // The document was added without an active layer, so the command has to have activated the
        // only one itself.
        EXPECT_EQ(window.document().active_layer_id(), window.document().layers().front().id());
        // This refers to live pixels and is used only up to the undo; the last check fetches the
        // buffer again, since undo may replace it.
        const PixelBuffer& after = window.document().layers().front().pixels();
        EXPECT_FALSE(pixel_buffers_equal(after, original));
        EXPECT_NE(std::memcmp(after.pixel(2, 2), original.pixel(2, 2), bytes_per_pixel(format)), 0);
        EXPECT_EQ(std::memcmp(after.pixel(15, 2), original.pixel(15, 2), bytes_per_pixel(format)), 0)
            << "outside the selection";
        ASSERT_EQ(window.session().history.undo_states.size(), steps + 1);
        EXPECT_EQ(window.session().history.current_label, QStringLiteral("Auto All"));
        EXPECT_EQ(window.last_filter_action()->text(), last_filter);
        window.undo();
        EXPECT_TRUE(pixel_buffers_equal(window.document().layers().front().pixels(), original));
    }
}

TEST(AutoAll, RefusesThirtyTwoBitsAndASecondRunMayChangeNothing) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document deep(4, 4, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    // The layer is 32-bit float as well, and it is the only one, so the refusal concerns the depth
    // and not a missing layer.
    deep.layers().push_back(
        test::placed_layer(deep.allocate_layer_id(), PixelBuffer(4, 4, PixelFormat{ColorMode::rgb, BitDepth::f32, 4})));
    harness.add_document(std::move(deep));
    auto_all_adjustments(window);  // the menu entry itself is off in 32-bit documents
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Select an editable RGB pixel layer"));

    Document flat(6, 6, PixelFormat::rgba8());
    PixelBuffer gray(6, 6, PixelFormat::rgba8());
    // Sets every channel, alpha included, to 255. A uniform white image gives the corrections
    // nothing to stretch or balance, so no undo step may be added.
    gray.clear(255);
    flat.layers().push_back(test::placed_layer(flat.allocate_layer_id(), std::move(gray)));
    harness.add_document(std::move(flat));
    const std::size_t steps = window.session().history.undo_states.size();
    window.registered_action(QStringLiteral("image.auto_all"))->trigger();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Auto All made no changes"));
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

// The progress dialog runs events while the result is computed: a close
// that arrives then is refused, since the edit lock lasts through the commit,
// and the result lands as one step.
TEST(DirectAdjustmentCommands, AcloseWhileTheResultIsComputedIsRefusedAndTheResultLands) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // The test needs events to be processed while the result is computed, so it uses 2,250,000
    // pixels instead of a tiny image.
    Document big(1500, 1500, PixelFormat::rgba8());
    big.layers().push_back(test::placed_layer(big.allocate_layer_id(), test::noise_rgba8(1500, 1500, 4)));
    big.set_active_layer(big.layers().back().id());
    harness.add_document(std::move(big));
    harness.add_document(noise_document(PixelFormat::rgba8()), QStringLiteral("Other"));
    window.close_active_document();  // back to the big one
    // The width tells the documents apart: 1500 for the big one and 24 for the noise document just
    // closed.
    ASSERT_EQ(window.document().width(), 1500);
    bool closed = false;
    // A false value in closed alone would also pass if the timer never ran. This flag turns true
    // only when the callback runs while the edit lock is held.
    bool fired_locked = false;
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorHueSaturationDialog"), [&](QWidget& dialog) {
        child<QSpinBox*>(dialog, "hueSaturationHueSpin").setValue(120);
        // Queued before OK is pressed, so it fires at the next chance to process events, which
        // should come while the result is computed. The callback writes to locals of this test by
        // reference.
        QTimer::singleShot(0, &window, [&] {
            fired_locked = window.preview_dialog_edit_locked();
            closed = window.close_document_session(window.session(), MainWindow::CloseConfirmation::confirmed);
        });
        test::press_ok(dialog);
    });
    window.registered_action(QStringLiteral("image.hue_saturation"))->trigger();
    ASSERT_TRUE(answers.all_answered());
    // Lets a timer that is still pending fire while the captured flags exist. Running that late,
    // after the lock has ended, it would fail the checks below.
    QTest::qWait(20);
    EXPECT_TRUE(fired_locked);
    EXPECT_FALSE(closed);
    // Fatal, because the checks after it read the active document and its session.
    ASSERT_TRUE(window.has_active_document());
    EXPECT_EQ(window.document().width(), 1500);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Applied Hue/Saturation"));
    // The refused close must neither drop the result nor split it: exactly one step is added.
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
}

}  // namespace
}  // namespace velmor::ui
