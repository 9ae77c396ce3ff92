/*
 * Works out all that is needed to draw a text layer: a laid-out document, its line items,
 * decoration bars, the raster rectangle and the remaining transform. The transform is split first,
 * because part of its scale may move into the document's font sizes. The document is then built
 * and laid out, and one branch for vertical, path, area, box or point text fills in lines and
 * raster. Decorations, faux italic and pixel snapping follow and adjust both. Line items refer
 * into the document's layouts, so the plan keeps the document, which must not be laid out again
 * while they are in use.
 */
#include "ui/text/text_render_plan.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "ui/text/text_area_geometry.h"
#include "ui/text/text_area_layout.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_decoration_metrics.h"
#include "ui/text/text_glyph_runs.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_opentype_styles.h"
#include "ui/text/text_render_document.h"
#include "ui/text/text_work_stop.h"

namespace velmor::ui {

TextRenderPlan::TextRenderPlan() = default;
TextRenderPlan::TextRenderPlan(TextRenderPlan&&) noexcept = default;
TextRenderPlan& TextRenderPlan::operator=(TextRenderPlan&&) noexcept = default;
TextRenderPlan::~TextRenderPlan() = default;

namespace {

// Equal to 4096 by 4096. Above it, area text gets a raster fitted to its columns or ink and not to
// the whole area.
constexpr double kHugeRasterArea = 16777216.0;

// Out-of-range and NaN values stop at the int limits instead of wrapping.
int saturated_int(double value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    // The limits are tested before the cast because converting an out-of-range double to int is
    // undefined.
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

int saturated_round(double value) noexcept { return saturated_int(std::round(value)); }

// Unusable scales count as 1 and are not clamped, so 0.005 gives 1.
double usable_scale(double scale) noexcept { return std::isfinite(scale) && scale > 0.01 ? scale : 1.0; }

// Halves go up for negative values as well: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3. Moving a value by whole pixels therefore never changes which way it snaps.
double snap(double value) noexcept { return std::floor(value + 0.5); }

// The comparisons are also false for an empty or inverted rectangle, so the caller's fallback
// covers these as well as infinities and NaN.
bool finite_positive(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.right()) &&
           std::isfinite(rect.bottom()) && rect.width() > 0.0 && rect.height() > 0.0;
}

// The whole trimmed field must be a number, so "12px" and an empty field give nothing. Parsing
// ignores the locale and the decimal sign is always a point. "inf" and "nan" do parse, so callers
// have to check the range.
std::optional<double> parse_number(const QString& field) {
    const std::string text = field.trimmed().toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

bool is_white_space(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 9 && u <= 13) || u == 32 || u == 133 || u == 160 || c.isSpace();
}

double format_double(const QTextFormat& format, int property) {
    return format.hasProperty(property) ? format.doubleProperty(property) : 0.0;
}

// Joins a bar to the previous one when colour, height and vertical position match and the edges
// touch. Pieces from 10 to 30 and from 30 to 45 become one bar from 10 to 45, which leaves no seam
// where a fragment ends. Only the last bar is compared, so an intervening bar of another kind
// prevents the join.
void add_bar(std::vector<TextDecorationRect>& bars, const QRectF& rect, const QColor& color) {
    if (!bars.empty()) {
        TextDecorationRect& last = bars.back();
        if (last.color == color && std::abs(last.rect.y() - rect.y()) < 1e-6 &&
            std::abs(last.rect.height() - rect.height()) < 1e-6 &&
            std::abs(last.rect.x() + last.rect.width() - rect.x()) < 0.01) {
            last.rect.setRight(rect.right());
            return;
        }
    }
    bars.push_back({rect, color});
}

// Cuts the block's formatted fragments to the part lying on this line and turns each underlined or
// struck part into bars in layout coordinates. Lines without text and blocks without a layout add
// nothing.
void collect_decorations(const QTextDocument& document, const BoxTextLineRenderItem& item,
                         std::vector<TextDecorationRect>& bars) {
    const QTextLine& line = item.line;
    if (!line.isValid() || line.textLength() < 1) {
        return;
    }
    const QTextBlock block = document.findBlock(item.block_position);
    if (!block.isValid() || block.layout() == nullptr) {
        return;
    }
    const int start = line.textStart();
    const int end = start + line.textLength();
    int visible_end = end;
    const QTextLayout* layout = block.layout();
    const QString text = block.text();
    // Spaces at a wrap point carry no bar: for a wrapped line "hello " the end moves from 6 to 5.
    // The last line of a block, and so a single line, keeps its trailing spaces decorated.
    if (layout->lineCount() >= 2 && line.lineNumber() != layout->lineCount() - 1) {
        while (visible_end > start && visible_end <= text.size() && is_white_space(text.at(visible_end - 1))) {
            --visible_end;
        }
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.length() <= 0) {
            continue;
        }
        const QTextCharFormat format = fragment.charFormat();
        const bool underline = format.boolProperty(kTextUnderlineProperty);
        const bool strike = format.boolProperty(kTextStrikethroughProperty);
        if (!underline && !strike) {
            continue;
        }
        // Fragment positions count from the start of the document and line positions from the
        // start of the block, so the block's position is subtracted before the two are
        // intersected.
        const int fragment_start = fragment.position() - block.position();
        const int a = std::max(fragment_start, start);
        const int b = std::min(fragment_start + fragment.length(), visible_end);
        if (b <= a) {
            continue;
        }
        const double x1 = line.cursorToX(a);
        const double x2 = line.cursorToX(b);
        // In right-to-left text the later cursor position lies further left, hence the sorting.
        const double left = std::min(x1, x2);
        const double right = std::max(x1, x2);
        if (right <= left) {
            continue;
        }
        const QFont font = format.font();
        // pixelSize() is -1 for a font set in points; the point size, at least 1, then stands in.
        // The metrics are fractions of this em.
        const double em = font.pixelSize() > 0 ? font.pixelSize() : std::max(1.0, font.pointSizeF());
        const TextDecorationMetrics metrics = text_decoration_metrics(font);
        const double thickness = std::max(0.0, metrics.thickness * em);
        // y grows downward, so a positive baseline shift is subtracted and raises the bars
        // together with the text.
        const double baseline =
            item.offset.y() + line.y() + line.ascent() - format_double(format, kTextBaselineShiftProperty);
        QColor colour = format.foreground().color();
        if (!colour.isValid()) {
            colour = Qt::black;
        }
        const double x = item.offset.x() + left;
        if (underline) {
            // The offset marks the bar's middle. With a baseline of 100, an em of 20, an underline
            // offset of 0.1 and a thickness of 0.05, the bar is 1 high and runs from 101.5 to
            // 102.5. The strikeout is measured upward in the same way.
            add_bar(bars, QRectF(x, baseline + metrics.underline_offset * em - thickness / 2.0, right - left, thickness),
                    colour);
        }
        if (strike) {
            add_bar(bars, QRectF(x, baseline - metrics.strikeout_offset * em - thickness / 2.0, right - left, thickness),
                    colour);
        }
    }
}

QRectF outward(const QRectF& rect, double margin) {
    return QRectF(QPointF(std::floor(rect.left()) - margin, std::floor(rect.top()) - margin),
                  QPointF(std::ceil(rect.right()) + margin, std::ceil(rect.bottom()) + margin));
}

void clip_items(std::vector<BoxTextLineRenderItem>& items, const QRectF& clip) {
    for (BoxTextLineRenderItem& item : items) {
        item.clip_rect = clip;
    }
}

}  // namespace

