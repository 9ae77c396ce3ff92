/*
 * Produces the outlines, pens, positioned runs and path glyphs that text drawing and measuring
 * work from. GlyphOutlines defers to the thread's active GlyphOutlineCache when a
 * GlyphOutlineCacheScope has set one and keeps its own map otherwise; both load missing glyphs
 * with glyph_outline. For path text, path_line_fragments clips a line to its formats, takes runs
 * from fragment_glyph_runs and swaps stretched faces for plain ones with a scale.
 * path_text_ink_rect then maps the box of each such glyph along the path and unites them.
 */
#include "ui/text/text_glyph_runs.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "ui/text/text_character_styles.h"
#include "ui/text/text_decoration_metrics.h"
#include "ui/text/text_font_features.h"
#include "ui/text/text_opentype_styles.h"
#include "ui/text/text_path_line_plan.h"

namespace velmor::ui {
namespace {

[[nodiscard]] QColor format_color(const QTextCharFormat& format) {
    const QColor color = format.foreground().color();
    return color.isValid() ? color : QColor(Qt::black);
}

}  // namespace

QPainterPath glyph_outline(const QRawFont& font, std::uint32_t glyph) {
    if (!font.isValid()) {
        return {};
    }
    // A small rotated copy under an angle not used in the last 996 calls: the
    // font keeps only a few transformed glyph sets, so this always loads the
    // glyph and sets the face's transform afresh, without an offset.
    thread_local int turn = 0;
    // turn runs from 0 to 996, so the angles lie between 1 and 250 degrees in quarter-degree steps
    // and none repeats within a cycle.
    turn = (turn + 1) % 997;
    QTransform once;
    once.rotate(1.0 + 0.25 * turn);
    once.scale(1.0 / 64.0, 1.0 / 64.0);
    (void)font.alphaMapForGlyph(glyph, QRawFont::PixelAntialiasing, once);
    return font.pathForGlyph(glyph);
}

namespace {

thread_local GlyphOutlineCache* active_outline_cache = nullptr;

// Enough for the fonts of one text; a face past this many glyphs starts again.
constexpr std::size_t kCachedFaces = 16;
constexpr std::size_t kCachedGlyphsPerFace = 8192;

}  // namespace

// Keeps faces_ ordered by last use: a hit moves to the front, and a miss goes in at the front,
// pushing out the back one when 16 are held. The reference returned ends when its face is dropped,
// its full map is cleared or clear() runs, so copy the path if it must outlast later calls.
const QPainterPath& GlyphOutlineCache::outline(const QRawFont& font, std::uint32_t glyph) {
    auto face = std::find_if(faces_.begin(), faces_.end(), [&font](const auto& f) { return f->font == font; });
    if (face == faces_.end()) {
        if (faces_.size() >= kCachedFaces) {
            faces_.pop_back();
        }
        faces_.insert(faces_.begin(), std::make_unique<Face>(Face{font, {}}));
        face = faces_.begin();
    } else if (face != faces_.begin()) {
        // With faces A, B, C and C asked for, the order becomes C, A, B. Only pointers move, so
        // the outline maps stay where they are.
        std::rotate(faces_.begin(), face, face + 1);
        face = faces_.begin();
    }
    auto& outlines = (*face)->outlines;
    auto found = outlines.find(glyph);
    if (found == outlines.end()) {
        if (outlines.size() >= kCachedGlyphsPerFace) {
            outlines.clear();
        }
        found = outlines.emplace(glyph, glyph_outline(font, glyph)).first;
    }
    return found->second;
}

// Remembers the cache in force before, so scopes can nest; they must end in reverse order of
// creation, and the cache must outlive its scope.
GlyphOutlineCacheScope::GlyphOutlineCacheScope(GlyphOutlineCache& cache) : previous_(active_outline_cache) {
    active_outline_cache = &cache;
}

GlyphOutlineCacheScope::~GlyphOutlineCacheScope() { active_outline_cache = previous_; }

// The active cache is looked up on each call, so an object made before a scope opens still uses
// it. Without a cache, a later insert may move the stored paths, so use the reference before the
// next call.
const QPainterPath& GlyphOutlines::operator()(std::uint32_t glyph) {
    if (active_outline_cache != nullptr) {
        return active_outline_cache->outline(font_, glyph);
    }
    auto found = outlines_.find(glyph);
    if (found == outlines_.end()) {
        found = outlines_.insert(glyph, glyph_outline(font_, glyph));
    }
    return *found;
}

// outline_width is added to a visible outline of the format: 2 plus 1 draws at 3 with the
// outline's own brush. Without such an outline, a positive width gives a round-joined pen in the
// given color; zero or less returns the format's pen as it stands.
QPen glyph_outline_pen(const QTextCharFormat& format, const QColor& color, double outline_width) {
    QPen pen = format.textOutline();
    const bool styled = pen.style() != Qt::NoPen;
    if (styled && outline_width > 0.0 && pen.widthF() > 0.0) {
        pen.setWidthF(pen.widthF() + outline_width);
        return pen;
    }
    if (outline_width <= 0.0) {
        return pen;
    }
    return {QBrush(color), outline_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin};
}

QList<QGlyphRun> fragment_glyph_runs(const QTextBlock& block, const QTextLine& line, int start, int end,
                                     const QTextCharFormat& format) {
    const QList<QGlyphRun> runs = line.glyphRuns(start - block.position(), end - start);
    // Qt's runs are kept when there is nothing to reshape or no first position to line the new
    // glyphs up with.
    if (runs.isEmpty() || !text_format_has_render_features(format) || runs.front().positions().isEmpty()) {
        return runs;
    }
    const TextFeaturedFont featured = text_render_featured_font(format);
    const QString text = block.text().mid(start - block.position(), end - start);
    ShapedGlyphs shaped = shape(text, featured.font, featured.features);
    if (shaped.runs.isEmpty() || shaped.runs.front().positions().isEmpty()) {
        return runs;
    }
    // Shaping starts its pen at 0, so the whole result is moved until its first glyph sits where
    // Qt put its own: 35 against 0 adds 35 to each x.
    const QPointF delta = runs.front().positions().front() - shaped.runs.front().positions().front();
    for (QGlyphRun& run : shaped.runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions) {
            p += delta;
        }
        run.setPositions(positions);
    }
    return shaped.runs;
}

