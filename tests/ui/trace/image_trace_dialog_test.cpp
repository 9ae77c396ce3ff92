// The Trace Image to Shapes dialog on a real window: presets chosen, saved,
// replaced and deleted through the combo, the name dialog and the message
// boxes; the mode switch; the live preview's info line; what OK returns.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "support/dialog_child.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/trace/image_trace_dialog.h"
#include "ui/trace/image_trace_presets.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;
using test::WindowHarness;

// Two red squares on blue, 40 x 30.
std::shared_ptr<const PixelBuffer> two_colour_picture() {
    // The picture holds exactly two opaque colours with hard edges: (230, 20, 20) inside the two
    // rectangles and (10, 20, 200) everywhere else.
    PixelBuffer pixels(40, 30, PixelFormat::rgba8());
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            // The ranges are half open, so the first patch covers x 5 to 14 and y 5 to 14 (10 x 10
            // pixels), the second x 22 to 34 and y 10 to 24 (13 x 15).
            const bool red = (x >= 5 && x < 15 && y >= 5 && y < 15) || (x >= 22 && x < 35 && y >= 10 && y < 25);
            p[0] = red ? 230 : 10;
            p[1] = 20;
            p[2] = red ? 20 : 200;
            p[3] = 255;
        }
    }
    // Shared and const, so that one picture can serve as both the source and the palette picture
    // of a request, and can be traced again afterwards.
    return std::make_shared<const PixelBuffer>(std::move(pixels));
}

// Asks the widget that holds the spin box, not the box itself, so the answer covers the whole row.
// The spin box must have a parent.
bool row_enabled(QWidget& dialog, const char* spin_name) {
    return dialog_child<QSpinBox>(dialog, spin_name).parentWidget()->isEnabled();
}

// Selecting the old text first makes the digits replace it; otherwise they would be inserted into
// the old number. Tab moves the focus away, which ends the edit as it does for a user.
void type_value(QSpinBox& spin, int value) {
    spin.setFocus();
    spin.selectAll();
    QTest::keyClicks(&spin, QString::number(value));
    QTest::keyClick(&spin, Qt::Key_Tab);
}