double bounded_text_layout_scale(double scale) noexcept {
    if (!std::isfinite(scale)) {
        return 1.0;
    }
    // Unlike usable_scale, this one clamps, so an extreme finite scale stays at the nearer limit
    // instead of falling back to 1.
    return std::clamp(scale, 0.001, 1000.0);
}

// Finds the largest effective size among the stored runs, not the most frequent one. Size times
// vertical scale decides, so a run of 12 at a vertical scale of 2 counts as 24 and beats a run of
// 20. Lines with fewer than 7 fields or without a positive finite size are passed over. When none
// is left, the layer's own size is used, at least 1.
double dominant_text_run_size(const TextToolSettings& settings, const QString& runs) {
    double best = 0.0;
    bool found = false;
    for (const QString& raw : runs.split(QLatin1Char('\n'))) {
        const QStringList fields = raw.trimmed().split(QLatin1Char('\t'));
        if (fields.size() < 7) {
            continue;
        }
        const std::optional<double> size = parse_number(fields.at(2));
        if (!size || !std::isfinite(*size) || *size <= 0.0) {
            continue;
        }
        double factor = 1.0;
        if (fields.size() >= 11) {
            const std::optional<double> vertical = parse_number(fields.at(10));
            // A vertical scale outside the open range 0.01 to 100, or one that does not parse,
            // leaves the run's size as it is.
            if (vertical && *vertical > 0.01 && *vertical < 100.0) {
                factor = *vertical;
            }
        }
        const double value = *size * factor;
        if (!found || value > best) {
            best = value;
            found = true;
        }
    }
    return found ? best : std::max(1.0, static_cast<double>(settings.size));
}