std::pair<double, QFont> text_stretch_ratio(const QTextCharFormat& format) {
    QFont font = format.font();
    // Letter spacing would be added to both advances measured below and distort their ratio.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.0);
    const int stretch = font.stretch();
    if (stretch == 100 || stretch == 0) {
        return {1.0, font};
    }
    QFont plain = font;
    plain.setStretch(0);
    const double stretched = QFontMetricsF(font).horizontalAdvance(QLatin1Char('H'));
    const double unstretched = QFontMetricsF(plain).horizontalAdvance(QLatin1Char('H'));
    // A stretched H of 20 over a plain one of 16 gives 1.25; a zero advance on either side gives 1
    // instead of a division by zero.
    const double ratio = stretched > 0.0 && unstretched > 0.0 ? stretched / unstretched : 1.0;
    return {ratio, plain};
}

std::optional<QRawFont> unstretched_raw_font(const QFont& unstretched, const QGlyphRun& run) {
    const QRawFont original = run.rawFont();
    QFont font = unstretched;
    // Qt may have taken the run from a fallback family. The plain face must then come from that
    // family, since glyph indexes belong to one font.
    if (QFontInfo(unstretched).family() != original.familyName()) {
        font = QFont(original.familyName());
        font.setStyleName(original.styleName());
        font.setHintingPreference(unstretched.hintingPreference());
    }
    QRawFont raw = QRawFont::fromFont(font);
    raw.setPixelSize(original.pixelSize());
    // The request can still resolve to another family, where the run's indexes would pick wrong
    // glyphs; the caller then keeps the stretched face at scale 1.
    if (!raw.isValid() || raw.familyName() != original.familyName()) {
        return std::nullopt;
    }
    return raw;
}

