/*
 * Draws a finished text plan with a painter. draw_text_render_plan applies the plan's transform
 * and chooses between vertical columns, text on a path and ordinary lines, whose fragments are
 * split into glyph runs. A run is then filled, filled and stroked, or stretched glyph by glyph,
 * mostly as outline paths. The loops over lines and glyphs poll for a stop and leave early, so a
 * caller must check for the stop itself before it uses the drawing.
 */
#include "ui/text/text_plan_drawing.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/text/text_character_styles.h"
#include "ui/text/text_decoration_metrics.h"
#include "ui/text/text_glyph_runs.h"
#include "ui/text/text_render_plan.h"
#include "ui/text/text_work_stop.h"

namespace velmor::ui {
namespace {

[[nodiscard]] QColor format_colour(const QTextCharFormat& format) {
    const QColor colour = format.foreground().color();
    return colour.isValid() ? colour : QColor(Qt::black);
}

// Qt draws a pen of width 0 as a one-pixel line; here such a pen means no outline.
[[nodiscard]] bool pen_draws(const QPen& pen) {
    return pen.style() != Qt::NoPen && pen.widthF() > 0.0;
}

// Glyphs are drawn as paths, which obey the Antialiasing hint and not the text one. This changes
// the painter, so callers wrap it in save and restore.
void follow_text_antialiasing(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, painter.testRenderHint(QPainter::TextAntialiasing));
}

// The stroke comes second and covers the edge of the fill, with half its width lying inside the
// glyph.
void fill_and_stroke(QPainter& painter, const QPainterPath& path, const QColor& colour, const QPen& pen) {
    painter.fillPath(path, colour);
    painter.strokePath(path, pen);
}

// A run of one glyph at (0, 0) that keeps the decorations of `source`.
[[nodiscard]] QGlyphRun single_glyph_run(const QRawFont& font, quint32 glyph, const QGlyphRun& source) {
    QGlyphRun one;
    one.setRawFont(font);
    one.setGlyphIndexes({glyph});
    one.setPositions({QPointF(0.0, 0.0)});
    one.setUnderline(source.underline());
    one.setOverline(source.overline());
    one.setStrikeOut(source.strikeOut());
    return one;
}

// Draws each glyph from the unstretched font and scales it horizontally about its own origin.
// Positions are not scaled, because they already come from the layout: with ratio 1.5 an outline
// point 10 to the right of the origin lands 15 to the right of it. Without an unstretched font the
// run's own font is used and no scaling is applied.
void draw_stretched_run(QPainter& painter, const QGlyphRun& run, const QPointF& offset,
                        const QList<QPointF>& positions, double ratio, const QFont& unstretched,
                        const QColor& colour, const QPen& pen) {
    const std::optional<QRawFont> plain = unstretched_raw_font(unstretched, run);
    const QRawFont font = plain ? *plain : run.rawFont();
    const bool outlined = pen_draws(pen);
    painter.save();
    if (outlined) {
        follow_text_antialiasing(painter);
    } else {
        painter.setPen(colour);
    }
    const QList<quint32> indexes = run.glyphIndexes();
    const qsizetype count = std::min(indexes.size(), positions.size());
    GlyphOutlines outlines(font);
    TextWorkStopProbe stop;
    for (qsizetype i = 0; i < count && !stop.ask(); ++i) {
        painter.save();
        painter.translate(offset + positions[i]);
        if (plain) {
            painter.scale(ratio, 1.0);
        }
        if (outlined) {
            fill_and_stroke(painter, outlines(indexes[i]), colour, pen);
        } else {
            draw_document_glyph_run(painter, QPointF(0.0, 0.0), single_glyph_run(font, indexes[i], run), colour);
        }
        painter.restore();
    }
    painter.restore();
}

void draw_outlined_run(QPainter& painter, const QGlyphRun& run, const QPointF& origin,
                       const QList<QPointF>& positions, const QColor& colour, const QPen& pen) {
    painter.save();
    follow_text_antialiasing(painter);
    const QRawFont font = run.rawFont();
    const QList<quint32> indexes = run.glyphIndexes();
    const qsizetype count = std::min(indexes.size(), positions.size());
    GlyphOutlines outlines(font);
    TextWorkStopProbe stop;
    for (qsizetype i = 0; i < count && !stop.ask(); ++i) {
        fill_and_stroke(painter, outlines(indexes[i]).translated(origin + positions[i]), colour, pen);
    }
    painter.restore();
}

// The line's clip replaces the clip already on the painter instead of intersecting with it; the
// restore brings the earlier one back.
void draw_item(const TextRenderPlan& plan, const BoxTextLineRenderItem& item, QPainter& painter,
               bool pixel_aligned) {
    painter.save();
    painter.setClipRect(item.clip_rect, Qt::ReplaceClip);
    draw_line_glyphs_pixel_aligned(plan.document->findBlock(item.block_position), item, plan.transform, painter,
                                   pixel_aligned, plan.outline_width);
    painter.restore();
}

}  // namespace