// Steps through the list by arrow keys, so each entry on the way becomes current and is applied
// before the wanted one. The loop ends only on the wanted index, so the item must be reachable by
// keys. A missing text fails here and leaves only this helper, not the calling test.
void choose_item(QComboBox& combo, const QString& text) {
    const int index = combo.findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo.setFocus();
    while (combo.currentIndex() != index) {
        QTest::keyClick(&combo, combo.currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
}

// Queues the click and must be called before the action that opens the box. The button is captured
// by value because the lambda runs later, and the box must have that button.
void answer_message(DialogAnswerer& answerer, const QString& name, QMessageBox::StandardButton button) {
    answerer.expect(name, [button](QWidget& box) { qobject_cast<QMessageBox*>(&box)->button(button)->click(); });
}

// The info line names shape layers once a preview has arrived, so this serves as the condition to
// poll on.
bool preview_shown(QWidget& dialog) {
    return dialog_child<QLabel>(dialog, "imageTracePreviewInfo").text().contains(QStringLiteral("shape layer"));
}

// The lambda is queued first and runs while request_image_trace has the dialog open further down.
// Its captures by reference hold because that call returns only after the lambda has clicked OK.
TEST(ImageTraceDialog, PresetsModesAndTheReturnedTrace) {
    WindowHarness harness;
    DialogAnswerer answerer;
    // Index 1 is "Sketched Art" in the built-in list, whose order the presets test pins.
    const ImageTraceOptions sketched = image_trace_presets()[1].options;
    answerer.expect("imageTraceDialog", [&](QWidget& dialog) {
        // EXPECT lets the loop go on, so one run reports every missing name.
        for (const char* name : {"imageTraceModeCombo", "imageTraceMethodCombo", "imageTracePreview",
                                 "imageTraceBusySpinner", "imageTraceZoomFit", "imageTraceSizeWarningLabel",
                                 "imageTraceColorsSlider", "imageTraceMaxAnchorsSpin", "imageTraceButtons"}) {
            EXPECT_NE(dialog.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
        }
        auto& presets = dialog_child<QComboBox>(dialog, "imageTracePresetCombo");
        auto& remove = dialog_child<QToolButton>(dialog, "imageTraceDeletePresetButton");
        // The request carries options but no preset name, so the combo must find the preset by
        // comparing settings. A built-in preset cannot be deleted.
        EXPECT_EQ(presets.currentText(), QStringLiteral("Sketched Art"));
        EXPECT_FALSE(remove.isEnabled());
        EXPECT_FALSE(row_enabled(dialog, "imageTraceColorsSpin"));
        EXPECT_FALSE(row_enabled(dialog, "imageTraceMergeColorsSpin"));
        EXPECT_TRUE(row_enabled(dialog, "imageTraceThresholdSpin"));
        EXPECT_FALSE(dialog_child<QLabel>(dialog, "imageTraceSelectionNoteLabel").isVisible());
        EXPECT_FALSE(dialog_child<QCheckBox>(dialog, "imageTracePaletteFromLayerCheck").isVisible());
        // Reads the shown text, not the value: the box puts a word where the number would be.
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "imageTraceMergeColorsSpin").text(), QStringLiteral("Off"));
        // The trace arrives some time after the dialog opens, so the label is polled.
        ASSERT_TRUE(test::wait_until([&] { return preview_shown(dialog); }));

        // Sketched Art has corners 85; with 40 the settings match no preset, and "Custom" has
        // nothing to delete.
        type_value(dialog_child<QSpinBox>(dialog, "imageTraceCornersSpin"), 40);
        EXPECT_EQ(presets.currentText(), QStringLiteral("Custom"));
        EXPECT_FALSE(remove.isEnabled());

        auto& mode = dialog_child<QComboBox>(dialog, "imageTraceModeCombo");
        choose_item(mode, QStringLiteral("Grayscale"));
        auto* form = dialog.findChild<QComboBox*>(QStringLiteral("imageTraceModeCombo"))->parentWidget();
        ASSERT_NE(form, nullptr);
        // The label is searched for by its text among all labels of the dialog.
        const auto labels = dialog.findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "Grays:"; }));
        // Grayscale swaps the two rows compared with the black and white start: colours on,
        // threshold off.
        EXPECT_TRUE(row_enabled(dialog, "imageTraceColorsSpin"));
        EXPECT_FALSE(row_enabled(dialog, "imageTraceThresholdSpin"));

        // The preset replaces all settings made so far, and the mode change after it touches the
        // mode alone. That is why the merge value of "16 Colors" is still in the returned options
        // although its row is disabled by then.
        choose_item(presets, QStringLiteral("16 Colors"));
        choose_item(mode, QStringLiteral("Black and White"));
        EXPECT_FALSE(row_enabled(dialog, "imageTraceColorsSpin"));
        EXPECT_FALSE(row_enabled(dialog, "imageTraceMergeColorsSpin"));
        // OK within the debounce starts the newest run at once and closes when it arrives.
        dialog_child<QDialogButtonBox>(dialog, "imageTraceButtons").button(QDialogButtonBox::Ok)->click();
    });
    // Kept in a variable because the same pixels are traced again below for comparison.
    const auto source = two_colour_picture();
    // The false and nullptr mean no selection and no palette picture, which keeps the note and the
    // palette check box hidden. The last argument is the starting palette choice.
    const auto outcome = request_image_trace(&harness.window(), source, sketched, false, nullptr, true);
    ASSERT_TRUE(answerer.all_answered());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->options.mode, 2);
    EXPECT_EQ(outcome->options.merge_colors, 15);  // from "16 Colors", chosen after the Corners change
    // The check box was never shown, so the choice passed in comes back unchanged.
    EXPECT_TRUE(outcome->palette_from_layer);
    ASSERT_NE(outcome->result, nullptr);
    EXPECT_EQ(outcome->result->palette_size, 2U);
    EXPECT_FALSE(outcome->result->layers.empty());
    // The returned trace is the newest one, made with the returned settings.
    const ImageTraceResult again = trace_image(*source, outcome->options, {}, 0, nullptr);
    // Comparing counts relies on trace_image giving the same result for the same input. A preview
    // left over from earlier settings could show up here as a different count.
    EXPECT_EQ(outcome->result->anchor_count, again.anchor_count);
    EXPECT_EQ(outcome->result->layers.size(), again.layers.size());
}

