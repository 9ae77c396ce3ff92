/*
 * Paints the symbols of adjustment thumbnails in a square of 28 x 28 painter units. The dispatcher
 * picks a drawer by adjustment kind: levels, curves, hue/saturation and color balance reflect the
 * settings, while the others are fixed pictures. Some fixed pictures come from a table looked up
 * by string, which also supplies display names. The drawers share the painter's pen and brush and
 * mostly leave them changed, so the order of calls within a symbol matters.
 */
#include "ui/panels/adjustment_thumbnail_symbols.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/adjust/levels_curves.h"

namespace velmor::ui {

namespace {

// Square caps extend a line by half the pen width beyond its end points; the curves ask for round
// caps and joins instead.
QPen solid_pen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::SquareCap,
               Qt::PenJoinStyle join = Qt::BevelJoin) {
    return QPen(QBrush(color), width, Qt::SolidLine, cap, join);
}

// Hue must lie in 0 to 359 and the other two in 0 to 255, so callers bring their values into range
// first.
QColor hsv(int h, int s, int v) { return QColor::fromHsv(h, s, v, 255); }

// Switches the pen off and leaves it off, so later shapes have no outline until a new pen is set.
void fill_polygon(QPainter& painter, std::initializer_list<QPointF> points, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF(QList<QPointF>(points)));
}

void draw_levels(QPainter& painter, const AdjustmentSettings& settings, const QColor& accent) {
    painter.fillRect(QRectF(5, 6, 18, 16), QColor(28, 34, 42));
    painter.setPen(solid_pen(QColor(82, 92, 106), 1));
    painter.drawLine(QPointF(5, 14), QPointF(23, 14));
    painter.drawLine(QPointF(14, 6), QPointF(14, 22));
    // The histogram is a fixed shape, not taken from a picture. Each value is the top of a bar
    // that reaches down to y 22, and the hue falls from 205 to 125 across the nine bars.
    constexpr std::array<double, 9> tops{18, 14, 9, 6, 8, 11, 14, 16, 18};
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < tops.size(); ++i) {
        painter.setBrush(hsv(205 - 10 * static_cast<int>(i), 80, 240));
        painter.drawRect(QRectF(6 + 1.9 * static_cast<double>(i), tops[i], 1.25, 22 - tops[i]));
    }
    // The tip points up at y 23, one unit below the panel, and the base is 4.4 wide.
    const auto marker = [&painter](double x, const QColor& color) {
        fill_polygon(painter, {QPointF(x, 23), QPointF(x - 2.2, 26), QPointF(x + 2.2, 26)}, color);
    };
    // Clamping keeps the markers under the panel: input 0 lands at x 5, 51 at 8.6 and 255 at 23.
    // The middle marker stays at the centre whatever the settings hold.
    const int black = std::clamp(settings.levels.master.black_input, 0, 255);
    const int white = std::clamp(settings.levels.master.white_input, 0, 255);
    marker(5 + 18.0 * black / 255.0, QColor(8, 10, 13));
    marker(14, accent.lighter(130));
    marker(5 + 18.0 * white / 255.0, QColor(245, 248, 252));
}