// The plan transform is combined with the one already on the painter and remains there on return,
// so a caller that goes on drawing in its own coordinates has to save the painter first.
void draw_text_render_plan(const TextRenderPlan& plan, QPainter& painter) {
    if (plan.has_transform) {
        painter.setTransform(plan.transform, true);
    }
    if (plan.vertical) {
        draw_vertical_text_plan(plan, painter);
        return;
    }
    if (plan.on_path) {
        draw_path_text_plan(plan, painter);
        return;
    }
    if (!plan.document) {
        return;
    }
    // A plan without placed lines is drawn from the document's natural lines, never snapped to
    // pixels. An area plan without lines skips this, since nothing fitted into the area, and goes
    // on to the loops below.
    if (plan.line_items.empty() && !plan.area) {
        for (const BoxTextLineRenderItem& item : natural_line_items(*plan.document, plan.raster_rect)) {
            if (text_work_stopped()) {
                return;
            }
            draw_item(plan, item, painter, false);
        }
        return;
    }
    for (const BoxTextLineRenderItem& item : plan.line_items) {
        if (text_work_stopped()) {
            return;
        }
        draw_item(plan, item, painter, plan.pixel_aligned_lines);
    }
    // Bars are painted after all the lines and so lie on top of the glyphs.
    for (const TextDecorationRect& bar : plan.decorations) {
        painter.fillRect(bar.rect, bar.color);
    }
}

// Works in plan units; the painter must already carry the transform, which is passed here only to
// work out the pixel snapping.
void draw_line_glyphs_pixel_aligned(const QTextBlock& block, const BoxTextLineRenderItem& item,
                                    const QTransform& transform, QPainter& painter, bool pixel_aligned,
                                    double outline_width) {
    const QTextLine& line = item.line;
    if (!block.isValid() || !line.isValid() || line.textLength() <= 0) {
        return;
    }
    const int start = block.position() + line.textStart();
    const int end = start + line.textLength();
    // Snapping finds a correction in target pixels, and these factors turn it back into plan
    // units. Zero or negative scales are replaced by 1, which also avoids a division by zero.
    const double snap_x = transform.m11() > 0.0 ? transform.m11() : 1.0;
    const double snap_y = transform.m22() > 0.0 ? transform.m22() : 1.0;
    const QPointF offset = item.offset;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Cuts the fragment to the line: a line over 10 to 20 and a fragment over 15 to 30 leave
        // 15 to 20.
        const int a = std::max(start, fragment.position());
        const int b = std::min(end, fragment.position() + fragment.length());
        if (fragment.length() <= 0 || a >= b) {
            continue;
        }
        const QTextCharFormat format = fragment.charFormat();
        const QColor colour = format_colour(format);
        const QPen pen = glyph_outline_pen(format, colour, outline_width);
        painter.save();
        if (format.boolProperty(kTextFauxItalicProperty)) {
            // Takes the line's baseline in plan units, and the save above keeps the slant from
            // reaching the next fragment.
            painter.setTransform(faux_italic_shear(offset.y() + line.y() + line.ascent()), true);
        }
        const auto [ratio, unstretched] = text_stretch_ratio(format);
        const double shift = format.doubleProperty(kTextBaselineShiftProperty);
        for (QGlyphRun run : fragment_glyph_runs(block, line, a, b, format)) {
            // Leaves the loop instead of returning, so that the restore below still matches the
            // save.
            if (text_work_stopped()) {
                break;
            }
            QList<QPointF> positions = run.positions();
            for (QPointF& p : positions) {
                // y grows downwards, so a positive shift raises the glyph. It comes before the
                // snapping, which must see the final height.
                p.ry() -= shift;
                if (pixel_aligned) {
                    // With a scale of 2, x = 10.3 maps to 20.6 and rounds to 21; the correction
                    // 0.4 / 2 = 0.2 moves the glyph to 10.5, which maps to 21.
                    const QPointF m = transform.map(p + offset);
                    p.rx() += (std::floor(m.x() + 0.5) - m.x()) / snap_x;
                    p.ry() += (std::floor(m.y() + 0.5) - m.y()) / snap_y;
                }
            }
            // The stretched case is tested first because it handles an outline pen itself, while
            // the other two cases know nothing of the ratio.
            if (std::abs(ratio - 1.0) > 1e-6) {
                draw_stretched_run(painter, run, offset, positions, ratio, unstretched, colour, pen);
            } else if (pen_draws(pen)) {
                draw_outlined_run(painter, run, offset, positions, colour, pen);
            } else {
                run.setPositions(positions);
                draw_document_glyph_run(painter, offset, run, colour);
            }
        }
        painter.restore();
    }
}

