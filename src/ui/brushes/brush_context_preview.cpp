/*
 * Draws a brush preview from two cached pictures, one dab of the tip and a sample stroke, each
 * over a checkerboard, plus small value-driven glyphs for individual settings. A new state is
 * clamped, marked dirty and scheduled for repaint; the paint event then has the cache rebuilt if
 * the state, the pixel ratio or the tile size changed. One tip renderer serves both pictures, so
 * the mip chain of a bitmap tip must be refreshed before it runs. Geometry is kept in logical
 * pixels, while tips are rendered at device resolution and tagged with the ratio. The glyphs are
 * independent widgets that paint directly without a cache.
 */
#include "ui/brushes/brush_context_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "ui/dialogs/measurement_unit.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

constexpr double kFootprintCap = 52.0;
constexpr double kStrokeTipCap = 30.24;
constexpr int kTileSide = 72;
constexpr int kStrokeTileLeft = 80;
constexpr int kTileTop = 2;
constexpr int kStrokePoints = 96;

// Saves and restores the painter because the clip set here would otherwise cut off everything
// painted afterwards.
void paint_checker(QPainter& painter, const QRect& rect) {
    painter.save();
    // Cells at the right and bottom edges may overhang: a 220 pixel wide tile starts its last
    // column at 216 and would reach 222.
    painter.setClipRect(rect);
    painter.fillRect(rect, QColor(236, 236, 236));
    constexpr int cell = 6;
    for (int row = 0; row * cell < rect.height(); ++row) {
        for (int column = 0; column * cell < rect.width(); ++column) {
            if ((row + column) % 2 == 1) {
                painter.fillRect(rect.x() + column * cell, rect.y() + row * cell, cell, cell, QColor(188, 188, 188));
            }
        }
    }
    painter.restore();
}

// A fixed pseudo-random number in -1..1, so the wobble is the same on every render.
[[nodiscard]] double wobble(std::uint64_t k) {
    std::uint64_t x = (k + 0x9E3779C05DFDAA5BULL) ^ 0x278DDE701ULL;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    // The shift by 11 leaves 53 bits, which a double holds exactly; dividing by 2^53 gives 0 up to
    // but not including 1, stretched below to -1..1.
    const std::uint64_t m = (x >> 11) ^ (x >> 42);
    return 2.0 * static_cast<double>(m) / 9007199254740992.0 - 1.0;
}

// Multiplies the colour's own alpha by the coverage, then premultiplies, as the image format of
// the tips requires. A half transparent colour at coverage 0.5 ends near alpha 64.
[[nodiscard]] QRgb premultiplied(const QColor& color, double coverage) {
    const int alpha = static_cast<int>(std::lround(color.alphaF() * coverage * 255.0));
    return qPremultiply(qRgba(color.red(), color.green(), color.blue(), std::clamp(alpha, 0, 255)));
}

// Falls from 1 at x = 0 to 0 at x = 1 with zero slope at both ends, so the soft rim shows no
// visible ring; x = 0.5 gives 0.5. Callers must keep x in 0..1.
[[nodiscard]] double smooth_falloff(double x) { return 1.0 - x * x * x * (x * (6.0 * x - 15.0) + 10.0); }

}  // namespace

BrushContextPreview::BrushContextPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvasBrushPreview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

BrushContextPreview::~BrushContextPreview() = default;

QSize BrushContextPreview::sizeHint() const { return {300, 76}; }
QSize BrushContextPreview::minimumSizeHint() const { return {200, 76}; }

// Nothing is rendered here: several changes before the next paint cost one render. The clamped
// ranges are what the rendering relies on, for instance a roundness of at least 1 because it
// becomes a divisor.
void BrushContextPreview::set_state(const BrushContextPreviewState& state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    state_.diameter = std::max(state_.diameter, 1);
    state_.softness = std::clamp(state_.softness, 0, 100);
    state_.roundness = std::clamp(state_.roundness, 1, 100);
    state_.smoothing = std::clamp(state_.smoothing, 0, 100);
    dirty_ = true;
    update();
}

// Renders at once without waiting for a paint, even when nothing changed, using the widget's
// current width.
void BrushContextPreview::render_now(double device_pixel_ratio) {
    dirty_ = true;
    ensure_rendered(device_pixel_ratio);
}

