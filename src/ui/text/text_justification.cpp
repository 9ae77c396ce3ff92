/*
 * Justifies paragraphs by measuring the room left on laid-out lines. Right-to-left and
 * joining-script blocks get extra word spacing written into their character formats: edits are
 * gathered from a finished layout, applied, laid out again, and reset in blocks whose lines then
 * break elsewhere. Other blocks with last-line mode 3 get a flag on their layout instead, and
 * modes 1 and 2 only yield a shift for the last line. The document must be laid out before line
 * data is read.
 */
#include "ui/text/text_justification.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/text/photoshop_text_metrics.h"
#include "ui/text/text_character_styles.h"

namespace velmor::ui {
namespace {

[[nodiscard]] bool is_joining_script(QChar::Script script) noexcept {
    switch (script) {
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Mongolian:
    case QChar::Script_PhagsPa:
    case QChar::Script_Nko:
    case QChar::Script_Mandaic:
    case QChar::Script_Manichaean:
    case QChar::Script_PsalterPahlavi:
        return true;
    default:
        return false;
    }
}

// Tab and line feed separate no words; the line and paragraph separators
// end lines rather than widen them.
[[nodiscard]] bool is_gap_character(QChar c) noexcept {
    const char16_t u = c.unicode();
    if (u == 0x0B || u == 0x0C || u == 0x0D || u == 0x20 || u == 0x85 || u == 0xA0) {
        return true;
    }
    return u >= 0x80 && u != 0x2028 && u != 0x2029 && c.isSpace();
}

[[nodiscard]] bool is_justified(const QTextBlock& block) {
    return (block.blockFormat().alignment() & Qt::AlignJustify) != 0;
}

[[nodiscard]] int justify_last_line_value(const QTextBlock& block) {
    return text_justify_last_line(block.blockFormat());
}

// The edits of one paragraph's lines; empty when no line qualifies.
[[nodiscard]] std::vector<WordSpaceEdit> block_word_space_edits(const QTextBlock& block) {
    std::vector<WordSpaceEdit> edits;
    // Used without a null check, so callers must pass a block that has a layout.
    const QTextLayout* layout = block.layout();
    const bool justify_all = justify_last_line_value(block) == 3;
    const QString text = block.text();
    const int text_length = static_cast<int>(text.size());
    const int line_count = layout->lineCount();
    for (int i = 0; i < line_count; ++i) {
        const QTextLine line = layout->lineAt(i);
        if (!line.isValid()) {
            continue;
        }
        int start = line.textStart();
        const int line_end = std::min(start + line.textLength(), text_length);
        int end = line_end;
        // Unless mode 3 asks for every line, the paragraph's last line and lines closed by a
        // U+2028 break keep their natural width.
        if (!justify_all) {
            if (i == line_count - 1) {
                continue;
            }
            if (end > start && text[end - 1] == QChar(0x2028)) {
                continue;
            }
        }
        // White space at either end separates no words and must not be counted as a gap.
        while (end > start && is_text_layout_white_space(text[end - 1])) {
            --end;
        }
        while (start < end && is_text_layout_white_space(text[start])) {
            ++start;
        }
        if (start >= end) {
            continue;
        }
        int gaps = 0;
        for (int j = start; j < end; ++j) {
            // A run of gap characters counts once, at its last one, so two spaces between words
            // are one gap.
            if (is_gap_character(text[j]) && (j + 1 >= text_length || !is_gap_character(text[j + 1]))) {
                ++gaps;
            }
        }
        if (gaps == 0) {
            continue;
        }
        double overhang = 0.0;
        if (const auto format = line_last_char_format(block, line)) {
            // A negative right bearing means the glyph's ink reaches past its advance; that much
            // is held back from the slack so the ink stays within the line.
            const double bearing = QFontMetricsF(format->font()).rightBearing(text[end - 1]);
            if (std::isfinite(bearing) && bearing < 0.0) {
                overhang = -bearing;
            }
        }
        const double slack = line.width() - line.naturalTextWidth() - overhang;
        if (!std::isfinite(slack) || slack <= 1.0 / 32.0) {
            continue;
        }
        // Rounded down to 1/64 so that the gaps together never exceed the slack, which could push
        // a word onto the next line: slack 10 over 3 gaps gives 213/64, about 3.328, or 9.984 in
        // all. A share below 1/64 becomes 0 and the line is left alone.
        const double spacing = std::floor(slack * 64.0 / gaps) / 64.0;
        if (!(spacing > 0.0)) {
            continue;
        }
        edits.push_back({block.position() + start, line_end - start, spacing});
    }
    return edits;
}

}  // namespace

double justified_last_line_shift(const QTextBlock& block, const QTextLine& line) {
    const int mode = justify_last_line_value(block);
    if (!is_justified(block) || (mode != 1 && mode != 2)) {
        return 0.0;
    }
    const QTextLayout* layout = block.layout();
    if (!line.isValid() || layout == nullptr || line.lineNumber() != layout->lineCount() - 1) {
        return 0.0;
    }
    const double slack = line.width() - line.naturalTextWidth();
    if (!std::isfinite(slack) || slack <= 0.0) {
        return 0.0;
    }
    // With 40 of slack, mode 1 moves the line by 20 and mode 2 by 40. Right-to-left lines start at
    // the right edge, so their shift is negative.
    const double shift = slack * (mode == 1 ? 0.5 : 1.0);
    return block.textDirection() == Qt::RightToLeft ? -shift : shift;
}

void apply_justify_all_to_document(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        // Joining-script blocks are left out because apply_word_space_justification_to_document
        // widens their spaces instead.
        if (layout != nullptr && is_justified(block) && justify_last_line_value(block) == 3 &&
            !block_has_cursive_script(block)) {
            layout->setFlags(Qt::TextJustificationForced);
        }
    }
}