// Fills the outline of each glyph and collects glyphs with an empty outline, such as spaces, for
// one ordinary glyph run at the end. The pen colour matters only for drawGlyphRun, as the fills
// receive the colour directly, and it stays set on the painter afterwards.
void draw_document_glyph_run(QPainter& painter, const QPointF& origin, const QGlyphRun& run, const QColor& colour) {
    painter.setPen(colour);
    // A PDF page keeps the glyphs as text, selectable and searchable.
    if (painter.paintEngine() != nullptr && painter.paintEngine()->type() == QPaintEngine::Pdf) {
        painter.drawGlyphRun(origin, run);
        return;
    }
    painter.save();
    follow_text_antialiasing(painter);
    const QRawFont font = run.rawFont();
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const qsizetype count = std::min(indexes.size(), positions.size());
    QList<quint32> bare_indexes;
    QList<QPointF> bare_positions;
    GlyphOutlines outlines(font);
    TextWorkStopProbe stop;
    for (qsizetype i = 0; i < count; ++i) {
        if (stop.ask()) {
            painter.restore();
            return;
        }
        const QPainterPath& path = outlines(indexes[i]);
        if (path.isEmpty()) {
            bare_indexes.push_back(indexes[i]);
            bare_positions.push_back(positions[i]);
            continue;
        }
        painter.fillPath(path.translated(origin + positions[i]), colour);
    }
    // The leftover glyphs are drawn after the restore, with the caller's own antialiasing hint.
    painter.restore();
    if (!bare_indexes.isEmpty()) {
        // Starts from a copy to keep the font and decoration flags; only indexes and positions are
        // replaced.
        QGlyphRun bare = run;
        bare.setGlyphIndexes(bare_indexes);
        bare.setPositions(bare_positions);
        painter.drawGlyphRun(origin, bare);
    }
}