std::vector<PathFragment> path_line_fragments(const QTextBlock& block, const BoxTextLineRenderItem& item) {
    std::vector<PathFragment> fragments;
    const QTextLine& line = item.line;
    if (!block.isValid() || !line.isValid() || line.textLength() <= 0) {
        return fragments;
    }
    const int start = block.position() + line.textStart();
    const int end = start + line.textLength();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // A fragment can span several lines, so only the overlap is used: a line over 10 to 20 and
        // a fragment over 5 to 12 give 10 to 12.
        const int from = std::max(start, fragment.position());
        const int to = std::min(end, fragment.position() + fragment.length());
        if (fragment.length() <= 0 || from >= to) {
            continue;
        }
        const QTextCharFormat format = fragment.charFormat();
        PathFragment out{format, format_color(format), {}};
        const auto [ratio, unstretched] = text_stretch_ratio(format);
        const double shift = format.doubleProperty(kTextBaselineShiftProperty);
        for (const QGlyphRun& run : fragment_glyph_runs(block, line, from, to, format)) {
            QRawFont font = run.rawFont();
            double scale = 1.0;
            if (std::abs(ratio - 1.0) > 1e-6) {
                if (const std::optional<QRawFont> plain = unstretched_raw_font(unstretched, run)) {
                    font = *plain;
                    scale = ratio;
                }
            }
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
            const qsizetype count = std::min(indexes.size(), positions.size());
            for (qsizetype i = 0; i < count; ++i) {
                const QPointF position(item.offset.x() + positions[i].x(), item.offset.y() + positions[i].y() - shift);
                const double w = i < advances.size() ? advances[i].x() * scale : 0.0;
                double distance = position.x();
                // A glyph is placed by its middle: x 30 and width 8 give 34. One without width,
                // such as a combining mark, takes the distance of the glyph before it in the
                // fragment, so both turn together; the first one uses its own x.
                if (w > 0.0) {
                    distance = position.x() + w / 2.0;
                } else if (!out.glyphs.empty()) {
                    distance = out.glyphs.back().distance;
                }
                out.glyphs.push_back({font, indexes[i], position, distance, scale});
            }
        }
        fragments.push_back(std::move(out));
    }
    return fragments;
}

QRectF path_text_ink_rect(const QTextDocument& document, const TextPathLinePlan& path_plan, double inflation) {
    QRectF ink;
    if (!path_plan.valid) {
        return ink;
    }
    const QTextBlock block = document.findBlock(path_plan.line_item.block_position);
    for (const PathFragment& fragment : path_line_fragments(block, path_plan.line_item)) {
        const QPen pen = glyph_outline_pen(fragment.format, fragment.color, inflation);
        const bool italic = fragment.format.boolProperty(kTextFauxItalicProperty);
        // Half of the pen lies outside the outline, so a width of 3 adds 1.5 on each side.
        const double margin = (pen.style() != Qt::NoPen ? pen.widthF() / 2.0 : 0.0) + (italic ? 1.0 : 0.0);
        for (const PathGlyph& glyph : fragment.glyphs) {
            QRectF box = glyph.font.boundingRect(glyph.glyph);
            if (!(box.width() > 0.0) || !(box.height() > 0.0)) {
                continue;
            }
            box = QRectF(box.x() * glyph.scale, box.y(), box.width() * glyph.scale, box.height());
            if (italic) {
                // The shear moves ink above the baseline right and ink below it left, in
                // proportion to its distance, so each side grows by its own part. With y
                // downwards, a box from -10 to 2 has 10 above and 2 below.
                const double below = std::max(0.0, box.bottom());
                const double above = std::max(0.0, -box.top());
                box = QRectF(box.x() - kFauxItalicShear * below, box.y(),
                             box.width() + kFauxItalicShear * (above + below), box.height());
            }
            box.translate(glyph.position);
            box.adjust(-margin, -margin, margin, margin);
            unite_layout_rect(ink, path_plan.glyph_transform(glyph.distance).mapRect(box));
        }
    }
    return ink;
}

}  // namespace velmor::ui