// Compares the width scale the largest run asks for with the one its font really delivers, and
// returns the factor still lacking. If the run asks for 0.9 but its stretched H measures 8 against
// 10 unstretched, the font gives 0.8 and the result is 0.9 / 0.8 = 1.125. The caller puts this
// factor into the transform.
double dominant_run_width_residual(const QTextDocument& document, double width_scale) {
    std::optional<QTextCharFormat> dominant;
    double largest = -1.0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.length() <= 0) {
                continue;
            }
            const QFont font = fragment.charFormat().font();
            // Qt reports -1 for whichever of the two sizes was not set, so the larger is the one
            // in use. On equal sizes the first fragment wins.
            const double size = std::max(font.pointSizeF(), static_cast<double>(font.pixelSize()));
            if (size > largest) {
                largest = size;
                dominant = fragment.charFormat();
            }
        }
    }
    if (!dominant) {
        return 1.0;
    }
    const double w = std::clamp(std::isfinite(width_scale) ? width_scale : 1.0, 0.5, 1.5);
    const auto factor = [&](int property) {
        if (!dominant->hasProperty(property)) {
            return 1.0;
        }
        const double value = dominant->doubleProperty(property);
        return std::isfinite(value) && value > 0.01 && value < 100.0 ? value : 1.0;
    };
    const double hs = factor(kTextHorizontalScaleProperty);
    const double vs = factor(kTextVerticalScaleProperty);
    QFont font = dominant->font();
    // Letter spacing would be added to both advances and distort their ratio.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.0);
    QFont plain = font;
    // A stretch of 0 asks Qt for no particular width, which makes this the unstretched reference.
    plain.setStretch(0);
    const double a0 = QFontMetricsF(plain).horizontalAdvance(QStringLiteral("H"));
    const double a1 = QFontMetricsF(font).horizontalAdvance(QStringLiteral("H"));
    const double t = hs / vs * w;
    // Written as negated comparisons so that NaN is caught together with zero and negative values.
    if (!(a0 > 0.0) || !(a1 > 0.0) || !(t > 0.0) || !std::isfinite(t)) {
        return 1.0;
    }
    const double r = t / (a1 / a0);
    // A factor outside 0.5 to 2 is not applied at all; 1 leaves the widths as the font gives them.
    return std::isfinite(r) && r > 0.5 && r < 2.0 ? r : 1.0;
}

// Moves only those sides that the ink passes, rounding outward and adding the margin. For a
// rectangle from 0 to 100, ink from -3.2 to 98 and a margin of 1, the left side goes to -5 and the
// right stays at 100. Keeping the other sides matters because the text is placed by this
// rectangle.
void grow_point_text_rect_to_glyph_ink(QRectF& rect, const QRectF& ink, double margin) {
    if (ink.width() == 0.0 && ink.height() == 0.0) {
        return;
    }
    // One non-finite edge would spoil the whole rectangle, so such ink is ignored.
    if (!std::isfinite(ink.x()) || !std::isfinite(ink.y()) || !std::isfinite(ink.right()) ||
        !std::isfinite(ink.bottom())) {
        return;
    }
    const double left = ink.left() < rect.left() ? std::floor(ink.left()) - margin : rect.left();
    const double top = ink.top() < rect.top() ? std::floor(ink.top()) - margin : rect.top();
    const double right = ink.right() > rect.right() ? std::ceil(ink.right()) + margin : rect.right();
    const double bottom = ink.bottom() > rect.bottom() ? std::ceil(ink.bottom()) + margin : rect.bottom();
    rect = QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Tells whether point text has formatting that calls for separate line items: decorations, render
// features, a text position or faux italic. One fragment is enough, so the search stops at the
// first.
bool document_needs_line_items(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.length() <= 0) {
                continue;
            }
            const QTextCharFormat format = fragment.charFormat();
            if (format.boolProperty(kTextUnderlineProperty) || format.boolProperty(kTextStrikethroughProperty) ||
                text_format_has_render_features(format) || format.intProperty(kTextPositionProperty) != 0 ||
                format.boolProperty(kTextFauxItalicProperty)) {
                return true;
            }
        }
    }
    return false;
}

