#pragma once

// What drawing and measuring glyph by glyph share: the glyph runs of a range
// of one line (shaped again with HarfBuzz when the range carries OpenType
// render features), the outline pen of a format, the stretch ratio used to
// draw horizontally stretched fonts from their unstretched faces, the glyphs
// of a path line placed at their distances along the path, and the ink of
// path text. Values computed from a laid-out document, afresh for every use.

#include <QColor>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QTextCharFormat>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/text/text_layout_plan.h"

class QTextBlock;
class QTextDocument;
class QTextLine;

namespace velmor::ui {

struct TextPathLinePlan;

struct PathGlyph {
    QRawFont font;
    std::uint32_t glyph = 0;
    QPointF position;       // glyph origin in plan units, lowered by the baseline shift
    double distance = 0.0;  // along the path, where the glyph is centred
    double scale = 1.0;     // horizontal scale to draw with
};

struct PathFragment {
    QTextCharFormat format;
    QColor color;  // black when the format has no valid colour
    std::vector<PathGlyph> glyphs;
};

// The glyph's outline as its font draws it, whatever else has drawn with the
// font. Every font of one file shares a FreeType face in this thread, and
// drawing a glyph at a fractional pen position (as on-screen text does)
// leaves that offset on the face for later outline loads; loading the glyph
// once through a transform of its own first clears it.
[[nodiscard]] QPainterPath glyph_outline(const QRawFont& font, std::uint32_t glyph);
// Outlines kept across renders, for as long as the owner lets them stand (an
// editing session, whose live preview draws the same glyphs on every
// keystroke). Fonts are told apart by their engines, as QRawFont compares
// them; the fonts held keep their engines alive. Used on one thread.
class GlyphOutlineCache {
public:
    [[nodiscard]] const QPainterPath& outline(const QRawFont& font, std::uint32_t glyph);
    void clear() { faces_.clear(); }

private:
    struct Face {
        QRawFont font;
        std::unordered_map<std::uint32_t, QPainterPath> outlines;
    };
    std::vector<std::unique_ptr<Face>> faces_;  // the last one used first
};

// While it stands, the GlyphOutlines of this thread take their outlines from
// the cache.
class GlyphOutlineCacheScope {
public:
    explicit GlyphOutlineCacheScope(GlyphOutlineCache& cache);
    ~GlyphOutlineCacheScope();
    GlyphOutlineCacheScope(const GlyphOutlineCacheScope&) = delete;
    GlyphOutlineCacheScope& operator=(const GlyphOutlineCacheScope&) = delete;

private:
    GlyphOutlineCache* previous_;
};

// The outlines of one font's glyphs, each loaded by glyph_outline once: a run
// repeats its glyphs, and loading one is most of the cost of drawing it.
class GlyphOutlines {
public:
    explicit GlyphOutlines(QRawFont font) : font_(std::move(font)) {}
    [[nodiscard]] const QPainterPath& operator()(std::uint32_t glyph);

private:
    QRawFont font_;
    QHash<std::uint32_t, QPainterPath> outlines_;
};
// Draws when its style is not NoPen and its width is positive.
[[nodiscard]] QPen glyph_outline_pen(const QTextCharFormat& format, const QColor& color, double outline_width);
// The runs of document range [start, end) of the line.
[[nodiscard]] QList<QGlyphRun> fragment_glyph_runs(const QTextBlock& block, const QTextLine& line, int start, int end,
                                                   const QTextCharFormat& format);
// (ratio, font): the format's font with absolute letter spacing 0 and, when
// stretched, its stretch reset to 0; the ratio of the stretched to the
// unstretched "H" advance, else 1.
[[nodiscard]] std::pair<double, QFont> text_stretch_ratio(const QTextCharFormat& format);
// The unstretched face of a run's raw font; nothing when it is not usable.
[[nodiscard]] std::optional<QRawFont> unstretched_raw_font(const QFont& unstretched, const QGlyphRun& run);
[[nodiscard]] std::vector<PathFragment> path_line_fragments(const QTextBlock& block,
                                                            const BoxTextLineRenderItem& item);
// In plan units after mapping along the path; empty for a plan that is not valid.
[[nodiscard]] QRectF path_text_ink_rect(const QTextDocument& document, const TextPathLinePlan& path_plan,
                                        double inflation);

}  // namespace velmor::ui
