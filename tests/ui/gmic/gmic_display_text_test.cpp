/*
 * Checks how gmic filter texts, folder names and notes are translated for display, and how notes
 * become rich text. The fixture turns a temporary folder into the current directory, puts empty
 * program catalogues there so that the language can be switched, and installs a source that hands
 * out in-memory translators and counts the searches. A test fills the German table, switches
 * language and compares the displayed text. The tests without the fixture cover the two functions
 * that need no translator.
 */
#include "ui/gmic/gmic_display_text.h"

#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTranslator>

#include <map>
#include <memory>
#include <utility>

namespace velmor::ui {
namespace {

// Answers from a table keyed by context and source text; counts every question.
class TableTranslator : public QTranslator {
public:
    std::map<std::pair<QByteArray, QByteArray>, QString> entries;
    mutable int questions = 0;

    // A null string is Qt's answer for a text without translation. The counter is mutable because
    // Qt declares this method const.
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override {
        ++questions;
        const auto found = entries.find({QByteArray(context), QByteArray(source)});
        return found == entries.end() ? QString() : found->second;
    }
    // The base class looks at loaded catalogue data, which a table filled by hand does not have.
    bool isEmpty() const override { return entries.empty(); }
};

// The program catalogue a language needs before the interface can switch to it.
void write_empty_catalogue(const QString& path) {
    // These sixteen bytes are the whole file, so it carries no messages. The size comes from the
    // array itself and must not be taken from a pointer.
    static const unsigned char magic[] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                          0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(magic), sizeof magic);
}

class GmicDisplayText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The current directory belongs to the whole process, so the old one is kept for TearDown.
        previous_directory = QDir::currentPath();
        ASSERT_TRUE(QDir(folder.path()).mkpath("settings"));
        ASSERT_TRUE(QDir(folder.path()).mkpath("translations"));
        QDir::setCurrent(folder.path());
        set_app_settings_root(folder.path() + "/settings");
        // These files must exist before a test calls use(), which fails if the language cannot be
        // set.
        for (const char* language : {"de", "fr"}) {
            write_empty_catalogue(folder.path() + "/translations/velmor_" + language + ".qm");
        }
        // The lambda holds a pointer to this fixture, so TearDown has to take it out again before
        // the fixture is destroyed.
        set_gmic_translator_source([this](const QString& language) -> QTranslator* {
            // Counted before the lookup, so a language without a translator, such as "fr", is
            // counted as well.
            ++searches[language];
            const auto found = translators.find(language);
            return found == translators.end() ? nullptr : found->second.get();
        });
        // The manager is shared by all tests, so each one begins from English whatever ran before.
        LocalizationManager::instance().set_language("en", false);
    }
    // English comes back first, while the translators still exist, and then the source that points
    // at this fixture is removed. The current directory is restored before the temporary folder is
    // deleted, because some systems refuse to delete a directory in use.
    void TearDown() override {
        LocalizationManager::instance().set_language("en", false);
        set_gmic_translator_source({});
        set_app_settings_root(QString());
        QDir::setCurrent(previous_directory);
    }
    // The table is made on first use and stays at the same address, so a test can keep the
    // reference and add entries after the language is switched.
    TableTranslator& german() {
        auto& slot = translators["de"];
        if (!slot) {
            slot = std::make_unique<TableTranslator>();
        }
        return *slot;
    }
    static void use(const char* language) { ASSERT_TRUE(LocalizationManager::instance().set_language(language, false)); }

    QTemporaryDir folder;
    QString previous_directory;
    // The fixture owns the translators; the source only lends out plain pointers to them.
    std::map<QString, std::unique_ptr<TableTranslator>> translators;
    QHash<QString, int> searches;
};

TEST(GmicTextNeedsTranslation, WordTable) {
    struct Case {
        const char* text;
        bool needs;
    };
    // Tags and entities are skipped, and so are single letters, numbers and known units; one
    // remaining word is enough to need translation. In "Radius (px)" that word is "Radius". Units
    // are case-sensitive: "kHz" is one, "KHz" is not. Letters outside ASCII count as letters.
    const Case cases[] = {
        {"px", false},       {"10 kHz", false},       {"x", false},         {"3D", false},
        {"&amp;", false},    {"<b>a</b>", false},     {"%", false},         {"", false},
        {"Radius", true},    {"Radius (px)", true},   {"KHz", true},        {"Échelle", true},
        {"Радиус", true},    {"<b>ab</b>", true},     {"dB ms deg", false}, {"x&nbsp;y", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gmic_text_needs_translation(QString::fromUtf8(c.text)), c.needs) << c.text;
    }
}

