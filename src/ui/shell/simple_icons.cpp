#include "ui/shell/simple_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>
#include <functional>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

using Glyph = std::function<void(QPainter&)>;

void draw_eye(QPainter& painter, bool open) {
    QPainterPath lid;
    lid.moveTo(1.5, 8);
    lid.quadTo(8, 1.5, 14.5, 8);
    lid.quadTo(8, 14.5, 1.5, 8);
    painter.drawPath(lid);
    painter.drawEllipse(QPointF(8, 8), 2.2, 2.2);
    if (!open) {
        painter.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
    }
}

void draw_link(QPainter& painter) {
    painter.drawRoundedRect(QRectF(1.5, 5.5, 7, 5), 2.5, 2.5);
    painter.drawRoundedRect(QRectF(7.5, 5.5, 7, 5), 2.5, 2.5);
}

// The options bar's glyphs: gear menus, session Apply and Cancel, the
// transform type buttons.
Glyph options_bar_glyph(const QString& name) {
    // The clone source flips: a mirror axis between two arrow heads.
    if (name == QLatin1String("FH") || name == QLatin1String("FV")) {
        const bool vertical = name == QLatin1String("FV");
        return [vertical](QPainter& painter) {
            if (vertical) {
                painter.translate(16, 0);
                painter.rotate(90);
            }
            painter.drawLine(QPointF(8, 2), QPointF(8, 14));
            painter.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(1.5, 8), QPointF(6, 12)}));
            painter.drawPolygon(QPolygonF({QPointF(10, 4), QPointF(14.5, 8), QPointF(10, 12)}));
        };
    }
    // The info mark: an "i" in a ring.
    if (name == QLatin1String("info")) {
        return [](QPainter& painter) {
            painter.drawEllipse(QPointF(8, 8), 6.5, 6.5);
            painter.drawLine(QPointF(8, 7), QPointF(8, 11.5));
            painter.drawPoint(QPointF(8, 4.5));
        };
    }
    if (name == QLatin1String("gear")) {
        return [](QPainter& painter) {
            painter.drawEllipse(QPointF(8, 8), 2.2, 2.2);
            painter.drawEllipse(QPointF(8, 8), 5, 5);
            for (int spoke = 0; spoke < 8; ++spoke) {
                painter.save();
                painter.translate(8, 8);
                painter.rotate(spoke * 45.0);
                painter.drawLine(QPointF(0, -5), QPointF(0, -7));
                painter.restore();
            }
        };
    }
    // The selection mode buttons draw their own letters.
    if (name == QLatin1String("N") || name == QLatin1String("Ix")) {
        return [name](QPainter& painter) {
            QFont font = painter.font();
            font.setPixelSize(name.size() == 1 ? 12 : 10);
            font.setWeight(QFont::DemiBold);
            painter.setFont(font);
            painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, name);
        };
    }
    if (name == QLatin1String("+")) {
        return [](QPainter& painter) {
            painter.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
            painter.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
        };
    }
    if (name == QLatin1String("-")) {
        return [](QPainter& painter) { painter.drawLine(QPointF(3.5, 8), QPointF(12.5, 8)); };
    }
    if (name == QLatin1String("rotate")) {
        return [](QPainter& painter) {
            painter.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
            painter.drawLine(QPointF(8, 3), QPointF(10.5, 1));
            painter.drawLine(QPointF(8, 3), QPointF(10.5, 5));
        };
    }
    if (name == QLatin1String("crop-straighten")) {
        return [](QPainter& painter) {
            painter.drawLine(QPointF(2, 12), QPointF(14, 12));
            painter.drawLine(QPointF(3, 10), QPointF(13, 4));
            painter.drawArc(QRectF(-2, 6, 12, 12), 0, 30 * 16);
        };
    }
    if (name == QLatin1String("zoomIn") || name == QLatin1String("zoomOut")) {
        const bool plus = name == QLatin1String("zoomIn");
        return [plus](QPainter& painter) {
            painter.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
            painter.drawLine(QPointF(10, 10), QPointF(14, 14));
            painter.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
            if (plus) {
                painter.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
            }
        };
    }
    if (name == QLatin1String("swap-dimensions")) {
        return [](QPainter& painter) {
            painter.drawLine(QPointF(3, 5), QPointF(12, 5));
            painter.drawLine(QPointF(12, 5), QPointF(9.5, 2.5));
            painter.drawLine(QPointF(13, 11), QPointF(4, 11));
            painter.drawLine(QPointF(4, 11), QPointF(6.5, 13.5));
        };
    }
    if (name == QLatin1String("ok")) {
        return [](QPainter& painter) {
            painter.drawLine(QPointF(3, 8.5), QPointF(6.5, 12));
            painter.drawLine(QPointF(6.5, 12), QPointF(13, 4));
        };
    }
    if (name == QLatin1String("cancel")) {
        return [](QPainter& painter) {
            painter.drawLine(QPointF(4, 4), QPointF(12, 12));
            painter.drawLine(QPointF(12, 4), QPointF(4, 12));
        };
    }
    if (name == QLatin1String("transform-skew")) {
        return [](QPainter& painter) { painter.drawPolygon(QPolygonF({{5, 3}, {14, 3}, {11, 13}, {2, 13}})); };
    }
    if (name == QLatin1String("transform-distort")) {
        return [](QPainter& painter) { painter.drawPolygon(QPolygonF({{3, 2}, {13, 4}, {14, 13}, {2, 11}})); };
    }
    if (name == QLatin1String("transform-perspective")) {
        return [](QPainter& painter) { painter.drawPolygon(QPolygonF({{5, 3}, {11, 3}, {14, 13}, {2, 13}})); };
    }
    if (name == QLatin1String("warp")) {
        return [](QPainter& painter) {
            QPainterPath mesh;
            mesh.moveTo(2, 4);
            mesh.cubicTo(6, 1, 10, 7, 14, 4);
            mesh.lineTo(14, 12);
            mesh.cubicTo(10, 15, 6, 9, 2, 12);
            mesh.closeSubpath();
            painter.drawPath(mesh);
        };
    }
    return {};
}