QRect BrushContextPreview::footprint_tile() const { return {0, kTileTop, kTileSide, kTileSide}; }

// Takes the width right of the footprint tile but never less than a square, so in a widget
// narrower than 152 it extends past the right edge. The width must agree with the one
// ensure_rendered computes for the stroke picture.
QRect BrushContextPreview::stroke_tile() const {
    return {kStrokeTileLeft, kTileTop, std::max(width() - kStrokeTileLeft, kTileSide), kTileSide};
}

// Large brushes are drawn at the cap, so a diameter of 200 shows as 52 while the label still gives
// 200.
double BrushContextPreview::displayed_diameter() const {
    return std::min(static_cast<double>(state_.diameter), kFootprintCap);
}

// Roundness shortens the second axis only when the shape settings apply: a diameter of 40 at
// roundness 50 gives 40 by 20. The angle is not considered.
QSizeF BrushContextPreview::footprint_extent() const {
    const double d = displayed_diameter();
    return {d, state_.shape_applies ? d * state_.roundness / 100.0 : d};
}

// Bounded to 2..30.24 so that a one pixel brush still leaves a visible line and a big one leaves
// room for the curve in the 72 pixel tile.
double BrushContextPreview::stroke_diameter() const {
    const double d = displayed_diameter();
    return d < 2.0 ? 2.0 : std::min(d, kStrokeTipCap);
}

double BrushContextPreview::stamp_step() const { return std::max(0.12 * stroke_diameter(), 0.75); }

QString BrushContextPreview::diameter_label() const { return QString::number(state_.diameter) + pixel_suffix(); }

// Expects the diameter in device pixels and returns a square picture with the tip centred and
// transparent room around it. Uses the bitmap tip if its mip chain has pixels, otherwise computes
// a round or square tip. A null image means that scaling the bitmap gave nothing; both users of
// the result check for it.
QImage BrushContextPreview::render_tip(double diameter) const {
    const double d = std::max(diameter, 1.0);
    const double r = state_.shape_applies ? std::max(state_.roundness / 100.0, 0.01) : 1.0;
    const double angle = state_.shape_applies ? state_.angle : 0.0;
    if (state_.tip != nullptr && chain_ != nullptr && !chain_->empty() && !chain_->front().mask.empty()) {
        ScaledBrushTip scaled = make_scaled_brush_tip(*chain_, std::max(static_cast<std::int32_t>(std::lround(d)), 1));
        if (scaled.width <= 0 || scaled.height <= 0 || scaled.mask.empty()) {
            return {};
        }
        // Softness becomes a blur amount relative to the size: a diameter of 40 at softness 50
        // gives 5, and a result rounding to 0 skips the blur.
        const auto soften = static_cast<std::int32_t>(std::lround(d * state_.softness / 400.0));
        if (soften > 0) {
            soften_scaled_brush_tip(scaled, soften);
        }
        QImage picture(scaled.width, scaled.height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < scaled.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < scaled.width; ++x) {
                const double coverage =
                    std::min(scaled.mask[static_cast<std::size_t>(y) * scaled.width + x] / 255.0, 1.0);
                line[x] = premultiplied(state_.color, coverage);
            }
        }
        // A rotated square needs about 1.42 times its side, so 1.5 plus two pixels keeps the
        // corners inside at every angle.
        const int side = static_cast<int>(std::ceil(1.5 * std::max(scaled.width, scaled.height))) + 2;
        QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, and the tip does not cover the whole square.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.translate(side / 2.0, side / 2.0);
        painter.scale(1.0, r);
        painter.rotate(angle);
        // Drawn around the origin, which was moved to the centre of the picture, so rotation and
        // scaling leave the tip centred.
        painter.drawImage(QPointF(-scaled.width / 2.0, -scaled.height / 2.0), picture);
        return result;
    }
    const int side = static_cast<int>(std::ceil(1.5 * d)) + 2;
    // Needs no clearing, since the loops below write every pixel.
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    const double radians = angle * std::numbers::pi / 180.0;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    const double radius = d / 2.0;
    // Width of the soft rim, measured inward from the radius and at least one pixel. A diameter of
    // 40 at softness 50 has radius 20, a rim of 10 and a solid core of 10; a pixel at distance 15
    // gets coverage 0.5.
    const double falloff = std::max(state_.softness * radius / 100.0, 1.0);
    const double solid = std::max(radius - falloff, 0.0);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        // Distances are taken from pixel centres, hence the half, to the centre of the square.
        const double dy = y + 0.5 - side / 2.0;
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - side / 2.0;
            // Turns the pixel back into the tip's own axes. Dividing v by the roundness stretches
            // that axis, so the tests below can treat a flattened tip as a plain circle or square:
            // at roundness 50 an edge 10 pixels away counts as 20.
            const double u = dx * cosine + dy * sine;
            const double v = (dy * cosine - dx * sine) / r;
            double coverage = 0.0;
            // A hard tip still gets a one pixel antialiasing ramp, from full coverage half a pixel
            // inside the radius to none half a pixel outside.
            if (state_.softness == 0) {
                if (state_.square) {
                    coverage = std::min(std::clamp(radius + 0.5 - std::abs(u), 0.0, 1.0),
                                        std::clamp(radius + 0.5 - std::abs(v), 0.0, 1.0));
                } else {
                    coverage = std::clamp(radius + 0.5 - std::hypot(u, v), 0.0, 1.0);
                }
            } else {
                // The larger coordinate gives square contours, the hypotenuse round ones; the
                // falloff is the same for both.
                const double distance = state_.square ? std::max(std::abs(u), std::abs(v)) : std::hypot(u, v);
                if (distance > radius) {
                    coverage = 0.0;
                } else if (distance <= solid) {
                    coverage = 1.0;
                } else {
                    coverage = smooth_falloff(std::clamp((distance - solid) / falloff, 0.0, 1.0));
                }
            }
            line[x] = premultiplied(state_.color, coverage);
        }
    }
    return result;
}

