#pragma once

// Characters the font of their text cannot draw get the family of an
// installed font for their script that can. Raw fonts are cached by font
// key across passes, so a keystroke does not rebuild them. GUI thread only.

#include <QString>

#include <vector>

class QFont;
class QTextDocument;
class QTextEdit;

namespace velmor::ui {

// One run of characters that take the same substitute family.
struct UncoveredCharacterRun {
    int start = 0;   // UTF-16 index in the document
    int length = 0;  // UTF-16 units
    QString family;
};

// The family list joined with "|", "#", the style name, the weight and "i"
// (not upright) or "r".
[[nodiscard]] QString raw_font_cache_key(const QFont& font);

[[nodiscard]] std::vector<UncoveredCharacterRun> uncovered_character_runs(const QTextDocument& document);

// Applies the runs to the editor's document in one programmatic edit with a
// cursor of its own, so the editor's caret and selection stay where they are;
// "velmor.substitutingUncoveredCharacters" is true meanwhile. Answers whether
// anything was substituted.
bool substitute_uncovered_characters(QTextEdit& editor);

}  // namespace velmor::ui
