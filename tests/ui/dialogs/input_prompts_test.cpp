// The text and integer prompts at the window, the smoothing combo's value, the
// shared messages and the levels settings sanitizer.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "core/adjust/levels_curves.h"
#include "core/model/document.h"
#include "support/window_harness.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/dialogs/ui_messages.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// The call asks for value 500 and step 0 in the range 0 to 100. The dialog must open at 100 with a
// step of 1, so one Key_Down and Return give 99.
TEST(InputPrompts, TheIntegerPromptClampsItsValueAndStep) {
    WindowHarness harness;
    DialogAnswerer answerer;
    int shown_value = -1;
    int shown_step = -1;
    bool selected = false;
    // The answer is registered before the prompt is requested, because the request returns only
    // once the dialog has been answered. The starting values of -1 and false make the later checks
    // fail if this lambda never ran.
    answerer.expect("kitIntegerPrompt", [&](QWidget& dialog) {
        auto* spin = dialog.findChild<QSpinBox*>(QStringLiteral("integerInputSpin"));
        // ASSERT_NE returns from the lambda alone, so the checks after the request still run.
        ASSERT_NE(spin, nullptr);
        shown_value = spin->value();
        shown_step = spin->singleStep();
        // The selected text must be the whole number, so that typing replaces it instead of adding
        // digits to it.
        selected = spin->findChild<QLineEdit*>()->selectedText() == QStringLiteral("100");
        QTest::keyClick(spin, Qt::Key_Down);
        QTest::keyClick(spin, Qt::Key_Return);
    });
    const std::optional<int> answer =
        request_integer_input(&harness.window(), QStringLiteral("kitIntegerPrompt"), QStringLiteral("Columns"),
                              QStringLiteral("Count:"), 500, 0, 100, 0);
    EXPECT_EQ(shown_value, 100);
    EXPECT_EQ(shown_step, 1);
    EXPECT_TRUE(selected);
    EXPECT_EQ(answer, std::optional<int>(99));

    // Value 5 and step 4 are both usable here, so an empty result can come only from the Escape
    // key.
    answerer.expect("kitIntegerPrompt", [](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_FALSE(request_integer_input(&harness.window(), QStringLiteral("kitIntegerPrompt"), QStringLiteral("Columns"),
                                       QStringLiteral("Count:"), 5, 0, 100, 4)
                     .has_value());
    EXPECT_TRUE(answerer.all_answered());
}

TEST(InputPrompts, TheTextPromptReturnsTheTextOnlyWhenAccepted) {
    WindowHarness harness;
    DialogAnswerer answerer;
    answerer.expect("kitTextPrompt", [](QWidget& dialog) {
        // qobject_cast gives null for a dialog of another class, so the next line also proves that
        // the prompt is a QInputDialog.
        auto* input = qobject_cast<QInputDialog*>(&dialog);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->textValue(), QStringLiteral("Layer 1"));
        // The ampersand must come back as typed, not be taken as a mnemonic marker or be escaped.
        input->setTextValue(QStringLiteral("Sky & Sea"));
        input->accept();
    });
    EXPECT_EQ(request_text_input(&harness.window(), QStringLiteral("kitTextPrompt"), QStringLiteral("Rename"),
                                 QStringLiteral("Name:"), QStringLiteral("Layer 1")),
              std::optional<QString>(QStringLiteral("Sky & Sea")));
    // The field still holds "Layer 1" on reject, yet the result must be empty and not that text.
    // This lets a caller tell a cancelled prompt from an unchanged name.
    answerer.expect("kitTextPrompt", [](QWidget& dialog) { qobject_cast<QDialog*>(&dialog)->reject(); });
    EXPECT_FALSE(request_text_input(&harness.window(), QStringLiteral("kitTextPrompt"), QStringLiteral("Rename"),
                                    QStringLiteral("Name:"), QStringLiteral("Layer 1"))
                     .has_value());
}

TEST(TextSmoothingCombo, ValuesAreClampedAndFallBackToTheDefault) {
    // A null combo reads as the default 3, and setting a value on it does nothing.
    EXPECT_EQ(text_smoothing_combo_value(nullptr), 3);
    set_text_smoothing_combo_value(nullptr, 4);
    QComboBox combo;
    combo.addItem("None", 0);
    combo.addItem("Sharp", 3);
    combo.addItem("Strong", 16);
    // The spy is attached after the items are added, because adding the first item to an empty
    // combo already changes the index and emits.
    QSignalSpy changes(&combo, &QComboBox::currentIndexChanged);
    struct Case {
        int value;
        int selected;
    };
    // Values are first limited to 0 to 16, then looked up in the item data: 20 becomes 16 and -4
    // becomes 0, while 7 is in range but has no item and falls back to 3.
    const Case cases[] = {{20, 16}, {0, 0}, {-4, 0}, {7, 3}, {16, 16}};
    for (const Case& each : cases) {
        set_text_smoothing_combo_value(&combo, each.value);
        EXPECT_EQ(text_smoothing_combo_value(&combo), each.selected) << each.value;
    }
    // The setter moves the selection without emitting currentIndexChanged. This is checked before
    // removeItem, which emits when it takes away the current entry.
    EXPECT_EQ(changes.count(), 0);
    // Without the item for 16, the value 20 is still limited to 16, finds no match and ends at the
    // default 3.
    combo.removeItem(2);
    set_text_smoothing_combo_value(&combo, 20);
    EXPECT_EQ(text_smoothing_combo_value(&combo), 3);
    // Now neither the wanted 9 nor the default 3 is in the list, which leaves the entry at index 0
    // current.
    combo.removeItem(1);
    combo.addItem("Crisp", 5);
    set_text_smoothing_combo_value(&combo, 9);
    EXPECT_EQ(combo.currentIndex(), 0);
    combo.addItem("Word", QStringLiteral("smooth"));
    combo.setCurrentIndex(2);
    EXPECT_EQ(text_smoothing_combo_value(&combo), 3) << "data that is not a number";
    // Reading limits the value too: item data of 40 is reported as 16.
    combo.addItem("Big", 40);
    combo.setCurrentIndex(3);
    EXPECT_EQ(text_smoothing_combo_value(&combo), 16);
}

TEST(UiMessages, AdjustmentNamesAndMessages) {
    EXPECT_EQ(localized_adjustment_display_name(AdjustmentKind::levels), "Levels");
    EXPECT_EQ(localized_adjustment_display_name(AdjustmentKind::black_white), "Black & White");
    EXPECT_EQ(localized_adjustment_display_name(AdjustmentKind::vibrance), "Vibrance");
    // A value outside the named kinds gets the general word instead of an empty string.
    EXPECT_EQ(localized_adjustment_display_name(static_cast<AdjustmentKind>(16)), "Adjustment");
    EXPECT_EQ(smart_filter_unmodeled_settings_message(),
              "Velmor can't edit this filter's settings. It is preserved unchanged.");
    // These four checks compare just the start or the end of each text, so the wording between can
    // change without breaking them.
    EXPECT_TRUE(smart_filter_unmodeled_left_after_delete_message().startsWith("Deleting this filter"));
    EXPECT_TRUE(smart_filter_unmodeled_left_running_message().endsWith("or hide all Smart Filters."));
    EXPECT_TRUE(smart_filter_unmodeled_stack_settings_message().startsWith("This stack runs Smart Filters"));
    EXPECT_TRUE(smart_filter_unmodeled_show_message().endsWith("when the file is opened there."));
}

TEST(UiMessages, SanitizedLevelsClampEveryRecordAndResetTheFifth) {
    LevelsAdjustment levels;
    levels.channel = LevelsChannel::green;
    // The first value lies above the second here, and the others are far out of range, so the
    // clamp has to correct the whole record.
    levels.master = {300, 10, 5000, -3, 400};
    levels.red = {10, 5, 50, 0, 255};
    levels.green = {0, 255, 100, 0, 255};
    levels.blue = {-20, 999, 1, 30, 20};
    // This record is in a usable order, first value below second, and is still reset below. The
    // reset therefore depends on the channel and not on bad numbers.
    levels.black_ink = {40, 200, 150, 10, 240};
    const LevelsAdjustment sanitized = sanitized_levels_adjustment(levels);
    EXPECT_EQ(sanitized.channel, LevelsChannel::green);
    EXPECT_EQ(sanitized.master, clamp_levels_record(levels.master));
    // The second value must stay above the first: with 10 first, 5 is raised to 11, and the other
    // three values are kept. This literal pins the rule, while master and blue are compared with
    // clamp_levels_record itself.
    EXPECT_EQ(sanitized.red, (LevelsRecord{10, 11, 50, 0, 255}));
    // A record that is already valid must pass through unchanged.
    EXPECT_EQ(sanitized.green, levels.green);
    EXPECT_EQ(sanitized.blue, clamp_levels_record(levels.blue));
    EXPECT_EQ(sanitized.black_ink, LevelsRecord{});
}

}  // namespace
}  // namespace velmor::ui
