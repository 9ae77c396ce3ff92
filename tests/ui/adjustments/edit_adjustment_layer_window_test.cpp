/*
 * Drives the edit of an adjustment layer that already exists through a whole main window, and
 * checks what the user is left with: status text, undo history and the settings stored in the
 * layer. A test puts a document with an adjustment layer into the window, queues a reply for the
 * dialog it expects, and then starts the edit. The reply has to be queued first, because a dialog
 * started from the action or a direct call opens and closes before that call returns. The preview
 * works on the layer itself, so cancelling means putting its old settings back.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QStatusBar>

#include <map>
#include <string>

#include "adjustment_dialog_support.h"
#include "core/adjust/adjustment_metadata.h"
#include "core/color/icc_transform.h"
#include "formats/psd/document_reader.h"
#include "ui/dialogs/ui_messages.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/session/document_session.h"
#include "ui/window/adjustment_layer_editing.h"

namespace velmor::ui {
namespace {

using test::child;

// Invert has no entry because it has no dialog. The PSD test below relies on that: a kind missing
// from this map is expected to give the Invert refusal, so a new kind with a dialog needs an entry
// here. The keys also supply the list of kinds for the first test.
const std::map<AdjustmentKind, QString> kDialogs{
    {AdjustmentKind::levels, "velmorLevelsDialog"},
    {AdjustmentKind::curves, "velmorCurvesDialog"},
    {AdjustmentKind::hue_saturation, "velmorHueSaturationDialog"},
    {AdjustmentKind::color_balance, "velmorColorBalanceDialog"},
    {AdjustmentKind::posterize, "velmorPosterizeDialog"},
    {AdjustmentKind::threshold, "velmorThresholdDialog"},
    {AdjustmentKind::brightness_contrast, "velmorBrightnessContrastDialog"},
    {AdjustmentKind::exposure, "velmorExposureDialog"},
    {AdjustmentKind::channel_mixer, "velmorChannelMixerDialog"},
    {AdjustmentKind::photo_filter, "velmorPhotoFilterDialog"},
    {AdjustmentKind::gradient_map, "velmorGradientMapDialog"},
    {AdjustmentKind::black_white, "velmorBlackWhiteDialog"},
    {AdjustmentKind::color_lookup, "velmorColorLookupDialog"},
    {AdjustmentKind::selective_color, "velmorSelectiveColorDialog"},
    {AdjustmentKind::vibrance, "velmorVibranceDialog"},
};

// A gray pixel layer with one adjustment layer of `kind` above it, active.
Document document_with(AdjustmentKind kind) {
    Document document = test::two_tone_document();
    Layer layer(document.allocate_layer_id(), "Adjustment", LayerKind::adjustment);
    layer.set_bounds(Rect::from_size(document.width(), document.height()));
    AdjustmentSettings settings;
    settings.kind = kind;
    // Stores the kind and settings in the form that adjustment_settings_from_layer reads back,
    // which is how the tests look at results. Apart from the kind, the settings keep their
    // defaults, so a fresh Color Balance starts with cyan_red at 0.
    configure_adjustment_layer(layer, settings);
    // The id is taken before the move, since the local layer must not be relied on afterwards.
    const std::uint64_t id = layer.id();
    document.layers().push_back(std::move(layer));
    document.set_active_layer(id);
    return document;
}

// A failed ASSERT here returns from this helper but not from the calling test, so callers need
// their own check afterwards, either all_answered() or the status text.
void trigger_edit(MainWindow& window) {
    QAction* action = window.registered_action(QStringLiteral("layer.edit_adjustment"));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
}

QString status(MainWindow& window) { return window.statusBar()->currentMessage(); }

TEST(EditAdjustmentLayerWindow, EveryKindOpensItsDialogAndOkRecordsOneStep) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    for (const auto& [kind, dialog_name] : kDialogs) {
        harness.add_document(document_with(kind));
        // The window is shared by the whole loop, so the baseline is taken anew once this kind's
        // document is in place.
        const std::size_t steps = window.session().history.undo_states.size();
        test::DialogAnswerer answers;
        answers.expect(dialog_name, [&](QWidget& dialog) {
            // This runs while the dialog is open, so the lock must be on here and off again once
            // trigger_edit returns.
            EXPECT_TRUE(window.preview_dialog_edit_locked());
            // The two layers are the gray base and the adjustment under edit. A third would mean
            // that the preview had been built as a layer of its own, as happens when a new
            // adjustment is created.
            EXPECT_EQ(window.document().layers().size(), 2U) << "no preview layer is added";
            test::press_ok(dialog);
        });
        trigger_edit(window);
        EXPECT_TRUE(answers.all_answered()) << dialog_name.toStdString();
        EXPECT_FALSE(window.preview_dialog_edit_locked());
        EXPECT_EQ(status(window), QStringLiteral("Updated adjustment layer")) << dialog_name.toStdString();
        const std::size_t added = kind == AdjustmentKind::curves ? 0 : 1;  // an unchanged Curves records nothing
        EXPECT_EQ(window.session().history.undo_states.size(), steps + added) << dialog_name.toStdString();
        // With no step added, current_label still describes whatever came before, so the label is
        // compared only for kinds that recorded one. Curves must still report the same status text
        // as the others.
        if (added == 1) {
            EXPECT_EQ(window.session().history.current_label,
                      QStringLiteral("Edit %1 adjustment").arg(localized_adjustment_display_name(kind)));
        }
        EXPECT_EQ(adjustment_settings_from_layer(window.document().layers().back())->kind, kind);
    }
}

TEST(EditAdjustmentLayerWindow, PreviewInPlaceCancelRestoresAndOkIsOneUndoableStep) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(document_with(AdjustmentKind::color_balance));
    // A copy, not a reference, so that the edit cannot change it; the metadata comparison after
    // Cancel depends on that.
    const Layer before = window.document().layers().back();
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorColorBalanceDialog"), [&](QWidget& dialog) {
        child<QSpinBox*>(dialog, "colorBalanceCyanRedSpin").setValue(60);
        // Waits until the 60 has reached the layer in the document. Without this, Cancel could
        // arrive before any preview had been applied, and finding 0 afterwards would not show that
        // anything was restored.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto s = adjustment_settings_from_layer(window.document().layers().back());
                return s && s->color_balance.midtones.cyan_red == 60;
            },
            2000));
        test::press_cancel(dialog);
    });
    trigger_edit(window);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(status(window), QStringLiteral("Cancelled adjustment edit"));
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
    EXPECT_EQ(adjustment_settings_from_layer(window.document().layers().back())->color_balance.midtones.cyan_red, 0);
    // Compares the whole metadata, so another entry changed by the preview and not put back would
    // show up even though cyan_red is 0 again.
    EXPECT_EQ(window.document().layers().back().metadata(), before.metadata());

    // This time there is no wait for the preview, so OK must commit 60 whether or not a preview
    // update has run.
    answers.expect(QStringLiteral("velmorColorBalanceDialog"), [&](QWidget& dialog) {
        child<QSpinBox*>(dialog, "colorBalanceCyanRedSpin").setValue(60);
        test::press_ok(dialog);
    });
    trigger_edit(window);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Edit Color Balance adjustment"));
    EXPECT_EQ(adjustment_settings_from_layer(window.document().layers().back())->color_balance.midtones.cyan_red, 60);
    // A single undo has to take the value from 60 straight back to 0. If the preview had left
    // steps of its own, one undo could stop short of the original.
    window.undo();
    EXPECT_EQ(adjustment_settings_from_layer(window.document().layers().back())->color_balance.midtones.cyan_red, 0);
}

TEST(EditAdjustmentLayerWindow, LevelsKeepsItsBlackInkRecordThroughOk) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = document_with(AdjustmentKind::levels);
    // Starting from the stored settings keeps the kind as levels. The master input (20, set in the
    // dialog) and the ink input (30) differ, so mixing up the two records would fail one of the
    // last checks.
    AdjustmentSettings settings = *adjustment_settings_from_layer(document.layers().back());
    settings.ink_space = build_cmyk_ink_space(default_cmyk_profile(), "cmyk-edit-test");
    settings.levels.black_ink.black_input = 30;
    // Must happen before the document is moved into the window, because the local object is not
    // usable for this afterwards.
    configure_adjustment_layer(document.layers().back(), settings);
    harness.add_document(std::move(document));
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        child<QSpinBox*>(dialog, "levelsBlackInputSpin").setValue(20);
        test::press_ok(dialog);
    });
    trigger_edit(window);
    ASSERT_TRUE(answers.all_answered());
    const AdjustmentSettings after = *adjustment_settings_from_layer(window.document().layers().back());
    EXPECT_EQ(after.levels.master.black_input, 20);
    EXPECT_EQ(after.levels.black_ink.black_input, 30);
}

TEST(EditAdjustmentLayerWindow, RefusalsAndTheRowDoubleClick) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(document_with(AdjustmentKind::invert));
    // trigger_edit asserts that the action is enabled, so for Invert the refusal is a status
    // message and not a disabled command. No reply is queued, since no dialog should open.
    trigger_edit(window);
    EXPECT_EQ(status(window), QStringLiteral("Invert has no settings to edit"));
    window.document().set_active_layer(window.document().layers().front().id());
    // Called directly, so the message is tested without depending on whether the action is enabled
    // while a pixel layer is active.
    edit_active_adjustment_layer(window);
    EXPECT_EQ(status(window), QStringLiteral("Select an adjustment layer to edit its settings"));

    harness.add_document(document_with(AdjustmentKind::posterize));
    const std::uint64_t adjustment = window.document().layers().back().id();
    // The base layer is made active so that the double click has to select the adjustment itself;
    // otherwise the active_layer_id check at the end would prove nothing.
    window.document().set_active_layer(window.document().layers().front().id());
    window.refresh_layer_list(false, {});
    auto* list = window.findChild<QListWidget*>(QStringLiteral("layerList"));
    ASSERT_NE(list, nullptr);
    QListWidgetItem* row = layer_row_item(list, adjustment);
    ASSERT_NE(row, nullptr);
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorPosterizeDialog"), [&](QWidget& dialog) { test::press_cancel(dialog); });
    const QRect rect = list->visualItemRect(row);
    // visualItemRect gives viewport coordinates, and item views take their mouse events on the
    // viewport, so the click is sent there. The point lies 8 pixels in from the row's right edge.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 8, rect.center().y()));
    // Polls while events are processed, so the test also holds if the dialog opens only after the
    // click has been delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.all_answered(); }, 3000));
    EXPECT_EQ(window.document().active_layer_id(), adjustment);
    EXPECT_EQ(status(window), QStringLiteral("Cancelled adjustment edit"));
}

TEST(EditAdjustmentLayerWindow, TheLiveLayersOfThePsdFixtureOpenTheirDialogs) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(psd::DocumentIo::read_file(std::string(VELMOR_TEST_DATA_DIR) + "/psd/adjustments.psd", {}));
    // Ids are gathered first and each layer is looked up again by id, so the loop holds no
    // reference into the layer list while edits run.
    std::vector<std::uint64_t> ids;
    for (const Layer& layer : window.document().layers()) {
        if (layer.kind() == LayerKind::adjustment) {
            ids.push_back(layer.id());
        }
    }
    // Levels, Curves, Hue/Saturation, Black & White and Invert read as live layers today.
    ASSERT_GE(ids.size(), 5U);
    int edited = 0;
    for (const std::uint64_t id : ids) {
        window.document().set_active_layer(id);
        const std::optional<AdjustmentSettings> s = adjustment_settings_from_layer(*window.document().find_layer(id));
        // A layer whose settings cannot be read is passed over and not counted as edited; the
        // lower bound at the end keeps the test from passing by skipping everything.
        if (!s.has_value()) {
            continue;
        }
        const auto dialog = kDialogs.find(s->kind);
        if (dialog == kDialogs.end()) {
            edit_active_adjustment_layer(window);
            EXPECT_EQ(status(window), QStringLiteral("Invert has no settings to edit"));
            continue;
        }
        const Layer before = *window.document().find_layer(id);
        test::DialogAnswerer answers;
        answers.expect(dialog->second, [&](QWidget& d) { test::press_cancel(d); });
        edit_active_adjustment_layer(window);
        EXPECT_TRUE(answers.all_answered()) << dialog->second.toStdString();
        EXPECT_EQ(window.document().find_layer(id)->metadata(), before.metadata()) << dialog->second.toStdString();
        ++edited;
    }
    // Five live layers less Invert, which takes the refusal branch, leaves four that must have
    // opened a dialog.
    EXPECT_GE(edited, 4);
}

}  // namespace
}  // namespace velmor::ui
