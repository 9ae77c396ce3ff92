/*
 * Draws icons with QPainter when they are asked for, so that they fit the device pixel ratio and
 * take the theme's current colours. The named_glyph_icon() functions wrap a ProceduralIconEngine
 * in a QIcon, whose paint() and pixmap() both end in scaledPixmap(). That picks the ink and one of
 * three routes: a pixel painter in device pixels, a painter in design units, or a built-in drawing
 * chosen by name, with letters when the name has none. The result then goes through
 * styled_for_mode() for modes other than normal.
 */
#include "ui/shell/procedural_icons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QStyleOption>

#include <utility>

#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// Integer rectangles given by their first and last pixel, as QRect does.
QRect cells(int x0, int y0, int x1, int y1) { return QRect(QPoint(x0, y0), QPoint(x1, y1)); }

// The square cap lengthens a line by half the pen width at both ends, 1.1 units at the default
// width.
QPen glyph_pen(const QColor& color, double width = 2.2, Qt::PenStyle style = Qt::SolidLine,
               Qt::PenCapStyle cap = Qt::SquareCap, Qt::PenJoinStyle join = Qt::BevelJoin) {
    return QPen(QBrush(color), width, style, cap, join);
}

void draw_lines(QPainter& p, std::initializer_list<QLineF> lines) {
    for (const QLineF& line : lines) {
        p.drawLine(line);
    }
}

