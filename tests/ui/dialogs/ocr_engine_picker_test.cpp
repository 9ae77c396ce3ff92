// The recognition engine picker over scripted engine lists: which engine and
// language it chooses, what its note says on this platform, what it stores
// and when it reports a change.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include "support/dialog_child.h"
#include "support/ocr_engines.h"
#include "ui/dialogs/ocr_engine_picker.h"
#include "ui/shell/model_files.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::scripted_engine;
using test::ScopedEngines;

// Drives the engine picker as its owner would: a test installs a scripted engine list, may store a
// choice, builds a picker under the owner widget, then works its combo boxes and compares the
// picker's answers with the settings it writes. The list and the stored choice have to be in place
// before the picker is built, because the first expectations read what it chose on construction.
// Settings live in a temporary folder for the length of one test, so no test sees another's
// choice.
class OcrEnginePickerTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the temporary folder already exists when its
    // path becomes the settings root.
    OcrEnginePickerTest() { set_app_settings_root(settings_.path()); }
    // The root is reset in the body, before the members are destroyed, so it does not outlive the
    // folder it points into.
    ~OcrEnginePickerTest() override { set_app_settings_root(QString()); }

    static void store(const QString& engine, const QString& language) {
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("ocr/engine"), engine);
        settings.setValue(QStringLiteral("ocr/language"), language);
    }
    // A key that was not written comes back as an invalid QVariant, which is how the test without
    // engines tells that nothing was stored.
    static QVariant stored(const char* key) { return app_settings().value(QLatin1String(key)); }

    QTemporaryDir settings_;
    QWidget owner_;
};

// The three lookups search under the owner rather than the picker. Their names begin with "pick"
// because each test passes that prefix to the picker's constructor, so changing one means changing
// the other.
QComboBox& engines_of(QWidget& owner) { return test::dialog_child<QComboBox>(owner, "pickEngineCombo"); }
QComboBox& languages_of(QWidget& owner) { return test::dialog_child<QComboBox>(owner, "pickLanguageCombo"); }
QLabel& note_of(QWidget& owner) { return test::dialog_child<QLabel>(owner, "pickUnavailableNote"); }