bool block_has_cursive_script(const QTextBlock& block) {
    const QString text = block.text();
    const auto size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t code = text[i].unicode();
        // Some joining scripts lie beyond U+FFFF: Manichaean U+10AC0 arrives as D802 DEC0 and must
        // be combined before the script lookup. An unpaired surrogate is looked up alone.
        if (QChar::isHighSurrogate(code) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (is_joining_script(QChar::script(code))) {
            return true;
        }
    }
    return false;
}

// The offsets count from the start of the block; comparing two such lists shows whether line
// breaks have moved.
std::vector<int> block_line_starts(const QTextBlock& block) {
    std::vector<int> starts;
    const QTextLayout* layout = block.layout();
    if (layout == nullptr) {
        return starts;
    }
    starts.reserve(static_cast<std::size_t>(std::max(layout->lineCount(), 0)));
    for (int i = 0; i < layout->lineCount(); ++i) {
        starts.push_back(layout->lineAt(i).textStart());
    }
    return starts;
}

void set_word_spacing(QTextDocument& document, const std::vector<WordSpaceEdit>& edits, bool reset) {
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const WordSpaceEdit& edit : edits) {
        cursor.setPosition(edit.position);
        cursor.setPosition(edit.position + edit.length, QTextCursor::KeepAnchor);
        // The format carries word spacing and nothing else, so merging it leaves the other
        // character properties of the range as they are.
        QTextCharFormat format;
        format.setFontWordSpacing(reset ? 0.0 : edit.spacing);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
}

void apply_word_space_justification_to_document(QTextDocument& document) {
    QAbstractTextDocumentLayout* document_layout = document.documentLayout();
    if (document_layout == nullptr) {
        return;
    }
    (void)document_layout->documentSize();
    std::vector<BlockEdits> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!is_justified(block) || block.layout() == nullptr) {
            continue;
        }
        // Left-to-right blocks without a joining script get no spacing edits here.
        if (block.textDirection() != Qt::RightToLeft && !block_has_cursive_script(block)) {
            continue;
        }
        std::vector<WordSpaceEdit> edits = block_word_space_edits(block);
        if (!edits.empty()) {
            blocks.push_back({block.position(), block_line_starts(block), std::move(edits)});
        }
    }
    if (blocks.empty()) {
        return;
    }
    // Applied only after all blocks are measured, so each measurement sees the untouched layout.
    // Spacing adds no characters, so the stored positions still fit.
    for (const BlockEdits& block : blocks) {
        set_word_spacing(document, block.edits, false);
    }
    (void)document.documentLayout()->documentSize();
    bool undone = false;
    for (const BlockEdits& block : blocks) {
        // Line starts of 0, 18, 35 that become 0, 17, 35 mean a word has moved, and the spacings
        // were computed for the old lines. The whole paragraph's edits are then set to 0, not just
        // those of the changed line.
        if (block_line_starts(document.findBlock(block.block_position)) != block.line_starts) {
            set_word_spacing(document, block.edits, true);
            undone = true;
        }
    }
    if (undone) {
        (void)document.documentLayout()->documentSize();
    }
}

}  // namespace velmor::ui