void draw_vertical_text_plan(const TextRenderPlan& plan, QPainter& painter) {
    for (const VerticalTextColumn& column : plan.vertical_layout.columns) {
        const QTextLine& line = column.line;
        if (!line.isValid()) {
            continue;
        }
        const double line_top = line.y() + line.ascent();
        for (const VerticalTextCell& cell : column.cells) {
            if (text_work_stopped()) {
                return;
            }
            if (cell.length <= 0) {
                continue;
            }
            // The cell position counts from the start of the document and the line expects one
            // within its block: cell 25 in a block at 20 asks for character 5.
            const QList<QGlyphRun> runs = line.glyphRuns(cell.position - column.block_position, cell.length);
            if (runs.isEmpty()) {
                continue;
            }
            // Centres the cell's stretch of the laid-out line on the column: a column at 100 and a
            // source from 30 to 50 give an x origin of 60, so the glyph covers 90 to 110. The y
            // part moves the line's baseline to the cell's.
            QPointF origin(column.x - (cell.source_left + cell.source_right) / 2.0, cell.baseline - line_top);
            painter.save();
            if (cell.rotated) {
                const QFontMetricsF metrics(cell.format.font());
                // After the quarter turn the ascent points right and the descent left. With ascent
                // 16 and descent 4 the baseline moves 6 to the left, so the glyph reaches from 10
                // left to 10 right of the column centre.
                painter.translate(column.x + (metrics.descent() - metrics.ascent()) / 2.0, cell.y);
                painter.rotate(90.0);
                // Brings the cell's left edge and the line's baseline to the rotated origin, so
                // the text runs downwards from cell.y.
                origin = QPointF(-cell.source_left, -line_top);
            } else if (plan.faux_italic && cell.format.boolProperty(kTextFauxItalicProperty)) {
                painter.setTransform(faux_italic_shear(cell.baseline), true);
            }
            const QColor colour = format_colour(cell.format);
            const QPen pen = glyph_outline_pen(cell.format, colour, plan.outline_width);
            for (const QGlyphRun& run : runs) {
                if (pen_draws(pen)) {
                    draw_outlined_run(painter, run, origin, run.positions(), colour, pen);
                } else {
                    draw_document_glyph_run(painter, origin, run, colour);
                }
            }
            painter.restore();
        }
    }
}

void draw_path_text_plan(const TextRenderPlan& plan, QPainter& painter) {
    const TextPathLinePlan& path_plan = plan.path_plan;
    if (!path_plan.valid || !plan.document) {
        return;
    }
    const QTextBlock block = plan.document->findBlock(path_plan.line_item.block_position);
    for (const PathFragment& fragment : path_line_fragments(block, path_plan.line_item)) {
        const QPen pen = glyph_outline_pen(fragment.format, fragment.color, plan.outline_width);
        const bool italic = fragment.format.boolProperty(kTextFauxItalicProperty);
        // An empty run has no decoration flags, so single glyphs carry no underline of their own;
        // the bars are bent along the path after the glyphs.
        const QGlyphRun plain_run;
        TextWorkStopProbe stop;
        for (const PathGlyph& glyph : fragment.glyphs) {
            if (stop.ask()) {
                return;
            }
            painter.save();
            // The painter applies the latest transform first: a glyph is scaled, moved to its
            // position on the line, slanted about the baseline at y = 0 and only then turned onto
            // the path. Another order would slant or scale it along the wrong axes.
            painter.setTransform(path_plan.glyph_transform(glyph.distance), true);
            if (italic) {
                painter.setTransform(faux_italic_shear(0.0), true);
            }
            painter.translate(glyph.position);
            if (std::abs(glyph.scale - 1.0) > 1e-6) {
                painter.scale(glyph.scale, 1.0);
            }
            if (pen_draws(pen)) {
                follow_text_antialiasing(painter);
                fill_and_stroke(painter, glyph_outline(glyph.font, glyph.glyph), fragment.color, pen);
            } else {
                draw_document_glyph_run(painter, QPointF(0.0, 0.0),
                                        single_glyph_run(glyph.font, glyph.glyph, plain_run), fragment.color);
            }
            painter.restore();
        }
    }
    if (plan.decorations.empty()) {
        return;
    }
    painter.save();
    follow_text_antialiasing(painter);
    painter.setPen(Qt::NoPen);
    for (const TextDecorationRect& bar : plan.decorations) {
        QPainterPath strip;
        strip.setFillRule(Qt::OddEvenFill);
        // Bars are stored in line coordinates, so each is bent here into a polygon; a bar without
        // width gives an empty one and paints nothing.
        strip.addPolygon(path_plan.strip(bar.rect));
        painter.fillPath(strip, bar.color);
    }
    painter.restore();
}

}  // namespace velmor::ui
