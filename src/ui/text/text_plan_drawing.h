#pragma once

// Draws a built text render plan into a painter: the layer renderer's image,
// a painter of the caller's (PDF export, document painting) or an outline
// recording device. Glyphs are filled outline paths from the raw font, not
// the font engine's text drawing, so the ink does not depend on device
// hinting and faux italic, stretched widths and pixel snapping apply glyph
// by glyph; glyphs without an outline (colour emoji) fall back to glyph-run
// drawing. Runs on the calling thread and keeps no state.

#include <QColor>
#include <QGlyphRun>
#include <QPointF>
#include <QTransform>

#include "ui/text/text_layout_plan.h"

class QPainter;
class QTextBlock;

namespace velmor::ui {

struct TextRenderPlan;

// Combines the plan's transform into the painter's and leaves it there;
// everything else the painter had is restored. Callers save and restore
// around the call when they need the transform back.
void draw_text_render_plan(const TextRenderPlan& plan, QPainter& painter);

// One horizontal line item of `block`; `pixel_aligned` moves every glyph
// origin onto a whole device pixel under `transform`.
void draw_line_glyphs_pixel_aligned(const QTextBlock& block, const BoxTextLineRenderItem& item,
                                    const QTransform& transform, QPainter& painter, bool pixel_aligned,
                                    double outline_width);

// Fills each glyph's outline in `colour`; glyphs without one are drawn as a
// glyph run. Leaves the painter's pen set to the colour.
void draw_document_glyph_run(QPainter& painter, const QPointF& origin, const QGlyphRun& run, const QColor& colour);

void draw_vertical_text_plan(const TextRenderPlan& plan, QPainter& painter);
void draw_path_text_plan(const TextRenderPlan& plan, QPainter& painter);

}  // namespace velmor::ui
