/*
 * Turns the block layouts of a laid-out QTextDocument into a list of lines with drawing offsets,
 * and measures the ink those lines cover. Both plan builders walk blocks and then lines in
 * document order: one computes fresh baselines and afterwards corrects horizontal positions, the
 * other keeps the laid-out positions and attaches clip rectangles. The ink functions start from
 * glyph boxes and widen them by what the character formats add around a glyph. The layouts are
 * read without being changed, so the document has to be laid out before a call.
 */
#include "ui/text/text_layout_plan.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPen>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/text/photoshop_text_metrics.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_justification.h"
#include "ui/text/text_work_stop.h"

namespace velmor::ui {
namespace {

// Measurements of one line, kept in a vector that runs parallel to the plan's lines until the
// widest line is known.
struct LineWidths {
    double natural_width = 0.0;
    double trailing_extra = 0.0;  // trailing tracking minus trailing kerning
    // Share of the width correction by which the line is moved: 0 for none, 0.5 for centred and 1
    // for right-aligned lines.
    double align_factor = 0.0;
};

// Tracking is stored in thousandths of the character size, so it is scaled by size and horizontal
// scale. Formats without the property or without absolute letter spacing give exactly 0, as do
// values within 0.0001 of zero.
[[nodiscard]] double trailing_tracking(const std::optional<QTextCharFormat>& format) {
    if (!format || !format->hasProperty(kTextTrackingProperty) ||
        format->font().letterSpacingType() != QFont::AbsoluteSpacing) {
        return 0.0;
    }
    const double tracking = format->doubleProperty(kTextTrackingProperty);
    if (!std::isfinite(tracking) || std::abs(tracking) <= 0.0001) {
        return 0.0;
    }
    const double h = character_format_scale_property(*format, kTextHorizontalScaleProperty);
    // With tracking 50, size 20 and horizontal scale 1 this is 50 / 1000 * 20 = 1.
    const double part = h * (tracking / 1000.0 * photoshop_char_exact_size(*format));
    return std::isfinite(part) ? part : 0.0;
}

// The kerning between a paragraph's last character and a following space,
// which the document counts into the last line's width.
[[nodiscard]] double trailing_kerning(const QTextBlock& block, const QTextLine& line,
                                      const std::optional<QTextCharFormat>& format) {
    // The layout is used unchecked, so the block must have one; the plan builder skips blocks
    // without a layout before it gets here.
    const QTextLayout* layout = block.layout();
    if (line.lineNumber() != layout->lineCount() - 1) {
        return 0.0;
    }
    const QTextBlockFormat block_format = block.blockFormat();
    // A missing property counts like a nonzero value: only an explicit 0 switches the kerning off.
    if (block_format.hasProperty(kParagraphLastLineProperty) &&
        block_format.intProperty(kParagraphLastLineProperty) == 0) {
        return 0.0;
    }
    const QString text = block.text();
    const int start = line.textStart();
    const int end = std::min(start + line.textLength(), static_cast<int>(text.size()));
    if (end <= start || is_text_layout_white_space(text[end - 1]) || !format) {
        return 0.0;
    }
    QString last(text[end - 1]);
    // A character outside the basic plane takes two UTF-16 units. Both are measured together,
    // since half a pair has no meaningful width; the start check keeps the lookup inside this
    // line.
    if (text[end - 1].isLowSurrogate() && end - 2 >= start && text[end - 2].isHighSurrogate()) {
        last = text.mid(end - 2, 2);
    }
    // Letter and word spacing are set to zero so that the measurement below compares bare glyph
    // advances.
    QFont font = format->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.0);
    font.setWordSpacing(0.0);
    const QFontMetricsF metrics(font);
    // The kerning is what the pair measures beyond its two parts: 14.5 for both, 10 for the
    // character and 5 for the space give -0.5. Differences of 0.0001 or less are taken as rounding
    // noise.
    const double k = metrics.horizontalAdvance(last + QLatin1Char(' ')) - metrics.horizontalAdvance(last) -
                     metrics.horizontalAdvance(QLatin1Char(' '));
    return std::isfinite(k) && std::abs(k) > 0.0001 ? k : 0.0;
}

[[nodiscard]] LineWidths line_widths(const QTextBlock& block, const QTextLine& line, bool box) {
    LineWidths widths;
    widths.natural_width = line.naturalTextWidth();
    const std::optional<QTextCharFormat> format = line_last_char_format(block, line);
    // With tracking 1 and kerning -0.5 the extra is 1.5, so the visible text ends 1.5 before the
    // natural width does.
    widths.trailing_extra = trailing_tracking(format) - trailing_kerning(block, line, format);
    if (widths.trailing_extra == 0.0 || block.textDirection() != Qt::LeftToRight) {
        return widths;
    }
    const QTextBlockFormat block_format = block.blockFormat();
    const Qt::Alignment alignment = block_format.alignment();
    // Justified text is tested first. Of its lines, just the last one in box text can get a
    // factor, chosen by the property: mode 1 centres, mode 2 aligns right, other values leave the
    // factor at 0.
    if (alignment & Qt::AlignJustify) {
        const bool last = line.lineNumber() == block.layout()->lineCount() - 1;
        if (box && last && block_format.hasProperty(kParagraphJustifyLastLineProperty)) {
            const int mode = block_format.intProperty(kParagraphJustifyLastLineProperty);
            widths.align_factor = mode == 1 ? 0.5 : mode == 2 ? 1.0 : 0.0;
        }
    } else if (alignment & Qt::AlignHCenter) {
        widths.align_factor = 0.5;
    } else if (alignment & Qt::AlignRight) {
        widths.align_factor = 1.0;
    }
    return widths;
}

// Raises each measure to the largest value met so far, so calling it for several formats gives one
// inflation that covers them together.
void inflate_for_format(GlyphInkInflation& inflation, const QTextCharFormat& format) {
    // A positive shift raises the text and a negative one lowers it: -3 leaves shift_up alone and
    // makes shift_down at least 3.
    const double shift = format.doubleProperty(kTextBaselineShiftProperty);
    if (std::isfinite(shift)) {
        inflation.shift_up = std::max(inflation.shift_up, shift);
        inflation.shift_down = std::max(inflation.shift_down, -shift);
    }
    const int stretch = format.font().stretch();
    // 150 percent becomes 1.5. Condensed fonts are passed over, because the unstretched glyph box
    // is already at least as wide.
    if (stretch > 100) {
        inflation.stretch = std::max(inflation.stretch, stretch / 100.0);
    }
    const QPen pen = format.textOutline();
    if (pen.style() != Qt::NoPen && pen.widthF() > 0.0) {
        // A stroke is centred on the glyph outline, so half its width lies outside: a pen of 4
        // adds 2.
        inflation.outline_half_width = std::max(inflation.outline_half_width, pen.widthF() * 0.5);
    }
    if (format.boolProperty(kTextFauxItalicProperty)) {
        // The overhang grows with the descent, 10 giving 2.126, and is later added on the left
        // side.
        inflation.faux_italic_overhang =
            std::max(inflation.faux_italic_overhang, QFontMetricsF(format.font()).descent() * 0.2126);
    }
}

}  // namespace

