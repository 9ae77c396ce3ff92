#pragma once

// Justified paragraphs beyond what the document layout does itself: the
// shift that puts the last line of a centre- or end-justified paragraph in
// its place, forced justification of the last line for "justifyAll", and
// word-space justification for right-to-left paragraphs and paragraphs of a
// joining script, whose lines the layout cannot stretch between glyphs.
// Everything runs on the calling thread and keeps no state; nothing fails:
// paragraphs that do not qualify are left as laid out.

#include <QTextBlock>

#include <vector>

class QTextDocument;
class QTextLine;

namespace velmor::ui {

struct WordSpaceEdit {
    int position = 0;  // document position where the range starts
    int length = 0;
    double spacing = 0.0;  // word spacing in pixels
};

struct BlockEdits {
    int block_position = 0;
    std::vector<int> line_starts;  // before the edits
    std::vector<WordSpaceEdit> edits;
};

// The horizontal shift of the block's last line in pixels, 0 when none
// applies (not justified, not the last line, no slack); negative for a
// right-to-left paragraph.
[[nodiscard]] double justified_last_line_shift(const QTextBlock& block, const QTextLine& line);
// Forces justification of every line of "justifyAll" paragraphs that hold
// no joining script (those get word-space justification instead).
void apply_justify_all_to_document(QTextDocument& document);
// Widens the word spaces of the justified lines of right-to-left and
// joining-script paragraphs in whole 1/64 pixels; a paragraph whose line
// breaks move is put back. Lays the document out two or three times.
void apply_word_space_justification_to_document(QTextDocument& document);

// Arabic, Syriac, Mongolian, Phags-pa, N'Ko, Mandaic, Manichaean or Psalter
// Pahlavi anywhere in the block.
[[nodiscard]] bool block_has_cursive_script(const QTextBlock& block);
// Text start of every line of the block's layout; empty without a layout.
[[nodiscard]] std::vector<int> block_line_starts(const QTextBlock& block);
// One edit block; `reset` writes word spacing 0 over each range.
void set_word_spacing(QTextDocument& document, const std::vector<WordSpaceEdit>& edits, bool reset);

}  // namespace velmor::ui
