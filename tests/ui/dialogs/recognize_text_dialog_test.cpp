// The Recognize Text dialog and its PDF import form, answered by object name:
// what it opens on from the stored choices and the context, what it returns
// and what it writes back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include "support/dialog_child.h"
#include "support/ocr_engines.h"
#include "support/window_harness.h"
#include "ui/dialogs/recognize_text_dialog.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Opens the real dialog against a temporary settings folder and a scripted engine list, and checks
// three things about it: the state it opens in, the choice it returns and the keys it writes. A
// test seeds settings first, then calls run() with a context and an answer; the answer inspects
// and changes the widgets and closes the dialog, and the returned choice and the settings are
// compared afterwards. The last test needs no dialog and reads stored choices directly, under a
// settings folder of its own.
class RecognizeTextDialogTest : public ::testing::Test {
protected:
    // The folder and the engine list are members, so both are in place before a test body runs;
    // the destructor clears the root before the folder goes.
    RecognizeTextDialogTest() { set_app_settings_root(settings_.path()); }
    ~RecognizeTextDialogTest() override { set_app_settings_root(QString()); }

    // Each call uses a short-lived settings object, so the value is written out before the dialog
    // opens its own.
    static void seed(const char* key, const QVariant& value) { app_settings().setValue(QLatin1String(key), value); }
    static QVariant stored(const char* key) { return app_settings().value(QLatin1String(key)); }

    // Shows the dialog that belongs to the context's kind and hands it to the answer. The request
    // blocks until the dialog closes, so the answer must end in a click on OK, accept() or
    // reject(). Capturing it by reference works because it is used up before this function
    // returns.
    std::optional<RecognizeTextChoice> run(const RecognizeTextDialogContext& context,
                                           const std::function<void(QDialog&)>& answer) {
        test::DialogAnswerer answerer;
        const char* name =
            context.kind == RecognizeTextDialogKind::pdf_import ? "pdfImportOcrOptionsDialog" : "recognizeTextDialog";
        answerer.expect(QLatin1String(name), [&](QWidget& dialog) { answer(static_cast<QDialog&>(dialog)); });
        std::optional<RecognizeTextChoice> choice = request_recognize_text(nullptr, context);
        // Catches a request that returned without showing the expected dialog; otherwise the
        // expectations inside the answer would be skipped unnoticed.
        EXPECT_TRUE(answerer.all_answered());
        return choice;
    }

    QTemporaryDir settings_;
    // Covers the whole test. A test that wants other engines puts a second list on top for its own
    // scope.
    const test::ScopedEngines engines_{test::both_engines()};
};

QComboBox& combo(QDialog& dialog, const char* name) { return test::dialog_child<QComboBox>(dialog, name); }
QPushButton& ok_of(QDialog& dialog) {
    return *dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// With a layer and a selection present, all three sources are offered: selection, layer and whole
// image.
const RecognizeTextDialogContext kLayerAndSelection{true, true, QStringLiteral("DejaVu Sans"),
                                                    RecognizeTextDialogKind::recognize};

TEST_F(RecognizeTextDialogTest, WithNothingStoredASelectionOpensOnItAndTheDefaults) {
    // The stored source is there to be overruled: the dialog must still open on the selection.
    seed("ocr/source", QStringLiteral("image"));
    const auto choice = run(kLayerAndSelection, [](QDialog& dialog) {
        EXPECT_EQ(combo(dialog, "recognizeTextSourceCombo").count(), 3);
        EXPECT_EQ(combo(dialog, "recognizeTextSourceCombo").currentText(), QStringLiteral("Selection"));
        EXPECT_EQ(combo(dialog, "recognizeTextResultCombo").currentText(), QStringLiteral("Text layers over the image"));
        EXPECT_EQ(combo(dialog, "recognizeTextGroupingCombo").currentText(), QStringLiteral("One per block of text"));
        EXPECT_EQ(test::dialog_child<QFontComboBox>(dialog, "recognizeTextFontCombo").currentFont().family(),
                  QStringLiteral("DejaVu Sans"));
        EXPECT_TRUE(test::dialog_child<QCheckBox>(dialog, "recognizeTextMatchStyleCheck").isChecked());
        EXPECT_EQ(ok_of(dialog).text(), QStringLiteral("Recognize"));
        EXPECT_TRUE(ok_of(dialog).isEnabled());
        // Each row moved here has its counterpart below: grouping row 1 is lines, engine row 0 is
        // "fake" and language row 1 is de-DE.
        combo(dialog, "recognizeTextGroupingCombo").setCurrentIndex(1);
        combo(dialog, "recognizeTextEngineCombo").setCurrentIndex(0);
        combo(dialog, "recognizeTextLanguageCombo").setCurrentIndex(1);
        ok_of(dialog).click();
    });
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->source, OcrSource::selection);
    EXPECT_EQ(choice->layer_mode, OcrLayerMode::visible);
    EXPECT_FALSE(choice->copy_to_clipboard);
    EXPECT_EQ(choice->grouping, OcrGrouping::lines);
    EXPECT_EQ(choice->engine_id, QStringLiteral("fake"));
    EXPECT_EQ(choice->language_tag, QStringLiteral("de-DE"));
    // The font was left at the context's family, so the choice carries an empty one and the key
    // stays absent. A later dialog can then follow the default of its own context.
    EXPECT_TRUE(choice->font_family.isEmpty()) << "the default family is not stored";
    EXPECT_EQ(stored("ocr/engine").toString(), QStringLiteral("fake"));
    EXPECT_EQ(stored("ocr/language").toString(), QStringLiteral("de-DE"));
    EXPECT_EQ(stored("ocr/result").toString(), QStringLiteral("visible"));
    EXPECT_EQ(stored("ocr/source").toString(), QStringLiteral("selection"));
    EXPECT_EQ(stored("ocr/grouping").toString(), QStringLiteral("lines"));
    EXPECT_TRUE(stored("ocr/matchStyle").toBool());
    EXPECT_FALSE(stored("ocr/fontFamily").isValid());
}