TEST_F(OcrEnginePickerTest, TheStoredChoiceWinsWhileItCanRunAndAStoreWritesTheCurrentOne) {
    const ScopedEngines engines(test::both_engines());
    store(QStringLiteral("fake"), QStringLiteral("de-DE"));
    OcrEnginePicker picker(QStringLiteral("pick"), &owner_);
    EXPECT_EQ(engines_of(owner_).count(), 2);
    EXPECT_EQ(picker.engine_id(), QStringLiteral("fake"));
    EXPECT_EQ(picker.language_tag(), QStringLiteral("de-DE"));
    EXPECT_TRUE(picker.usable());
    EXPECT_TRUE(note_of(owner_).text().isEmpty());
    EXPECT_EQ(picker.summary(), QStringLiteral("Scripted test engine, German (Germany)"));
    // Row 1 is the engine that has no language; it stays in the list and its tooltip carries the
    // reason.
    EXPECT_EQ(engines_of(owner_).itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Tesseract has no language data"));

    int changes = 0;
    picker.on_changed([&] { ++changes; });
    // A refresh that ends on the same engine and language must not count as a change, or an owner
    // that reacts to changes would do so for nothing.
    picker.refresh();
    EXPECT_EQ(changes, 0) << "nothing changed";
    // Row 0 is en-US while de-DE is current, so this is a real change and moves the count from 0
    // to 1.
    languages_of(owner_).setCurrentIndex(0);
    EXPECT_EQ(changes, 1);
    picker.store();
    EXPECT_EQ(stored("ocr/language").toString(), QStringLiteral("en-US"));

    // The engine without a language is chosen by hand: not usable, explained, and never stored.
    engines_of(owner_).setCurrentIndex(1);
    // Switching the engine also empties the language list, yet the count goes from 1 to 2: one
    // report for the whole switch.
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(picker.usable());
    EXPECT_EQ(languages_of(owner_).count(), 0);
    EXPECT_FALSE(languages_of(owner_).isEnabled());
    EXPECT_EQ(note_of(owner_).text(),
              QStringLiteral("Tesseract has no text recognition language installed. Install the language packages "
                             "you read, such as tesseract-ocr-eng or tesseract-ocr-deu, then come back here."));
    EXPECT_TRUE(picker.summary().isEmpty());
    EXPECT_FALSE(test::dialog_child<QPushButton>(owner_, "pickLanguageSettingsButton").isVisibleTo(&owner_));
    // Storing while the current engine is unusable leaves the earlier "fake" in place instead of
    // replacing it with "tesseract".
    picker.store();
    EXPECT_EQ(stored("ocr/engine").toString(), QStringLiteral("fake"));
}

TEST_F(OcrEnginePickerTest, AStoredEngineThatCannotRunGivesWayAndAnUnofferedLanguageTakesTheDefault) {
    const ScopedEngines engines(test::both_engines());
    // Both stored values fail here: tesseract has no language in this list, and the engine that
    // replaces it does not offer fr-FR, so the result is "fake" with en-US.
    store(QStringLiteral("tesseract"), QStringLiteral("fr-FR"));
    OcrEnginePicker picker(QStringLiteral("pick"), &owner_);
    EXPECT_EQ(picker.engine_id(), QStringLiteral("fake"));
    EXPECT_EQ(picker.language_tag(), QStringLiteral("en-US"));
    EXPECT_TRUE(picker.usable());
}

TEST_F(OcrEnginePickerTest, WithNoEngineBothListsAreEmptyAndTheNoteSaysWhatToInstall) {
    const ScopedEngines engines({});
    OcrEnginePicker picker(QStringLiteral("pick"), &owner_);
    EXPECT_EQ(engines_of(owner_).count(), 0);
    EXPECT_FALSE(engines_of(owner_).isEnabled());
    EXPECT_FALSE(languages_of(owner_).isEnabled());
    EXPECT_FALSE(picker.usable());
    EXPECT_TRUE(note_of(owner_).text().contains(QStringLiteral("tesseract-ocr-eng")));
    EXPECT_FALSE(note_of(owner_).text().contains(QStringLiteral("Windows")));
    // With no engine to write, a store must leave the key absent rather than create it with an
    // empty value.
    picker.store();
    EXPECT_FALSE(stored("ocr/engine").isValid());
}

TEST_F(OcrEnginePickerTest, TheModelEngineShowsItsDownloadUnlessTheOwnerOffersIt) {
    const ScopedEngines engines({scripted_engine("ppocr", "PP-OCR", {{"en", "English"}}, 2)});
    OcrEnginePicker picker(QStringLiteral("pick"), &owner_);
    // The expected size comes from the same function the product code offers, so the test follows
    // the model files when their size changes.
    const QString megabytes = QString::number(ocr_model_download_megabytes());
    EXPECT_EQ(engines_of(owner_).itemText(0), QStringLiteral("PP-OCR (%1 MB download)").arg(megabytes));
    EXPECT_TRUE(note_of(owner_).text().contains(ocr_model_download_summary()));
    // No downloader is installed here: no button.
    EXPECT_FALSE(test::dialog_child<QPushButton>(owner_, "pickDownloadButton").isVisibleTo(&owner_));
    // Once the owner offers the download, the size leaves the row's text and the summary leaves
    // the note. The engine itself is no more ready than before, so usable() stays false.
    picker.set_owner_offers_download(true);
    EXPECT_EQ(engines_of(owner_).itemText(0), QStringLiteral("PP-OCR"));
    EXPECT_FALSE(note_of(owner_).text().contains(ocr_model_download_summary()));
    EXPECT_FALSE(picker.usable());
}

}  // namespace
}  // namespace velmor::ui
