/*
 * Checks how adjustment layers are created through the menu and the window's own commands. A test
 * typically puts a small document in a window harness, runs a command and compares layers,
 * flattened pixels, mask, undo history and status text with what was there before. Kinds with a
 * dialog show a temporary layer while it is open, so answers are registered before the command and
 * run inside it; OK leaves one layer and one undo step, Cancel leaves neither. Other tests cover
 * an empty window, a lookup table read from disk and the layers psd_tools finds in a saved PSD.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>

#include "adjustment_dialog_support.h"
#include "core/adjust/adjustment_metadata.h"
#include "render/compositor.h"
#include "support/file_dialog_answers.h"
#include "support/layer_fixtures.h"
#include "ui/menus/menu_test_support.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::child;
using test::WindowHarness;

// clear(255) fills alpha as well as colour, so the layer is opaque white and one inversion gives
// exactly 0. The layer is also made active; the cancel test reads the active id without checking
// that there is one.
Document white_document(int width = 64, int height = 64) {
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    pixels.clear(255);
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    document.layers().back().set_name("White");
    document.set_active_layer(document.layers().back().id());
    return document;
}

// EXPECT is used because ASSERT needs a function that returns void. The pointer is dereferenced
// right after, so the window must have built its menu before this is called.
QMenu& adjustment_menu(MainWindow& window) {
    auto* menu = window.findChild<QMenu*>(QStringLiteral("layerNewAdjustmentMenu"));
    EXPECT_NE(menu, nullptr);
    return *menu;
}

// Looks up by object name, since the visible texts carry mnemonics and dots. An unknown name
// records a failure and gives a null pointer, so callers that use the result directly must pass a
// name the menu holds.
QAction* entry(MainWindow& window, const QString& name) {
    for (QAction* action : adjustment_menu(window).actions()) {
        if (action->objectName() == name) {
            return action;
        }
    }
    ADD_FAILURE() << "no entry " << name.toStdString();
    return nullptr;
}

// Flattens the whole document at each call, so the result includes a preview layer that is present
// at that moment. The bytes are copied out because p points into flat, which ends with the
// function.
std::array<std::uint8_t, 3> flattened_pixel(const Document& document, int x, int y) {
    const PixelBuffer flat = Compositor().flatten_rgb8(document, nullptr);
    const std::uint8_t* p = flat.pixel(x, y);
    return {p[0], p[1], p[2]};
}

QString status(MainWindow& window) { return window.statusBar()->currentMessage(); }

TEST(NewAdjustmentLayerWindow, TheMenuHoldsTheSixteenKindsInOrder) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(white_document());
    const QStringList names{"BrightnessContrast", "Levels",       "Curves",        "HueSaturation",
                            "ColorBalance",       "Invert",       "Posterize",     "Threshold",
                            "Exposure",           "Vibrance",     "ChannelMixer",  "PhotoFilter",
                            "GradientMap",        "BlackWhite",   "ColorLookup",   "SelectiveColor"};
    // A kind named here would be expected to be disabled. With the list empty, all sixteen entries
    // must be enabled.
    const QStringList later;
    const QList<QAction*> actions = adjustment_menu(window).actions();
    ASSERT_EQ(actions.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(actions[i]->objectName(), QStringLiteral("layerNew%1AdjustmentAction").arg(names[i]));
        EXPECT_EQ(actions[i]->isEnabled(), !later.contains(names[i])) << names[i].toStdString();
        EXPECT_FALSE(actions[i]->icon().isNull()) << names[i].toStdString();
    }
    // Entry 13, counted from 0, is BlackWhite. The single & makes k the mnemonic, and the doubled
    // && shows as one ampersand.
    EXPECT_EQ(actions[13]->text(), QStringLiteral("Blac&k && White..."));
    // A menu filled without a prefix has sixteen unnamed entries.
    QMenu panel_menu;
    window.populate_new_adjustment_layer_menu(&panel_menu, QString());
    ASSERT_EQ(panel_menu.actions().size(), 16);
    for (QAction* action : panel_menu.actions()) {
        EXPECT_TRUE(action->objectName().isEmpty());
    }
    // A null menu must be accepted: the call has nothing to fill and only has to return.
    window.populate_new_adjustment_layer_menu(nullptr, QStringLiteral("x"));
}

TEST(NewAdjustmentLayerWindow, InvertIsAddedAtOnceAsOneUndoStep) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(white_document());
    const std::size_t steps = window.session().history.undo_states.size();
    test::activate(window);
    // Invert has no dialog, so no answer is registered and the layer is expected as soon as the
    // click returns.
    test::click_menu_path(window, QStringLiteral("&Layer"),
                          {QStringLiteral("layerNewAdjustmentMenu"), QStringLiteral("layerNewInvertAdjustmentAction")});
    test::close_open_menus();
    const Document& document = window.document();
    ASSERT_EQ(document.layers().size(), 2U);
    const Layer& top = document.layers().back();
    EXPECT_EQ(top.name(), "Invert");
    EXPECT_EQ(top.kind(), LayerKind::adjustment);
    EXPECT_EQ(document.active_layer_id(), top.id());
    EXPECT_EQ(status(window), QStringLiteral("Added Invert adjustment layer"));
    ASSERT_EQ(window.session().history.undo_states.size(), steps + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Invert adjustment layer"));
    EXPECT_EQ(flattened_pixel(document, 5, 5), (std::array<std::uint8_t, 3>{0, 0, 0}));
    ASSERT_TRUE(top.mask().has_value());
    // With no selection the mask spans the canvas and its default is white, so it holds back no
    // part of the adjustment.
    EXPECT_EQ(top.mask()->default_color, 255);
    EXPECT_EQ(top.mask()->bounds, Rect::from_size(64, 64));
    window.undo();
    // Undo has removed the layer that top refers to, so from here on the test reads through the
    // window again.
    EXPECT_EQ(window.document().layers().size(), 1U);
    EXPECT_EQ(flattened_pixel(window.document(), 5, 5), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

TEST(NewAdjustmentLayerWindow, APosterizeSliderPreviewsOneLayerAndOkAddsOneStep) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(32, 32, PixelFormat::rgba8());
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), test::noise_rgba8(32, 32, 5)));
    const std::uint64_t base = document.layers().back().id();
    document.set_active_layer(base);
    harness.add_document(std::move(document));
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorPosterizeDialog"), [&](QWidget& dialog) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().layers().size() == 2; }, 5000));
        // While the dialog is open other edits are locked out, which also disables the Invert
        // entry. The base layer stays active until OK, which hands that role to the new layer and
        // ends the lock.
        EXPECT_TRUE(window.preview_dialog_edit_locked());
        EXPECT_FALSE(entry(window, QStringLiteral("layerNewInvertAdjustmentAction"))->isEnabled());
        const std::uint64_t preview = window.document().layers().back().id();
        EXPECT_EQ(window.document().active_layer_id(), base);
        auto& slider = child<QSlider*>(dialog, "posterizeLevelsSlider");
        // Eight quick changes, from 5 to 12, may be merged into fewer previews, so the test waits
        // for the last value and not for a number of updates.
        for (int v = 5; v <= 12; ++v) {
            slider.setValue(v);
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto s = adjustment_settings_from_layer(window.document().layers().back());
                return s.has_value() && s->posterize.levels == 12;
            },
            2000));
        // Updated in place: still one preview layer, the same one.
        EXPECT_EQ(window.document().layers().size(), 2U);
        EXPECT_EQ(window.document().layers().back().id(), preview);
        EXPECT_EQ(window.session().history.undo_states.size(), steps);
        // The check box takes effect at once: the count is read without a wait, one layer with the
        // preview off and two with it on again.
        child<QCheckBox*>(dialog, "posterizePreviewCheck").setChecked(false);
        EXPECT_EQ(window.document().layers().size(), 1U);
        child<QCheckBox*>(dialog, "posterizePreviewCheck").setChecked(true);
        EXPECT_EQ(window.document().layers().size(), 2U);
        test::press_ok(dialog);
    });
    window.new_posterize_adjustment_layer();
    ASSERT_TRUE(answers.all_answered());
    EXPECT_FALSE(window.preview_dialog_edit_locked());
    const Document& after = window.document();
    ASSERT_EQ(after.layers().size(), 2U);
    EXPECT_EQ(after.layers().back().name(), "Posterize");
    EXPECT_EQ(adjustment_settings_from_layer(after.layers().back())->posterize.levels, 12);
    EXPECT_EQ(after.active_layer_id(), after.layers().back().id());
    ASSERT_EQ(window.session().history.undo_states.size(), steps + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Posterize adjustment layer"));
}

TEST(NewAdjustmentLayerWindow, CancelRestoresLayersActiveLayerAndHistory) {
    // Each row pairs a dialog with the member function that opens it, the status text after Cancel
    // and an edit that changes one setting. The Color Lookup row edits nothing, so Cancel must
    // also work with no table chosen.
    const struct {
        const char* dialog;
        void (MainWindow::*command)();
        const char* cancelled;
        std::function<void(QWidget&)> edit;
    } cases[] = {
        {"velmorBrightnessContrastDialog", &MainWindow::new_brightness_contrast_adjustment_layer,
         "Cancelled Brightness/Contrast",
         [](QWidget& d) { child<QSpinBox*>(d, "brightnessContrastBrightnessSpin").setValue(40); }},
        {"velmorColorBalanceDialog", &MainWindow::new_color_balance_adjustment_layer, "Cancelled Color Balance",
         [](QWidget& d) { child<QSpinBox*>(d, "colorBalanceCyanRedSpin").setValue(40); }},
        {"velmorExposureDialog", &MainWindow::new_exposure_adjustment_layer, "Cancelled Exposure",
         [](QWidget& d) { child<QDoubleSpinBox*>(d, "exposureValueSpin").setValue(1.5); }},
        {"velmorChannelMixerDialog", &MainWindow::new_channel_mixer_adjustment_layer, "Cancelled Channel Mixer",
         [](QWidget& d) { child<QSpinBox*>(d, "channelMixerGreenSpin").setValue(40); }},
        {"velmorSelectiveColorDialog", &MainWindow::new_selective_color_adjustment_layer,
         "Cancelled Selective Color", [](QWidget& d) { child<QSpinBox*>(d, "selectiveColorCyanSpin").setValue(40); }},
        {"velmorPhotoFilterDialog", &MainWindow::new_photo_filter_adjustment_layer, "Cancelled Photo Filter",
         [](QWidget& d) { child<QSpinBox*>(d, "photoFilterDensitySpin").setValue(60); }},
        {"velmorThresholdDialog", &MainWindow::new_threshold_adjustment_layer, "Cancelled Threshold",
         [](QWidget& d) { child<QSpinBox*>(d, "thresholdLevelSpin").setValue(40); }},
        {"velmorColorLookupDialog", &MainWindow::new_color_lookup_adjustment_layer, "Cancelled Color Lookup",
         [](QWidget&) {}},
    };
    // One window serves all rows, so each Cancel must leave the document fit for the next row. The
    // active id is read once, and no row may change it.
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(white_document(16, 16));
    const std::uint64_t active = *window.document().active_layer_id();
    for (const auto& c : cases) {
        const std::size_t steps = window.session().history.undo_states.size();
        test::DialogAnswerer answers;
        // Set before the command, which returns when its dialog has closed. The command is called
        // through a member pointer, and the brackets around window.*c.command are needed because a
        // call binds tighter than .* does.
        answers.expect(QLatin1String(c.dialog), [&](QWidget& dialog) {
            c.edit(dialog);
            QTest::qWait(60);  // past one throttle window, so that a preview is shown
            test::press_cancel(dialog);
        });
        (window.*c.command)();
        EXPECT_TRUE(answers.all_answered()) << c.dialog;
        EXPECT_EQ(window.document().layers().size(), 1U) << c.dialog;
        EXPECT_EQ(window.document().active_layer_id(), active) << c.dialog;
        EXPECT_EQ(window.session().history.undo_states.size(), steps) << c.dialog;
        EXPECT_EQ(status(window), QLatin1String(c.cancelled));
    }
}

TEST(NewAdjustmentLayerWindow, TheMaskFollowsTheSelectionsBoundingBox) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(white_document(64, 64));
    window.active_canvas()->set_selection_from_region(QRegion(10, 10, 40, 20));
    window.new_invert_adjustment_layer();
    const Layer& top = window.document().layers().back();
    ASSERT_TRUE(top.mask().has_value());
    EXPECT_EQ(top.mask()->bounds, (Rect{10, 10, 40, 20}));
    // Zero outside the bounds keeps the adjustment to the selection, which spans 10 to 49 across
    // and 10 to 29 down: (20, 20) turns black and (5, 5) stays white.
    EXPECT_EQ(top.mask()->default_color, 0);
    EXPECT_EQ(top.mask()->pixels.width(), 40);
    EXPECT_EQ(flattened_pixel(window.document(), 20, 20), (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(flattened_pixel(window.document(), 5, 5), (std::array<std::uint8_t, 3>{255, 255, 255}));
    // A selection wholly outside the canvas counts as none.
    window.active_canvas()->set_selection_from_region(QRegion(100, 100, 5, 5));
    window.new_invert_adjustment_layer();
    // Fetched afresh, because adding a layer may move the others in memory and leave top dangling.
    // Two inversions are now stacked, and the checks look at the mask of the upper one.
    const Layer& full = window.document().layers().back();
    EXPECT_EQ(full.mask()->bounds, Rect::from_size(64, 64));
    EXPECT_EQ(full.mask()->default_color, 255);
}

TEST(NewAdjustmentLayerWindow, CommandsWithoutADocumentDoNothing) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // With a document open, Posterize and Color Lookup would show a dialog. No answer is
    // registered here, so nothing would close one; the commands must return before that point.
    for (auto command : {&MainWindow::new_invert_adjustment_layer, &MainWindow::new_posterize_adjustment_layer,
                         &MainWindow::new_color_lookup_adjustment_layer}) {
        (window.*command)();
    }
    EXPECT_FALSE(window.has_active_document());
    QMenu panel_menu;
    window.populate_new_adjustment_layer_menu(&panel_menu, QString());
    // The same check by way of the menu: entries that are enabled are triggered, and none of them
    // may bring a document into being.
    for (QAction* action : panel_menu.actions()) {
        if (action->isEnabled()) {
            action->trigger();
        }
    }
    EXPECT_FALSE(window.has_active_document());
}

TEST(NewAdjustmentLayerWindow, AColorLookupLayerAppliesItsTable) {
    const QTemporaryDir folder;
    {
        // The inner block ends the life of the file object, which closes the file and flushes it
        // before the dialog reads it.
        QFile file(folder.filePath(QStringLiteral("Invert.cube")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("LUT_3D_SIZE 2\n");
        for (int b = 0; b < 2; ++b) {
            for (int g = 0; g < 2; ++g) {
                // Red changes fastest, then green, then blue, as the cube format orders its lines;
                // two steps per axis make eight lines. Each holds one minus its input, so the
                // last, for 1 1 1, reads 0 0 0 and white comes out black.
                for (int r = 0; r < 2; ++r) {
                    file.write(QByteArray::number(1 - r) + " " + QByteArray::number(1 - g) + " " +
                               QByteArray::number(1 - b) + "\n");
                }
            }
        }
    }
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(white_document(16, 16));
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorColorLookupDialog"), [&](QWidget& dialog) {
        // The click opens the file dialog inside this answer, and the second answer closes it
        // before the click returns. Both must therefore be registered before the command, and the
        // preview can be counted on the next line without a wait.
        child<QPushButton*>(dialog, "colorLookupLoadButton").click();
        EXPECT_EQ(window.document().layers().size(), 2U);  // the preview
        test::press_ok(dialog);
    });
    answers.expect(QStringLiteral("colorLookupFileDialog"),
                   test::open_one_file_answer(folder.path(), QStringLiteral("Invert.cube")));
    window.new_color_lookup_adjustment_layer();
    ASSERT_TRUE(answers.all_answered());
    ASSERT_EQ(window.document().layers().size(), 2U);
    EXPECT_EQ(window.document().layers().back().name(), "Color Lookup");
    EXPECT_EQ(flattened_pixel(window.document(), 3, 3), (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(status(window), QStringLiteral("Added Color Lookup adjustment layer"));
}

// Prints one line per layer, from the bottom up, with the values of the three kinds the test
// saves. int(bool(...)) makes the legacy flag print as 0 or 1 whatever type the reader gives.
constexpr const char* kReadAdjustments = R"PY(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    if layer.kind == 'posterize':
        print(layer.name, layer.kind, layer.posterize)
    elif layer.kind == 'threshold':
        print(layer.name, layer.kind, layer.threshold)
    elif layer.kind == 'brightnesscontrast':
        print(layer.name, layer.kind, layer.brightness, layer.contrast, int(bool(layer.use_legacy)))
    else:
        print(layer.name, layer.kind)
)PY";

TEST(NewAdjustmentLayerWindow, SavedLayersReadBackWithPsdTools) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(white_document(16, 16));
    window.apply_posterize_adjustment(PosterizeAdjustment{6}, true);
    window.apply_threshold_adjustment(ThresholdAdjustment{90}, true);
    window.apply_brightness_contrast_adjustment(BrightnessContrastAdjustment{30, 10, false}, true);
    const QTemporaryDir folder;
    const QString psd = folder.filePath(QStringLiteral("adjusted.psd"));
    ASSERT_TRUE(window.save_document_to_path(psd, std::nullopt, MainWindow::SaveToPathPolicy{}));
    QString errors;
    const QStringList lines = test::python_script_lines(folder, kReadAdjustments, psd, &errors);
    ASSERT_EQ(lines.size(), 4) << errors.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Posterize posterize 6"));
    EXPECT_EQ(lines[2], QStringLiteral("Threshold threshold 90"));
    // A modern layer: its values in the descriptor block, the legacy block all zero.
    EXPECT_EQ(lines[3], QStringLiteral("Brightness/Contrast brightnesscontrast 30 10 0")) << lines[3].toStdString();
}

}  // namespace
}  // namespace velmor::ui
