/*
 * Builds the menu icons for fill layers, layer effects, style presets and adjustment kinds, plus a
 * widget that shows one icon inside another. Each factory hands themed_glyph_icon an id, a design
 * size, a palette role and a painting lambda, and the lambda reads theme() when it runs, not when
 * the icon is made. The small icons are laid out on a 16-unit square with the shared path, fill
 * and outline helpers, while adjustment icons use 22 units and the thumbnail painters. Pen and
 * brush stay changed after a helper returns, so drawing code sets what it needs before it strokes.
 */
#include "ui/panels/layer_menu_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QStyleOption>

#include <array>
#include <utility>

#include "ui/panels/adjustment_thumbnail_symbols.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

constexpr double kSmallDesign = 16.0;
constexpr double kAdjustmentDesign = 22.0;
// The half-unit edges put a 1-unit pen on whole units: the left edge at 2.5 is stroked from 2 to 3
// and the right edge at 13.5 from 13 to 14.
const QRectF kChip(2.5, 2.5, 11.0, 11.0);
// Stroked 1 unit wide, this rectangle covers 0 to 16, so the frame reaches the edge of the design
// without being cut.
const QRectF kFillTile(0.5, 0.5, 15.0, 15.0);

// Scales the alpha the colour already has instead of replacing it: 0.8 faded by 0.5 becomes 0.4.
// The factor belongs between 0 and 1.
QColor faded(QColor colour, double factor) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * factor));
    return colour;
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath square(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect);
    return path;
}

void fill(QPainter& painter, const QPainterPath& path, const QBrush& brush) {
    painter.fillPath(path, brush);
}

// Only prepares the painter; the caller draws afterwards. Clearing the brush matters because a
// brush left by an earlier step would fill the next shape as well as stroke it.
void outline(QPainter& painter, const QColor& colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    painter.setPen(QPen(colour, width, Qt::SolidLine, cap, join));
    painter.setBrush(Qt::NoBrush);
}

void stroke_chip(QPainter& painter, const QColor& ink) {
    outline(painter, ink, 1.0, Qt::RoundCap, Qt::RoundJoin);
    painter.drawRoundedRect(kChip, 2.0, 2.0);
}

void frame_fill_tile(QPainter& painter) {
    outline(painter, theme().layer_thumbnail_border, 1.0, Qt::RoundCap, Qt::RoundJoin);
    painter.drawRoundedRect(kFillTile, 2.0, 2.0);
}

// Parallel lines at 45°, each running down to the left, clipped to the path.
void draw_hatch(QPainter& painter, const QPainterPath& path, const QColor& colour, double spacing) {
    painter.save();
    // Intersecting keeps a clip the caller has already set; replacing it would let the hatch paint
    // outside that clip.
    painter.setClipPath(path, Qt::IntersectClip);
    outline(painter, colour, 1.2, Qt::FlatCap, Qt::BevelJoin);
    const QRectF box = path.boundingRect();
    // t is where a line crosses the top, so it must run to width plus height for the last lines to
    // reach the bottom right corner. A 10 × 10 box with spacing 3 gets seven lines, from t = 1.5
    // to 19.5. The spacing must be above zero or the loop never ends.
    for (double t = spacing / 2.0; t < box.width() + box.height(); t += spacing) {
        // Both ends lie one unit outside the box, which leaves the flat caps beyond the clip. The
        // run and the rise are both height + 2, hence the 45° slope.
        painter.drawLine(QPointF(box.x() + t, box.y() - 1.0),
                         QPointF(box.x() + t - box.height() - 2.0, box.y() + box.height() + 1.0));
    }
    painter.restore();
}

