// The recognition engine choice where the window offers it: the Tools page
// of Preferences, stored on OK only, and the engine choice dialog, each with
// both scripted engines and with none.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <functional>

#include "ai/inference.h"
#include "support/dialog_child.h"
#include "support/ocr_engines.h"
#include "support/window_harness.h"
#include "ui/window/ocr_dialogs/ocr_choice_dialog.h"

namespace velmor::ui {
namespace {

// The tests here script a dialog before they open it: the answer is registered, the command or
// request opens the dialog, the answer reads its widgets and closes it, and the stored settings
// are compared afterwards. The page is found by the key its list item holds under UserRole, so its
// row and its visible label may change freely. With no matching item the failure is recorded but
// the function returns normally, so the caller's answer still runs and can close the dialog.
void show_tools_page(QWidget& dialog) {
    auto& list = test::dialog_child<QListWidget>(dialog, "preferencesPageList");
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->data(Qt::UserRole).toString() == QLatin1String("tools")) {
            list.setCurrentRow(row);
            return;
        }
    }
    ADD_FAILURE() << "no Tools page";
}

// Clicks the real button, so the dialog goes through its own OK or Cancel handling.
// QDialogButtonBox::button() gives null for a button the box does not have, so `which` must be one
// that the preferences box offers.
void press(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    test::dialog_child<QDialogButtonBox>(dialog, "preferencesButtonBox").button(which)->click();
}

// The answer has to be registered before the command is triggered, so that it is waiting when the
// dialog opens. Each answer passed in by these tests ends with press(). The closing check matters
// because the expectations inside an answer do not run at all if the dialog fails to appear.
void run_preferences(test::WindowHarness& harness, const std::function<void(QWidget&)>& answer) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorPreferencesDialog"), [&](QWidget& dialog) {
        show_tools_page(dialog);
        answer(dialog);
    });
    harness.trigger(QStringLiteral("file.preferences"));
    EXPECT_TRUE(answers.all_answered());
}

