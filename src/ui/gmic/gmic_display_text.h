#pragma once

#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QTranslator;

// What the interface shows for the texts of G'MIC filters (names, folders,
// labels, choices, notes and author lines): a translation from "gmic_<language>.qm"
// where it has one, else the text exactly as G'MIC gives it. With the interface
// in English nothing is looked up and no file is searched. GUI thread only.
namespace velmor::ui {

// True when the text holds a word of two or more letters that is not a unit word
// ("px", "dB", "kHz", ...) once tags and entities are blanked.
[[nodiscard]] bool gmic_text_needs_translation(const QString& text);

// Context is usually the filter id (may be empty); the text is UTF-8. The
// filter's own context "gmic:<id>" wins over the shared "gmic".
[[nodiscard]] QString gmic_display_text(std::string_view context, const std::string& text);
// Looked up in "gmic-folder" only.
[[nodiscard]] QString gmic_display_folder(const std::string& name);
[[nodiscard]] bool gmic_folder_is_translated(const std::string& name);
// As gmic_display_text; author lines go through one translated template per
// number of authors, with the names and the date copied in.
[[nodiscard]] QString gmic_display_note(std::string_view context, const std::string& note);
[[nodiscard]] bool gmic_display_text_is_translated(std::string_view context, const std::string& text,
                                                   bool match_credits);

// "\n" (backslash, n) becomes "<br>", span colour and foreground attributes
// become style attributes; nothing else changes.
[[nodiscard]] QString gmic_note_rich_text(QString note);
[[nodiscard]] QString gmic_note_rich_text(const std::string& note);

// For tests: stands in for the translation files. Given a language code it
// returns the translator "gmic_<code>.qm" would load (owned by the caller), or
// null where no file exists. An empty function restores the files.
using GmicTranslatorSource = std::function<QTranslator*(const QString& language)>;
void set_gmic_translator_source(GmicTranslatorSource source);

}  // namespace velmor::ui
