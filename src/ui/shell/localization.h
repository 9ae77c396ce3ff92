#pragma once

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <string>
#include <vector>

// Interface languages: a fixed table of fourteen, catalogues "velmor_<code>.qm"
// and "qtbase_<code>.qm" found next to the program. English needs none and is
// what every failure falls back to. The layout stays left-to-right always.
namespace velmor::ui {

// The text without Unicode direction-isolate marks (U+2066 to U+2069), which
// translations may carry around their arguments.
[[nodiscard]] QString without_direction_isolates(QString text);
// Each line and ";;" part that holds right-to-left characters gets its core
// (without surrounding blanks and a trailing "(*.ext)" pattern group)
// wrapped in RLI ... PDI, so that it reads right inside a sentence of either
// direction. Texts without right-to-left characters, markup and texts already
// wrapped come back unchanged; applying it twice changes nothing.
[[nodiscard]] QString isolate_rtl_text(const QString& text);
// The UTF-8 bytes of the text, direction-isolate marks removed; for messages
// of exceptions.
[[nodiscard]] std::string plain_utf8(const QString& text);
// A text of built-in data (a reader's reason, a table name) translated in the
// context "QObject"; empty for a null or empty text, without a lookup.
[[nodiscard]] QString translate_data_text(const char* text);
[[nodiscard]] QString translate_data_text(const std::string& text);

struct LanguageInfo {
    QString code;
    QString english_name;
    QString native_name;
};

// Cleaned, without duplicates: <app>/translations, <app>/../Resources/translations,
// <app>/../share/velmor/translations, <app>, <cwd>/translations.
[[nodiscard]] QStringList translation_directories();
// The first existing file of that name over the translation directories; empty when none.
[[nodiscard]] QString find_translation_file(const QString& file_name);

// One per process; GUI thread only. Not a framework object.
class LocalizationManager {
public:
    static LocalizationManager& instance();

    LocalizationManager(const LocalizationManager&) = delete;
    LocalizationManager& operator=(const LocalizationManager&) = delete;

    [[nodiscard]] static QString source_language();
    static void keep_left_to_right_layout();

    [[nodiscard]] const std::vector<LanguageInfo>& languages() const;
    // English and every language whose program catalogue exists, in table order.
    [[nodiscard]] std::vector<LanguageInfo> available_languages() const;
    [[nodiscard]] const LanguageInfo* find_language(const QString& code) const;
    [[nodiscard]] QString current_language() const;
    // The table code a language code or locale name stands for; empty when none.
    [[nodiscard]] QString match_language(const QString& text) const;
    // Never empty: "en" when nothing of the locale matches.
    [[nodiscard]] QString language_for_locale(const QLocale& locale) const;

    // The stored "preferences/language", else the locale's language; never stores.
    void load_saved_language();
    void load_saved_language(const QLocale& locale);
    // True when the requested language was accepted, false when English was used instead.
    bool set_language(QString code, bool persist);
    void persist_language(const QString& code) const;
    void remove_translators();
    bool load_translators(const QString& code);

private:
    LocalizationManager();

    std::vector<LanguageInfo> languages_;
    QString current_language_;
    // Owned by the application object.
    QPointer<QTranslator> program_translator_;
    QPointer<QTranslator> framework_translator_;
};

}  // namespace velmor::ui
