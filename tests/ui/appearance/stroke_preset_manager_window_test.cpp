// The Stroke Presets manager opened from Edit > Presets, from Preferences >
// Presets and from the options bar's dash combo: the built-in rows, renaming,
// the dash field, the combos, moving, duplicating and deleting, the JSON the
// preferences hold afterwards, and the dash combo rebuilt after it closes.

#include "ui/appearance/stroke_preset_manager_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeWidget>

#include <vector>

#include "support/dialog_child.h"
#include "support/options_bar_window.h"
#include "support/window_harness.h"
#include "ui/appearance/stroke_style_presets.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

// Used both to seed the settings and to read them back. An invalid value under this key is how the
// tests recognise that no preset is saved.
const QString kKey = QStringLiteral("shapeAppearance/strokeStylePresets");

// Gives a handler typed access to the widgets of an open manager dialog. It holds references into
// the dialog, so it must be built inside the handler and not be kept after the dialog closes.
struct Manager {
    explicit Manager(QWidget& dialog)
        : dialog(dialog),
          tree(dialog_child<QTreeWidget>(dialog, "strokePresetManagerTree")),
          name(dialog_child<QLineEdit>(dialog, "strokePresetManagerNameEdit")),
          dashes(dialog_child<QLineEdit>(dialog, "strokePresetManagerDashesEdit")),
          offset(dialog_child<QDoubleSpinBox>(dialog, "strokePresetManagerOffsetSpin")) {}
    // Buttons, labels and combos are looked up by object name at each call, while the tree and the
    // edit fields used throughout are bound once in the constructor.
    QPushButton& button(const char* object_name) { return dialog_child<QPushButton>(dialog, object_name); }
    QLabel& label(const char* object_name) { return dialog_child<QLabel>(dialog, object_name); }
    QComboBox& combo(const char* object_name) { return dialog_child<QComboBox>(dialog, object_name); }
    void click(const char* object_name) { QTest::mouseClick(&button(object_name), Qt::LeftButton); }
    [[nodiscard]] int current_row() const { return tree.indexOfTopLevelItem(tree.currentItem()); }
    // Selects a row the way a user does, through a real click. visualItemRect is in viewport
    // coordinates, so the click goes to the viewport rather than the tree, and the row is scrolled
    // into view first so that its centre can be hit. The row must exist.
    void click_row(int row) {
        QTreeWidgetItem* item = tree.topLevelItem(row);
        tree.scrollToItem(item);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    }
    // Replaces the whole text with key events and commits it with Return. A refused name opens its
    // message box during that last key press, so the answer has to be registered before this call.
    static void type_into(QLineEdit& edit, const QString& text) {
        edit.setFocus();
        edit.selectAll();
        // Typing an empty string sends no key at all and would leave the selected old text in
        // place, so clearing the field needs the Delete key.
        if (text.isEmpty()) {
            QTest::keyClick(&edit, Qt::Key_Delete);
        } else {
            QTest::keyClicks(&edit, text);
        }
        QTest::keyClick(&edit, Qt::Key_Return);
    }

    QWidget& dialog;
    QTreeWidget& tree;
    QLineEdit& name;
    QLineEdit& dashes;
    QDoubleSpinBox& offset;
};

// The presets as the preferences file holds them: name and dashes of each.
std::vector<std::pair<QString, std::vector<double>>> stored(const WindowHarness& harness) {
    // Reads the raw JSON instead of calling load_stroke_style_presets, so a test sees the order
    // and values as written. A missing key becomes an empty string, which parses to no array and
    // gives an empty result.
    std::vector<std::pair<QString, std::vector<double>>> result;
    const QJsonDocument json = QJsonDocument::fromJson(harness.setting(kKey).toString().toUtf8());
    for (const QJsonValue& value : json.array()) {
        std::vector<double> dashes;
        for (const QJsonValue& dash : value.toObject().value("dashes").toArray()) {
            dashes.push_back(dash.toDouble());
        }
        result.emplace_back(value.toObject().value("name").toString(), dashes);
    }
    return result;
}

// Registers the answer to the next message box, which is recognised by its type because no object
// name is given. Call it before the action that opens the box. The box's text is written through
// the pointer only when the box appears, so the string must still be alive then.
void answer_box(DialogAnswerer& answers, QMessageBox::StandardButton button, QString* text) {
    answers.expect_matching(
        "message box", [](QWidget& widget) { return qobject_cast<QMessageBox*>(&widget) != nullptr; },
        [button, text](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            *text = box.text();
            // The box must offer this button: QMessageBox::button returns null for one it does not
            // have.
            box.button(button)->click();
        });
}