void paint_effect(QPainter& painter, LayerStyleEffect effect, const QColor& ink) {
    const QColor accent = theme().icon_accent;
    const QPainterPath inner = rounded(QRectF(3, 3, 10, 10), 1.5);
    switch (effect) {
        case LayerStyleEffect::bevel_emboss: {
            QPainterPath faces;
            // This L-shaped polygon is the bottom and right bevel faces together, shaded as the
            // sides away from the light. It is filled first so that the edge lines stay crisp on
            // top.
            faces.addPolygon(QPolygonF({QPointF(2.5, 13.5), QPointF(5.5, 10.5), QPointF(10.5, 10.5),
                                        QPointF(10.5, 5.5), QPointF(13.5, 2.5), QPointF(13.5, 13.5)}));
            faces.closeSubpath();
            fill(painter, faces, faded(ink, 0.45));
            outline(painter, ink, 1.0, Qt::SquareCap, Qt::MiterJoin);
            painter.drawRect(QRectF(2.5, 2.5, 11, 11));
            painter.drawRect(QRectF(5.5, 5.5, 5, 5));
            painter.drawLine(QPointF(2.5, 2.5), QPointF(5.5, 5.5));
            painter.drawLine(QPointF(13.5, 2.5), QPointF(10.5, 5.5));
            painter.drawLine(QPointF(2.5, 13.5), QPointF(5.5, 10.5));
            painter.drawLine(QPointF(13.5, 13.5), QPointF(10.5, 10.5));
            return;
        }
        case LayerStyleEffect::stroke:
            fill(painter, rounded(QRectF(5, 5, 6, 6), 1.0), faded(ink, 0.4));
            outline(painter, accent, 2.0, Qt::SquareCap, Qt::RoundJoin);
            painter.drawRoundedRect(QRectF(2, 2, 12, 12), 2.5, 2.5);
            return;
        case LayerStyleEffect::inner_shadow:
            // Cutting the square from 7 to 14 out of the 3 to 13 chip leaves a shadow 4 units wide
            // along the top and left. The square overshoots the chip so that no sliver remains at
            // the right or bottom.
            fill(painter, inner.subtracted(square(QRectF(7, 7, 7, 7))), faded(ink, 0.5));
            stroke_chip(painter, ink);
            return;
        case LayerStyleEffect::inner_glow: {
            const QPainterPath middle = rounded(QRectF(5, 5, 6, 6), 1.0);
            // The two glow bands are cut so that they do not overlap: 3 to 5 is strong, 5 to 7 is
            // weak and the 2-unit centre stays empty. Overlapping translucent fills would add up
            // to a denser colour.
            fill(painter, inner.subtracted(middle), faded(accent, 0.75));
            fill(painter, middle.subtracted(rounded(QRectF(7, 7, 2, 2), 0.5)), faded(accent, 0.32));
            stroke_chip(painter, ink);
            return;
        }
        case LayerStyleEffect::satin: {
            painter.save();
            painter.setClipPath(inner, Qt::IntersectClip);
            outline(painter, faded(ink, 0.6), 1.8, Qt::FlatCap, Qt::BevelJoin);
            QPainterPath waves;
            // The waves start at x = 2 and end at 14, outside the clip of 3 to 13, so their flat
            // ends do not show.
            waves.moveTo(2, 12.5);
            waves.cubicTo(6.5, 12.5, 8, 6, 14, 7.5);
            waves.moveTo(2, 8);
            waves.cubicTo(6.5, 8, 8, 1.5, 14, 3);
            painter.drawPath(waves);
            // The clip has to go before the chip is outlined, because the outline's straight sides
            // lie at 2 to 3 and 13 to 14, just outside the clipped area.
            painter.restore();
            stroke_chip(painter, ink);
            return;
        }
        case LayerStyleEffect::color_overlay:
            // Pen and brush are set directly because outline() would clear the brush; one call
            // then fills and strokes the chip.
            painter.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(accent);
            painter.drawRoundedRect(kChip, 2.0, 2.0);
            return;
        case LayerStyleEffect::gradient_overlay: {
            QLinearGradient gradient(QPointF(2.5, 0), QPointF(13.5, 0));
            // The far stop keeps the ink's own red, green and blue and drops only the alpha, so
            // the ramp fades out without changing hue.
            QColor clear = ink;
            clear.setAlpha(0);
            gradient.setColorAt(0.0, ink);
            gradient.setColorAt(1.0, clear);
            painter.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(gradient);
            painter.drawRoundedRect(kChip, 2.0, 2.0);
            return;
        }
        case LayerStyleEffect::pattern_overlay:
            draw_hatch(painter, inner, faded(ink, 0.75), 3.0);
            stroke_chip(painter, ink);
            return;
        case LayerStyleEffect::outer_glow:
            // These fills do overlap. With an opaque accent the inner band ends at 1 - 0.72 × 0.4,
            // about 0.71 alpha, against 0.28 at the rim.
            fill(painter, rounded(QRectF(0.5, 0.5, 15, 15), 5.0), faded(accent, 0.28));
            fill(painter, rounded(QRectF(2.5, 2.5, 11, 11), 3.5), faded(accent, 0.6));
            fill(painter, rounded(QRectF(5, 5, 6, 6), 1.5), ink);
            return;
        case LayerStyleEffect::drop_shadow:
        default:
            // The shadow goes first, offset 4 units right and down, so that the solid square
            // covers most of it.
            fill(painter, rounded(QRectF(5, 5, 10, 10), 2.0), faded(ink, 0.4));
            fill(painter, rounded(QRectF(1, 1, 10, 10), 2.0), ink);
            return;
    }
}