// Maps the table index to x 5 to 23 and its value to y 24 up to 6, since painter y grows
// downwards. `dy` moves the whole curve down, which draw_curves uses for a shadow.
QPainterPath curve_path(const CurveLut& table, double dy = 0) {
    QPainterPath path;
    for (int i = 0; i < 256; ++i) {
        const QPointF point(5 + 18.0 * i / 255.0, 24 - 18.0 * table[static_cast<std::size_t>(i)] / 255.0 + dy);
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

void draw_curves(QPainter& painter, const AdjustmentSettings& settings, const QColor& accent) {
    painter.fillRect(QRectF(5, 6, 18, 18), QColor(26, 32, 40));
    painter.setPen(solid_pen(QColor(83, 95, 110), 1));
    for (const double x : {11.0, 17.0}) {
        painter.drawLine(QPointF(x, 6), QPointF(x, 24));
    }
    for (const double y : {12.0, 18.0}) {
        painter.drawLine(QPointF(5, y), QPointF(23, y));
    }
    // The faint diagonal is the curve that changes nothing, so any bend stands out against it.
    painter.setPen(solid_pen(QColor(210, 216, 225, 100), 1));
    painter.drawLine(QPointF(5, 24), QPointF(23, 6));

    // drawPath fills with the current brush, so without this the area under each curve would be
    // painted too.
    painter.setBrush(Qt::NoBrush);
    const CurvesLut channels = build_curves_lut(settings.curves);
    const std::array<QColor, 3> colors{QColor(235, 82, 82, 130), QColor(76, 218, 126, 130),
                                       QColor(82, 139, 244, 130)};
    // The combined table holds 256 entries per channel one after another, so channel 1 starts at
    // entry 256. Each slice is copied because curve_path takes a single-channel table.
    for (std::size_t c = 0; c < 3; ++c) {
        CurveLut table{};
        std::copy_n(channels.begin() + static_cast<std::ptrdiff_t>(256 * c), 256, table.begin());
        painter.setPen(solid_pen(colors[c], 1, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(curve_path(table));
    }
    const auto& points = curve_points_for_channel(settings.curves, CurvesChannel::composite);
    const CurveLut composite = build_curve_lut(points);
    // The wider dark stroke, one unit lower, must come before the accent stroke to show as its
    // shadow. Both cover the thinner channel curves.
    painter.setPen(solid_pen(QColor(8, 13, 11, 160), 3, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(curve_path(composite, 1));
    painter.setPen(solid_pen(accent.lighter(135), 2, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(curve_path(composite));

    painter.setBrush(QColor(238, 246, 241));
    painter.setPen(solid_pen(QColor(18, 34, 24), 1));
    // The handles come last so that they sit on top of the curve. They use the same mapping as
    // curve_path, with clamping because the points are not bound to table indices: input 128 and
    // output 191 land near (14.0, 10.5).
    for (const CurveControlPoint& point : points) {
        const int x = std::clamp(point.input, 0, 255);
        const int y = std::clamp(point.output, 0, 255);
        painter.drawEllipse(QPointF(5 + 18.0 * x / 255.0, 24 - 18.0 * y / 255.0), 1.7, 1.7);
    }
}

void draw_hue_saturation(QPainter& painter, const AdjustmentSettings& settings, const QColor& accent) {
    const HueSaturationAdjustment& hs = settings.hue_saturation;
    // The clip must not reach the ring and hub drawn later; restore drops it together with the pen
    // and brush set here.
    painter.save();
    QPainterPath clip;
    clip.addEllipse(QRectF(5, 5, 18, 18));
    painter.setClipPath(clip);
    // Neutral settings give saturation 210 and value 235. The lower bounds keep the stripes
    // coloured and visible: a saturation delta of -100 gives 110, and anything below -130 stays at
    // 80.
    const int s = std::clamp(hs.saturation_delta + 210, 80, 255);
    const int v = std::clamp(hs.lightness_delta + 235, 120, 255);
    painter.setPen(Qt::NoPen);
    // Six stripes 60 degrees apart start at the shifted hue. The second remainder is needed
    // because % keeps the sign of a negative number: a shift of -500 gives -140 for the first
    // stripe, then 220.
    for (int k = 0; k < 6; ++k) {
        // The shift may lie far outside −180…180 in a hand-written file.
        const int hue = (((hs.hue_shift + 360 + 60 * k) % 360) + 360) % 360;
        // Stripes are 3.2 wide but 3 apart, so the overlap hides seams between them.
        painter.fillRect(QRectF(5 + 3 * k, 5, 3.2, 18), hsv(hue, s, v));
    }
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(solid_pen(QColor(246, 249, 252), 2));
    // With a pen 2 wide, this ring covers radius 7 to 9 and so hides the edge of the clipped
    // stripes.
    painter.drawEllipse(QRectF(6, 6, 16, 16));
    painter.setBrush(QColor(35, 41, 50));
    painter.setPen(solid_pen(accent.lighter(140), 1));
    painter.drawEllipse(QRectF(10, 10, 8, 8));
}

// Leaves its pen active; the invert and threshold symbols draw their dividing line with it right
// afterwards.
void draw_outline(QPainter& painter, const QColor& color, double width, const QRectF& rect) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(solid_pen(color, width));
    painter.drawRect(rect);
}

void draw_brightness_contrast(QPainter& painter, const QColor& accent) {
    // Antialiasing stays on after the return.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(solid_pen(accent.lighter(115), 1.6));
    // Eight rays, 45 degrees apart, run from radius 7 to 9.5 and so leave a gap around the disc of
    // radius 5.
    for (int k = 0; k < 8; ++k) {
        const double angle = k * 45.0 * M_PI / 180.0;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        painter.drawLine(QPointF(14 + 7 * c, 14 + 7 * s), QPointF(14 + 9.5 * c, 14 + 9.5 * s));
    }
    const QRectF disc(9, 9, 10, 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(238, 243, 248));
    painter.drawEllipse(disc);
    QPainterPath half;
    half.moveTo(14, 14);
    // Qt measures angles counter-clockwise from the right, so 180 degrees from the top sweep
    // through the left side and darken the left half. The outline is drawn last to cover the edges
    // of both halves.
    half.arcTo(disc, 90, 180);
    half.closeSubpath();
    painter.setBrush(QColor(31, 37, 46));
    painter.drawPath(half);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(solid_pen(accent.lighter(115), 1.2));
    painter.drawEllipse(disc);
}

// Does not touch the pen, so the caller must have set Qt::NoPen, or the rectangle gains an
// outline.
void fill_rect(QPainter& painter, const QRectF& rect, const QColor& color) {
    painter.setBrush(color);
    painter.drawRect(rect);
}

void draw_grain(QPainter& painter) {
    struct Square {
        int x, y, grey;
    };
    // Positions and greys are fixed, so the grain looks the same at every repaint.
    constexpr std::array<Square, 14> squares{{{7, 8, 235}, {12, 7, 150}, {17, 9, 215}, {21, 7, 120},
                                               {9, 12, 130}, {14, 12, 240}, {19, 13, 165}, {21, 17, 145},
                                               {8, 21, 160}, {13, 21, 230}, {18, 21, 125}, {7, 16, 200},
                                               {11, 17, 110}, {16, 17, 225}}};
    for (const Square& square : squares) {
        fill_rect(painter, QRectF(square.x, square.y, 2, 2), QColor(square.grey, square.grey, square.grey));
    }
}

void draw_drop(QPainter& painter) {
    QPainterPath path;
    path.moveTo(14, 6);
    path.cubicTo(19, 12, 21, 15, 21, 17);
    // The negative sweep runs clockwise from the right side through the bottom at y 23 to the left
    // side, closing the drop below. The gradient that follows runs upwards, from grey at the
    // bottom to pink at the tip.
    path.arcTo(QRectF(7, 10, 14, 13), 0, -180);
    path.cubicTo(7, 15, 9, 12, 14, 6);
    QLinearGradient gradient(QPointF(14, 23), QPointF(14, 6));
    gradient.setColorAt(0, QColor(150, 150, 150));
    gradient.setColorAt(1, QColor(255, 70, 120));
    painter.setBrush(gradient);
    painter.drawPath(path);
}

void draw_grey_disc(QPainter& painter) {
    // Both points share one y, so the shade changes only from left to right.
    QLinearGradient gradient(QPointF(6, 0), QPointF(22, 0));
    gradient.setColorAt(0, QColor(20, 22, 26));
    gradient.setColorAt(1, QColor(245, 245, 245));
    painter.setBrush(gradient);
    painter.drawEllipse(QRectF(6, 6, 16, 16));
}

void draw_lens(QPainter& painter) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(solid_pen(QColor(220, 226, 234), 2));
    painter.drawEllipse(QRectF(6, 6, 16, 16));
    painter.setPen(Qt::NoPen);
    // The fill is translucent, letting the background darken it. The pen is dropped first so that
    // the light ring does not also surround the inner disc.
    painter.setBrush(QColor(255, 150, 40, 170));
    painter.drawEllipse(QRectF(9, 9, 10, 10));
}

void draw_swatch_grid(QPainter& painter) {
    constexpr std::array<std::array<int, 3>, 9> colors{{{230, 80, 70}, {240, 170, 60}, {230, 220, 90},
                                                        {90, 200, 120}, {70, 190, 200}, {80, 120, 230},
                                                        {160, 90, 220}, {220, 90, 170}, {200, 200, 200}}};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Cells of 4 on a pitch of 5 leave gaps of 1. Index 5 is column 2 of row 1 and lands at
        // (17, 12).
        const double x = 7 + 5.0 * static_cast<double>(i % 3);
        const double y = 7 + 5.0 * static_cast<double>(i / 3);
        fill_rect(painter, QRectF(x, y, 4, 4), QColor(colors[i][0], colors[i][1], colors[i][2]));
    }
}

void draw_gradient_bar(QPainter& painter) {
    QLinearGradient gradient(QPointF(6, 0), QPointF(22, 0));
    gradient.setColorAt(0, QColor(30, 20, 60));
    gradient.setColorAt(0.5, QColor(220, 70, 90));
    gradient.setColorAt(1, QColor(255, 235, 150));
    painter.setBrush(gradient);
    painter.drawRect(QRectF(6, 10, 16, 8));
}

// Each top plus its height comes to 22, which keeps the bars on one baseline.
void draw_three_bars(QPainter& painter) {
    fill_rect(painter, QRectF(7, 12, 4, 10), QColor(235, 80, 80));
    fill_rect(painter, QRectF(12, 7, 4, 15), QColor(90, 210, 110));
    fill_rect(painter, QRectF(17, 15, 4, 7), QColor(90, 140, 245));
}

void draw_mountain(QPainter& painter) {
    painter.setBrush(QColor(120, 170, 220));
    painter.drawPolygon(QPolygonF(QList<QPointF>{QPointF(6, 22), QPointF(13, 7), QPointF(17, 14),
                                                 QPointF(19, 11), QPointF(22, 22)}));
    // The translucent bands must follow the mountain they veil; the lower one is denser.
    fill_rect(painter, QRectF(6, 15, 16, 2.5), QColor(236, 240, 246, 150));
    fill_rect(painter, QRectF(6, 19, 16, 3), QColor(236, 240, 246, 210));
}

void draw_ink_dots(QPainter& painter) {
    painter.setBrush(QColor(40, 200, 230));
    painter.drawEllipse(QRectF(7, 7, 6, 6));
    painter.setBrush(QColor(230, 60, 160));
    painter.drawEllipse(QRectF(15, 7, 6, 6));
    painter.setBrush(QColor(245, 220, 50));
    painter.drawEllipse(QRectF(7, 15, 6, 6));
    painter.setBrush(QColor(25, 25, 28));
    painter.drawEllipse(QRectF(15, 15, 6, 6));
}

// `kind` is the lookup key and `name` the untranslated English text. `draw` may rely on the pen
// being off when it is called.
struct Placeholder {
    std::string_view kind;
    const char* name;
    void (*draw)(QPainter&);
};

// QT_TRANSLATE_NOOP only marks the names for translation; the lookup happens when a name is
// requested. Kinds may share a drawer, as the two vibrance entries do. Grain, color_vibrance and
// clarity_dehaze have no case in the dispatcher and are reached by key alone. A new entry needs
// the array size raised as well.
constexpr std::array<Placeholder, 10> kPlaceholders{{
    {"grain", QT_TRANSLATE_NOOP("QObject", "Grain"), draw_grain},
    {"vibrance", QT_TRANSLATE_NOOP("QObject", "Vibrance"), draw_drop},
    {"color_vibrance", QT_TRANSLATE_NOOP("QObject", "Color and Vibrance"), draw_drop},
    {"black_white", QT_TRANSLATE_NOOP("QObject", "Black & White"), draw_grey_disc},
    {"photo_filter", QT_TRANSLATE_NOOP("QObject", "Photo Filter"), draw_lens},
    {"color_lookup", QT_TRANSLATE_NOOP("QObject", "Color Lookup"), draw_swatch_grid},
    {"gradient_map", QT_TRANSLATE_NOOP("QObject", "Gradient Map"), draw_gradient_bar},
    {"channel_mixer", QT_TRANSLATE_NOOP("QObject", "Channel Mixer"), draw_three_bars},
    {"clarity_dehaze", QT_TRANSLATE_NOOP("QObject", "Clarity and Dehaze"), draw_mountain},
    {"selective_color", QT_TRANSLATE_NOOP("QObject", "Selective Color"), draw_ink_dots},
}};

// The pointer refers to the static table and stays valid; an unknown kind gives null, which both
// callers handle.
const Placeholder* find_placeholder(std::string_view kind) {
    const auto found = std::find_if(kPlaceholders.begin(), kPlaceholders.end(),
                                    [kind](const Placeholder& entry) { return entry.kind == kind; });
    return found == kPlaceholders.end() ? nullptr : &*found;
}

}  // namespace

void draw_adjustment_thumbnail_background(QPainter& painter, int /*unused*/) {
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, 28));
    gradient.setColorAt(0, QColor(68, 76, 87));
    gradient.setColorAt(1, QColor(35, 41, 50));
    // This square sets the coordinate space of all the symbols, so the caller's painter has to map
    // 28 units to the thumbnail. It must be painted before the symbol, which it would otherwise
    // cover.
    painter.fillRect(QRectF(0, 0, 28, 28), gradient);
}

void draw_color_balance_adjustment_thumbnail_symbol(QPainter& painter, int cyan_red, int magenta_green,
                                                    int yellow_blue) {
    // A track has neutral grey in its middle, where a value of 0 puts the knob. Values are clamped
    // to -100 to 100 and mapped to x 6 to 22, so 50 lands at 18.
    const auto slider = [&painter](double y, const QColor& from, const QColor& to, int value) {
        QLinearGradient gradient(QPointF(6, y), QPointF(22, y));
        gradient.setColorAt(0, from);
        gradient.setColorAt(0.5, QColor(220, 224, 230));
        gradient.setColorAt(1, to);
        painter.setPen(solid_pen(QColor(20, 25, 32), 1));
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(6, y - 1.5, 16, 3), 1.5, 1.5);
        painter.setBrush(QColor(250, 252, 255));
        painter.setPen(solid_pen(QColor(31, 37, 46), 1));
        const double x = 6 + 16.0 * (std::clamp(value, -100, 100) + 100) / 200.0;
        painter.drawEllipse(QPointF(x, y), 2.1, 2.1);
    };
    // Negative values move a knob towards the first colour and positive ones towards the second,
    // so cyan_red above 0 leans to red.
    slider(9, QColor(0, 210, 230), QColor(255, 82, 82), cyan_red);
    slider(15, QColor(235, 72, 220), QColor(70, 220, 105), magenta_green);
    slider(21, QColor(248, 222, 72), QColor(85, 130, 255), yellow_blue);
}

void draw_adjustment_kind_thumbnail_symbol(QPainter& painter, const AdjustmentSettings& settings,
                                           const QColor& accent) {
    // Every case returns and there is no default, so a kind without a case draws nothing and a
    // compiler can warn about it.
    switch (settings.kind) {
    case AdjustmentKind::levels:
        draw_levels(painter, settings, accent);
        return;
    case AdjustmentKind::curves:
        draw_curves(painter, settings, accent);
        return;
    case AdjustmentKind::hue_saturation:
        draw_hue_saturation(painter, settings, accent);
        return;
    case AdjustmentKind::color_balance: {
        // Only the midtones are pictured; changes to other tones do not alter the symbol.
        const ColorBalanceTone& tone = settings.color_balance.midtones;
        draw_color_balance_adjustment_thumbnail_symbol(painter, tone.cyan_red, tone.magenta_green, tone.yellow_blue);
        return;
    }
    case AdjustmentKind::invert:
        // The two triangles share the diagonal from (21, 7) to (7, 21). The closing line covers
        // that seam with the outline's pen, so it must come after draw_outline.
        fill_polygon(painter, {QPointF(7, 7), QPointF(21, 7), QPointF(7, 21)}, QColor(238, 243, 248));
        fill_polygon(painter, {QPointF(21, 7), QPointF(21, 21), QPointF(7, 21)}, QColor(31, 37, 46));
        draw_outline(painter, accent.lighter(120), 1.5, QRectF(7, 7, 14, 14));
        painter.drawLine(QPointF(21, 7), QPointF(7, 21));
        return;
    case AdjustmentKind::posterize:
        // fill_rect needs the pen off. The steps all end at y 21 while their heights shrink by 3.5
        // and their greys brighten.
        painter.setPen(Qt::NoPen);
        fill_rect(painter, QRectF(6, 7, 4, 14), QColor(70, 70, 70));
        fill_rect(painter, QRectF(10, 10.5, 4, 10.5), QColor(125, 125, 125));
        fill_rect(painter, QRectF(14, 14, 4, 7), QColor(180, 180, 180));
        fill_rect(painter, QRectF(18, 17.5, 4, 3.5), QColor(235, 235, 235));
        draw_outline(painter, accent.lighter(120), 1.5, QRectF(6, 7, 16, 14));
        return;
    case AdjustmentKind::threshold:
        painter.setPen(Qt::NoPen);
        fill_rect(painter, QRectF(7, 7, 7, 14), QColor(238, 243, 248));
        fill_rect(painter, QRectF(14, 7, 7, 14), QColor(31, 37, 46));
        draw_outline(painter, accent.lighter(120), 1.5, QRectF(7, 7, 14, 14));
        // Uses the pen left by draw_outline to cover the seam between the halves at x 14.
        painter.drawLine(QPointF(14, 7), QPointF(14, 21));
        return;
    case AdjustmentKind::brightness_contrast:
        draw_brightness_contrast(painter, accent);
        return;
    case AdjustmentKind::exposure:
        painter.setPen(Qt::NoPen);
        // The whole square is filled dark first, and the light triangle then covers its lower
        // right half.
        fill_rect(painter, QRectF(7, 7, 14, 14), QColor(31, 37, 46));
        fill_polygon(painter, {QPointF(21, 7), QPointF(21, 21), QPointF(7, 21)}, QColor(238, 243, 248));
        draw_outline(painter, accent.lighter(120), 1.5, QRectF(7, 7, 14, 14));
        return;
    case AdjustmentKind::channel_mixer:
        // The key here and in the cases below must match a table entry exactly; a misspelt one
        // would draw nothing, without any error.
        draw_placeholder_adjustment_thumbnail_symbol(painter, "channel_mixer");
        return;
    case AdjustmentKind::photo_filter:
        draw_placeholder_adjustment_thumbnail_symbol(painter, "photo_filter");
        return;
    case AdjustmentKind::gradient_map:
        draw_placeholder_adjustment_thumbnail_symbol(painter, "gradient_map");
        return;
    case AdjustmentKind::black_white:
        draw_placeholder_adjustment_thumbnail_symbol(painter, "black_white");
        return;
    case AdjustmentKind::color_lookup:
        draw_placeholder_adjustment_thumbnail_symbol(painter, "color_lookup");
        return;
    case AdjustmentKind::selective_color:
        draw_placeholder_adjustment_thumbnail_symbol(painter, "selective_color");
        return;
    case AdjustmentKind::vibrance:
        draw_placeholder_adjustment_thumbnail_symbol(painter, "vibrance");
        return;
    }
}

void draw_placeholder_adjustment_thumbnail_symbol(QPainter& painter, std::string_view placeholder_kind) {
    // Clears the pen on behalf of all table drawers. This happens even for an unknown kind, which
    // otherwise paints nothing.
    painter.setPen(Qt::NoPen);
    if (const Placeholder* entry = find_placeholder(placeholder_kind); entry != nullptr) {
        entry->draw(painter);
    }
}

QString adjustment_placeholder_display_name(std::string_view placeholder_kind) {
    const Placeholder* entry = find_placeholder(placeholder_kind);
    // The context must equal the one given to QT_TRANSLATE_NOOP in the table, or the translations
    // are not found. An unknown kind gets the general name, and translating on each call follows
    // the translators installed at that moment.
    return QCoreApplication::translate("QObject", entry != nullptr ? entry->name : "Adjustment");
}

}  // namespace velmor::ui