TEST(ImageTraceDialog, SavingReplacingAndDeletingUserPresets) {
    WindowHarness harness;
    DialogAnswerer answerer;
    ImageTraceOptions initial;
    // Seven colours match no built-in preset, so the dialog starts on "Custom".
    initial.colors = 7;
    // Queues one answer for the name dialog and has to run before the click on Save, which opens
    // it. The name is captured by value because the inner lambda runs after this one has returned.
    const auto name_dialog = [&](const QString& name) {
        answerer.expect("imageTraceSavePresetNameDialog", [name](QWidget& ask) {
            auto* input = qobject_cast<QInputDialog*>(&ask);
            EXPECT_EQ(input->windowTitle(), QStringLiteral("Save Trace Preset"));
            EXPECT_EQ(input->okButtonText(), QStringLiteral("Save"));
            QLineEdit* line = input->findChild<QLineEdit*>();
            // Backspace is needed besides the selection: for an empty name no key is typed, and
            // the suggested text would otherwise stay.
            line->selectAll();
            QTest::keyClick(line, Qt::Key_Backspace);
            QTest::keyClicks(line, name);
            QTest::keyClick(line, Qt::Key_Return);
        });
    };
    answerer.expect("imageTraceDialog", [&](QWidget& dialog) {
        auto& presets = dialog_child<QComboBox>(dialog, "imageTracePresetCombo");
        auto& save = dialog_child<QToolButton>(dialog, "imageTraceSavePresetButton");
        auto& remove = dialog_child<QToolButton>(dialog, "imageTraceDeletePresetButton");
        EXPECT_EQ(presets.currentText(), QStringLiteral("Custom"));

        // Spaces around the name are cut off and the one inside is kept, so "  My Logo " becomes
        // "My Logo".
        name_dialog(QStringLiteral("  My Logo "));
        QTest::mouseClick(&save, Qt::LeftButton);
        EXPECT_EQ(presets.currentText(), QStringLiteral("My Logo"));
        EXPECT_TRUE(remove.isEnabled());
        // Read back from the preferences while the dialog is still open: saving takes effect at
        // once and does not wait for OK.
        EXPECT_EQ(load_image_trace_user_presets().size(), 1);

        // The stored preset has 7 colours, so 9 no longer matches it. The new value also shows
        // below that replacing stores the current settings.
        type_value(dialog_child<QSpinBox>(dialog, "imageTraceColorsSpin"), 9);
        EXPECT_EQ(presets.currentText(), QStringLiteral("Custom"));
        // Names that differ only in case count as the same preset, so a second question follows
        // the name dialog. After Yes there is still one preset, with the new spelling and 9
        // colours.
        name_dialog(QStringLiteral("my logo"));
        answer_message(answerer, "imageTraceReplacePresetMessageBox", QMessageBox::Yes);
        QTest::mouseClick(&save, Qt::LeftButton);
        const QList<ImageTraceUserPreset> replaced = load_image_trace_user_presets();
        ASSERT_EQ(replaced.size(), 1);
        EXPECT_EQ(replaced[0].name, QStringLiteral("my logo"));
        EXPECT_EQ(replaced[0].options.colors, 9);
        EXPECT_EQ(presets.currentText(), QStringLiteral("my logo"));

        // "Custom" and the built-in names are taken in any case, and an empty name is refused.
        // Each try ends in a message box and stores nothing.
        for (const QString& reserved : {QStringLiteral("custom"), QStringLiteral("SKETCHED ART"), QString()}) {
            name_dialog(reserved);
            answer_message(answerer, "imageTracePresetNameMessageBox", QMessageBox::Ok);
            QTest::mouseClick(&save, Qt::LeftButton);
        }
        EXPECT_EQ(load_image_trace_user_presets().size(), 1);

        // Settings equal to a built-in are stored, yet the built-in is shown.
        choose_item(presets, QStringLiteral("6 Colors"));
        name_dialog(QStringLiteral("Six"));
        QTest::mouseClick(&save, Qt::LeftButton);
        EXPECT_EQ(presets.currentText(), QStringLiteral("6 Colors"));
        EXPECT_FALSE(remove.isEnabled());
        EXPECT_EQ(load_image_trace_user_presets().size(), 2);

        // Choosing a user preset loads its settings into the controls, here the 9 colours saved by
        // the replacement.
        choose_item(presets, QStringLiteral("my logo"));
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "imageTraceColorsSpin").value(), 9);
        ASSERT_TRUE(remove.isEnabled());
        // Answering No must leave both stored presets in place.
        answer_message(answerer, "imageTraceDeletePresetMessageBox", QMessageBox::No);
        QTest::mouseClick(&remove, Qt::LeftButton);
        EXPECT_EQ(load_image_trace_user_presets().size(), 2);
        answer_message(answerer, "imageTraceDeletePresetMessageBox", QMessageBox::Yes);
        QTest::mouseClick(&remove, Qt::LeftButton);
        const QList<ImageTraceUserPreset> left = load_image_trace_user_presets();
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(left[0].name, QStringLiteral("Six"));
        // The controls keep the deleted preset's settings, which now match nothing in the list.
        EXPECT_EQ(presets.currentText(), QStringLiteral("Custom"));
        // Escape ends the dialog without a result, so the request below returns no value, though
        // the presets saved meanwhile stay stored.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(
        request_image_trace(&harness.window(), two_colour_picture(), initial, false, nullptr, true).has_value());
    EXPECT_TRUE(answerer.all_answered());
}

