/*
 * Checks how a language is chosen, loaded and remembered, and how direction isolates are added to
 * and taken from text. The fixture gives each test a temporary folder with its own settings and
 * translations, makes it the current directory and sets the shared manager to English before and
 * after. Tests put catalogue files there, ask for a language, then read back the current code and
 * the stored preference. The isolate tests are pure text tables and need no fixture.
 */
#include "ui/shell/localization.h"

#include "ui/shell/preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace velmor::ui {
namespace {

// A catalogue without messages: the framework loads it, which is all a language needs here.
void write_empty_catalogue(const QString& path) {
    static const unsigned char magic[] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                          0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
    QFile file(path);
    // A failed assertion here leaves only this helper; the calling test runs on and fails later at
    // the language it could not load.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(magic), sizeof magic);
}

class Localization : public ::testing::Test {
protected:
    // The settings root moves into the temporary folder before the manager is touched, so the
    // user's own preferences stay out of the test. The old directory has to be noted before
    // setCurrent replaces it.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        previous_directory = QDir::currentPath();
        ASSERT_TRUE(QDir(folder.path()).mkpath("settings"));
        ASSERT_TRUE(QDir(folder.path()).mkpath("translations"));
        QDir::setCurrent(folder.path());
        set_app_settings_root(folder.path() + "/settings");
        manager().set_language("en", false);
    }
    // Runs before the members are destroyed, so the process has already left the temporary folder
    // when QTemporaryDir deletes it.
    void TearDown() override {
        manager().set_language("en", false);
        set_app_settings_root(QString());
        QDir::setCurrent(previous_directory);
    }
    static LocalizationManager& manager() { return LocalizationManager::instance(); }
    [[nodiscard]] QString catalogue(const char* name) const { return folder.path() + "/translations/" + name; }

    QTemporaryDir folder;
    QString previous_directory;
};

TEST(DirectionIsolates, AllFourIsolateMarksAreRemovedAndOtherControlsStay) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    // The last row holds the neighbours on either side of the range U+2066 to U+2069, so a range
    // check that is off by one fails there.
    const Case cases[] = {
        {u"Layer 1", u"Layer 1"},
        {u"\u2066a\u2069", u"a"},
        {u"\u2067\u05D0\u05D1\u2069 2", u"\u05D0\u05D1 2"},
        {u"\u2068x\u2069y", u"xy"},
        {u"\u2066\u2067\u2068\u2069", u""},
        // Marks and embeddings other than the isolates are the text's own.
        {u"\u200Ea\u200F\u202Bb\u202C\u061C", u"\u200Ea\u200F\u202Bb\u202C\u061C"},
        {u"\u2065\u206A", u"\u2065\u206A"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString expected = QString::fromUtf16(c.expected);
        EXPECT_EQ(without_direction_isolates(text), expected) << text.toStdString();
        // The UTF-8 form drops the same marks, so one expected text serves both functions.
        EXPECT_EQ(plain_utf8(text), expected.toStdString()) << text.toStdString();
    }
}

TEST(DirectionIsolates, RightToLeftRunsAreIsolatedOnceLineByLineAndPartByPart) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    // \u05E9\u05DD is a Hebrew word; RLI is \u2067 and PDI \u2069.
    const Case cases[] = {
        {u"Layer 1", u"Layer 1"},
        {u"\u05E9\u05DD", u"\u2067\u05E9\u05DD\u2069"},
        {u"  \u05E9\u05DD 2 ", u"  \u2067\u05E9\u05DD 2\u2069 "},
        // A file-type entry keeps its pattern group outside; the ";;" parts and lines each on their own.
        {u"\u05E9\u05DD (*.png *.jpg);;All (*)", u"\u2067\u05E9\u05DD\u2069 (*.png *.jpg);;All (*)"},
        {u"\u05E9\u05DD (px)", u"\u2067\u05E9\u05DD (px)\u2069"},
        {u"a\n\u05E9\u05DD\n", u"a\n\u2067\u05E9\u05DD\u2069\n"},
        {u"\u2067\u05E9\u05DD\u2069", u"\u2067\u05E9\u05DD\u2069"},
        // Markup is left alone; a lone "<" before a digit is no markup.
        {u"<b>\u05E9\u05DD</b>", u"<b>\u05E9\u05DD</b>"},
        {u"\u05E9 <3", u"\u2067\u05E9 <3\u2069"},
        {u"(*.png)", u"(*.png)"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString isolated = isolate_rtl_text(text);
        EXPECT_EQ(isolated, QString::fromUtf16(c.expected)) << text.toStdString();
        // Text that is already isolated comes back unchanged, so a string passing through two
        // callers does not collect nested marks.
        EXPECT_EQ(isolate_rtl_text(isolated), isolated) << "twice: " << text.toStdString();
    }
}