TEST_F(RecognizeTextDialogTest, TheClipboardResultDisablesTheLayerRowsAndAStoredFamilyStaysUntouched) {
    seed("ocr/result", QStringLiteral("clipboard"));
    // There is no layer in this context, so the stored source cannot be used and the whole image
    // takes its place.
    seed("ocr/source", QStringLiteral("layer"));
    // A family that is not installed cannot be shown by the font box, yet it must survive an OK in
    // which the user did not touch the font.
    seed("ocr/fontFamily", QStringLiteral("No Such Family Anywhere"));
    const RecognizeTextDialogContext nothing{false, false, QStringLiteral("DejaVu Sans"),
                                             RecognizeTextDialogKind::recognize};
    const auto choice = run(nothing, [](QDialog& dialog) {
        EXPECT_EQ(combo(dialog, "recognizeTextSourceCombo").count(), 1);
        EXPECT_EQ(combo(dialog, "recognizeTextSourceCombo").currentText(), QStringLiteral("Whole image"));
        EXPECT_EQ(combo(dialog, "recognizeTextResultCombo").currentText(),
                  QStringLiteral("Copy the text to the clipboard"));
        EXPECT_FALSE(combo(dialog, "recognizeTextGroupingCombo").isEnabled());
        EXPECT_FALSE(test::dialog_child<QFontComboBox>(dialog, "recognizeTextFontCombo").isEnabled());
        EXPECT_FALSE(test::dialog_child<QCheckBox>(dialog, "recognizeTextMatchStyleCheck").isEnabled());
        // Leaving the clipboard result turns the layer rows on again at once; row 2 is the hidden
        // text layer result.
        combo(dialog, "recognizeTextResultCombo").setCurrentIndex(2);
        EXPECT_TRUE(combo(dialog, "recognizeTextGroupingCombo").isEnabled());
        ok_of(dialog).click();
    });
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->source, OcrSource::image);
    EXPECT_EQ(choice->layer_mode, OcrLayerMode::hidden);
    EXPECT_EQ(choice->font_family, QStringLiteral("No Such Family Anywhere"));
    EXPECT_EQ(stored("ocr/fontFamily").toString(), QStringLiteral("No Such Family Anywhere"));
    EXPECT_EQ(stored("ocr/result").toString(), QStringLiteral("hidden"));
}

TEST_F(RecognizeTextDialogTest, CancelWritesNothingNotEvenTheEngine) {
    const auto choice = run(kLayerAndSelection, [](QDialog& dialog) {
        // A change is made before the cancel, so the test would notice an engine picker that
        // stores as soon as its selection moves.
        combo(dialog, "recognizeTextLanguageCombo").setCurrentIndex(1);
        dialog.reject();
    });
    EXPECT_FALSE(choice.has_value());
    // The folder started empty and nothing was seeded, so any key found here would have been
    // written by the dialog.
    EXPECT_TRUE(app_settings().allKeys().isEmpty());
}