Glyph glyph_for(const QString& name) {
    if (Glyph glyph = options_bar_glyph(name)) {
        return glyph;
    }
    if (name == QLatin1String("eye") || name == QLatin1String("eyeOff")) {
        const bool open = name == QLatin1String("eye");
        return [open](QPainter& painter) { draw_eye(painter, open); };
    }
    if (name == QLatin1String("link")) {
        return draw_link;
    }
    if (name == QLatin1String("off")) {
        return [](QPainter& painter) {
            painter.drawRoundedRect(QRectF(1.5, 5.5, 5.5, 5), 2.5, 2.5);
            painter.drawRoundedRect(QRectF(9, 5.5, 5.5, 5), 2.5, 2.5);
        };
    }
    if (name == QLatin1String("clip")) {
        return [](QPainter& painter) {
            QPainterPath arrow;
            arrow.moveTo(4, 2.5);
            arrow.lineTo(4, 11.5);
            arrow.lineTo(12.5, 11.5);
            painter.drawPath(arrow);
            painter.drawLine(QPointF(12.5, 11.5), QPointF(9.5, 8.5));
            painter.drawLine(QPointF(12.5, 11.5), QPointF(9.5, 14.5));
        };
    }
    if (name == QLatin1String("RN")) {
        // The edit mark of a sub-row: a pencil.
        return [](QPainter& painter) {
            QPainterPath pencil;
            pencil.moveTo(3, 13);
            pencil.lineTo(3.8, 10);
            pencil.lineTo(11, 2.8);
            pencil.lineTo(13.2, 5);
            pencil.lineTo(6, 12.2);
            pencil.closeSubpath();
            painter.drawPath(pencil);
            painter.drawLine(QPointF(9.5, 4.3), QPointF(11.7, 6.5));
        };
    }
    if (name == QLatin1String("new")) {
        return [](QPainter& painter) {
            painter.drawRect(QRectF(3.5, 2.5, 9, 11));
            painter.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
            painter.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
        };
    }
    if (name == QLatin1String("channel-save-selection")) {
        // A dashed selection over a channel square.
        return [](QPainter& painter) {
            painter.drawRect(QRectF(2.5, 2.5, 11, 11));
            QPen dashed = painter.pen();
            dashed.setStyle(Qt::DashLine);
            painter.setPen(dashed);
            painter.drawEllipse(QPointF(8, 8), 3.5, 3.5);
        };
    }
    if (name == QLatin1String("channel-load-selection")) {
        return [](QPainter& painter) {
            QPen dashed = painter.pen();
            dashed.setStyle(Qt::DashLine);
            painter.setPen(dashed);
            painter.drawRect(QRectF(2.5, 2.5, 11, 11));
            painter.setBrush(painter.pen().color());
            painter.drawEllipse(QPointF(8, 8), 3, 3);
        };
    }
    if (name == QLatin1String("inv")) {
        return [](QPainter& painter) {
            painter.drawRect(QRectF(2.5, 2.5, 11, 11));
            painter.fillRect(QRectF(2.5, 2.5, 5.5, 11), painter.pen().color());
        };
    }
    if (name == QLatin1String("trash")) {
        return [](QPainter& painter) {
            painter.drawLine(QPointF(2.5, 4.5), QPointF(13.5, 4.5));
            painter.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 2.5));
            painter.drawLine(QPointF(6.5, 2.5), QPointF(9.5, 2.5));
            painter.drawLine(QPointF(9.5, 2.5), QPointF(9.5, 4.5));
            painter.drawPolygon(QPolygonF({{4, 4.5}, {12, 4.5}, {11, 13.5}, {5, 13.5}}));
        };
    }
    if (name == QLatin1String("badge-blending")) {
        return [](QPainter& painter) {
            painter.drawEllipse(QPointF(6, 8), 4.5, 4.5);
            painter.drawEllipse(QPointF(10, 8), 4.5, 4.5);
        };
    }
    if (name == QLatin1String("badge-fx")) {
        return [](QPainter& painter) {
            QFont font = painter.font();
            font.setPixelSize(10);
            font.setItalic(true);
            font.setWeight(QFont::Bold);
            painter.setFont(font);
            painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("fx"));
        };
    }
    if (name == QLatin1String("smart-object") || name == QLatin1String("smart-object-linked")) {
        const bool linked = name == QLatin1String("smart-object-linked");
        return [linked](QPainter& painter) {
            painter.drawRect(QRectF(2.5, 2.5, 11, 11));
            painter.drawRect(QRectF(9.5, 9.5, 4, 4));
            if (linked) {
                painter.drawLine(QPointF(5, 8), QPointF(8, 5));
            }
        };
    }
    if (name == QLatin1String("badge-fill")) {
        return [](QPainter& painter) {
            painter.drawRect(QRectF(2.5, 2.5, 11, 11));
            painter.fillRect(QRectF(2.5, 8, 11, 5.5), painter.pen().color());
        };
    }
    if (name == QLatin1String("badge-vector")) {
        return [](QPainter& painter) {
            QPainterPath curve;
            curve.moveTo(2.5, 13);
            curve.cubicTo(5, 2, 11, 14, 13.5, 3);
            painter.drawPath(curve);
            painter.drawRect(QRectF(1.5, 12, 2, 2));
            painter.drawRect(QRectF(12.5, 2, 2, 2));
        };
    }
    return {};
}

}  // namespace

QIcon simple_icon(const QString& name, const QColor& color) {
    const Glyph glyph = glyph_for(name);
    if (!glyph) {
        return {};
    }
    const QColor ink = color.isValid() ? color : theme().icon_ink;
    QIcon icon;
    for (const int side : std::array<int, 6>{16, 19, 20, 24, 32, 40}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(side / 16.0, side / 16.0);
        painter.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        glyph(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon info_mark_icon() { return simple_icon(QStringLiteral("info")); }

}  // namespace velmor::ui
