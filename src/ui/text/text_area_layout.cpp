/*
 * Fills a closed shape with text, either in rows from the top or in vertical strips from the
 * right. Both ways ask TextAreaGeometry for the free spans of a band 0.9 cap heights thick and put
 * one piece of text into each span that can hold it. Rows are built in the block layouts
 * themselves, and a paragraph is started over when a row proves too low for its text. Strips are
 * cut from columns that vertical_text_layout_plan has already measured, with the shape turned a
 * quarter so that the same horizontal query serves.
 */
#include "ui/text/text_area_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <map>

#include "ui/text/photoshop_text_metrics.h"
#include "ui/text/text_area_geometry.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_justification.h"

namespace velmor::ui {
namespace {

// Counts rows or strips over the whole document, not per paragraph.
constexpr int kMaximumRows = 100000;
constexpr double kEpsilon = 0.00001;

[[nodiscard]] double line_height_factor(const QTextBlockFormat& format) {
    const double value = format.doubleProperty(kParagraphAutoLeadingProperty);
    // A missing property, or a value outside 0.01 to 10, falls back to 1.2.
    return format.hasProperty(kParagraphAutoLeadingProperty) && value > 0.01 && value < 10.0 ? value : 1.2;
}

// The next line-break opportunity after `end`, or -1.
[[nodiscard]] int break_after(const QString& text, int end) {
    if (end >= text.size()) {
        return -1;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    finder.setPosition(end);
    const auto next = finder.toNextBoundary();
    return next > end ? static_cast<int>(next) : -1;
}

// The share of the free length that goes before the text: 0, 0.5 or 1. Centring wins over right,
// and justified text counts as 0.
[[nodiscard]] double alignment_factor(const QTextBlockFormat& format) {
    const Qt::Alignment alignment = format.alignment() == 0 ? Qt::AlignLeft : format.alignment();
    double factor = 0.0;
    if (alignment & Qt::AlignRight) {
        factor = 1.0;
    }
    if (alignment & Qt::AlignHCenter) {
        factor = 0.5;
    }
    return factor;
}

[[nodiscard]] double column_cap_height(const VerticalTextColumn& column, const QTextBlock& block) {
    double cap = 0.0;
    if (column.cells.empty()) {
        cap = QFontMetricsF(block.charFormat().font()).capHeight();
    }
    for (const VerticalTextCell& cell : column.cells) {
        cap = std::max(cap, QFontMetricsF(cell.format.font()).capHeight());
    }
    // At least 1, because a band without thickness has no spans.
    return std::max(cap, 1.0);
}

}  // namespace

// Fragments carry document positions, so the line's range is shifted by the block's position: a
// block at 100 and a line of 5 characters from 10 cover 110 to 115. An empty line still covers one
// position, and a block without fragments falls back to its own font.
std::pair<double, double> area_line_metrics(const QTextBlock& block, const QTextLine& line, double factor) {
    const double leading = psd_line_metrics(block, line, factor).leading;
    const int from = block.position() + line.textStart();
    const int to = from + std::max(line.textLength(), 1);
    double cap = 0.0;
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && fragment.length() > 0 && fragment.position() < to &&
            fragment.position() + fragment.length() > from) {
            cap = std::max(cap, QFontMetricsF(fragment.charFormat().font()).capHeight());
            any = true;
        }
    }
    if (!any || !(cap > 0.0)) {
        cap = QFontMetricsF(block.charFormat().font()).capHeight();
    }
    return {leading, cap};
}

