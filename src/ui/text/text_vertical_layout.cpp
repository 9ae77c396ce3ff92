/*
 * Turns a document already broken into horizontal lines into columns of cells that run top to
 * bottom and follow one another from right to left. Lines are cut into grapheme clusters, and a
 * cluster becomes a cell that knows its place down the column and the span it had in the source
 * line. In bounded mode columns wrap at the frame height and those wholly past the left edge are
 * dropped; otherwise the result is shifted so that its bounds start at zero. The document must be
 * laid out first, since a block without lines adds no column.
 */
#include "ui/text/text_vertical_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "ui/text/photoshop_text_metrics.h"
#include "ui/text/text_character_styles.h"

namespace velmor::ui {
namespace {

// A run of one character format, held as offsets from the block's start with the end excluded, so
// it compares directly with cluster offsets.
struct FragmentRange {
    int start = 0;
    int end = 0;
    QTextCharFormat format;
};

// Only a finite factor strictly between 0.01 and 10 is taken from the paragraph; a missing or odd
// value gives 1.2.
[[nodiscard]] double line_height_factor(const QTextBlockFormat& format) {
    const double value = format.doubleProperty(kParagraphAutoLeadingProperty);
    return format.hasProperty(kParagraphAutoLeadingProperty) && std::isfinite(value) && value > 0.01 && value < 10.0
               ? value
               : 1.2;
}

[[nodiscard]] double em_advance(const QTextCharFormat& format) {
    double scale = 1.0;
    if (format.hasProperty(kTextVerticalScaleProperty)) {
        const double value = format.doubleProperty(kTextVerticalScaleProperty);
        scale = std::isfinite(value) ? std::clamp(value, 0.01, 100.0) : 1.0;
    }
    return std::max(1.0, photoshop_char_exact_size(format) * scale);
}

[[nodiscard]] bool is_cjk_unit(char16_t u) {
    switch (QChar::script(u)) {
    case QChar::Script_Hangul:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Han:
        return true;
    default:
        break;
    }
    // Marks such as the ideographic full stop, U+3002, have no script of their own in the switch
    // above, so the ranges catch them.
    return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

[[nodiscard]] bool cluster_has_cjk(const QString& text, int from, int to) {
    for (int i = from; i < to; ++i) {
        const QChar c = text[i];
        // A surrogate pair is judged as one code point, and only planes 2 and 3 count as CJK. The
        // extra step keeps the low half from being tested alone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
            if (code >= 0x20000 && code <= 0x3FFFF) {
                return true;
            }
            ++i;
            continue;
        }
        if (is_cjk_unit(c.unicode())) {
            return true;
        }
    }
    return false;
}

// Returns a reference into the fragment list or to the block format, so both must outlive its use.
// An offset outside every fragment takes the format of the last one.
[[nodiscard]] const QTextCharFormat& cluster_format(const std::vector<FragmentRange>& fragments, int offset,
                                                    const QTextCharFormat& block_format) {
    for (const FragmentRange& fragment : fragments) {
        if (offset >= fragment.start && offset < fragment.end) {
            return fragment.format;
        }
    }
    return fragments.empty() ? block_format : fragments.back().format;
}

// Runs before a column is stored. An empty column takes its width and leading from the block's
// character format; otherwise the last cell's tracking is cleared, as no cell follows it.
void close_column(VerticalTextColumn& column, const QTextBlock& block, double factor) {
    if (column.cells.empty()) {
        column.width = photoshop_char_exact_size(block.charFormat());
        column.leading = photoshop_char_leading(block.charFormat(), factor);
    } else {
        column.cells.back().tracking = 0.0;
    }
}

// Correct only once the column is placed, because cell positions then already include its y. An
// empty column counts as being as high as it is wide.
[[nodiscard]] double column_bottom(const VerticalTextColumn& column) {
    return column.cells.empty() ? column.y + column.width : column.cells.back().y + column.cells.back().advance;
}

}  // namespace

// Cells hold their own absolute y and baseline, so they move with the column; their source spans
// stay, being coordinates in the text line.
void VerticalTextLayoutPlan::translate(double dx, double dy) {
    for (VerticalTextColumn& column : columns) {
        column.x += dx;
        column.y += dy;
        for (VerticalTextCell& cell : column.cells) {
            cell.y += dy;
            cell.baseline += dy;
        }
    }
    bounds.translate(dx, dy);
    origin += QPointF(dx, dy);
}

VerticalTextLayoutPlan vertical_text_layout_plan(const QTextDocument& document, bool bounded, double frame_width,
                                                 double frame_height) {
    VerticalTextLayoutPlan plan;
    if (document.documentLayout() == nullptr) {
        return plan;
    }
    double x = 0.0;
    double pending_space = 0.0;
    bool first_column = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (layout == nullptr) {
            continue;
        }
        const QTextBlockFormat block_format = block.blockFormat();
        const double factor = line_height_factor(block_format);
        Qt::Alignment alignment = block_format.alignment();
        if (alignment == 0) {
            alignment = Qt::AlignLeft;
        }
        // Horizontal alignment acts down the column: left means top, centre the middle and right
        // the bottom. Justified text keeps 0 and starts at the top.
        double align_factor = 0.0;
        if (alignment & Qt::AlignRight) {
            align_factor = 1.0;
        }
        if (alignment & Qt::AlignHCenter) {
            align_factor = 0.5;
        }
        std::vector<FragmentRange> fragments;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.length() > 0) {
                const int start = fragment.position() - block.position();
                fragments.push_back({start, start + fragment.length(), fragment.charFormat()});
            }
        }
        const QTextCharFormat block_char_format = block.charFormat();
        const double space_before = block_format.topMargin();
        const double space_after = std::max(0.0, block_format.bottomMargin());
        if (layout->lineCount() == 0) {
            continue;
        }
        const QString text = block.text();
        const int text_length = static_cast<int>(text.size());
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (int line_index = 0; line_index < layout->lineCount(); ++line_index) {
            const QTextLine line = layout->lineAt(line_index);
            if (!line.isValid()) {
                continue;
            }
            const int line_start = line.textStart();
            const int line_end = std::min(line_start + line.textLength(), text_length);
            std::vector<VerticalTextColumn> line_columns;
            const auto open_column = [&](int offset) {
                VerticalTextColumn column;
                column.line = line;
                column.block_position = block.position();
                column.start = column.end = block.position() + offset;
                return column;
            };
            VerticalTextColumn column = open_column(line_start);
            double pen = 0.0;
            for (int offset = line_start; offset < line_end;) {
                finder.setPosition(offset);
                int next = static_cast<int>(finder.toNextBoundary());
                // The finder gives -1 when no boundary is left and may also step past this line;
                // both cases stop at the line's end. The check after it forces a step of at least
                // one, so the loop ends.
                if (next < 0 || next > line_end) {
                    next = line_end;
                }
                if (next <= offset) {
                    next = offset + 1;
                }
                const QTextCharFormat& format = cluster_format(fragments, offset, block_char_format);
                const double size = photoshop_char_exact_size(format);
                const double em = em_advance(format);
                // Tracking is in thousandths of the unscaled size: 100 at size 20 adds 2 after the
                // cell.
                double tracking = size * format.doubleProperty(kTextTrackingProperty) / 1000.0;
                if (!std::isfinite(tracking)) {
                    tracking = 0.0;
                }
                const QFont font = format.font();
                const double letter_spacing =
                    font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0.0;
                const double a = line.cursorToX(offset);
                const double b = line.cursorToX(next);
                // In right-to-left text the later offset lies further left, so the ends are
                // sorted. Letter spacing is taken off the right end, but never past the left one.
                const double source_left = std::min(a, b);
                const double source_right = std::max(std::max(a, b) - letter_spacing, source_left);
                bool all_space = true;
                for (int i = offset; i < next && i < text_length; ++i) {
                    all_space = all_space && text[i].isSpace();
                }
                bool rotated = false;
                double advance = em;
                // Spaces and rotated clusters advance by the width they had in the source line,
                // other clusters by the em. A cluster is rotated only if its format asks for it
                // and it holds no CJK character.
                if (all_space) {
                    advance = std::max(0.0, source_right - source_left);
                } else if (format.hasProperty(kTextRotateRomanProperty) &&
                           format.boolProperty(kTextRotateRomanProperty) &&
                           !cluster_has_cjk(text, offset, std::min(next, text_length))) {
                    rotated = true;
                    advance = std::max(0.0, source_right - source_left);
                }
                // With a frame height of 100 and cells of 36 without tracking, the third would end
                // at 108 and opens a new column. A column takes its first cell even if that is too
                // tall, so no empty columns pile up; the 0.01 absorbs rounding.
                if (bounded && !column.cells.empty() && pen + advance > frame_height + 0.01) {
                    close_column(column, block, factor);
                    line_columns.push_back(std::move(column));
                    column = open_column(offset);
                    pen = 0.0;
                }
                const QFontMetricsF metrics(font);
                VerticalTextCell cell;
                cell.position = block.position() + offset;
                cell.length = next - offset;
                cell.y = pen;
                cell.advance = advance;
                cell.tracking = tracking;
                // Centres the font's ascent and descent in the em: with em 36, ascent 30 and
                // descent 10 the baseline lies 28 below the cell's top.
                cell.baseline = pen + metrics.ascent() + (em - (metrics.ascent() + metrics.descent())) / 2.0;
                cell.source_left = source_left;
                cell.source_right = source_right;
                cell.rotated = rotated;
                cell.format = format;
                column.cells.push_back(std::move(cell));
                column.end = block.position() + next;
                column.width = std::max(column.width, em);
                column.leading = std::max(column.leading, photoshop_char_leading(format, factor));
                pen += tracking + advance;
                offset = next;
            }
            close_column(column, block, factor);
            line_columns.push_back(std::move(column));

            for (std::size_t i = 0; i < line_columns.size(); ++i) {
                VerticalTextColumn& placed = line_columns[i];
                const double gap = line_index == 0 && i == 0 ? std::max(0.0, space_before) : 0.0;
                if (first_column) {
                    // x is a column's centre, so in a frame the first column's right edge meets
                    // the frame's right edge.
                    x = bounded ? frame_width - placed.width / 2.0 : 0.0;
                } else {
                    // Leading 40 with 10 after the last paragraph and 5 before this one moves x
                    // left by 55. The space after a paragraph is used once, then cleared, so
                    // wrapped columns are set apart by leading alone.
                    x -= pending_space + gap + std::max(0.01, placed.leading);
                    pending_space = 0.0;
                }
                placed.x = x;
                const double length =
                    placed.cells.empty() ? 0.0 : placed.cells.back().y + placed.cells.back().advance;
                // In a frame 200 high a column of 150 starts at 0, 25 or 50, and one that is too
                // long stays at the top. Without a frame, y 0 is the anchor that the column starts
                // at, is centred on or ends at.
                const double offset_y =
                    bounded ? std::max(0.0, frame_height - length) * align_factor : -length * align_factor;
                placed.y = offset_y;
                for (VerticalTextCell& cell : placed.cells) {
                    cell.y += offset_y;
                    cell.baseline += offset_y;
                }
                plan.columns.push_back(std::move(placed));
                first_column = false;
            }
        }
        if (!plan.columns.empty()) {
            plan.columns.back().paragraph_end = true;
        }
        pending_space = space_after;
    }
    if (plan.columns.empty()) {
        return plan;
    }
    if (bounded) {
        // Tests the right edge: width 36 at x -10 reaches 8 and stays, at x -20 it reaches -2 and
        // goes.
        std::erase_if(plan.columns, [](const VerticalTextColumn& c) { return c.x + c.width / 2.0 < 0.0; });
        if (plan.columns.empty()) {
            return plan;
        }
        // The dropped columns may have carried a paragraph's end mark, so it is set again where
        // the block changes and on the last column left.
        for (std::size_t i = 0; i + 1 < plan.columns.size(); ++i) {
            if (plan.columns[i].block_position != plan.columns[i + 1].block_position) {
                plan.columns[i].paragraph_end = true;
            }
        }
        plan.columns.back().paragraph_end = true;
    }
    QRectF united;
    bool any = false;
    for (const VerticalTextColumn& c : plan.columns) {
        const QRectF rect(c.x - c.width / 2.0, c.y, c.width, std::max(1.0, column_bottom(c) - c.y));
        united = any ? united.united(rect) : rect;
        any = true;
    }
    if (bounded) {
        // The bounds cover the whole frame, at least 1 by 1, and grow beyond it where columns
        // stick out.
        plan.bounds = united.united(QRectF(0, 0, std::max(1.0, frame_width), std::max(1.0, frame_height)));
        plan.origin = QPointF(0, 0);
    } else {
        const double dx = -united.left();
        const double dy = -united.top();
        plan.bounds = united;
        plan.translate(dx, dy);
        // The origin records where the anchor landed after the shift: a lone column 36 wide has
        // its centre moved from 0 to 18.
        plan.origin = QPointF(dx, dy);
    }
    plan.valid = true;
    return plan;
}

}  // namespace velmor::ui