// Dropping a zero-sized running rectangle lets a default QRectF start a union without pulling the
// origin into it. A rectangle with just one zero side, such as an empty line's, still counts with
// its position.
void unite_layout_rect(QRectF& running, const QRectF& rect) {
    if (running.width() == 0.0 && running.height() == 0.0) {
        running = rect;
    } else {
        running = running.united(rect);
    }
}

// Works in two passes. The first sets the baselines and records widths; the second shifts lines
// horizontally, which has to wait because point text needs the widest line of the whole document.
PhotoshopTextLayoutPlan photoshop_text_layout_plan(const QTextDocument& document, bool box) {
    PhotoshopTextLayoutPlan plan;
    QAbstractTextDocumentLayout* document_layout = document.documentLayout();
    if (document_layout == nullptr) {
        return plan;
    }
    std::vector<LineWidths> widths;
    bool first_placed = true;
    double baseline = 0.0;
    double pending_bottom_margin = 0.0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (layout == nullptr) {
            continue;
        }
        const double factor = paragraph_auto_leading_factor(block);
        const QRectF bounds = document_layout->blockBoundingRect(block);
        const QTextBlockFormat format = block.blockFormat();
        const double top_margin = std::max(format.topMargin(), 0.0);
        const int count = layout->lineCount();
        for (int i = 0; i < count; ++i) {
            const QTextLine line = layout->lineAt(i);
            if (!line.isValid()) {
                continue;
            }
            const PhotoshopLineMetrics metrics = psd_line_metrics(block, line, factor);
            const double top = bounds.y() + line.y();
            if (first_placed) {
                baseline = box ? top_margin + metrics.ascent : top + line.ascent();
                first_placed = false;
            } else {
                // Margins add up instead of collapsing: a bottom margin of 6, a leading of 14 and
                // a top margin of 4 put the next baseline 24 lower. The floor of 0.01 keeps
                // baselines descending when the leading is zero or negative.
                baseline += pending_bottom_margin + std::max(metrics.leading, 0.01) + (i == 0 ? top_margin : 0.0);
            }
            // The bottom margin is held back until another line follows, so the one after the
            // final paragraph moves nothing.
            pending_bottom_margin = i == count - 1 ? std::max(format.bottomMargin(), 0.0) : 0.0;
            const double shift = box ? justified_last_line_shift(block, line) : 0.0;
            // The line's own y plus this offset comes to baseline minus ascent. With a block at
            // 40, a line y of 0, ascent 10 and baseline 46 the offset is 36, so the line is drawn
            // from 36 and its baseline falls on 46.
            plan.lines.push_back(
                {line, QPointF(bounds.x() + shift, bounds.y() + (baseline - line.ascent() - top)), QRectF(),
                 block.position()});
            // Must be pushed together with the line above, because the second pass pairs both
            // vectors by index.
            widths.push_back(line_widths(block, line, box));
        }
    }
    // Point text has no fixed width, so its lines align to the widest visible line. Widths 100 and
    // 60 with extras 4 and 2 give visible 96, natural 100 and an adjustment of -4. Right-aligned,
    // the first line moves by 0 and the second by -2, and both visible ends meet at 96. Box text
    // keeps 0 and aligns to the box edge.
    double adjustment = 0.0;
    if (!box && !widths.empty()) {
        double visible = 0.0;
        double natural = 0.0;
        for (const LineWidths& w : widths) {
            visible = std::max(visible, w.natural_width - w.trailing_extra);
            natural = std::max(natural, w.natural_width);
        }
        adjustment = visible - natural;
    }
    QRectF bounds;
    for (std::size_t i = 0; i < plan.lines.size(); ++i) {
        BoxTextLineRenderItem& item = plan.lines[i];
        if (widths[i].align_factor > 0.0) {
            item.offset.rx() += widths[i].align_factor * (widths[i].trailing_extra + adjustment);
        }
        // United after the shift, so the bounds describe the lines where they are drawn.
        unite_layout_rect(bounds, item.line.rect().translated(item.offset));
    }
    if (!plan.lines.empty()) {
        plan.bounds = bounds;
    }
    return plan;
}

