// View > New Guide and New Guide Layout on the real window: the dialogs
// answered as a person would, the document's guides and the undo step
// checked, and the saved layouts read back from the preferences.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include <vector>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/window/guide_dialogs.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;

// Looks a control up by its object name and type. The check is an EXPECT because gtest's ASSERT
// macros only work in functions that return void; the streamed name tells which control was
// missing.
template <typename T>
T* child(QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Ends the dialog with the Accepted result. The cast is unchecked, so the widget handed in must be
// a QDialog.
void accept(QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); }

// Flattens the guides into pairs of orientation number and position, in document order, so that a
// whole list can be compared at once. Vertical is 0 and horizontal 1. Positions count 32 to a
// pixel, so a guide at 100 px reads as 3200.
std::vector<std::pair<int, int>> guides_of(const Document& document) {
    std::vector<std::pair<int, int>> guides;
    for (const DocumentGuide& guide : document.guides()) {
        guides.emplace_back(static_cast<int>(guide.orientation), guide.position);
    }
    return guides;
}

TEST(GuideDialogs, NewGuideAddsAHorizontalGuideAtTheTypedPixels) {
    test::WindowHarness harness;
    harness.add_blank_document(400, 300);
    DialogAnswerer answers;
    // The answer is queued before the command is triggered, because the check right after the
    // trigger expects it to have been used already.
    answers.expect(QStringLiteral("newGuideDialog"), [](QWidget& dialog) {
        auto* orientation = child<QComboBox>(dialog, "newGuideOrientationCombo");
        // The entry is found by its item data, not by its text or place in the list, so
        // relabelling or reordering the combo does not break the test.
        orientation->setCurrentIndex(orientation->findData(1));
        child<UnitSpinBox>(dialog, "newGuidePositionSpin")->setValue(100.0);
        accept(dialog);
    });
    harness.trigger(QStringLiteral("view.new_guide"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(guides_of(harness.window().document()), (std::vector<std::pair<int, int>>{{1, 3200}}));
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("New Guide"));
}

// The sides differ so that the result shows which one was used: 50 percent of the height 300 is
// 150 px, while the width 400 would give 200.
TEST(GuideDialogs, NewGuideInPercentRefersToTheHeightOfAHorizontalGuide) {
    test::WindowHarness harness(
        [](QSettings& settings) { settings.setValue(QStringLiteral("view/rulerUnits"), QStringLiteral("percent")); });
    harness.add_blank_document(400, 300);
    DialogAnswerer answers;
    answers.expect(QStringLiteral("newGuideDialog"), [](QWidget& dialog) {
        auto* orientation = child<QComboBox>(dialog, "newGuideOrientationCombo");
        orientation->setCurrentIndex(orientation->findData(1));
        auto* position = child<UnitSpinBox>(dialog, "newGuidePositionSpin");
        EXPECT_EQ(position->display_unit(), SpinUnit::Percent);
        auto* text = position->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        // Selecting everything first makes the typed digits replace the text that the field opened
        // with.
        text->selectAll();
        QTest::keyClicks(text, QStringLiteral("50"));
        // Makes the spin box parse the typed text now, without waiting for Enter or a loss of
        // focus. The value read next is in pixels although the field shows percent.
        position->interpretText();
        EXPECT_DOUBLE_EQ(position->value(), 150.0);
        accept(dialog);
    });
    harness.trigger(QStringLiteral("view.new_guide"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(guides_of(harness.window().document()), (std::vector<std::pair<int, int>>{{1, 150 * 32}}));
}

TEST(GuideDialogs, BuiltInLayoutsAddTheirGuidesInOneUndoStep) {
    // One built-in layout with the canvas it is tried on. The two counts cover all guides expected
    // afterwards, while first_positions holds only the leading ones, in document order and in
    // 32nds of a pixel.
    struct Case {
        const char* preset;
        int width;
        int height;
        std::size_t vertical;
        std::size_t horizontal;
        std::vector<int> first_positions;
    };
    // The grid splits 1000 x 600 at 500 px and 300 px, which are 16000 and 9600. Twelve columns
    // have 11 gutters of 20 px, so on 1180 px each column is (1180 − 220) / 12 = 80 px wide. A
    // guide on both sides of each gutter makes 22, starting at 80, 100, 180 and 200 px.
    const Case cases[] = {
        {"2 x 2 Grid", 1000, 600, 1, 1, {16000, 9600}},
        {"12 Columns, 20 px Gutter", 1180, 200, 22, 0, {80 * 32, 100 * 32, 180 * 32, 200 * 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        test::WindowHarness harness;
        DocumentSession& session = harness.add_blank_document(c.width, c.height);
        // Written straight into the document, so it adds no undo step of its own. It is there to
        // be cleared by the layout and brought back by the undo.
        session.document.guides().push_back({GuideOrientation::vertical, 32});
        // Counted before the command runs; clearing the old guide and adding the new ones must
        // together raise it by exactly one.
        const std::size_t steps = session.history.undo_states.size();
        DialogAnswerer answers;
        answers.expect(QStringLiteral("newGuideLayoutDialog"), [&c](QWidget& dialog) {
            auto* combo = child<QComboBox>(dialog, "newGuideLayoutPresetCombo");
            combo->setCurrentIndex(combo->findText(QString::fromLatin1(c.preset)));
            child<QCheckBox>(dialog, "newGuideLayoutClearExistingCheck")->setChecked(true);
            accept(dialog);
        });
        harness.trigger(QStringLiteral("view.new_guide_layout"));
        ASSERT_TRUE(answers.all_answered());
        const Document& document = harness.window().document();
        std::size_t vertical = 0;
        std::vector<int> positions;
        for (const DocumentGuide& guide : document.guides()) {
            vertical += guide.orientation == GuideOrientation::vertical ? 1 : 0;
            positions.push_back(guide.position);
        }
        EXPECT_EQ(vertical, c.vertical);
        EXPECT_EQ(document.guides().size() - vertical, c.horizontal);
        // Cuts the list to the part being compared. If there were too few guides, this would pad
        // with zeros and the comparison would fail instead of reading past the end.
        positions.resize(c.first_positions.size());
        EXPECT_EQ(positions, c.first_positions);
        EXPECT_EQ(session.history.undo_states.size(), steps + 1);
        EXPECT_EQ(session.history.current_label, QStringLiteral("New Guide Layout"));
        // The old guide comes back with one undo.
        harness.trigger(QStringLiteral("edit.undo"));
        EXPECT_EQ(guides_of(harness.window().document()), (std::vector<std::pair<int, int>>{{0, 32}}));
    }
}

TEST(GuideDialogs, SavedLayoutsAreStoredAndBuiltInNamesRefused) {
    test::WindowHarness harness;
    harness.add_blank_document(1000, 600);
    DialogAnswerer answers;
    // Builds an answer that types the given name and accepts. The returned lambda keeps only the
    // pointer, so the text must outlive it, as the string literals used here do.
    const auto name_answer = [](const char* name) {
        return [name](QWidget& input) {
            static_cast<QInputDialog&>(input).setTextValue(QString::fromUtf8(name));
            static_cast<QInputDialog&>(input).accept();
        };
    };
    // The answerer is captured by reference because saving opens further dialogs while this one is
    // still up, and their answers are queued from inside this one.
    answers.expect(QStringLiteral("newGuideLayoutDialog"), [&answers, &name_answer](QWidget& dialog) {
        child<QSpinBox>(dialog, "newGuideLayoutColumnsSpin")->setValue(5);
        child<QSpinBox>(dialog, "newGuideLayoutRowsSpin")->setValue(0);
        child<UnitSpinBox>(dialog, "newGuideLayoutColumnGutterSpin")->setValue(12.5);
        auto* combo = child<QComboBox>(dialog, "newGuideLayoutPresetCombo");
        // Changing the fields has moved the combo off any named preset.
        EXPECT_EQ(combo->currentText(), QStringLiteral("Custom"));
        auto* save = child<QPushButton>(dialog, "newGuideLayoutSavePresetButton");
        // A built-in name but for case, then a name of our own.
        answers.expect(QStringLiteral("newGuideLayoutSavePresetNameDialog"), name_answer("2 COLUMNS"));
        // The refusal follows the name dialog within the same click, so both answers must be
        // queued before the button is pressed. The message quotes the name as it was typed, not
        // the built-in spelling.
        answers.expect(QStringLiteral("newGuideLayoutPresetNameMessageBox"), [](QWidget& box) {
            EXPECT_EQ(static_cast<QMessageBox&>(box).text(),
                      QStringLiteral("\"2 COLUMNS\" is a built-in preset. Choose another name."));
            static_cast<QMessageBox&>(box).done(QMessageBox::Ok);
        });
        save->click();
        // The outer spaces are dropped and the inner run shrinks to one, so the preset is listed
        // and stored as "Five wide".
        answers.expect(QStringLiteral("newGuideLayoutSavePresetNameDialog"), name_answer("  Five   wide "));
        save->click();
        EXPECT_EQ(combo->currentText(), QStringLiteral("Five wide"));
        EXPECT_TRUE(child<QPushButton>(dialog, "newGuideLayoutDeletePresetButton")->isEnabled());
        // Cancelling the layout dialog adds no guides but keeps the preset, which was stored when
        // it was saved.
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger(QStringLiteral("view.new_guide_layout"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(harness.window().document().guides().empty());

    // All user presets share one setting, a JSON array with one object for each preset.
    const QJsonDocument stored =
        QJsonDocument::fromJson(harness.setting(QStringLiteral("view/guideLayoutUserPresets")).toByteArray());
    ASSERT_TRUE(stored.isArray());
    ASSERT_EQ(stored.array().size(), 1);
    const QJsonObject preset = stored.array().at(0).toObject();
    EXPECT_EQ(preset.value(QStringLiteral("name")).toString(), QStringLiteral("Five wide"));
    EXPECT_EQ(preset.value(QStringLiteral("unit")).toString(), QStringLiteral("px"));
    EXPECT_EQ(preset.value(QStringLiteral("columns")).toInt(), 5);
    EXPECT_EQ(preset.value(QStringLiteral("columnGutter")).toDouble(), 12.5);
    EXPECT_FALSE(preset.value(QStringLiteral("clearExisting")).toBool());

    // Opened again, the dialog offers it and deleting it removes the key.
    DialogAnswerer again;
    again.expect(QStringLiteral("newGuideLayoutDialog"), [&again](QWidget& dialog) {
        auto* combo = child<QComboBox>(dialog, "newGuideLayoutPresetCombo");
        const int index = combo->findText(QStringLiteral("Five wide"));
        ASSERT_GE(index, 0);
        // A saved preset is identified by "user:" and a number, here 0 for the only one; the
        // built-in entries are not saved in this setting.
        EXPECT_EQ(combo->itemData(index).toString(), QStringLiteral("user:0"));
        combo->setCurrentIndex(index);
        // Picking the preset has loaded its values back into the fields.
        EXPECT_EQ(child<QSpinBox>(dialog, "newGuideLayoutColumnsSpin")->value(), 5);
        again.expect(QStringLiteral("newGuideLayoutDeletePresetMessageBox"),
                     [](QWidget& box) { static_cast<QMessageBox&>(box).done(QMessageBox::Yes); });
        child<QPushButton>(dialog, "newGuideLayoutDeletePresetButton")->click();
        EXPECT_EQ(combo->findText(QStringLiteral("Five wide")), -1);
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger(QStringLiteral("view.new_guide_layout"));
    EXPECT_TRUE(again.all_answered());
    // Deleting the last preset removes the setting altogether; an empty array left behind would
    // still be a valid value and fail here.
    EXPECT_FALSE(harness.setting(QStringLiteral("view/guideLayoutUserPresets")).isValid());
}

// The seeded 3 columns and 0 rows open on the matching built-in preset. The margin of −4 does not
// prevent that match and is stored as 0 on accept.
TEST(GuideDialogs, LastUsedValuesOpenOnTheirPresetAndAreStoredOnAccept) {
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("view/guideLayoutColumns"), 3);
        settings.setValue(QStringLiteral("view/guideLayoutRows"), 0);
        settings.setValue(QStringLiteral("view/guideLayoutMarginTop"), -4);
        // A damaged preset list starts empty.
        settings.setValue(QStringLiteral("view/guideLayoutUserPresets"), QByteArray("{oops"));
    });
    harness.add_blank_document(300, 100);
    DialogAnswerer answers;
    answers.expect(QStringLiteral("newGuideLayoutDialog"), [](QWidget& dialog) {
        auto* combo = child<QComboBox>(dialog, "newGuideLayoutPresetCombo");
        EXPECT_EQ(combo->currentText(), QStringLiteral("3 Columns"));
        // The count covers the built-in entries and Custom, so one entry taken from the damaged
        // list would change it.
        EXPECT_EQ(combo->count(), 8);
        // One changed field is enough to leave the preset. The gutter also doubles the guides:
        // three columns have two inner divisions, and a guide on each side of both gutters makes
        // four.
        child<UnitSpinBox>(dialog, "newGuideLayoutColumnGutterSpin")->setValue(1.0);
        EXPECT_EQ(combo->currentText(), QStringLiteral("Custom"));
        accept(dialog);
    });
    harness.trigger(QStringLiteral("view.new_guide_layout"));
    EXPECT_EQ(harness.setting(QStringLiteral("view/guideLayoutColumns")).toInt(), 3);
    EXPECT_EQ(harness.setting(QStringLiteral("view/guideLayoutColumnGutter")).toDouble(), 1.0);
    EXPECT_EQ(harness.setting(QStringLiteral("view/guideLayoutMarginTop")).toDouble(), 0.0);
    // Cells of (300 − 2) / 3 pixels with a one-pixel gutter after each division.
    EXPECT_EQ(harness.window().document().guides().size(), 4u);
}

// No answers are queued, since none of these commands should get as far as a dialog. The empty
// session store shows that none of them creates a document either.
TEST(GuideDialogs, DoNothingWithoutADocument) {
    test::WindowHarness harness;
    harness.trigger(QStringLiteral("view.new_guide"));
    harness.trigger(QStringLiteral("view.new_guide_layout"));
    harness.trigger(QStringLiteral("view.clear_guides"));
    harness.trigger(QStringLiteral("view.clear_selected_guides"));
    EXPECT_EQ(harness.window().session_store().sessions().size(), 0u);
}

}  // namespace
}  // namespace velmor::ui
