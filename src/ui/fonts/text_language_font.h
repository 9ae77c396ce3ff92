#pragma once

// Language copies of installed fonts: a copy of a face whose "GSUB" and
// "GPOS" make one language's system the default of every script, registered
// with the font database under a family of its own ("VelmorLang TAG n"), so
// that a run tagged with a Photoshop language number draws that language's
// glyph forms. Copies live in this process only and no font list shows them.
//
// Every function may be called from any thread. Copies are built once per
// face and tag list and never freed; their total size is capped, and beyond
// the cap runs draw with the untagged family. Failures give empty answers.

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmor::ui {

// The OpenType language system tags (four bytes, blank-padded) of a Photoshop
// language number, the primary one first; empty for numbers without tags.
[[nodiscard]] QList<QByteArray> opentype_language_tags_for_photoshop_language(int language);

// Arabic and Persian keep contextual alternates on in runs drawn with a copy.
[[nodiscard]] bool text_language_keeps_contextual_alternates(int language) noexcept;

// Case-sensitive test for the "VelmorLang " prefix of copy families.
[[nodiscard]] bool is_text_language_font_family(const QString& family);

// The family list with which `font` draws `language`: the font's families
// with each that has a copy for the language replaced by it; empty when no
// entry was replaced (or the language has no tags).
[[nodiscard]] QStringList text_language_font_families(const QFont& font, int language);

// A "GSUB" or "GPOS" table in which the first of the tags that a Script has
// a language system for becomes that Script's default, and every visited
// Script keeps only its default; nothing when no default changed or the
// table is malformed.
[[nodiscard]] std::optional<QByteArray> layout_table_for_language(const QByteArray& table,
                                                                  const QList<QByteArray>& tags);

}  // namespace velmor::ui