// Indexed by the numeric value of LayerStyleEffect, so the order must follow that enum. The
// array's size is also the upper bound for accepted values.
constexpr std::array<const char*, 10> kEffectIconIds = {
    "layer-style-bevel-emboss",     "layer-style-stroke",           "layer-style-inner-shadow",
    "layer-style-inner-glow",       "layer-style-satin",            "layer-style-color-overlay",
    "layer-style-gradient-overlay", "layer-style-pattern-overlay",  "layer-style-outer-glow",
    "layer-style-drop-shadow",
};

// Indexed by the numeric value of AdjustmentKind. The entries carry no alpha byte, which is
// harmless because QColor built from a QRgb ignores it and is opaque.
constexpr std::array<QRgb, 16> kAdjustmentColours = {
    0x73b4ff, 0x82d29b, 0xd787ff, 0xf5be64, 0xc8cdd4, 0x5fcdd7, 0xeb8076, 0xfae178,
    0xffaa6e, 0x96c878, 0xf0a05a, 0xc878c8, 0xbebebe, 0x6ebedc, 0xe68caa, 0xff7396,
};
constexpr QRgb kUnknownAdjustmentColour = 0x91afd7;

}  // namespace

QIcon fill_layer_menu_icon(FillLayerMenuIcon icon) {
    switch (icon) {
        case FillLayerMenuIcon::solid_color:
            return themed_glyph_icon(QStringLiteral("fill-layer-solid-color"), kSmallDesign, &ThemePalette::icon_ink,
                                     [](QPainter& painter, const QColor&) {
                                         fill(painter, rounded(kFillTile, 2.0), theme().icon_accent);
                                         frame_fill_tile(painter);
                                     });
        case FillLayerMenuIcon::gradient:
            return themed_glyph_icon(QStringLiteral("fill-layer-gradient"), kSmallDesign, &ThemePalette::icon_ink,
                                     [](QPainter& painter, const QColor& ink) {
                                         // The ramp runs corner to corner across the tile, from
                                         // ink at the top left to the surface colour at the bottom
                                         // right.
                                         QLinearGradient gradient(QPointF(0.5, 0.5), QPointF(15.5, 15.5));
                                         gradient.setColorAt(0.0, ink);
                                         gradient.setColorAt(1.0, theme().icon_surface);
                                         fill(painter, rounded(kFillTile, 2.0), gradient);
                                         frame_fill_tile(painter);
                                     });
        default:
            return themed_glyph_icon(QStringLiteral("fill-layer-pattern"), kSmallDesign, &ThemePalette::icon_ink,
                                     [](QPainter& painter, const QColor& ink) {
                                         const QPainterPath tile = rounded(kFillTile, 2.0);
                                         fill(painter, tile, theme().icon_surface);
                                         draw_hatch(painter, tile, ink, 4.0);
                                         frame_fill_tile(painter);
                                     });
    }
}