// Collects the lines that meet the area, in document order, and stops at the first one past the
// bottom limit. The overflow flag is reset up front, so an early return for an unusable area
// reports false.
std::vector<BoxTextLineRenderItem> boxed_text_line_render_items(const QTextDocument& document, const QRectF& area,
                                                                double bottom_limit, double top_allowance,
                                                                double bottom_allowance, double side_allowance,
                                                                bool* overflow) {
    std::vector<BoxTextLineRenderItem> items;
    if (overflow != nullptr) {
        *overflow = false;
    }
    const QRectF a = area.normalized();
    QAbstractTextDocumentLayout* document_layout = document.documentLayout();
    // The negated comparisons also turn away NaN sizes, which a plain <= 0 test would let through.
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(a.right()) || !std::isfinite(a.bottom()) ||
        !(a.width() > 0.0) || !(a.height() > 0.0) || document_layout == nullptr) {
        return items;
    }
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (layout == nullptr) {
            continue;
        }
        const QRectF bounds = document_layout->blockBoundingRect(block);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (!line.isValid()) {
                continue;
            }
            const double top = bounds.y() + line.y();
            const double bottom = top + line.height();
            if (!std::isfinite(top) || !std::isfinite(bottom)) {
                continue;
            }
            // The first line with finite edges uses up this exemption even if the area test below
            // then drops it. It can never count as overflow, however small the box is.
            const bool was_first = first;
            first = false;
            // With a limit of 100 a baseline at 100.4 is kept and one at 100.6 ends the plan. An
            // infinite limit turns the test off.
            if (std::isfinite(bottom_limit) && std::isfinite(line.ascent()) && !was_first &&
                top + line.ascent() > bottom_limit + 0.5) {
                if (overflow != nullptr) {
                    *overflow = true;
                }
                return items;
            }
            // A line that starts right at the lower edge is left out, one that ends exactly at the
            // upper edge is kept. The walk goes on after a miss, since lines above the area may be
            // followed by lines inside it.
            if (!(top < a.bottom() - 0.01 && bottom > a.top() - 0.01)) {
                continue;
            }
            // The clip spans the area's width, not the line's. A height of 20 with allowances 2
            // and 6 gives a clip 28 high that starts 2 above the line.
            items.push_back({line, QPointF(bounds.x() + justified_last_line_shift(block, line), bounds.y()),
                             QRectF(a.x() - side_allowance, top - top_allowance, a.width() + 2.0 * side_allowance,
                                    std::max(line.height() + top_allowance + bottom_allowance, 1.0)),
                             block.position()});
        }
    }
    return items;
}