AreaTextLayoutPlan area_text_layout_plan(QTextDocument& document, const VectorPath& area, double scale) {
    AreaTextLayoutPlan plan;
    const TextAreaGeometry geometry(area, scale);
    // A refused or flat shape gives an empty plan without setting the overflow flag.
    if (!(geometry.bounds.width() > 0.0) || !(geometry.bounds.height() > 0.0)) {
        return plan;
    }
    (void)document.documentLayout()->documentSize();
    // The baseline of the current row, not its top.
    double y = geometry.bounds.top();
    // Bottom margin of the paragraph above, added to the next paragraph's top margin rather than
    // merged with it.
    double pending = 0.0;
    bool first_text = true;
    int rows = 0;
    for (QTextBlock block = document.begin(); block.isValid() && rows < kMaximumRows; block = block.next()) {
        QTextLayout* layout = block.layout();
        if (layout == nullptr) {
            continue;
        }
        const QTextBlockFormat format = block.blockFormat();
        const double factor = line_height_factor(format);
        QTextOption option = layout->textOption();
        option.setWrapMode(QTextOption::WordWrap);
        option.setAlignment(format.alignment() == 0 ? Qt::AlignLeft : format.alignment());
        layout->setTextOption(option);
        // With the layout at the origin, line positions are directly area coordinates.
        layout->setPosition(QPointF(0, 0));
        const double left_margin = std::max(0.0, format.leftMargin());
        const double right_margin = std::max(0.0, format.rightMargin());
        const QString text = block.text();

        // Everything a paragraph changes is saved here, so that a new pass can start from the same
        // state. The row count is left out on purpose: it keeps growing over repeated passes and
        // so bounds them too.
        const std::size_t saved_count = plan.lines.size();
        const double saved_y = y;
        const double saved_pending = pending;
        const bool saved_first = first_text;
        // Leading and cap height found to be needed, keyed by the first character of the line, and
        // kept between passes. If the row starting at character 0 was estimated at cap height 7
        // but took in a word of 14, the next pass opens that row with 14.
        std::map<int, std::pair<double, double>> raised;
        bool unplaced = false;
        bool retry = true;
        while (retry) {
            retry = false;
            plan.lines.resize(saved_count);
            y = saved_y;
            pending = saved_pending;
            first_text = saved_first;
            layout->beginLayout();
            QTextLine line = layout->createLine();
            bool first_row = true;
            while (line.isValid()) {
                if (rows >= kMaximumRows) {
                    unplaced = true;
                    break;
                }
                // A width of 1 leaves little more than the first word in the line, which gives a
                // first estimate of the row's metrics before any span is known.
                line.setLineWidth(1);
                auto [row_leading, row_cap] = area_line_metrics(block, line, factor);
                if (const auto found = raised.find(line.textStart()); found != raised.end()) {
                    row_leading = std::max(row_leading, found->second.first);
                    row_cap = std::max(row_cap, found->second.second);
                }
                const double band = 0.9 * row_cap;
                const double gap = first_row ? pending + std::max(0.0, format.topMargin()) : 0.0;
                // The first row drops by its cap height, so capitals touch the top of the shape,
                // and later rows by their leading. From top 0 with cap height 7 and leading 12 the
                // baselines are 7 and 19. The minimum of 0.01 keeps the baseline moving down.
                y += (first_text ? row_cap : std::max(0.01, row_leading)) + gap;
                ++rows;
                pending = 0.0;
                if (y > geometry.bounds.bottom() + 0.000001) {
                    unplaced = true;
                    break;
                }
                bool placed = false;
                // Each span takes its own line, so a row may continue on the far side of a hole.
                for (const auto& [span_left, span_right] : geometry.spans(y - band, y)) {
                    if (!line.isValid()) {
                        break;
                    }
                    // The line being placed is already counted, so a count of 1 means the
                    // paragraph's first line, even if earlier spans were too narrow for it.
                    const double indent = layout->lineCount() == 1 ? format.textIndent() : 0.0;
                    const double l = span_left + left_margin + indent;
                    const double r = span_right - right_margin;
                    if (r <= l) {
                        continue;
                    }
                    line.setLineWidth(r - l);
                    auto [leading, cap] = area_line_metrics(block, line, factor);
                    // Looks one word past the line's end. If that word is taller it would push the
                    // row down, where the span may be wider and have room for it after all.
                    const int opportunity = line.textStart() + line.textLength() < text.size()
                                                ? break_after(text, line.textStart() + line.textLength())
                                                : -1;
                    if (opportunity > 0) {
                        // Stretches the line over the next word only to measure it; the real width
                        // is set again below.
                        line.setNumColumns(opportunity - line.textStart());
                        const auto [wide_leading, wide_cap] = area_line_metrics(block, line, factor);
                        if (wide_leading > row_leading + kEpsilon || wide_cap > row_cap + kEpsilon) {
                            const double lower = y + std::max(0.0, wide_leading - row_leading);
                            for (const auto& [left, right] : geometry.spans(lower - 0.9 * wide_cap, lower)) {
                                // Only a lower span that covers the present one counts, so the
                                // text already fitted keeps its room.
                                if (left <= l + 0.000001 && right >= r - 0.000001) {
                                    line.setLineWidth(right - left - left_margin - right_margin - indent);
                                    if (line.textStart() + line.textLength() >= opportunity) {
                                        // Taking over the larger metrics makes the comparison
                                        // below fail, which starts the paragraph again with a
                                        // taller row.
                                        leading = wide_leading;
                                        cap = wide_cap;
                                    }
                                    break;
                                }
                            }
                        }
                        line.setLineWidth(r - l);
                    }
                    if (cap <= row_cap + kEpsilon && leading <= row_leading + kEpsilon) {
                        // A single word can be wider than the span it was given. The same line is
                        // then tried in the next span.
                        if (line.naturalTextWidth() <= r - l + 0.01) {
                            // Lines are positioned by their top, so subtracting the ascent puts
                            // the baseline on y.
                            line.setPosition(QPointF(l, y - line.ascent()));
                            plan.lines.push_back(
                                {line, QPointF(0, 0), line.rect().adjusted(-2, -2, 2, 2), block.position()});
                            placed = true;
                            line = layout->createLine();
                        }
                        continue;
                    }
                    raised[line.textStart()] = {std::max(leading, row_leading), std::max(cap, row_cap)};
                    if (rows < kMaximumRows) {
                        retry = true;
                    } else {
                        unplaced = true;
                    }
                    break;
                }
                if (retry || unplaced) {
                    break;
                }
                // With hardly any leading, empty rows would creep down by 0.01 each, so the search
                // ends here.
                if (!placed && row_leading < 0.01) {
                    unplaced = true;
                    break;
                }
                // A row that took no text counts as well: the same line is tried one leading
                // lower, without repeating the margins or the first drop.
                first_row = false;
                first_text = false;
            }
            layout->endLayout();
        }
        if (unplaced) {
            plan.overflow = true;
            // Lines placed so far stay in the plan, while the rest of this paragraph and all later
            // ones are left out.
            break;
        }
        pending = std::max(0.0, format.bottomMargin());
    }
    // Done once the passes have settled which lines remain. Offset and clip move together, and the
    // bounds are taken from the shifted line.
    for (BoxTextLineRenderItem& item : plan.lines) {
        const double shift = justified_last_line_shift(document.findBlock(item.block_position), item.line);
        item.offset.rx() += shift;
        item.clip_rect.translate(shift, 0);
        unite_layout_rect(plan.bounds, item.line.rect().translated(item.offset));
    }
    return plan;
}