QIcon layer_style_effect_menu_icon(LayerStyleEffect effect) {
    const int value = static_cast<int>(effect);
    // Negative values and values past the table fall back before the lookup. The id and the lambda
    // both use the corrected value, so an effect of 12 gets the drop shadow's id and its picture
    // too.
    const LayerStyleEffect drawn =
        value >= 0 && value < static_cast<int>(kEffectIconIds.size()) ? effect : LayerStyleEffect::drop_shadow;
    return themed_glyph_icon(QLatin1String(kEffectIconIds[static_cast<std::size_t>(drawn)]), kSmallDesign,
                             &ThemePalette::icon_ink,
                             [drawn](QPainter& painter, const QColor& ink) { paint_effect(painter, drawn, ink); });
}

QIcon layer_style_presets_menu_icon() {
    return themed_glyph_icon(QStringLiteral("layer-style-presets"), kSmallDesign, &ThemePalette::icon_ink,
                             [](QPainter& painter, const QColor& ink) {
                                 fill(painter, rounded(QRectF(1, 1, 6, 6), 1.5), ink);
                                 fill(painter, rounded(QRectF(9, 9, 6, 6), 1.5), theme().icon_accent);
                                 outline(painter, ink, 1.0, Qt::RoundCap, Qt::RoundJoin);
                                 // The outlined squares are 5 units wide, and the pen adds half a
                                 // unit on each side, which matches the 6-unit filled ones.
                                 painter.drawRoundedRect(QRectF(9.5, 1.5, 5, 5), 1.2, 1.2);
                                 painter.drawRoundedRect(QRectF(1.5, 9.5, 5, 5), 1.2, 1.2);
                             });
}

QIcon adjustment_kind_menu_icon(AdjustmentKind kind) {
    // The unsigned conversion turns a negative kind into a very large number, so the single upper
    // bound check below also covers it.
    const auto value = static_cast<std::uint32_t>(kind);
    return themed_glyph_icon(
        QStringLiteral("adjustment-layer-%1").arg(value), kAdjustmentDesign, &ThemePalette::icon_ink,
        [kind, value](QPainter& painter, const QColor&) {
            AdjustmentSettings settings;
            settings.kind = kind;
            if (kind == AdjustmentKind::curves) {
                // Default settings serve for the other kinds. Curves gets an S shape: input 72
                // drops to 44 and 184 rises to 212, with both ends fixed.
                settings.curves.rgb = {{0, 0}, {72, 44}, {184, 212}, {255, 255}};
            }
            const QColor colour(value < kAdjustmentColours.size() ? kAdjustmentColours[value]
                                                                   : kUnknownAdjustmentColour);
            painter.save();
            // The clip is set before the shift, so it stays on the 22-unit icon while the
            // thumbnail moves beneath it. Columns 3 to 25 and rows 3.5 to 25.5 remain visible.
            painter.setClipPath(rounded(QRectF(0, 0, 22, 22), 3.0), Qt::IntersectClip);
            // The square shows the middle of the 28 × 28 thumbnail.
            painter.translate(-3.0, -3.5);
            draw_adjustment_thumbnail_background(painter);
            draw_adjustment_kind_thumbnail_symbol(painter, settings, colour);
            painter.restore();
        });
}

IconMark::IconMark(QIcon icon, QSize size, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) {
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
}

void IconMark::paintEvent(QPaintEvent* /*event*/) {
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: a 16 px mark at ratio 1.5 gets a 24 px pixmap. The ratio is attached
    // only after painting, so the rectangle passed to the icon is in device pixels too.
    QPixmap pixmap(size() * ratio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the pixmap is changed, replaced or drawn.
        QPainter painter(&pixmap);
        icon_.paint(&painter, QRect(QPoint(0, 0), pixmap.size()), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    pixmap.setDevicePixelRatio(ratio);
    if (!isEnabled()) {
        // Painted icons ignore the mode: the style's disabled rendering is applied here.
        QStyleOption option;
        option.initFrom(this);
        pixmap = style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
    }
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), pixmap);
}

}  // namespace velmor::ui