// Three openings share one harness, so each sees what the one before it stored: a language change
// dropped by Cancel, the same change kept by OK, then a look at the combo with nothing touched.
TEST(PreferencesToolsPage, TheTextRecognitionGroupStoresTheEngineAndLanguageOnOkOnly) {
    const test::ScopedEngines engines(test::both_engines());
    test::WindowHarness harness;
    // The absence of the object selection group checked below depends on this, so the test stops
    // here if segmentation is available.
    ASSERT_FALSE(ai::segmentation_available());
    run_preferences(harness, [](QWidget& dialog) {
        EXPECT_EQ(dialog.findChild<QFrame*>(QStringLiteral("preferencesObjectSelectionModelGroup")), nullptr);
        auto& group = test::dialog_child<QFrame>(dialog, "preferencesOcrGroup");
        EXPECT_EQ(test::dialog_child<QLabel>(group, "preferencesOcrHeading").text(), QStringLiteral("Text Recognition"));
        EXPECT_EQ(group.findChild<QLabel*>(QStringLiteral("preferencesOcrModelsStatus")), nullptr);
        auto& engine = test::dialog_child<QComboBox>(group, "preferencesOcrEngineCombo");
        EXPECT_EQ(engine.count(), 2);
        EXPECT_EQ(engine.currentData().toString(), QStringLiteral("fake"));
        // A change has to be pending when Cancel is pressed; otherwise the empty setting
        // afterwards would prove nothing.
        test::dialog_child<QComboBox>(group, "preferencesOcrLanguageCombo").setCurrentIndex(1);
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(harness.setting(QStringLiteral("ocr/engine")).isValid());
    run_preferences(harness, [](QWidget& dialog) {
        test::dialog_child<QComboBox>(dialog, "preferencesOcrLanguageCombo").setCurrentIndex(1);
        press(dialog, QDialogButtonBox::Ok);
    });
    // The engine was not touched in the dialog, yet OK writes it together with the language.
    EXPECT_EQ(harness.setting(QStringLiteral("ocr/engine")).toString(), QStringLiteral("fake"));
    EXPECT_EQ(harness.setting(QStringLiteral("ocr/language")).toString(), QStringLiteral("de-DE"));
    // The next opening starts from what was stored.
    run_preferences(harness, [](QWidget& dialog) {
        EXPECT_EQ(test::dialog_child<QComboBox>(dialog, "preferencesOcrLanguageCombo").currentData().toString(),
                  QStringLiteral("de-DE"));
        press(dialog, QDialogButtonBox::Cancel);
    });
}

TEST(PreferencesToolsPage, WithNoEngineTheGroupExplainsAndOkStoresNothing) {
    const test::ScopedEngines engines({});
    test::WindowHarness harness;
    run_preferences(harness, [](QWidget& dialog) {
        EXPECT_FALSE(test::dialog_child<QComboBox>(dialog, "preferencesOcrEngineCombo").isEnabled());
        EXPECT_TRUE(test::dialog_child<QLabel>(dialog, "preferencesOcrUnavailableNote")
                        .text()
                        .contains(QStringLiteral("tesseract-ocr-eng")));
        // OK rather than Cancel, so that the two missing settings show that even an accepted
        // dialog writes nothing when there is no engine to choose.
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_FALSE(harness.setting(QStringLiteral("ocr/engine")).isValid());
    EXPECT_FALSE(harness.setting(QStringLiteral("ocr/language")).isValid());
}

TEST(OcrChoiceDialog, OkFollowsThePickerAndAnAcceptedChoiceIsStoredAndResolved) {
    test::WindowHarness harness;
    // The first field is the prefix of the dialog's object names: bookOcr gives bookOcrDialog,
    // bookOcrNote and bookOcrOkButton. The fourth is the prefix of the picker's two combos, and
    // the last is the label of the OK button.
    const OcrChoiceRequest request{QStringLiteral("bookOcr"), QStringLiteral("Text Recognition"),
                                   QStringLiteral("Choose how pages are read."), QStringLiteral("bookOcrPicker"),
                                   QStringLiteral("Use")};
    {
        const test::ScopedEngines engines(test::both_engines());
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("bookOcrDialog"), [](QWidget& dialog) {
            EXPECT_EQ(test::dialog_child<QLabel>(dialog, "bookOcrNote").text(),
                      QStringLiteral("Choose how pages are read."));
            auto& ok = test::dialog_child<QPushButton>(dialog, "bookOcrOkButton");
            EXPECT_EQ(ok.text(), QStringLiteral("Use"));
            EXPECT_TRUE(ok.isEnabled());
            // The second engine cannot be accepted, so OK is disabled. Going back to index 0 has
            // to enable it again, because click() on a disabled button does nothing and would not
            // close the dialog.
            test::dialog_child<QComboBox>(dialog, "bookOcrPickerEngineCombo").setCurrentIndex(1);
            EXPECT_FALSE(ok.isEnabled());
            test::dialog_child<QComboBox>(dialog, "bookOcrPickerEngineCombo").setCurrentIndex(0);
            test::dialog_child<QComboBox>(dialog, "bookOcrPickerLanguageCombo").setCurrentIndex(1);
            ok.click();
        });
        const OcrChoice choice = request_ocr_choice(&harness.window(), request);
        EXPECT_TRUE(answers.all_answered());
        ASSERT_NE(choice.engine, nullptr);
        EXPECT_EQ(choice.engine->id(), "fake");
        EXPECT_EQ(choice.language, "de-DE");
        EXPECT_EQ(ocr_choice_summary(choice), QStringLiteral("Scripted test engine, German (Germany)"));
        EXPECT_EQ(harness.setting(QStringLiteral("ocr/language")).toString(), QStringLiteral("de-DE"));
        // A language code without a known name appears in the summary as it is.
        EXPECT_EQ(ocr_choice_summary(OcrChoice{choice.engine, "xx"}), QStringLiteral("Scripted test engine, xx"));
    }
    {
        const test::ScopedEngines engines({});
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("bookOcrDialog"), [](QWidget& dialog) {
            EXPECT_FALSE(test::dialog_child<QPushButton>(dialog, "bookOcrOkButton").isEnabled());
            // The disabled button cannot be clicked, so the dialog is accepted directly. Even then
            // the request must come back with a null engine.
            static_cast<QDialog&>(dialog).accept();
        });
        EXPECT_EQ(request_ocr_choice(&harness.window(), request).engine, nullptr);
        EXPECT_TRUE(ocr_choice_summary(OcrChoice{}).isEmpty());
    }
}

}  // namespace
}  // namespace velmor::ui