TEST(StrokePresetManager, BuiltInRowsShowWhatTheyChange) {
    WindowHarness harness;
    DialogAnswerer answers;
    answers.expect("strokePresetManagerDialog", [&](QWidget& dialog) {
        Manager m(dialog);
        EXPECT_EQ(dialog.windowTitle(), "Stroke Presets");
        // The eight built-in presets fill rows 0 to 7, so saved ones start at row 8 in all the
        // tests here. A wrong count ends the handler before the row lookups below could meet a
        // missing item.
        ASSERT_EQ(m.tree.topLevelItemCount(), 8);
        // Nothing saved: the hint, and Solid selected.
        EXPECT_TRUE(m.label("strokePresetManagerEmptyHint").isVisible());
        EXPECT_EQ(m.current_row(), 0);
        EXPECT_TRUE(m.label("strokePresetManagerBuiltinNote").isVisible());
        EXPECT_FALSE(m.name.isEnabled());
        // For a built-in row the editing widgets are hidden and labels take their place. The name
        // field stays visible but disabled.
        EXPECT_FALSE(m.combo("strokePresetManagerCapsCombo").isVisible());
        EXPECT_FALSE(m.dashes.isVisible());
        EXPECT_FALSE(m.button("strokePresetManagerDeleteButton").isEnabled());
        EXPECT_FALSE(m.button("strokePresetManagerUpButton").isEnabled());
        struct Case {
            int row;
            const char* name;
            const char* caps;
            const char* corners;
            const char* dashes;
        };
        // "Unchanged" marks what a built-in preset leaves alone: Solid changes only the dashes,
        // the three dash rows also set the caps, and the rest set caps and corners. A null dashes
        // entry means that the label is not compared for that row.
        const Case cases[] = {
            {0, "Solid", "Unchanged", "Unchanged", "Solid"},
            {1, "Dashed", "Butt", "Unchanged", "Dashed (2 2)"},
            {2, "Long dashes", "Butt", "Unchanged", nullptr},
            {3, "Short dashes", "Butt", "Unchanged", nullptr},
            {4, "Dotted", "Round", "Round", nullptr},
            {5, "Sparse dots", "Round", "Round", nullptr},
            {6, "Dash dot", "Round", "Round", nullptr},
            {7, "Dash dot dot", "Round", "Round", nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            m.click_row(c.row);
            EXPECT_EQ(m.name.text(), c.name);
            EXPECT_EQ(m.tree.topLevelItem(c.row)->text(2), "Built-in");
            EXPECT_EQ(m.label("strokePresetManagerAlignLabel").text(), "Unchanged");
            EXPECT_EQ(m.label("strokePresetManagerOffsetLabel").text(), "Unchanged");
            EXPECT_EQ(m.label("strokePresetManagerCapsLabel").text(), c.caps);
            EXPECT_EQ(m.label("strokePresetManagerCornersLabel").text(), c.corners);
            if (c.dashes != nullptr) {
                EXPECT_EQ(m.label("strokePresetManagerDashesLabel").text(), c.dashes);
            }
            EXPECT_TRUE(m.label("strokePresetManagerCapsLabel").isVisible());
            EXPECT_FALSE(m.label("strokePresetManagerPreview").pixmap().isNull());
        }
        // A double click on a built-in row uses it at once.
        m.click_row(4);
        // This also closes the dialog, so the handler needs neither Escape nor the Use button. Row
        // 4 is Dotted, the preset expected in the returned choice.
        QTest::mouseDClick(m.tree.viewport(), Qt::LeftButton, {},
                           m.tree.visualItemRect(m.tree.topLevelItem(4)).center());
    });
    const StrokePresetChoice choice = request_stroke_preset_manager(&harness.window(), QString());
    EXPECT_TRUE(answers.all_answered());
    // A built-in choice comes back as its enum value with saved left empty. Browsing the rows and
    // using one must not write anything to the preferences.
    EXPECT_EQ(choice.builtin, StrokeDashPreset::dotted);
    EXPECT_FALSE(choice.saved);
    EXPECT_FALSE(harness.setting(kKey).isValid());
}

TEST(StrokePresetManager, EditsSavedPresetsFromTheEditMenu) {
    WindowHarness harness;
    DialogAnswerer answers;
    answers.expect("strokePresetManagerDialog", [&](QWidget& dialog) {
        Manager m(dialog);
        // Copies of a built-in preset, each ready to be renamed.
        m.click_row(1);
        m.click("strokePresetManagerDuplicateButton");
        // The copy is appended after the eight built-in rows, selected, and its whole name is
        // marked so that typing replaces it.
        EXPECT_EQ(m.current_row(), 8);
        EXPECT_EQ(m.name.text(), "Dashed copy");
        EXPECT_TRUE(m.name.hasFocus());
        EXPECT_EQ(m.name.selectedText(), "Dashed copy");
        EXPECT_FALSE(m.label("strokePresetManagerEmptyHint").isVisible());
        EXPECT_TRUE(m.dashes.isVisible());
        EXPECT_FALSE(m.label("strokePresetManagerDashesLabel").isVisible());
        m.click("strokePresetManagerDuplicateButton");
        // The selected preset's full name is the base, so a copy of "Dashed copy" becomes "Dashed
        // copy copy" and not "Dashed copy 2".
        EXPECT_EQ(m.name.text(), "Dashed copy copy");
        EXPECT_EQ(m.current_row(), 9);

        // A built-in name in any case and another preset's exact name are refused.
        QString warning;
        // The answer is queued first because the box opens while type_into is still sending
        // Return. After the refusal the field goes back to the name it had before.
        answer_box(answers, QMessageBox::Ok, &warning);
        Manager::type_into(m.name, "dotted");
        EXPECT_EQ(warning, "A stroke preset named \"dotted\" already exists.");
        EXPECT_EQ(m.name.text(), "Dashed copy copy");
        answer_box(answers, QMessageBox::Ok, &warning);
        Manager::type_into(m.name, "Dashed copy");
        EXPECT_EQ(warning, "A stroke preset named \"Dashed copy\" already exists.");
        // This differs from the saved "Dashed copy" only in case and is accepted without a box.
        // Saved names clash only when exactly equal, unlike built-in names, where "dotted" was
        // refused.
        Manager::type_into(m.name, "DASHED COPY");
        EXPECT_EQ(m.tree.topLevelItem(9)->text(0), "DASHED COPY");
        EXPECT_TRUE(answers.all_answered());

        // The dash field: one value doubles, letters restore, empty is solid.
        Manager::type_into(m.dashes, "4");
        EXPECT_EQ(m.dashes.text(), "4 4");
        EXPECT_EQ(m.tree.topLevelItem(9)->text(1), "4 4");
        EXPECT_TRUE(m.offset.isEnabled());
        // Setting the spin box updates the row's text at once; no Return is needed as in the line
        // edits.
        m.offset.setValue(1.5);
        EXPECT_EQ(m.tree.topLevelItem(9)->text(1), "4 4   offset 1.5");
        Manager::type_into(m.dashes, "abc");
        EXPECT_EQ(m.dashes.text(), "4 4");
        // parse_dash_pattern_text gives no value for an empty text as well as for "abc", yet the
        // field treats them differently: "abc" restores 4 4, while empty makes the line solid.
        // Going solid also disables the offset and resets it from 1.5 to 0, and the tooltip below
        // still shows 0 after new dashes are typed.
        Manager::type_into(m.dashes, "");
        EXPECT_TRUE(m.dashes.text().isEmpty());
        EXPECT_FALSE(m.offset.isEnabled());
        EXPECT_EQ(m.offset.value(), 0.0);
        Manager::type_into(m.dashes, "6 2 1 2");
        // The combo indexes follow the order of the styles: 1 is Round for the caps and 2 is
        // Outside for the alignment, as the tooltip and the reloaded preset confirm.
        m.combo("strokePresetManagerCapsCombo").setCurrentIndex(1);
        m.combo("strokePresetManagerAlignCombo").setCurrentIndex(2);
        EXPECT_EQ(m.tree.topLevelItem(9)->toolTip(0),
                  "Align: Outside\nCaps: Round\nCorners: Miter\nDashes: 6 2 1 2 x width\nDash offset: 0 x width");

        // Moving up and down swaps the two.
        m.click("strokePresetManagerUpButton");
        EXPECT_EQ(m.current_row(), 8);
        EXPECT_EQ(m.name.text(), "DASHED COPY");
        // Row 8 is the first saved preset, and a saved preset cannot move up among the built-in
        // rows.
        EXPECT_FALSE(m.button("strokePresetManagerUpButton").isEnabled());
        EXPECT_TRUE(m.button("strokePresetManagerDownButton").isEnabled());
        m.click("strokePresetManagerDownButton");
        EXPECT_EQ(m.current_row(), 9);
        // Escape does not discard the edits: the settings read below hold both presets with their
        // final names and dashes.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    harness.trigger("edit.presets_stroke_presets");
    EXPECT_TRUE(answers.all_answered());
    using Stored = std::vector<std::pair<QString, std::vector<double>>>;
    // The order is the one left after moving up and down again. The second preset's dashes are the
    // last ones typed, not the 4 4 before them.
    EXPECT_EQ(stored(harness), (Stored{{"Dashed copy", {2, 2}}, {"DASHED COPY", {6, 2, 1, 2}}}));
    const std::vector<StrokeStylePreset> presets = load_stroke_style_presets();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[1].cap, VectorStrokeCap::round);
    EXPECT_EQ(presets[1].alignment, VectorStrokeAlignment::outside);

    // Opened again: the first saved preset; deleting both ends on Dash dot dot.
    answers.expect("strokePresetManagerDialog", [&](QWidget& dialog) {
        Manager m(dialog);
        EXPECT_EQ(m.current_row(), 8);
        QString question;
        answer_box(answers, QMessageBox::No, &question);
        // Answering No must keep all ten rows, so the same preset can be deleted by the next step.
        m.click("strokePresetManagerDeleteButton");
        EXPECT_EQ(question, "Delete stroke preset \"Dashed copy\"?");
        EXPECT_EQ(m.tree.topLevelItemCount(), 10);
        answer_box(answers, QMessageBox::Yes, &question);
        // The Delete key works on the tree's selection and asks the same kind of question as the
        // button. It needs the focus in the tree, since in a line edit the key would edit text.
        m.tree.setFocus();
        QTest::keyClick(&m.tree, Qt::Key_Delete);
        // The next saved preset slides into the freed row 8 and becomes selected, so the following
        // click deletes it without selecting a row first.
        EXPECT_EQ(m.current_row(), 8);
        EXPECT_EQ(m.name.text(), "DASHED COPY");
        answer_box(answers, QMessageBox::Yes, &question);
        m.click("strokePresetManagerDeleteButton");
        EXPECT_EQ(m.tree.topLevelItemCount(), 8);
        // With no saved preset left to take its place, the selection falls back to the row above,
        // the last built-in one.
        EXPECT_EQ(m.current_row(), 7);
        EXPECT_EQ(m.name.text(), "Dash dot dot");
        EXPECT_TRUE(m.label("strokePresetManagerEmptyHint").isVisible());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    harness.trigger("edit.presets_stroke_presets");
    EXPECT_TRUE(answers.all_answered());
    // Deleting the last preset removes the key itself instead of leaving an empty array behind.
    EXPECT_FALSE(harness.setting(kKey).isValid());
}

TEST(StrokePresetManager, OpensFromThePreferencesPresetsButton) {
    WindowHarness harness;
    DialogAnswerer answers;
    bool shown = false;
    answers.expect("velmorPreferencesDialog", [&](QWidget& dialog) {
        // A second answerer serves the manager, which opens while the preferences handler is still
        // running. It must be set up before the button click, and the preferences can be cancelled
        // only once the manager has closed.
        DialogAnswerer manager;
        manager.expect("strokePresetManagerDialog", [&](QWidget& shown_manager) {
            shown = true;
            EXPECT_EQ(dialog_child<QTreeWidget>(shown_manager, "strokePresetManagerTree").topLevelItemCount(), 8);
            QTest::keyClick(&shown_manager, Qt::Key_Escape);
        });
        dialog_child<QPushButton>(dialog, "preferencesPresetsStrokePresetsButton").click();
        EXPECT_TRUE(manager.all_answered());
        dialog_child<QDialogButtonBox>(dialog, "preferencesButtonBox").button(QDialogButtonBox::Cancel)->click();
    });
    harness.trigger("file.preferences");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(shown);
}

// Odd starts as a copy of Wide, so the two differ only in name, dashes and cap. Their order
// matters: the dash combo gives saved presets the data 1000 plus their index, which makes Wide
// 1000 and Odd 1001.
void seed_two(QSettings& settings) {
    StrokeStylePreset wide;
    wide.name = QStringLiteral("Wide");
    wide.dashes = {5.0, 3.0};
    StrokeStylePreset odd = wide;
    odd.name = QStringLiteral("Odd");
    odd.dashes = {3.0, 1.0};
    odd.cap = VectorStrokeCap::round;
    settings.setValue(kKey, stroke_style_presets_json({wide, odd}));
}

TEST(StrokePresetManager, TheDashCombosManagePresetsOpensItAndIsRebuiltAfter) {
    test::OptionsBarWindow w(seed_two);
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::Rect);
    auto* combo = w.control<QComboBox>("vectorStrokeDashCombo");
    ASSERT_NE(combo, nullptr);
    // The entry that opens the manager carries the data -2. findData returns -1 if there is none,
    // hence the check before the index is used.
    const int manage = combo->findData(-2);
    ASSERT_GE(manage, 0);
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->item(manage)->isEnabled());
    combo->setCurrentIndex(combo->findData(1001));  // "Odd"
    w.settle();
    ASSERT_EQ(combo->currentText(), "Odd");

    DialogAnswerer answers;
    answers.expect("strokePresetManagerDialog", [&](QWidget& dialog) {
        Manager m(dialog);
        // The combo's preset is the one selected.
        EXPECT_EQ(m.current_row(), 9);
        EXPECT_EQ(m.name.text(), "Odd");
        QString question;
        // Only the delete below asks a question, so one queued answer is enough for the whole
        // handler.
        answer_box(answers, QMessageBox::Yes, &question);
        m.click_row(8);
        m.click("strokePresetManagerDeleteButton");  // "Wide" leaves
        // Deleting Wide moves Odd up to row 8 and selects it, so the duplicate is a copy of Odd.
        // That is where the round cap checked further down comes from; only the name and the
        // dashes are replaced here.
        m.click("strokePresetManagerDuplicateButton");
        Manager::type_into(m.name, "Fresh");
        Manager::type_into(m.dashes, "1 3");
        m.click("strokePresetManagerUseButton");
    });
    combo->setCurrentIndex(manage);
    w.settle();
    EXPECT_TRUE(answers.all_answered());
    QStringList saved_items;
    for (int item = 0; item < combo->count(); ++item) {
        // Saved presets have data of 1000 and above, which keeps the built-in and special entries
        // out of the list.
        if (combo->itemData(item).toInt() >= 1000) {
            saved_items.append(combo->itemText(item));
        }
    }
    EXPECT_EQ(saved_items, (QStringList{"Odd", "Fresh"}));
    EXPECT_EQ(combo->currentText(), "Fresh");
    const VectorPaintOptions* paint = vector_paint_options_of(w.bar());
    ASSERT_NE(paint, nullptr);
    ASSERT_TRUE(paint->settings().new_shape_stroke.has_value());
    // Using the preset must change the stroke for new shapes as well as the combo's text.
    EXPECT_EQ(paint->settings().new_shape_stroke->dashes, (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(paint->settings().new_shape_stroke->cap, VectorStrokeCap::round);

    // Closed without a choice: still rebuilt, the stroke unchanged.
    answers.expect("strokePresetManagerDialog", [&](QWidget& dialog) {
        Manager m(dialog);
        // Fresh is now the combo's current preset, so the manager opens with it selected and the
        // delete below needs no row click.
        EXPECT_EQ(m.name.text(), "Fresh");
        QString question;
        answer_box(answers, QMessageBox::Yes, &question);
        m.click("strokePresetManagerDeleteButton");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // The entry is looked up again because the combo has been rebuilt since the first index was
    // taken.
    combo->setCurrentIndex(combo->findData(-2));
    w.settle();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(combo->findText("Fresh"), -1);
    // The stroke keeps dashes 1 3 with a round cap. Without Fresh nothing matches it: Odd has 3 1,
    // and no built-in preset has 1 3.
    EXPECT_EQ(combo->currentText(), "Custom");
    EXPECT_EQ(paint->settings().new_shape_stroke->dashes, (std::vector<double>{1.0, 3.0}));
}

}  // namespace
}  // namespace velmor::ui