// Lists every laid-out line with its block's top-left corner as offset, since Qt gives line
// positions relative to the block. The lines refer into the document's layouts and hold only while
// the document lives and keeps this layout.
std::vector<BoxTextLineRenderItem> natural_line_items(const QTextDocument& document, const QRectF& clip) {
    std::vector<BoxTextLineRenderItem> items;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    if (layout == nullptr) {
        return items;
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* block_layout = block.layout();
        if (block_layout == nullptr) {
            continue;
        }
        const QPointF offset = layout->blockBoundingRect(block).topLeft();
        for (int i = 0; i < block_layout->lineCount(); ++i) {
            const QTextLine line = block_layout->lineAt(i);
            if (line.isValid()) {
                items.push_back({line, offset, clip, block.position()});
            }
        }
    }
    return items;
}

VerticalRenderPlan vertical_render_plan(QTextDocument& document, const TextToolSettings& settings,
                                        double layout_scale, double size_scale) {
    const double ls = bounded_text_layout_scale(usable_scale(layout_scale));
    const double ss = usable_scale(size_scale);
    const double box_width = std::max(16, saturated_round(settings.box_width * ls));
    const double box_height = std::max(16, saturated_round(settings.box_height * ls));
    VerticalRenderPlan plan;
    plan.layout = settings.area ? vertical_area_text_layout_plan(document, *settings.area, ls)
                                : vertical_text_layout_plan(document, settings.box, box_width, box_height);
    // A quarter of the scaled text size, rounded up: size 12 gives 3 and size 13 gives 4. It
    // leaves room for ink that reaches beyond the cells.
    plan.margin = std::ceil(std::max(1.0, ss * std::max(1, settings.size)) * 0.25);
    const double margin = plan.margin;
    const QRectF bounds = plan.layout.bounds;
    if (settings.area) {
        plan.raster_rect = bounds.adjusted(-margin, -margin, margin, margin);
        // For a very large area the raster is built from the columns that exist. The x of a column
        // is its centre, so half the width is taken off, and a column without cells counts as high
        // as it is wide. With no columns a single pixel at the area's corner remains.
        if (plan.raster_rect.width() * plan.raster_rect.height() > kHugeRasterArea) {
            QRectF united;
            for (const VerticalTextColumn& column : plan.layout.columns) {
                const double bottom = column.cells.empty() ? column.y + column.width
                                                           : column.cells.back().y + column.cells.back().advance;
                united = united.united(
                    QRectF(column.x - column.width / 2.0, column.y, column.width, std::max(1.0, bottom - column.y)));
            }
            plan.raster_rect = united.isEmpty() ? QRectF(bounds.topLeft(), QSizeF(1, 1))
                                                : united.adjusted(-margin, -margin, margin, margin);
        }
    } else if (settings.box) {
        // The raster starts at the box's origin and never gets smaller than the box, but grows
        // right and down when columns run past it.
        plan.raster_rect = QRectF(0, 0, std::max(bounds.right() + margin, box_width),
                                  std::max(bounds.bottom() + margin, box_height));
    } else {
        // Point text is moved by the margin so that the raster can start at 0, 0. The bounds must
        // be read again after the move, since the earlier copy still has the old position.
        plan.layout.translate(margin, margin);
        const QRectF moved = plan.layout.bounds;
        plan.raster_rect = QRectF(0, 0, std::max(1.0, moved.right() + margin), std::max(1.0, moved.bottom() + margin));
    }
    return plan;
}