TEST(ImageTraceDialog, SelectionControlsShowAnchorsAndUnattendedRuns) {
    WindowHarness harness;
    DialogAnswerer answerer;
    const auto picture = two_colour_picture();
    answerer.expect("imageTraceDialog", [&](QWidget& dialog) {
        EXPECT_TRUE(dialog_child<QLabel>(dialog, "imageTraceSelectionNoteLabel").isVisible());
        auto& palette = dialog_child<QCheckBox>(dialog, "imageTracePaletteFromLayerCheck");
        EXPECT_TRUE(palette.isVisible());
        EXPECT_FALSE(palette.isChecked());
        // The click goes near the left edge, on the box itself: a check box reacts only over its
        // indicator and text, and the middle of a wide one may lie beside both.
        QTest::mouseClick(&palette, Qt::LeftButton, {}, QPoint(4, palette.height() / 2));
        auto& anchors = dialog_child<QCheckBox>(dialog, "imageTraceShowAnchorsCheck");
        QTest::mouseClick(&anchors, Qt::LeftButton, {}, QPoint(4, anchors.height() / 2));
        // The anchors choice is stored when it is toggled, before OK.
        EXPECT_TRUE(harness.setting(QStringLiteral("imageTrace/showAnchors")).toBool());
        ASSERT_TRUE(test::wait_until([&] { return preview_shown(dialog); }));
        dialog_child<QDialogButtonBox>(dialog, "imageTraceButtons").button(QDialogButtonBox::Ok)->click();
    });
    // Here a selection is reported and a palette picture is given, so both selection controls
    // show. The last argument starts the palette choice unchecked, and the click above turns it
    // on.
    const auto outcome = request_image_trace(&harness.window(), picture, ImageTraceOptions{}, true, picture, false);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->palette_from_layer);

    // No answer is queued for the calls from here on, so each must return without opening a
    // dialog. A null picture and one without pixels are both turned down.
    EXPECT_FALSE(request_image_trace(&harness.window(), nullptr, {}, false, nullptr, true).has_value());
    EXPECT_FALSE(request_image_trace(&harness.window(), std::make_shared<const PixelBuffer>(), {}, false, nullptr, true)
                     .has_value());
    // The picture is valid here, so it is the unattended flag alone that keeps the dialog from
    // opening.
    harness.window().set_unattended_automation(true);
    EXPECT_FALSE(request_image_trace(&harness.window(), picture, {}, false, nullptr, true).has_value());
    harness.window().set_unattended_automation(false);
}

}  // namespace
}  // namespace velmor::ui