TEST_F(GmicDisplayText, EnglishShowsTheTextsAndSearchesNothing) {
    german().entries[{"gmic", "Radius"}] = "Halbmesser";
    german().entries[{"gmic-folder", "Blur"}] = "Weichzeichner";
    EXPECT_EQ(gmic_display_text("fx_blur", "Radius"), "Radius");
    EXPECT_EQ(gmic_display_folder("Blur"), "Blur");
    EXPECT_EQ(gmic_display_note("fx_blur", "A note"), "A note");
    EXPECT_FALSE(gmic_folder_is_translated("Blur"));
    EXPECT_FALSE(gmic_display_text_is_translated("fx_blur", "Radius", true));
    // Entries that would match are present, so this proves that English never even asks for a
    // translator.
    EXPECT_TRUE(searches.isEmpty());
    EXPECT_EQ(german().questions, 0);
}

TEST_F(GmicDisplayText, ContextsSharedOwnAndFolders) {
    TableTranslator& de = german();
    de.entries[{"gmic", "Radius"}] = "Radius (de)";
    de.entries[{"gmic", "Blur"}] = "Blur (gmic)";
    de.entries[{"gmic:fx_blur", "Radius"}] = "Blur radius (de)";
    de.entries[{"gmic:fx_blur", "Sharp"}] = "Sharp (fx_blur)";
    de.entries[{"gmic-folder", "Details"}] = "Details (de)";
    use("de");
    // The filter's own context is asked before the shared one, so fx_blur gets its special text.
    // Another filter, or an empty filter name, falls back to the shared entry.
    EXPECT_EQ(gmic_display_text("fx_blur", "Radius"), "Blur radius (de)");
    EXPECT_EQ(gmic_display_text("fx_other", "Radius"), "Radius (de)");
    EXPECT_EQ(gmic_display_text("", "Radius"), "Radius (de)");
    // A text without words, and one with no entry, are both shown unchanged.
    EXPECT_EQ(gmic_display_text("fx_blur", "12 px"), "12 px");
    EXPECT_EQ(gmic_display_text("fx_blur", "Unknown"), "Unknown");
    EXPECT_EQ(gmic_display_folder("Details"), "Details (de)");
    EXPECT_TRUE(gmic_folder_is_translated("Details"));
    // Folder names use their own context only.
    EXPECT_EQ(gmic_display_folder("Blur"), "Blur");
    // "Sharp" exists only in the context of fx_blur, so neither folders nor other filters may find
    // it.
    EXPECT_EQ(gmic_display_folder("Sharp"), "Sharp");
    EXPECT_FALSE(gmic_folder_is_translated("Blur"));
    EXPECT_TRUE(gmic_display_text_is_translated("fx_blur", "Sharp", false));
    EXPECT_FALSE(gmic_display_text_is_translated("fx_other", "Sharp", false));
    // All the lookups above share one search; the translator found first is kept while the
    // language stays the same.
    EXPECT_EQ(searches.value("de"), 1);
}