TEST_F(RecognizeTextDialogTest, ThePdfImportFormKeepsItsOwnResultAndNoSource) {
    const RecognizeTextDialogContext pdf{false, false, QString(), RecognizeTextDialogKind::pdf_import};
    const auto choice = run(pdf, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Text Recognition Options"));
        // Searched for directly because the source row is expected to be absent in this form.
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("recognizeTextSourceCombo")), nullptr);
        EXPECT_EQ(combo(dialog, "recognizeTextResultCombo").count(), 3);
        EXPECT_EQ(combo(dialog, "recognizeTextResultCombo").currentText(),
                  QStringLiteral("Hidden text layers, page unchanged"));
        combo(dialog, "recognizeTextResultCombo").setCurrentIndex(2);
        ok_of(dialog).click();
    });
    ASSERT_TRUE(choice.has_value());
    // Without a source row the choice still carries a source, the whole image.
    EXPECT_EQ(choice->source, OcrSource::image);
    EXPECT_EQ(choice->layer_mode, OcrLayerMode::replace);
    EXPECT_EQ(stored("imports/pdfOcrResult").toString(), QStringLiteral("replace"));
    // The form keeps its result under its own key, so importing a PDF does not change what the
    // Recognize Text dialog opens on.
    EXPECT_FALSE(stored("ocr/result").isValid());
    EXPECT_FALSE(stored("ocr/source").isValid());
    EXPECT_EQ(stored_pdf_import_ocr_choice().layer_mode, OcrLayerMode::replace);
}

TEST_F(RecognizeTextDialogTest, WithNoUsableEngineRecognizeStaysDisabled) {
    // Takes the place of the fixture's engines until the end of this test.
    const test::ScopedEngines none({});
    const auto choice = run(kLayerAndSelection, [](QDialog& dialog) {
        EXPECT_FALSE(ok_of(dialog).isEnabled());
        // accept() gets past the disabled button, as a click could not. The request must still
        // return no choice and store nothing.
        dialog.accept();
    });
    EXPECT_FALSE(choice.has_value());
    EXPECT_FALSE(stored("ocr/result").isValid());
}

TEST(OcrStoredChoices, TokensAndStoredValuesFallBackAsTheyShould) {
    // A value outside the enum gets the layer token instead of an empty one.
    EXPECT_EQ(ocr_source_token(static_cast<OcrSource>(7)), QStringLiteral("layer"));
    // Tokens are matched by exact case, so "Layer" is unknown while "image" is found.
    EXPECT_FALSE(ocr_source_from_token(QStringLiteral("Layer")).has_value());
    EXPECT_EQ(ocr_source_from_token(QStringLiteral("image")), OcrSource::image);
    EXPECT_EQ(pdf_import_ocr_result_label(OcrLayerMode::none), QStringLiteral("Hidden text layers, page unchanged"));
    QTemporaryDir folder;
    // This test has no fixture, so it sets the root itself and resets it at the end, before the
    // folder is removed.
    set_app_settings_root(folder.path());
    const struct {
        const char* result;
        OcrLayerMode mode;
        bool clipboard;
    } cases[] = {
        {"none", OcrLayerMode::visible, false},   {"replace", OcrLayerMode::replace, false},
        {"hidden", OcrLayerMode::hidden, false},  {"clipboard", OcrLayerMode::none, true},
        {"Hidden", OcrLayerMode::visible, false},
    };
    // "clipboard" sets the flag and leaves no layer mode. "none" is a mode but not an accepted
    // stored result, so it falls back to visible text, as does "Hidden" with its wrong case.
    for (const auto& c : cases) {
        app_settings().setValue(QStringLiteral("ocr/result"), QString::fromUtf8(c.result));
        const RecognizeTextChoice choice = stored_recognize_text_choice({true, false, {}, {}});
        EXPECT_EQ(choice.layer_mode, c.mode) << c.result;
        EXPECT_EQ(choice.copy_to_clipboard, c.clipboard) << c.result;
        // No source was stored and the context has a layer but no selection, so the layer is
        // chosen each time.
        EXPECT_EQ(choice.source, OcrSource::layer);
    }
    app_settings().setValue(QStringLiteral("imports/pdfOcrResult"), QStringLiteral("none"));
    // The import form falls back to hidden layers for the same stored "none" that gives visible
    // text in the other dialog.
    EXPECT_EQ(stored_pdf_import_ocr_choice().layer_mode, OcrLayerMode::hidden);
    set_app_settings_root(QString());
}

}  // namespace
}  // namespace velmor::ui