// Rebuilds both pictures and the point lists unless the state, ratio and tile size all match the
// last render. Resizing or moving to a screen with another ratio therefore needs no dirty flag.
void BrushContextPreview::ensure_rendered(double device_pixel_ratio) {
    const double ratio = std::max(device_pixel_ratio, 1.0);
    // Same result as the width in stroke_tile: 300 gives 220, and anything up to 152 gives 72.
    const int c = width() >= 153 ? width() - kStrokeTileLeft : kTileSide;
    const QSize tile(c, kTileSide);
    if (!dirty_ && ratio == rendered_ratio_ && tile == rendered_tile_) {
        return;
    }
    dirty_ = false;
    rendered_ratio_ = ratio;
    rendered_tile_ = tile;
    ++render_count_;
    // Building mips is repeated only for a different tip object, not for changes of size or
    // colour. It must precede the first render_tip call, which reads the chain.
    if (state_.tip != chain_tip_) {
        chain_tip_ = state_.tip;
        chain_ = state_.tip != nullptr ? std::make_shared<const BrushTipMipChain>(build_brush_tip_mips(*state_.tip))
                                       : nullptr;
    }
    footprint_ = render_tip(displayed_diameter() * ratio);
    footprint_.setDevicePixelRatio(ratio);

    const double sd = stroke_diameter();
    // The margin holds half a tip plus 6 pixels, so the end stamps stay inside the tile. At the
    // cap it is 21.12, leaving an amplitude of 9.66; the narrowest tile still has a run of 29.76.
    const double mx = sd / 2.0 + 6.0;
    const double amplitude = std::max(0.75 * (34.0 - mx), 0.0);
    const double run = c - 2.0 * mx;
    // Share of the way from the shaky to the clean curve: 0.25 removes a quarter of the wobble.
    // With smoothing not shown, the clean curve is used.
    const double f = state_.smoothing_shown ? state_.smoothing / 100.0 : 1.0;
    raw_points_.clear();
    smoothed_points_.clear();
    for (int i = 0; i <= kStrokePoints; ++i) {
        const double t = static_cast<double>(i) / kStrokePoints;
        const QPointF clean(mx + run * t, 36.0 - amplitude * std::sin(2.0 * std::numbers::pi * t));
        // Two samples are added, so n lies within -2..2 and the shift within 6 pixels. The sine
        // factor fades it out at both ends, where raw and clean points meet.
        const double n = wobble(static_cast<std::uint64_t>(i)) + wobble(static_cast<std::uint64_t>(i) + 977);
        const QPointF raw(clean.x(), clean.y() + 3.0 * n * std::sin(std::numbers::pi * t));
        raw_points_.push_back(raw);
        smoothed_points_.push_back(raw + (clean - raw) * f);
    }

    // Allocated in device pixels, rounded up; a 220 wide tile at ratio 1.25 becomes 275 by 90.
    // Painting on it then uses logical units through the ratio.
    stroke_ = QImage(static_cast<int>(std::ceil(c * ratio)), static_cast<int>(std::ceil(kTileSide * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
    stroke_.fill(Qt::transparent);
    stroke_.setDevicePixelRatio(ratio);
    QImage stamp = render_tip(sd * ratio);
    // Leaves the stroke picture transparent, with the point lists already filled for the raw line.
    if (stamp.isNull()) {
        return;
    }
    stamp.setDevicePixelRatio(ratio);
    const QSizeF half = QSizeF(stamp.size()) / ratio / 2.0;
    QPainter painter(&stroke_);
    const auto stamp_at = [&](const QPointF& point) {
        painter.drawImage(QPointF(point.x() - half.width(), point.y() - half.height()), stamp);
    };
    stamp_at(smoothed_points_.front());
    const double step = stamp_step();
    // Distance left until the next stamp, carried across segments so that spacing ignores where
    // the points lie. With a step of 3.6 and segments of length 2, the first gets no stamp and
    // leaves 1.6; the second is stamped at 1.6 and leaves 3.2.
    double to_next = step;
    for (qsizetype i = 1; i < smoothed_points_.size(); ++i) {
        const QPointF from = smoothed_points_[i - 1];
        const QPointF delta = smoothed_points_[i] - from;
        const double length = std::hypot(delta.x(), delta.y());
        double along = to_next;
        // The remaining distance stays above zero, so a segment of length 0 never enters the loop
        // and the division is never by zero.
        while (along <= length) {
            stamp_at(from + delta * (along / length));
            along += step;
        }
        to_next = along - length;
    }
}

void BrushContextPreview::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const double ratio = painter.device()->devicePixelRatioF();
    // Must come before the pictures and raw points are read below, as it may replace them.
    ensure_rendered(ratio);
    const ThemePalette& palette = theme();
    const QRect footprint = footprint_tile();
    const QRect stroke = stroke_tile();
    paint_checker(painter, footprint);
    if (!footprint_.isNull()) {
        const QSizeF size = QSizeF(footprint_.size()) / footprint_.devicePixelRatio();
        const QPointF centre((footprint.left() + footprint.right()) / 2 + 0.5,
                             (footprint.top() + footprint.bottom()) / 2 + 0.5);
        painter.drawImage(QPointF(centre.x() - size.width() / 2.0, centre.y() - size.height() / 2.0), footprint_);
    }
    paint_checker(painter, stroke);
    if (!stroke_.isNull()) {
        painter.drawImage(stroke.topLeft(), stroke_);
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    // The unsmoothed path lies over the smoothed stroke for comparison. It is drawn twice, a wide
    // translucent line under a thin one, to stay readable on any brush colour.
    if (state_.smoothing_shown && raw_points_.size() >= 2) {
        QPolygonF line(raw_points_);
        line.translate(stroke.topLeft());
        QColor under = palette.canvas_hud_bg;
        under.setAlpha(170);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(under, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(line);
        painter.setPen(QPen(palette.canvas_hud_text, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(line);
    }

    QFont font = this->font();
    // A font sized in pixels reports a point size of -1; the lower bound turns that into a valid
    // 6.
    font.setPointSizeF(std::max(font.pointSizeF() * 0.85, 6.0));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QString label = diameter_label();
    const double box_width = metrics.horizontalAdvance(label) + 8.0;
    const double box_height = metrics.lineSpacing() + 2.0;
    // Anchored 3 pixels inside the bottom right corner of the footprint tile, so a longer label
    // grows to the left.
    const QRectF box(footprint.x() + footprint.width() - 3.0 - box_width,
                     footprint.y() + footprint.height() - 3.0 - box_height, box_width, box_height);
    painter.setPen(QPen(palette.canvas_hud_border, 1.0));
    painter.setBrush(palette.canvas_hud_bg);
    // The half pixel inset puts the one pixel border on whole pixels inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3.0, 3.0);
    painter.setPen(palette.canvas_hud_text);
    painter.drawText(box, Qt::AlignCenter, label);

    // Frames come last, over the tile contents, and without antialiasing to stay sharp. Their
    // rectangles shrink by one because a one pixel outline otherwise lands beyond the right and
    // bottom edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.swatch_border, 1));
    painter.drawRect(footprint.adjusted(0, 0, -1, -1));
    painter.drawRect(stroke.adjusted(0, 0, -1, -1));
}

// ---- Setting glyphs.

BrushSettingGlyph::BrushSettingGlyph(BrushSettingGlyphKind kind, int value, QWidget* parent)
    : QWidget(parent), kind_(kind), value_(value) {
    setFixedSize(16, 16);
    // Clicks and hovering pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

QSize BrushSettingGlyph::sizeHint() const { return {16, 16}; }

// Stores the value unclamped; each case in the paint event limits it to what it can draw.
void BrushSettingGlyph::set_value(int value) {
    if (value == value_) {
        return;
    }
    value_ = value;
    update();
}

void BrushSettingGlyph::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = isEnabled() ? theme().text_primary : theme().text_disabled;
    const QPointF c(8.0, 8.0);
    const double v = value_;
    switch (kind_) {
        case BrushSettingGlyphKind::Size: {
            // Logarithmic, so small sizes remain distinguishable: 1 gives radius 1.5, 32 gives 4
            // and 1024 or more gives 6.5.
            const double radius = 1.5 + 5.0 * std::min(std::log(std::max(v, 1.0)) / std::log(1024.0), 1.0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(c, radius, radius);
            break;
        }
        case BrushSettingGlyphKind::Softness: {
            QRadialGradient gradient(c, 6.5);
            QColor clear = color;
            clear.setAlpha(0);
            gradient.setColorAt(0.0, color);
            // The opaque core shrinks with softness, reaching 0.6 of the radius at 40. The limit
            // of 0.98 keeps this stop apart from the transparent one at 1.0 when softness is 0.
            gradient.setColorAt(std::clamp(1.0 - v / 100.0, 0.0, 0.98), color);
            gradient.setColorAt(1.0, clear);
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawEllipse(c, 6.5, 6.5);
            break;
        }
        case BrushSettingGlyphKind::Roundness: {
            // Half height of the ellipse: 50 gives 3.25, and low values stop at 1 so that the
            // shape never vanishes.
            const double h = v <= 0.0 ? 1.0 : (v > 100.0 ? 6.5 : std::max(6.5 * v / 100.0, 1.0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(c, 6.5, h);
            break;
        }
        case BrushSettingGlyphKind::Angle: {
            QColor faint = color;
            faint.setAlphaF(color.alphaF() * 0.35);
            painter.setPen(QPen(faint, 1.0));
            // The horizontal reference line has to be drawn before the painter is rotated for the
            // ellipse.
            painter.drawLine(QPointF(c.x() - 6.5, c.y()), QPointF(c.x() + 6.5, c.y()));
            painter.translate(c);
            painter.rotate(v);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QPointF(0.0, 0.0), 7.0, 2.25);
            break;
        }
        case BrushSettingGlyphKind::Smoothing: {
            // Height of the zigzag: 4 at smoothing 0, 1 at 75 and a straight line from 100 on.
            const double a = v < 0.0 ? 4.0 : 4.0 * (1.0 - std::min(v, 100.0) / 100.0);
            QPolygonF line;
            line << QPointF(1.5, 8.0);
            for (int k = 1; k <= 6; ++k) {
                const double x = 1.5 + k * 13.0 / 6.0;
                // Odd points go up and even ones down, except the last, which returns to the
                // middle so both ends sit at the same height.
                line << QPointF(x, k == 6 ? 8.0 : (k % 2 == 1 ? 8.0 - a : 8.0 + a));
            }
            painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(line);
            break;
        }
    }
}

}  // namespace velmor::ui