// The drawings of the built-in names on a 32-unit grid; false for other names.
bool draw_named_glyph(QPainter& p, const QString& name, const QColor& color) {
    // The match is exact and case-sensitive: "New" finds no drawing and ends up as letters.
    const auto is = [&name](const char* word) { return name == QLatin1String(word); };
    if (is("RN")) {
        draw_lines(p, {{9, 23, 22, 10}, {18, 8, 24, 14}, {8, 24, 13, 22.5}, {7, 25, 9, 20}});
    } else if (is("new")) {
        p.drawRect(cells(9, 6, 22, 25));
        draw_lines(p, {{16, 11, 16, 21}, {11, 16, 21, 16}});
    } else if (is("dir")) {
        p.drawPolygon(QPolygonF({{6, 11}, {13, 11}, {15.5, 8}, {25, 8}, {25, 24}, {6, 24}}));
        p.drawLine(QLineF(6, 13, 25, 13));
    } else if (is("dup")) {
        p.drawRect(cells(7, 10, 19, 24));
        p.drawRect(cells(12, 6, 24, 20));
    } else if (is("fit")) {
        p.drawRect(cells(7, 9, 24, 22));
        // QPainter draws the far edges of a QRect at left + width and top + height, so cells(7, 9,
        // 24, 22), 18 by 14, has its corner at (25, 23), where the second pair of marks starts.
        draw_lines(p, {{7, 9, 12, 9}, {7, 9, 7, 14}, {25, 23, 20, 23}, {25, 23, 25, 18}});
    } else if (is("eye")) {
        QPen pen = p.pen();
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath outline;
        outline.moveTo(3, 16);
        outline.cubicTo(9, 6, 23, 6, 29, 16);
        outline.cubicTo(23, 26, 9, 26, 3, 16);
        outline.closeSubpath();
        p.drawPath(outline);
        // Without a pen the disc keeps its exact size; 12.4 + 7.2 / 2 = 16 puts its centre in the
        // middle of the grid.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(12.4, 12.4, 7.2, 7.2));
    } else if (is("fill")) {
        p.drawPolygon(QPolygonF({{9, 10}, {21, 15}, {15, 25}, {5, 18}}), Qt::OddEvenFill);
        // Set only after the polygon, which therefore stays an outline while the ellipse is
        // filled.
        p.setBrush(color);
        p.drawEllipse(cells(22, 21, 27, 26));
    } else if (is("link")) {
        p.drawRoundedRect(QRectF(6.5, 11, 10, 10), 4, 4);
        p.drawRoundedRect(QRectF(15.5, 11, 10, 10), 4, 4);
        p.drawLine(QLineF(13, 16, 19, 16));
    } else if (is("clip")) {
        QPainterPath path;
        path.moveTo(23, 8.5);
        path.lineTo(16.5, 8.5);
        path.quadTo(12, 8.5, 12, 13);
        path.lineTo(12, 20.5);
        p.drawPath(path);
        draw_lines(p, {{12, 20.5, 15.5, 17}, {12, 20.5, 8.5, 17}, {7, 24.5, 25, 24.5}});
    } else if (is("crop")) {
        draw_lines(p, {{10, 5, 10, 23}, {5, 20, 23, 20}, {15, 9, 27, 9}, {22, 9, 22, 27}});
    } else if (is("film")) {
        p.drawRect(cells(6, 8, 25, 23));
        draw_lines(p, {{11, 8, 11, 24}, {21, 8, 21, 24}});
        // Kept so that the triangle can be drawn as an outline again after the filled squares.
        const QPen pen = p.pen();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const int y : {10, 15, 20}) {
            p.drawRect(cells(7, y, 8, y + 1));
            p.drawRect(cells(23, y, 24, y + 1));
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(pen);
        p.drawPolygon(QPolygonF({{14, 12}, {19, 16}, {14, 20}}));
    } else if (is("lock") || is("unlock")) {
        p.drawRoundedRect(QRectF(8, 14, 16, 11), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(11, 14);
        shackle.lineTo(11, 11.5);
        shackle.cubicTo(11, 6.5, 21, 6.5, 21, 11.5);
        // The two glyphs differ only here: the right leg drops straight to x 21 for the lock and
        // slants out to 24 for the other.
        shackle.lineTo(is("lock") ? 21 : 24, 14);
        p.drawPath(shackle);
        p.drawLine(QLineF(16, 18, 16, 22));
    } else if (is("trash")) {
        p.drawLine(QLineF(9, 10, 23, 10));
        p.drawRect(cells(11, 11, 20, 25));
        draw_lines(p, {{13, 15, 13, 23}, {19, 15, 19, 23}});
    } else if (is("clear")) {
        p.drawRect(cells(8, 8, 23, 23));
        p.drawLine(QLineF(8, 24, 24, 8));
    } else if (is("merge")) {
        p.drawRect(cells(8, 8, 22, 17));
        p.drawRect(cells(11, 14, 25, 23));
        p.drawLine(QLineF(10, 26, 24, 26));
    } else if (is("zoomIn") || is("zoomOut")) {
        p.drawEllipse(cells(7, 7, 20, 20));
        draw_lines(p, {{18, 18, 26, 26}, {11, 14, 17, 14}});
        if (is("zoomIn")) {
            p.drawLine(QLineF(14, 11, 14, 17));
        }
    } else if (is("rotate")) {
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // 480 starts at 30 degrees and 4480 spans 280, which leaves a gap of 80 degrees on the
        // right.
        p.drawArc(cells(7, 7, 24, 24), 480, 4480);
        draw_lines(p, {{22, 6, 26, 7}, {22, 6, 23, 11}});
    } else if (is("stroke")) {
        p.setPen(glyph_pen(color, 2, Qt::DashLine));
        p.drawRect(cells(8, 8, 23, 23));
    } else if (is("eyeOff")) {
        p.setPen(glyph_pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath lid;
        lid.moveTo(3.5, 13);
        lid.cubicTo(9, 21.5, 23, 21.5, 28.5, 13);
        p.drawPath(lid);
        draw_lines(p, {{16, 19.4, 16, 23.8}, {9, 17.8, 6.9, 21.4}, {23, 17.8, 25.1, 21.4}});
    } else if (is("default")) {
        // The fills stay black and white in every theme; only the outlines take the ink. The white
        // square comes second because it covers a corner of the black one.
        p.setBrush(Qt::black);
        p.drawRect(cells(7, 7, 19, 19));
        p.setBrush(Qt::white);
        p.drawRect(cells(13, 13, 25, 25));
    } else if (is("stroke-path")) {
        p.setPen(glyph_pen(color, 1.6));
        p.drawEllipse(QRectF(8, 8, 16, 16));
        p.setPen(glyph_pen(color, 4.5, Qt::SolidLine, Qt::RoundCap));
        // 3200 is 200 degrees and 2240 spans 140, so the thick stroke covers the lower part of the
        // thin circle, from 200 to 340 degrees.
        p.drawArc(QRectF(8, 8, 16, 16), 3200, 2240);
    } else {
        return false;
    }
    return true;
}

// Shows "brush" as BR. The painter is already scaled, so the font's 14 pixels count in units of
// the 32-unit grid.
void draw_letters(QPainter& p, const QString& name, const QColor& color) {
    p.setPen(color);
    QFont font = p.font();
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.drawText(cells(0, 0, 31, 31), Qt::AlignCenter, name.left(2).toUpper());
}

}  // namespace

// Adding 0.5 before the cut rounds to the nearest pixel for sizes that are not negative: at ratio
// 1.25, 17 gives 21.25 and so 21, 18 gives 22.5 and so 23.
QSize icon_device_size(const QSize& logical, double ratio) {
    return QSize(static_cast<int>(logical.width() * ratio + 0.5), static_cast<int>(logical.height() * ratio + 0.5));
}

QPixmap styled_for_mode(const QPixmap& pixmap, QIcon::Mode mode) {
    if (mode == QIcon::Normal) {
        return pixmap;
    }
    // QApplication::style() needs a QApplication. With a plain QGuiApplication, or no application
    // at all, the cast gives null and the pixmap goes back unstyled.
    QStyle* style =
        qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr ? QApplication::style() : nullptr;
    if (style == nullptr) {
        return pixmap;
    }
    QStyleOption option(1, QStyleOption::SO_Default);
    option.palette = QGuiApplication::palette();
    const QPixmap styled = style->generatedIconPixmap(mode, pixmap, &option);
    // A style that generates nothing leaves the plain icon rather than an empty one.
    return styled.isNull() ? pixmap : styled;
}

// A role wins over the fixed colour and is looked up in the theme at each call, so an icon made
// with a role follows a change of theme. An invalid colour gives the theme's icon_ink.
QColor ProceduralIconEngine::resolved_color() const {
    if (role != nullptr) {
        return theme().*role;
    }
    return color.isValid() ? color : theme().icon_ink;
}

void ProceduralIconEngine::paint(QPainter* target, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    if (target == nullptr) {
        return;
    }
    // Rendering at the target's own ratio keeps the image from being enlarged on a high-density
    // screen.
    const double ratio = target->device() != nullptr ? target->device()->devicePixelRatioF() : 1.0;
    target->drawPixmap(QRectF(rect), scaledPixmap(rect.size(), mode, state, ratio), QRectF());
}

QSize ProceduralIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) { return size; }

