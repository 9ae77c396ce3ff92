#pragma once

// Missing-font substitutes and render fonts: which families of a text are
// missing or cannot draw it, which installed families stand in for a missing
// one and in what order, the one family that replaces it, and the QFont that
// renders a stored display family.
//
// Answers come from the framework's font database plus two process-wide
// caches, each with its own mutex held only to read or store; every function
// may be called from any thread and none reports an error. A font that
// cannot be loaded for inspection counts as drawing the text.

#include <QFont>
#include <QFontDatabase>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/fonts/font_substitutes.h"

namespace velmor {
class Layer;
}

namespace velmor::ui {

// An installed family that can stand in for a missing one.
struct TextFontSubstitute {
    QString family;          // the installed family that renders
    QString display_family;  // the name to store: the family, or it and a carried-over style word
    FontSubstituteKind kind = FontSubstituteKind::SimilarDesign;
    FontClass font_class = FontClass::Unknown;  // not Unknown: the default family of that class

    friend bool operator==(const TextFontSubstitute&, const TextFontSubstitute&) = default;
};

struct TextFontProblems {
    QStringList missing_families;      // not installed, each once
    QStringList unsupported_families;  // installed but drawing none of their text, each once
};

// The writing system of a character's script; Any for scripts without one.
[[nodiscard]] QFontDatabase::WritingSystem writing_system_for_character(char32_t character);
// The same, with Han characters given the first of Japanese, Simplified and
// Traditional Chinese that some installed family supports.
[[nodiscard]] QFontDatabase::WritingSystem fallback_writing_system_for_character(char32_t character);
// Positive answers are remembered for the life of the process.
[[nodiscard]] bool writing_system_has_any_family(QFontDatabase::WritingSystem writing_system);

// Whether the family (or one of its faces) draws a character of the sample;
// white space, controls and characters outside the Basic Multilingual Plane
// are not examined, so a sample of only those is drawn by every family.
[[nodiscard]] bool text_family_draws_any_of(const QString& family, const QString& sample);
// Adds the trimmed family to `unsupported` (when given) if it is installed
// but cannot draw the sample, else to `missing` if it is missing or cannot
// draw it; "PSD Text" and names already listed (by case or compact key) are
// never added.
void append_missing_text_family(QStringList& missing, const QString& family, const QString& sample,
                                QStringList* unsupported);
// The missing families of a text given as its font, run and plain text metadata values.
[[nodiscard]] QStringList missing_text_families_for_psd_raster_preview(const QString& font_family,
                                                                      const QString& runs, const QString& text,
                                                                      QStringList* unsupported);
// Installed families that cannot draw their run count as missing here.
[[nodiscard]] QStringList missing_text_families_for_layer(const Layer& layer);
[[nodiscard]] TextFontProblems text_font_problems_for_layer(const Layer& layer);

// The key under which replacements of a family compare and are remembered.
[[nodiscard]] QString text_font_replacement_key(const QString& family);
[[nodiscard]] FontClass text_font_class(const QString& family);
// The substitute table's installed candidates by kind, then the first
// installed default family of the missing family's class.
[[nodiscard]] QList<TextFontSubstitute> installed_text_font_substitutes(const QString& family, const QString& sample);
// The one family that replaces the family for the sample; the family itself
// when it draws the sample or nothing better exists.
[[nodiscard]] QString substituted_text_family(const QString& family, const QString& sample);

// The family list of a render font: the display family (behind the preferred
// Latin family for Noto Naskh Arabic), then its substitute when it is missing.
[[nodiscard]] QStringList render_text_families_for_display_family(const QString& display_family);
[[nodiscard]] QFont render_text_font_for_display_family(const QString& family, int pixel_size, bool bold, bool italic,
                                                        int smoothing, const QString& style_name);
// Smoothing 0 or less draws without antialiasing and with full hinting.
void configure_text_font_smoothing(QFont& font, int smoothing);
// The display family a render font stands for (undoing the Arabic pairing).
[[nodiscard]] QString display_text_family_from_font(const QFont& font);

// This platform's headless font database is complete as fontconfig fills it:
// the first does nothing and the second answers false.
void ensure_headless_system_fonts_loaded();
[[nodiscard]] bool try_register_missing_system_font_family(const QString& family);

}  // namespace velmor::ui