BoxedTextRenderPlan boxed_text_render_plan(const QTextDocument& document, const QFont& base_font, const QRectF& box,
                                           const std::optional<QRectF>& frame, bool unbounded) {
    BoxedTextRenderPlan plan;
    const QRectF normalized_box = box.normalized();
    QRectF area = normalized_box;
    if (frame) {
        area = area.united(frame->normalized());
    }
    const QFontMetricsF metrics(base_font);
    // Room for descenders below the line: a descent of 4.3 with a smaller leading gives 5 + 2 = 7.
    const double bottom_allowance = std::max(std::ceil(std::max(metrics.leading(), metrics.descent())) + 2.0, 2.0);
    // The limit comes from the box alone. A frame that reaches lower widens the area and the
    // bounds but does not let more lines through.
    const double limit = unbounded ? std::numeric_limits<double>::infinity()
                                   : normalized_box.y() + normalized_box.height();
    plan.lines = boxed_text_line_render_items(document, area, limit, 2.0, bottom_allowance, 2.0, &plan.overflow);
    // Starting from the area keeps the bounds usable when no line was placed.
    plan.bounds = area;
    for (const BoxTextLineRenderItem& item : plan.lines) {
        plan.bounds = plan.bounds.united(item.clip_rect);
    }
    return plan;
}

// The same test as in boxed_text_line_render_items, so the half-pixel tolerance has to change in
// both places. A non-finite argument gives false.
bool box_text_line_overflows_frame(double line_top, double ascent, double frame_bottom, bool first_line) noexcept {
    return std::isfinite(frame_bottom) && std::isfinite(ascent) && std::isfinite(line_top) && !first_line &&
           line_top + ascent > frame_bottom + 0.5;
}