TEST_F(GmicDisplayText, AuthorLinesUseTheirTemplates) {
    TableTranslator& de = german();
    // Names and date are cut out of the line, the template with placeholders is looked up, and the
    // parts are put back. A translation may therefore change their order, as this one does.
    de.entries[{"gmic", "<small>Author: <i>%1</i>. Latest Update: <i>%2</i>.</small>"}] =
        "<small>Stand <i>%2</i>, von <i>%1</i>.</small>";
    de.entries[{"gmic", "<small>Authors: <i>%1</i>, <i>%2</i> and <i>%3</i>. Latest Update: <i>%4</i>.</small>"}] =
        "<small>%3 %2 %1 %5 %0 %4</small>";
    use("de");
    EXPECT_EQ(gmic_display_note("fx_a", "<small>Author: <i>Jane Roe</i>. Latest Update: <i>2020/01/02</i>.</small>"),
              "<small>Stand <i>2020/01/02</i>, von <i>Jane Roe</i>.</small>");
    // The double space, the no-break space and the space before the colon must not stop the match.
    // The parts are A, B, C and D, so "%3 %2 %1" gives "C B A" and %4 gives D, while %5 and %0
    // have no part and stay as written.
    EXPECT_EQ(gmic_display_note("fx_a", "<small>Authors: <i>A</i>, <i>B</i> and  <i>C</i>.\u00a0Latest Update : "
                                        "<i>D</i>.</small>"),
              "<small>C B A %5 %0 D</small>");
    // Two authors: no translated template, so the line stays.
    const std::string two = "<small>Authors: <i>A</i> and <i>B</i>. Latest Update: <i>D</i>.</small>";
    EXPECT_EQ(gmic_display_note("fx_a", two), QString::fromStdString(two));
    // Four authors match no template and are looked up whole.
    const std::string four = "<small>Authors: <i>A</i>, <i>B</i>, <i>C</i> and <i>E</i>. Latest Update: <i>D</i>.</small>";
    // Added after the switch to German, this entry is still found, because the table is read at
    // lookup time.
    de.entries[{"gmic", QByteArray::fromStdString(four)}] = "whole";
    EXPECT_EQ(gmic_display_note("fx_a", four), "whole");
    // The last argument decides whether the author templates are tried. With false the line is
    // looked up as it stands, and no entry has that text.
    EXPECT_TRUE(gmic_display_text_is_translated(
        "fx_a", "<small>Author: <i>X</i>. Latest Update: <i>Y</i>.</small>", true));
    EXPECT_FALSE(gmic_display_text_is_translated(
        "fx_a", "<small>Author: <i>X</i>. Latest Update: <i>Y</i>.</small>", false));
}

TEST_F(GmicDisplayText, LanguageChangesReloadAndAMissingFileShowsEnglish) {
    german().entries[{"gmic", "Radius"}] = "Radius (de)";
    use("de");
    EXPECT_EQ(gmic_display_text("fx", "Radius"), "Radius (de)");
    use("fr");
    EXPECT_EQ(gmic_display_text("fx", "Radius"), "Radius");
    EXPECT_EQ(gmic_display_text("fx", "Radius"), "Radius");
    // A failed language is not searched again until the language changes.
    EXPECT_EQ(searches.value("fr"), 1);
    // Coming back to German searches again, since the earlier translator is not kept across a
    // language change; hence two searches in all.
    use("de");
    EXPECT_EQ(gmic_display_text("fx", "Radius"), "Radius (de)");
    EXPECT_EQ(searches.value("de"), 2);
}

TEST_F(GmicDisplayText, RightToLeftTranslationsAreIsolated) {
    // The text is Hebrew although the language is set to German, so the isolation follows the
    // translated text and not the language.
    german().entries[{"gmic", "Radius"}] = QString::fromUtf8("רדיוס (px)");
    use("de");
    // The unit hint is part of the isolated run: only a "(*.ext)" pattern group stays outside.
    EXPECT_EQ(gmic_display_text("fx", "Radius"), QString::fromUtf8("\u2067רדיוס (px)\u2069"));
}

TEST(GmicNoteRichText, LineBreaksAndSpans) {
    struct Case {
        const char* note;
        const char* rich;
    };
    // A backslash followed by a small n becomes a break, while a real line feed stays. Only a
    // lower-case span with a double-quoted color or foreground is turned into a style, with extra
    // spaces allowed. Capitals, single quotes, an existing style and other tags pass through
    // unchanged.
    const Case cases[] = {
        {"one\\ntwo", "one<br>two"},
        {"one\ntwo", "one\ntwo"},
        {"\\N stays", "\\N stays"},
        {"<span color=\"#f00\">red</span>", "<span style=\"color:#f00\">red</span>"},
        {"<span  foreground = \"blue\" >b</span>", "<span style=\"color:blue\">b</span>"},
        {"<SPAN color=\"#f00\">x</SPAN>", "<SPAN color=\"#f00\">x</SPAN>"},
        {"<span color='#f00'>x</span>", "<span color='#f00'>x</span>"},
        {"<span style=\"color:red\">x</span>", "<span style=\"color:red\">x</span>"},
        {"<a href=\"u\">l</a> &amp;", "<a href=\"u\">l</a> &amp;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gmic_note_rich_text(std::string(c.note)), QString::fromUtf8(c.rich)) << c.note;
    }
}

}  // namespace
}  // namespace velmor::ui
