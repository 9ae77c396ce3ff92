/*
 * Finds characters that a document's own fonts cannot draw and gives them a family that can. The
 * search walks blocks, fragments and characters, and returns document positions with a family for
 * each run. The edit then merges those families into the editor's document. Both font lookups, the
 * plain one and the one for a writing system, go through one shared cache.
 */
#include "ui/text/uncovered_character_substitution.h"

#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_document_formatting.h"

namespace velmor::ui {

namespace {

// Bounded so that a long session with many fonts does not grow it forever.
constexpr qsizetype kRawFontCacheLimit = 512;

// The writing system is part of the key because the same font can resolve to a different raw font
// for each system.
[[nodiscard]] QRawFont cached_raw_font(const QFont& font, QFontDatabase::WritingSystem writing_system) {
    static QHash<QString, QRawFont> cache;
    const QString key = raw_font_cache_key(font) + QLatin1Char('@') + QString::number(static_cast<int>(writing_system));
    const auto it = cache.constFind(key);
    if (it != cache.constEnd()) {
        return *it;
    }
    // The whole cache is dropped at the limit. Callers hold their own QRawFont copies, so clearing
    // it does not invalidate a font in use.
    if (cache.size() >= kRawFontCacheLimit) {
        cache.clear();
    }
    const QRawFont raw = QRawFont::fromFont(font, writing_system);
    cache.insert(key, raw);
    return raw;
}

// Controls, spaces, combining marks, format characters and everything above U+FFFF keep their
// font, even when it lacks them.
[[nodiscard]] bool never_substituted(char32_t c) {
    if (c <= 0x20 || c == 0x85 || c == 0xA0 || c > 0xFFFF) {
        return true;
    }
    const QChar ch(static_cast<char16_t>(c));
    return ch.isSpace() || ch.isMark() || ch.category() == QChar::Other_Format;
}

}  // namespace

// Size is left out, so all sizes of a font share an entry; use the cached font for coverage and
// family name, not for measuring. Families A and B at weight 700, italic, with no style name give
// "A|B#700i".
QString raw_font_cache_key(const QFont& font) {
    return font.families().join(QLatin1Char('|')) + QLatin1Char('#') + font.styleName() +
           QString::number(font.weight()) + (font.style() != QFont::StyleNormal ? QLatin1Char('i') : QLatin1Char('r'));
}

std::vector<UncoveredCharacterRun> uncovered_character_runs(const QTextDocument& document) {
    std::vector<UncoveredCharacterRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.length() <= 0) {
                continue;
            }
            const QFont font = fragment.charFormat().font();
            const QRawFont raw = cached_raw_font(font, QFontDatabase::Any);
            if (!raw.isValid()) {
                continue;
            }
            const QString text = fragment.text();
            for (qsizetype i = 0; i < text.size();) {
                char32_t c = text.at(i).unicode();
                qsizetype units = 1;
                // A surrogate pair is read as one character, so the index steps over both halves
                // and never tests the second alone.
                if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                    c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                    units = 2;
                }
                const int start = fragment.position() + static_cast<int>(i);
                i += units;
                if (never_substituted(c) || raw.supportsCharacter(static_cast<uint>(c))) {
                    continue;
                }
                const QFontDatabase::WritingSystem system = fallback_writing_system_for_character(c);
                if (system == QFontDatabase::Any || !writing_system_has_any_family(system)) {
                    continue;
                }
                const QRawFont substitute = cached_raw_font(font, system);
                const QString family = substitute.familyName();
                // A substitute counts only if it is a different family that really has the
                // character; otherwise the text keeps its font.
                if (!substitute.isValid() || family.isEmpty() || family == raw.familyName() ||
                    !substitute.supportsCharacter(static_cast<uint>(c))) {
                    continue;
                }
                // Neighbours with the same family grow one run: positions 5 and 6 become start 5,
                // length 2. A skipped character between them, such as a space, starts a new run.
                if (!runs.empty() && runs.back().family == family &&
                    runs.back().start + runs.back().length == start) {
                    runs.back().length += static_cast<int>(units);
                } else {
                    runs.push_back({start, static_cast<int>(units), family});
                }
            }
        }
    }
    return runs;
}

// Runs are collected before any edit because merging formats can split the fragments being walked.
// Formatting leaves the text length alone, so the stored positions stay valid throughout.
bool substitute_uncovered_characters(QTextEdit& editor) {
    QTextDocument& document = *editor.document();
    const std::vector<UncoveredCharacterRun> runs = uncovered_character_runs(document);
    if (runs.empty()) {
        return false;
    }
    // The property stays true until the inner block has ended and the edit guard is destroyed, so
    // handlers running during the edit can read it.
    editor.setProperty("velmor.substitutingUncoveredCharacters", true);
    {
        const ProgrammaticTextEdit edit(document);
        // A cursor of its own: the editor's caret must not move while the user types.
        QTextCursor cursor(&document);
        for (const UncoveredCharacterRun& run : runs) {
            cursor.setPosition(run.start);
            cursor.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
            // Only the family properties are set, so the merge keeps each character's size, weight
            // and colour.
            QTextCharFormat format;
            format.setFontFamilies({run.family});
            set_text_display_family(format, run.family);
            cursor.mergeCharFormat(format);
        }
    }
    editor.setProperty("velmor.substitutingUncoveredCharacters", false);
    return true;
}

}  // namespace velmor::ui