TEST_F(Localization, TableOrderAndLookups) {
    const auto& table = manager().languages();
    ASSERT_EQ(table.size(), 14u);
    EXPECT_EQ(table.front().code, "en");
    EXPECT_EQ(table[10].code, "pt_BR");
    EXPECT_EQ(table[10].native_name, QString::fromUtf8("Português (Brasil)"));
    EXPECT_EQ(table.back().code, "zh_TW");
    ASSERT_NE(manager().find_language("he"), nullptr);
    EXPECT_EQ(manager().find_language("he")->english_name, "Hebrew");
    // The lookup wants the exact code and gives null otherwise; looser spellings are the business
    // of match_language.
    EXPECT_EQ(manager().find_language("HE"), nullptr);
    EXPECT_EQ(LocalizationManager::source_language(), "en");
}

TEST_F(Localization, MatchingLanguageCodesAndLocaleNames) {
    struct Case {
        const char* text;
        const char* code;
    };
    // Hyphen and underscore count alike and outer spaces are ignored. Chinese is split by script
    // or region: zh and zh-Hans give zh_CN, while zh_HK and zh-Hant give zh_TW. Text without a
    // match gives an empty code, not English.
    const Case cases[] = {
        {"pt", "pt_BR"},   {"pt-PT", "pt_BR"},   {"zh", "zh_CN"},    {"zh_CN", "zh_CN"}, {"zh-Hans", "zh_CN"},
        {"zh_HK", "zh_TW"}, {"zh-Hant", "zh_TW"}, {"de-AT", "de"},    {" fr ", "fr"},     {"en_US", "en"},
        {"ja", "ja"},       {"C", ""},            {"", ""},           {"xx", ""},         {"sv", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager().match_language(c.text), c.code) << c.text;
    }
    EXPECT_EQ(manager().language_for_locale(QLocale("de_AT")), "de");
    // Here a locale without a match does become English, unlike in match_language, which gives an
    // empty code for "sv".
    EXPECT_EQ(manager().language_for_locale(QLocale(QLocale::Swedish, QLocale::Sweden)), "en");
    EXPECT_EQ(manager().language_for_locale(QLocale::c()), "en");
}

TEST_F(Localization, AMissingCatalogueFallsBackToEnglish) {
    // The request to save still writes, but it stores the language that took effect, "en", and not
    // the "ja" that was asked for.
    EXPECT_FALSE(manager().set_language("ja", true));
    EXPECT_EQ(manager().current_language(), "en");
    EXPECT_EQ(app_settings().value("preferences/language").toString(), "en");

    EXPECT_FALSE(manager().set_language("klingon", false));
    EXPECT_EQ(manager().current_language(), "en");

    QFile broken(catalogue("velmor_fr.qm"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a catalogue");
    // Closing flushes the bytes, so the loader meets a file that exists with the wrong content,
    // not an empty one.
    broken.close();
    EXPECT_FALSE(manager().set_language("fr", false));
    EXPECT_EQ(manager().current_language(), "en");
}

TEST_F(Localization, APresentCatalogueIsLoaded) {
    EXPECT_TRUE(find_translation_file("velmor_de.qm").isEmpty());
    write_empty_catalogue(catalogue("velmor_de.qm"));
    EXPECT_EQ(find_translation_file("velmor_de.qm"), catalogue("velmor_de.qm"));

    std::vector<QString> codes;
    // English is listed without a catalogue because it is the source language; the others need
    // their file, so one German catalogue makes the list en, de.
    for (const LanguageInfo& language : manager().available_languages()) {
        codes.push_back(language.code);
    }
    EXPECT_EQ(codes, (std::vector<QString>{"en", "de"}));

    // The request goes through the same loose matching, so "de-DE" becomes "de". With false as the
    // second argument nothing is stored.
    EXPECT_TRUE(manager().set_language("de-DE", false));
    EXPECT_EQ(manager().current_language(), "de");
    EXPECT_FALSE(app_settings().contains("preferences/language"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);

    EXPECT_TRUE(manager().set_language("en", true));
    EXPECT_EQ(manager().current_language(), "en");
    EXPECT_EQ(app_settings().value("preferences/language").toString(), "en");
}

TEST_F(Localization, TheSavedChoiceWinsOverTheLocale) {
    write_empty_catalogue(catalogue("velmor_de.qm"));
    manager().load_saved_language(QLocale("de_AT"));
    EXPECT_EQ(manager().current_language(), "de");
    EXPECT_FALSE(app_settings().contains("preferences/language"));

    // No French catalogue exists, so this goes to English and does not stay with the German loaded
    // just before.
    manager().load_saved_language(QLocale("fr_FR"));
    EXPECT_EQ(manager().current_language(), "en");

    app_settings().setValue("preferences/language", "de");
    manager().load_saved_language(QLocale("fr_FR"));
    EXPECT_EQ(manager().current_language(), "de");

    // An unknown saved code gives English even though the locale would lead to an available German
    // catalogue. The stored value is left as it was and not overwritten by the fallback.
    app_settings().setValue("preferences/language", "tlh");
    manager().load_saved_language(QLocale("de_AT"));
    EXPECT_EQ(manager().current_language(), "en");
    EXPECT_EQ(app_settings().value("preferences/language").toString(), "tlh");
}

}  // namespace
}  // namespace velmor::ui