TextRenderPlan build_text_render_plan(const TextToolSettings& settings, const QColor& color, int point_width,
                                      const QString& paragraph_runs, const QString& runs,
                                      const std::optional<QRectF>& frame, double width_scale,
                                      const QTransform& transform, double size_scale) {
    const bool on_path = text_settings_on_path(settings);
    const bool is_area = settings.area.has_value();
    const double size_factor = usable_scale(size_scale);
    QTransform w = transform;
    double s = 1.0;
    bool dx_unsnapped = false;
    if (!on_path) {
        // With plain scaling the fractional dx is kept for now, so that each line can be snapped
        // on its own further down. Under rotation, shear or an identity it is snapped at once. dy
        // is snapped in either case.
        const bool exact_dx = !transform.isIdentity() && transform.m12() == 0.0 && transform.m21() == 0.0 &&
                              std::abs(transform.m11()) > 1e-9;
        dx_unsnapped = exact_dx;
        w = QTransform(transform.m11(), transform.m12(), transform.m21(), transform.m22(),
                       exact_dx ? transform.dx() : snap(transform.dx()), snap(transform.dy()));
        if (settings.photoshop_layout && !is_area) {
            // The length of the transformed vertical unit is the text's scale in height, also when
            // the text is rotated.
            const double v = std::hypot(transform.m21(), transform.m22());
            if (std::isfinite(v) && v > 0.01) {
                s = v;
            }
            const double h = dominant_text_run_size(settings, runs) * size_factor * s;
            const double e = std::round(h);
            // Picks a layout scale at which the largest run has a whole pixel size. Size 12 under
            // a scale of 1.46 gives h = 17.52 and e = 18, so s becomes 1.46 * 18 / 17.52 = 1.5.
            // Sizes that would round to 0 are left alone.
            if (e >= 1.0 && std::abs(h - e) > 1e-4) {
                s *= e / h;
            }
            // A huge or degenerate placement must not scale the layout past what an int holds.
            s = bounded_text_layout_scale(s);
            if (std::abs(s - 1.0) > 1e-9) {
                // What went into the layout comes out of the transform, so the placed size stays
                // the same: 1.46 / 1.5 is about 0.973, and 18 times that is 17.52 again. The
                // translation is not divided, because it is already in target pixels.
                w = QTransform(w.m11() / s, w.m12() / s, w.m21() / s, w.m22() / s, w.dx(), w.dy());
            } else {
                s = 1.0;
            }
        }
    }

    TextRenderPlan plan;
    plan.area = is_area;
    plan.on_path = on_path;
    // Font sizes take both scales, while box and path measures take only the layout scale.
    TextRenderDocument built = build_text_render_document(settings, color, point_width, paragraph_runs, runs,
                                                          width_scale, size_factor * s, s);
    plan.document = std::move(built.document);
    plan.font = built.font;
    plan.layout_width = built.layout_width;
    QTextDocument& document = *plan.document;
    (void)document.documentLayout()->documentSize();
    // Asked after the layout has been forced. A stopped build still returns a plan that owns its
    // document, but with a raster of one pixel and no lines.
    if (text_work_stopped()) {
        plan.raster_rect = QRectF(0, 0, 1, 1);
        return plan;
    }

    if (settings.photoshop_layout && !settings.vertical) {
        const double r = dominant_run_width_residual(document, width_scale);
        if (std::abs(r - 1.0) > 1e-6) {
            // Qt applies the left factor first, so the width correction acts along the text before
            // any rotation and leaves the translation untouched.
            w = QTransform::fromScale(r, 1.0) * w;
        }
    }
    PhotoshopTextLayoutPlan photoshop;
    if (settings.photoshop_layout && !settings.vertical && !on_path && !is_area) {
        photoshop = photoshop_text_layout_plan(document, settings.box);
    }

    QRectF raster;
    const QSizeF size = document.size();
    if (settings.vertical) {
        VerticalRenderPlan vertical = vertical_render_plan(document, settings, s, size_factor * s);
        plan.vertical = true;
        plan.vertical_layout = std::move(vertical.layout);
        raster = vertical.raster_rect;
    } else if (on_path) {
        plan.path_plan = text_path_line_plan(document, *settings.path, settings.path_range, s);
        plan.overflow = plan.path_plan.overflow;
        // Without a valid path plan there is no line item, and the raster comes from the ink test
        // below.
        if (plan.path_plan.valid) {
            plan.line_items.push_back(plan.path_plan.line_item);
        }
        const QRectF ink = path_text_ink_rect(document, plan.path_plan, settings.anti_alias == 2 ? 0.25 : 0.0);
        if (ink.width() > 0.0 && ink.height() > 0.0) {
            raster = outward(ink, 2.0);
        } else {
            // Text without ink still gets one pixel, at the point where the path plan maps the
            // layout origin, so the raster keeps a sensible place.
            const QPointF p = plan.path_plan.map(QPointF(0, 0));
            raster = QRectF(std::floor(p.x()), std::floor(p.y()), 1, 1);
        }
    } else if (is_area) {
        AreaTextLayoutPlan area = area_text_layout_plan(document, *settings.area, s);
        plan.line_items = std::move(area.lines);
        plan.overflow = area.overflow;
        raster = TextAreaGeometry(*settings.area, s).bounds;
        if (raster.width() * raster.height() > kHugeRasterArea) {
            const QRectF ink = line_items_glyph_ink_rect(document, plan.line_items);
            raster = ink.width() > 0.0 && ink.height() > 0.0 ? ink.adjusted(-2, -2, 2, 2)
                                                             : QRectF(raster.topLeft(), QSizeF(1, 1));
        }
        // The raster has to grow before it is handed out as the clip, or glyphs reaching past the
        // area's edge would be cut off.
        grow_point_text_rect_to_glyph_ink(raster, line_items_glyph_ink_rect(document, plan.line_items));
        clip_items(plan.line_items, raster);
    } else if (settings.box) {
        const QRectF box(0, 0, plan.layout_width, std::max(16, saturated_round(s * settings.box_height)));
        if (photoshop.bounds) {
            // A given frame widens what is visible, but the overflow limit below still comes from
            // the box alone.
            QRectF reach = box;
            if (frame) {
                reach = reach.united(frame->normalized());
            }
            const QFontMetricsF metrics(plan.font);
            // Room below a line for descenders: with a descent of 3.4 and no leading it is 4 + 2 =
            // 6, and it is never less than 2.
            const double pad = std::max(2.0, std::ceil(std::max(metrics.leading(), metrics.descent())) + 2.0);
            // An infinite limit lets every line pass the bottom test when overflow is to be drawn.
            const double bottom_limit =
                settings.draw_overflow ? std::numeric_limits<double>::infinity() : box.bottom();
            raster = reach;
            bool first = true;
            for (BoxTextLineRenderItem& item : photoshop.lines) {
                const double top = item.line.rect().y() + item.offset.y();
                // The first line that overflows ends the loop, so all lines after it are left out
                // too. The first flag is passed on so that the test can treat the opening line
                // differently.
                if (box_text_line_overflows_frame(top, item.line.ascent(), bottom_limit, first)) {
                    plan.overflow = true;
                    break;
                }
                first = false;
                const double height = item.line.height();
                // A line wholly above or below the visible reach is skipped without counting as
                // overflow, and the lines after it are still examined.
                if (top >= reach.bottom() - 0.01 || reach.top() - 0.01 >= top + height) {
                    continue;
                }
                // Leaves 2 units on the left, right and top and the pad at the bottom. A line at
                // 20 with a height of 18 and a pad of 6 is clipped to 18 through 44.
                item.clip_rect =
                    QRectF(reach.x() - 2.0, top - 2.0, reach.width() + 4.0, std::max(1.0, height + 2.0 + pad));
                raster = raster.united(item.clip_rect);
                plan.line_items.push_back(item);
            }
        } else {
            BoxedTextRenderPlan boxed = boxed_text_render_plan(document, plan.font, box, frame, settings.draw_overflow);
            plan.line_items = std::move(boxed.lines);
            plan.overflow = boxed.overflow;
            // With a frame the raster is what the boxed plan covers. Without one it is the box
            // itself, extended only downward.
            if (frame) {
                raster = boxed.bounds;
            } else {
                raster = box;
                if (boxed.bounds.bottom() > raster.bottom()) {
                    raster.setBottom(boxed.bounds.bottom());
                }
            }
        }
    } else if (photoshop.bounds) {
        const QRectF b = *photoshop.bounds;
        // The raster starts above 0 only when the text does. Bounds from -2.3 with a height of 20
        // give y0 = -3 and a bottom of 18 + 2 = 20, so the height is 23.
        const double y0 = std::min(std::floor(b.y()), 0.0);
        raster = QRectF(0, y0, std::max(1.0, std::ceil(size.width()) + 2.0),
                        std::max(std::ceil(b.y() + b.height()) + 2.0, y0 + 1.0) - y0);
        plan.line_items = std::move(photoshop.lines);
        grow_point_text_rect_to_glyph_ink(raster, line_items_glyph_ink_rect(document, plan.line_items));
        clip_items(plan.line_items, raster);
    } else {
        // The raster ends where the lines' advance ends (to the nearer pixel,
        // halves down), so that right-aligned and centred text stands on its
        // anchor; only ink past the advance widens it, and the ink rectangle
        // already holds a pixel to spare.
        const double width = std::max(1.0, std::ceil(size.width() - 0.5));
        raster = QRectF(0, 0, width, std::max(1.0, std::ceil(size.height()) + 2.0));
        grow_point_text_rect_to_glyph_ink(raster, document_glyph_ink_rect(document), 0.0);
        // Other text leaves the line items empty, which the snapping near the end takes as text
        // drawn as a whole.
        if (document_needs_line_items(document) || settings.anti_alias == 2) {
            plan.line_items = natural_line_items(document, raster);
        }
    }

    if (!settings.vertical) {
        for (const BoxTextLineRenderItem& item : plan.line_items) {
            collect_decorations(document, item, plan.decorations);
        }
    }
    // Bars can lie below the glyph ink, so the raster is widened to hold them. On a path the bar
    // is bent along the curve first; in a box only the bottom may move, which keeps the sides and
    // top where the frame put them.
    for (const TextDecorationRect& bar : plan.decorations) {
        if (on_path) {
            raster = raster.united(plan.path_plan.strip(bar.rect).boundingRect().adjusted(-1, -1, 1, 1));
        } else if (settings.box && !is_area) {
            raster.setBottom(std::max(raster.bottom(), std::ceil(bar.rect.bottom()) + 1.0));
        } else {
            raster = raster.united(bar.rect.adjusted(-1, -1, 1, 1));
        }
    }
    // A raster that is empty or not finite is replaced by one of the layout's size, so later steps
    // have a usable rectangle.
    if (!finite_positive(raster)) {
        raster = QRectF(0, 0, std::max(1, plan.layout_width), std::max(16, settings.box_height));
    }

    plan.faux_italic = document_has_faux_italic(document);
    if (plan.faux_italic) {
        // Slanting moves the top of a glyph to the right by the ascent times the shear. The raster
        // and each line's clip get the same extra width, or the slanted tops would be cut.
        const double extra = QFontMetricsF(plan.font).ascent() * kFauxItalicShear + 2.0;
        raster.setWidth(raster.width() + extra);
        for (BoxTextLineRenderItem& item : plan.line_items) {
            item.clip_rect.setWidth(item.clip_rect.width() + extra);
        }
    }
    // Needs an upright transform with positive scales, because whole-pixel glyph origins make
    // sense only when text rows follow pixel rows.
    plan.pixel_aligned_lines = settings.photoshop_layout && !on_path && !settings.vertical &&
                               !plan.line_items.empty() && w.m12() == 0.0 && w.m21() == 0.0 && w.m11() > 0.0 &&
                               w.m22() > 0.0;
    if (!on_path && dx_unsnapped && !plan.pixel_aligned_lines) {
        // Without separate lines to move, the whole text is snapped through dx, taken from the
        // original transform.
        if (plan.line_items.empty() || settings.vertical) {
            w = QTransform(w.m11(), w.m12(), w.m21(), w.m22(), snap(transform.dx()), w.dy());
        } else {
            for (BoxTextLineRenderItem& item : plan.line_items) {
                const double x = item.offset.x() + item.line.x();
                // Each line's start is moved onto a whole device pixel, and the shift is divided
                // by m11 to bring it back to layout units. With m11 = 2, dx = 0.3 and x = 5 the
                // start maps to 10.3, snaps to 10, and the offset changes by -0.15. m11 is not
                // zero here, as the exact dx was kept only for a usable horizontal scale.
                const QPointF p = w.map(QPointF(x, 0));
                item.offset.rx() += (snap(p.x()) - p.x()) / w.m11();
            }
        }
    }
    plan.raster_rect = raster;
    plan.transform = w;
    plan.has_transform = w.type() != QTransform::TxNone;
    if (settings.anti_alias == 2) {
        // The root of the determinant is the mean scale of the transform. Dividing by it keeps the
        // outline near 0.25 device pixels: at a scale of 2 both ways q is 2 and the width 0.125. A
        // collapsed or infinite transform falls back to 0.25.
        const double q = std::sqrt(std::abs(w.determinant()));
        plan.outline_width = q > 1e-6 && std::isfinite(q) ? 0.25 / q : 0.25;
    }
    return plan;
}

}  // namespace velmor::ui