// This call carries no ratio, so one logical unit becomes one pixel.
QPixmap ProceduralIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

QString ProceduralIconEngine::key() const { return QStringLiteral("VelmorProceduralIcon"); }

QIconEngine* ProceduralIconEngine::clone() const {
    auto* copy = new ProceduralIconEngine;
    copy->name = name;
    copy->role = role;
    if (!painter && !pixel_painter) {
        copy->color = color;
    }
    copy->painter = painter;
    copy->pixel_painter = pixel_painter;
    // design_size counts only together with a painter, since the built-in glyphs are drawn for 32
    // units. It must stay above zero because scaledPixmap() divides by it.
    copy->design_size = painter && design_size > 0.0 ? design_size : 32.0;
    return copy;
}

QString ProceduralIconEngine::iconName() { return name; }

bool ProceduralIconEngine::isNull() { return false; }

QPixmap ProceduralIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) {
    if (size.width() < 1 || size.height() < 1) {
        return {};
    }
    const double ratio = scale > 0.0 ? scale : 1.0;
    QPixmap pixmap(icon_device_size(size, ratio));
    pixmap.fill(Qt::transparent);
    const QColor ink = resolved_color();
    // A pixel painter works in device pixels. The ratio is set only after it has finished, because
    // a pixmap that already carries one makes QPainter scale the coordinates.
    if (pixel_painter) {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        pixel_painter(p, ink, pixmap.size(), ratio);
        p.end();
        pixmap.setDevicePixelRatio(ratio);
    } else {
        // Here the ratio comes first, so p works in logical units, and the scale below maps the
        // design grid onto them: size 16 with design size 32 gives 0.5, and at ratio 2 one grid
        // unit covers one device pixel.
        pixmap.setDevicePixelRatio(ratio);
        QPainter p(&pixmap);
        p.scale(size.width() / design_size, size.height() / design_size);
        p.setRenderHint(QPainter::Antialiasing, true);
        if (painter) {
            painter(p, ink);
        } else {
            p.setPen(glyph_pen(ink));
            p.setBrush(Qt::NoBrush);
            if (!draw_named_glyph(p, name, ink)) {
                draw_letters(p, name, ink);
            }
        }
    }
    return styled_for_mode(pixmap, mode);
}

QIcon named_glyph_icon(const QString& name, const QColor& color) {
    auto* engine = new ProceduralIconEngine;
    engine->name = name;
    engine->color = color;
    // The QIcon takes ownership of the engine.
    return QIcon(engine);
}

QIcon named_glyph_icon(const QString& name, ThemeRole role) {
    auto* engine = new ProceduralIconEngine;
    engine->name = name;
    engine->role = role;
    return QIcon(engine);
}

QString letter_icon_text(const QString& text) {
    QString word = without_direction_isolates(text).trimmed();
    // Drops a leading Arabic alef and lam, the definite article, which would otherwise take two of
    // the three letters. The minimum of four characters leaves at least two.
    if (word.size() >= 4 && word.at(0) == QChar(0x0627) && word.at(1) == QChar(0x0644)) {
        word.remove(0, 2);
    }
    return word.left(3).toUpper();
}

}  // namespace velmor::ui