GlyphInkInflation glyph_ink_inflation(const QTextBlock& block, const QTextLine& line) {
    GlyphInkInflation inflation;
    const int from = block.position() + line.textStart();
    // An empty line is given one position, so the range compared with the fragments is never
    // empty.
    const int to = from + std::max(line.textLength(), 1);
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.length() <= 0) {
            continue;
        }
        // Partial overlap is enough: a format that covers one character of the line inflates the
        // whole line's ink.
        if (fragment.position() < to && fragment.position() + fragment.length() > from) {
            inflate_for_format(inflation, fragment.charFormat());
            any = true;
        }
    }
    // An empty paragraph has no fragments, so its block format stands in.
    if (!any) {
        inflate_for_format(inflation, block.charFormat());
    }
    return inflation;
}

QRectF line_glyph_ink_rect(const QTextBlock& block, const QTextLine& line, const QPointF& offset) {
    if (!line.isValid() || line.textLength() <= 0) {
        return {};
    }
    const GlyphInkInflation inflation = glyph_ink_inflation(block, line);
    QRectF ink;
    for (const QGlyphRun& run : line.glyphRuns()) {
        // Leaves the remaining runs unmeasured; the result then covers just the glyphs united so
        // far.
        if (text_work_stopped()) {
            break;
        }
        const QRawFont font = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const qsizetype count = std::min(indexes.size(), positions.size());
        for (qsizetype k = 0; k < count; ++k) {
            QRectF glyph = font.boundingRect(indexes[k]);
            // Glyphs without an outline, such as spaces, have an empty box and add no ink.
            if (!(glyph.width() > 0.0) || !(glyph.height() > 0.0)) {
                continue;
            }
            if (inflation.stretch > 1.0) {
                const double left = glyph.left();
                const double right = glyph.right();
                // Stretching works from the glyph origin: edges -2 and 10 at 1.5 become -3 and 15.
                // A left edge of 1 stays at 1 instead of moving to 1.5, so the box never shrinks.
                glyph.setLeft(std::min(inflation.stretch * left, left));
                glyph.setRight(std::max(inflation.stretch * right, right));
            }
            unite_layout_rect(ink, glyph.translated(positions[k]));
        }
    }
    // Tested before the padding, which would otherwise give a line without ink a visible
    // rectangle.
    if (ink.width() == 0.0 && ink.height() == 0.0) {
        return {};
    }
    const double outline = inflation.outline_half_width;
    // One extra unit is added on every side. An outline of 2, overhang 1.5 and upward shift 3 move
    // the left edge by 4.5, the top by 6 and the right by 3.
    return ink.translated(offset).adjusted(-(outline + inflation.faux_italic_overhang + 1.0),
                                           -(outline + inflation.shift_up + 1.0), outline + 1.0,
                                           outline + inflation.shift_down + 1.0);
}

QRectF line_items_glyph_ink_rect(const QTextDocument& document, const std::vector<BoxTextLineRenderItem>& items) {
    QRectF ink;
    for (const BoxTextLineRenderItem& item : items) {
        // The block is looked up again by its stored position, so the items must come from this
        // document.
        const QRectF rect = line_glyph_ink_rect(document.findBlock(item.block_position), item.line, item.offset);
        if (rect.width() != 0.0 || rect.height() != 0.0) {
            unite_layout_rect(ink, rect);
        }
    }
    return ink;
}

// Measures the lines where the document itself laid them out, without plan baselines or the shift
// for justified last lines.
QRectF document_glyph_ink_rect(const QTextDocument& document) {
    QRectF ink;
    QAbstractTextDocumentLayout* document_layout = document.documentLayout();
    if (document_layout == nullptr) {
        return ink;
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (layout == nullptr) {
            continue;
        }
        const QPointF origin = document_layout->blockBoundingRect(block).topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QRectF rect = line_glyph_ink_rect(block, layout->lineAt(i), origin);
            if (rect.width() != 0.0 || rect.height() != 0.0) {
                unite_layout_rect(ink, rect);
            }
        }
    }
    return ink;
}

}  // namespace velmor::ui