VerticalTextLayoutPlan vertical_area_text_layout_plan(QTextDocument& document, const VectorPath& area,
                                                      double scale) {
    (void)document.documentLayout()->documentSize();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        if (layout == nullptr) {
            continue;
        }
        QTextOption option = layout->textOption();
        option.setWrapMode(QTextOption::NoWrap);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // Wide enough that a paragraph is not broken by its length.
            line.setLineWidth(100000000.0);
            line.setPosition(QPointF(0, 0));
        }
        layout->endLayout();
    }
    const VerticalTextLayoutPlan paragraphs = vertical_text_layout_plan(document, false, 0, 0);
    VectorPath turned = area;
    // Maps (x, y) to (scale * y, -scale * x), so spans along the turned x axis are vertical
    // stretches of the real shape. At scale 2 the point (3, 5) becomes (10, -6).
    transform_vector_path(turned, {0.0, -scale, scale, 0.0, 0.0, 0.0});
    // The scale is 1 because the matrix has already applied it.
    const TextAreaGeometry rotated(turned, 1.0);
    const TextAreaGeometry scaled(area, scale);

    VerticalTextLayoutPlan plan;
    plan.valid = true;
    // The bounds are those of the whole shape, not of the text placed in it.
    plan.bounds = scaled.bounds;
    if (rotated.edges.empty()) {
        return plan;
    }
    // A band y' in [a, b] of the turned shape is the strip x in [-b, -a].
    const auto strip_spans = [&](double x, double half_width) {
        return rotated.spans(-(x + half_width), -(x - half_width));
    };
    // Starts at the shape's right edge; from the first step on, x is the centre of a strip.
    double x = -rotated.bounds.top();
    bool first_strip = true;
    int strips = 0;
    for (const VerticalTextColumn& paragraph : paragraphs.columns) {
        const QTextBlock block = document.findBlock(paragraph.block_position);
        const double cap = column_cap_height(paragraph, block);
        // Half a cap height brings the first strip inside the edge: right edge 100 and cap height
        // 10 give centre 95 and a strip from 90.5 to 99.5.
        const double step = first_strip ? cap / 2.0 : std::max(0.01, paragraph.leading);
        // An empty paragraph uses up a step even where the shape has no room, but yields a column
        // only if a span exists.
        if (paragraph.cells.empty()) {
            x -= step;
            first_strip = false;
            const auto spans = strip_spans(x, 0.45 * cap);
            if (!spans.empty()) {
                VerticalTextColumn column = paragraph;
                column.x = x;
                column.y = spans.front().first;
                plan.columns.push_back(std::move(column));
            }
            continue;
        }
        const QString text = block.text();
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        const auto breaks_after = [&](const VerticalTextCell& cell) {
            // Cells hold document positions, while the finder counts from the start of the block.
            breaks.setPosition(cell.position + cell.length - block.position());
            return breaks.isAtBoundary();
        };
        const double factor = alignment_factor(block.blockFormat());
        const std::size_t count = paragraph.cells.size();
        std::size_t next = 0;
        while (strips < kMaximumRows && next < count) {
            const double moved = x - (first_strip ? cap / 2.0 : std::max(0.01, paragraph.leading));
            // The strip would pass the left edge, so all remaining text is dropped.
            if (moved - 0.45 * cap < scaled.bounds.left()) {
                return plan;
            }
            x = moved;
            for (const auto& [top, bottom] : strip_spans(x, 0.45 * cap)) {
                if (next >= count) {
                    break;
                }
                double pen = top;
                std::size_t last = count;
                // Keeps the last break that still fits, which makes the piece as long as possible.
                // Tracking counts between cells but not after the last: advances of 10 with
                // tracking 1 fill 0 to 30 with two cells, as the third would end at 32.
                for (std::size_t j = next; j < count && pen + paragraph.cells[j].advance <= bottom + 0.01; ++j) {
                    pen += paragraph.cells[j].advance + paragraph.cells[j].tracking;
                    if (j + 1 == count || breaks_after(paragraph.cells[j])) {
                        last = j;
                    }
                }
                // No piece ending at a break fits, so the same cells are offered to the next span.
                if (last == count) {
                    continue;
                }
                VerticalTextColumn column;
                column.line = paragraph.line;
                column.block_position = paragraph.block_position;
                column.width = paragraph.width;
                column.leading = paragraph.leading;
                column.x = x;
                column.y = top;
                column.start = paragraph.cells[next].position;
                column.end = paragraph.cells[last].position + paragraph.cells[last].length;
                column.paragraph_end = last + 1 == count;
                pen = top;
                for (std::size_t j = next; j <= last; ++j) {
                    VerticalTextCell cell = paragraph.cells[j];
                    // The baseline must move first, since the shift is measured from the cell's
                    // old y.
                    cell.baseline += pen - cell.y;
                    cell.y = pen;
                    pen += cell.advance + cell.tracking;
                    column.cells.push_back(std::move(cell));
                }
                column.cells.back().tracking = 0.0;
                const VerticalTextCell& end = column.cells.back();
                // A piece ending at 21 in a span to 30 moves by 4.5 when centred. The lower limit
                // of 0 matters because a piece may exceed the span by 0.01.
                const double shift = std::max(0.0, bottom - (end.y + end.advance)) * factor;
                column.y += shift;
                for (VerticalTextCell& cell : column.cells) {
                    cell.y += shift;
                    cell.baseline += shift;
                }
                plan.columns.push_back(std::move(column));
                next = last + 1;
            }
            // Strips without text count too, so a shape with no usable span still ends the loop.
            ++strips;
            first_strip = false;
        }
    }
    return plan;
}

}  // namespace velmor::ui
