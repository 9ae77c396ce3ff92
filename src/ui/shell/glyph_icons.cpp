/*
 * Draws the shell's small icons from code, so that they follow the theme's colours and stay sharp
 * at any scale. The icon functions at the end pick a theme colour and hand over a painter
 * function; the helpers above do the drawing. Simple glyphs use plain painter calls in units of a
 * 16, 22 or 32 unit square, alignment and distribution glyphs go through an 18 x 18 cell grid,
 * character styles are built as one font outline, and layer locks are laid out in whole device
 * pixels by LockCanvas. No state is shared between the icons.
 */
#include "ui/shell/glyph_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

QPen line_pen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::SquareCap,
              Qt::PenJoinStyle join = Qt::BevelJoin) {
    return QPen(QBrush(color), width, Qt::SolidLine, cap, join);
}

// Leaves the painter without a pen and with `color` as its brush, which text_flow_toggle_icon
// relies on for the arrowhead it draws next.
void fill_rects(QPainter& p, const QColor& color, std::initializer_list<QRectF> rects) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const QRectF& rect : rects) {
        p.drawRect(rect);
    }
}

// A line to the tip with a two-stroke head of that length.
void draw_arrow(QPainter& p, QPointF from, QPointF tip, double head) {
    p.drawLine(from, tip);
    // The head strokes run back from the tip, each 0.72 radians (about 41 degrees) off the line.
    // `from` and `tip` must differ, as a line of no length has no direction.
    const double angle = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    for (const double side : {-0.72, 0.72}) {
        p.drawLine(tip, tip - head * QPointF(std::cos(angle + side), std::sin(angle + side)));
    }
}

// --- pixel-grid glyphs: cells of an 18 x 18 grid snapped to device pixels ---

struct Cells {
    // The second corner is inclusive: {8, 1, 8, 16} is one cell wide and 16 cells tall.
    int x0, y0, x1, y1;
};

// Cells are drawn as whole device pixels without smoothing. At scale 1 the 22 unit icon gives b 22
// and a step of 1.22, so cells 3 to 3 cover pixel 4 alone and cells 3 to 6 cover pixels 4 to 8.
// Mirroring flips left and right; transposing then swaps the axes, so both together flip top and
// bottom.
void paint_pixel_grid_glyph(QPainter& p, const QColor& color, std::initializer_list<Cells> rects, bool mirror,
                            bool transpose) {
    const int b = std::max(1, static_cast<int>(std::lround(p.deviceTransform().m11() * 22.0)));
    const double step = b / 18.0;
    const double ratio = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Undoes the device pixel ratio, which the painter applies by itself, so that one unit is one
    // device pixel. It replaces the caller's transform, hence b is measured before this and the
    // painter is restored at the end.
    p.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    p.setPen(Qt::NoPen);
    const auto snap = [step](int cell) { return static_cast<int>(std::floor(cell * step + 0.5)); };
    for (const Cells& cell : rects) {
        // Each edge is rounded by itself, so cells that touch on the grid still touch in pixels.
        // At 11 pixels cell 1 starts and ends at pixel 1 and would vanish; the lower limit keeps
        // it one pixel wide.
        int left = snap(cell.x0);
        int right = std::max(snap(cell.x1 + 1), left + 1);
        const int top = snap(cell.y0);
        const int bottom = std::max(snap(cell.y1 + 1), top + 1);
        if (mirror) {
            std::tie(left, right) = std::pair(b - right, b - left);
        }
        const QRectF span =
            transpose ? QRectF(top, left, bottom - top, right - left) : QRectF(left, top, right - left, bottom - top);
        p.fillRect(span, color);
    }
    p.restore();
}

// --- character style glyphs ---

class StyleGlyph {
public:
    // Adds the text's outline at (x, baseline); returns its bounding rectangle.
    QRectF letter(const QString& text, double size, double x, double baseline) {
        QFont font = QApplication::font();
        font.setWeight(QFont::Bold);
        // Font pixel sizes are whole numbers, so the outline is taken at 100 and scaled down; a
        // size of 8.5 scales by 0.085. The scaling acts before the shift, so the text's origin
        // lands exactly on (x, baseline).
        font.setPixelSize(100);
        QPainterPath outline;
        outline.addText(QPointF(0, 0), font, text);
        const QPainterPath placed =
            QTransform::fromTranslate(x, baseline).scale(size / 100.0, size / 100.0).map(outline);
        path_.addPath(placed);
        return placed.boundingRect();
    }
    // x just past everything added so far, plus a gap.
    [[nodiscard]] double after(double gap) const { return path_.isEmpty() ? 0.0 : path_.boundingRect().right() + gap; }
    // The curve is turned into an outline, because the finished path is filled and not stroked.
    // The winding rule is set since the default odd-even rule would leave holes where the stroke
    // lies over a letter.
    void swash(QPointF from, QPointF c1, QPointF c2, QPointF to) {
        QPainterPath curve(from);
        curve.cubicTo(c1, c2, to);
        QPainterPathStroker stroker;
        stroker.setWidth(1.3);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        path_.setFillRule(Qt::WindingFill);
        path_.addPath(stroker.createStroke(curve));
    }
    QPainterPath& path() { return path_; }

private:
    QPainterPath path_;
};

// Each case adds outlines to one path, which is centred and filled after the switch. The x
// positions are therefore relative to each other only, while the baselines are final positions in
// the 22 unit square.
void draw_character_style(QPainter& p, const QColor& color, int style) {
    StyleGlyph glyph;
    // The top of a horizontal bar over, through or under the letters; negative means that there is
    // none.
    double bar = -1.0;
    switch (style) {
        case 0:
            glyph.letter(QStringLiteral("AA"), 13, 0, 16);
            break;
        case 1:
            glyph.letter(QStringLiteral("A"), 13, 0, 16);
            glyph.letter(QStringLiteral("A"), 9, glyph.after(0.6), 16);
            break;
        case 2:
            glyph.letter(QStringLiteral("x"), 14, 0, 18);
            glyph.letter(QStringLiteral("2"), 8.5, glyph.after(0.6), 10);
            break;
        case 3:
            glyph.letter(QStringLiteral("x"), 14, 0, 14);
            glyph.letter(QStringLiteral("2"), 8.5, glyph.after(0.6), 20);
            break;
        case 4:
            glyph.letter(QStringLiteral("U"), 14, 0, 15.5);
            bar = 17.6;
            break;
        case 5:
            glyph.letter(QStringLiteral("S"), 14, 0, 17);
            bar = 10.4;
            break;
        case 6:
            glyph.letter(QStringLiteral("1"), 14, 0, 18);
            glyph.letter(QStringLiteral("st"), 8.5, glyph.after(0.6), 10);
            break;
        case 8:
            glyph.letter(QStringLiteral("B"), 15, 0, 17.5);
            break;
        case 9: {
            // An upright "I" is built from three overlapping rectangles and then slanted. The
            // shear is 0.3 and leaves the foot at y 17.5 in place, while the top at 3.5 moves
            // right by 0.3 * 14 = 4.2. Without the winding rule the places where the rectangles
            // overlap would be empty.
            QPainterPath stem;
            stem.setFillRule(Qt::WindingFill);
            stem.addRect(QRectF(8.4, 3.5, 3.2, 14));
            stem.addRect(QRectF(6, 3.5, 8, 2.2));
            stem.addRect(QRectF(6, 15.3, 8, 2.2));
            glyph.path() = QTransform(1, 0, -0.3, 1, 0.3 * 17.5, 0).map(stem);
            break;
        }
        case 10:
            glyph.letter(QStringLiteral("f"), 15, 0, 17.5);
            glyph.letter(QStringLiteral("i"), 15, glyph.after(-1.4), 17.5);
            break;
        case 11: {
            const QRectF e = glyph.letter(QStringLiteral("e"), 12, 0, 15);
            // The position of the second letter is fixed first, because both ends of the joining
            // swash are set by it.
            const double a_left = glyph.after(2.6);
            glyph.letter(QStringLiteral("a"), 12, a_left, 15);
            glyph.swash({e.right() - 0.8, e.bottom() - 1.2}, {e.right() + 0.4, e.bottom() + 1.6},
                        {a_left - 0.4, e.bottom() + 1.6}, {a_left + 0.6, e.bottom() - 1.4});
            break;
        }
        case 12: {
            const QRectF s = glyph.letter(QStringLiteral("s"), 12, 0, 18);
            const double t_left = glyph.after(1.2);
            glyph.letter(QStringLiteral("t"), 12, t_left, 18);
            const double sx = s.center().x();
            glyph.swash({sx + 0.6, s.top() + 0.6}, {sx + 0.6, s.top() - 4.4}, {t_left + 1.8, s.top() - 4.4},
                        {t_left + 1.8, s.top() - 0.6});
            break;
        }
        case 13: {
            const QRectF a = glyph.letter(QStringLiteral("A"), 13, 0, 14.5);
            glyph.swash({a.right() - 1.2, a.bottom() - 0.6}, {a.right() + 1.6, 20.5}, {a.left() - 1, 21},
                        {a.left() - 2.6, 17.4});
            break;
        }
        case 14:
            glyph.letter(QStringLiteral("a"), 12, 0, 16);
            glyph.letter(QString(QChar(0x0251)), 12, glyph.after(1.6), 16);
            break;
        case 15:
            glyph.letter(QStringLiteral("T"), 13, 0, 19);
            bar = 3.6;
            break;
        default: {
            // Style 7 and every number without a case of its own become a fraction. The slash and
            // the lower digit are placed from the right edge of the upper "1", so they follow the
            // width of the application's font.
            const QRectF one = glyph.letter(QStringLiteral("1"), 9, 0, 10);
            const double k = one.right() - 0.5;
            QPainterPath slash;
            slash.addPolygon(QPolygonF({{6 + k, 2.5}, {7.6 + k, 2.5}, {1.6 + k, 19.5}, {k, 19.5}}));
            slash.closeSubpath();
            glyph.path().addPath(slash);
            glyph.letter(QStringLiteral("2"), 9, k + 4.5, 19.5);
            break;
        }
    }
    QPainterPath& path = glyph.path();
    // Centres the glyph on x 11, the middle of the 22 unit square, whatever the letters' widths
    // are in the current font. The bar must come after this, as it takes its place from the moved
    // path.
    path.translate(11.0 - path.boundingRect().center().x(), 0);
    // Style 8 is also outlined in the same colour, which adds 0.45 units on each side of the
    // already bold letter. The other styles are filled only.
    p.setPen(style == 8 ? line_pen(color, 0.9, Qt::RoundCap, Qt::RoundJoin) : QPen(Qt::NoPen));
    p.setBrush(color);
    p.drawPath(path);
    if (bar >= 0.0) {
        // The bar sticks out 1.5 units on both sides of the letters.
        const QRectF box = path.boundingRect();
        p.drawRect(QRectF(box.left() - 1.5, bar, box.width() + 3, 1.8));
    }
}

// --- layer lock glyphs, in whole device pixels ---

class LockCanvas {
public:
    // The glyph fills the largest centred square: 20 x 16 pixels give s_ 16, u_ 1 and a shift of 2
    // to the right. large_ holds from the nominal 16 units up, which is 32 pixels at a ratio of 2;
    // below that the shapes switch to a layout with an odd number of cells.
    LockCanvas(QPainter& painter, const QColor& fill, const QSize& device, double ratio)
        : p_(painter),
          fill_(fill),
          s_(std::min(device.width(), device.height())),
          u_(s_ / 16.0),
          ox_((device.width() - s_) / 2),
          oy_((device.height() - s_) / 2),
          large_(s_ >= std::lround(16.0 * ratio)) {}

    // Grid line k of 16 in pixels from the square's corner. Callers take a width as the difference
    // of two rounded lines and not as a rounded width, so shapes that share a line meet on the
    // same pixel.
    [[nodiscard]] int R(int k) const { return static_cast<int>(std::lround(k * u_)); }
    // A length of at least one pixel: in a small square two grid lines can round to the same
    // pixel, and the shape between them would disappear.
    [[nodiscard]] static int L(int n) { return n >= 2 ? n : 1; }
    [[nodiscard]] int s() const { return s_; }
    [[nodiscard]] double u() const { return u_; }
    [[nodiscard]] bool large() const { return large_; }
    void fill(const QRect& rect) const { p_.fillRect(rect.translated(ox_, oy_), fill_); }
    void fill(int x, int y, int w, int h) const { fill(QRect(x, y, w, h)); }
    QPainter& painter() const { return p_; }
    // For code that paints through painter() directly: only fill() adds this offset by itself.
    [[nodiscard]] QPoint origin() const { return {ox_, oy_}; }

private:
    QPainter& p_;
    QColor fill_;
    // s_ must stay declared ahead of the four members below, since their initialisers read it and
    // members are initialised in the order of declaration.
    int s_;
    double u_;
    int ox_;
    int oy_;
    bool large_;
};

// A frame, four corner blocks and a centre block that touches them at its corners, like a small
// checkerboard.
void lock_transparent(const LockCanvas& c) {
    const auto R = [&c](int k) { return c.R(k); };
    const auto L = LockCanvas::L;
    const int s = c.s();
    // Far edges are measured back from s, which keeps both margins equal. With 20 pixels R(1) is 1
    // and R(2) is 3, so the left line covers columns 1 and 2, the right one 17 and 18, and one
    // column stays free on each side.
    if (c.large()) {
        const int q = L(R(6) - R(1));
        for (const QRect& rect :
             {QRect(R(1), R(1), L(s - 2 * R(1)), L(R(2) - R(1))),
              QRect(R(1), s - R(2), L(s - 2 * R(1)), L(R(2) - R(1))),
              QRect(R(1), R(1), L(R(2) - R(1)), L(s - 2 * R(1))),
              QRect(s - R(2), R(1), L(R(2) - R(1)), L(s - 2 * R(1))), QRect(R(1), R(1), q, q),
              QRect(s - R(6), R(1), q, q), QRect(R(1), s - R(6), q, q), QRect(s - R(6), s - R(6), q, q),
              QRect(R(6), R(6), L(s - 2 * R(6)), L(s - 2 * R(6)))}) {
            c.fill(rect);
        }
        return;
    }
    for (const QRect& rect :
         {QRect(R(2), R(2), L(R(15) - R(2)), L(R(3) - R(2))), QRect(R(2), R(14), L(R(15) - R(2)), L(R(15) - R(14))),
          QRect(R(2), R(2), L(R(3) - R(2)), L(R(15) - R(2))), QRect(R(14), R(2), L(R(15) - R(14)), L(R(15) - R(2))),
          QRect(R(2), R(2), L(R(7) - R(2)), L(R(7) - R(2))), QRect(R(10), R(2), L(R(15) - R(10)), L(R(7) - R(2))),
          QRect(R(2), R(10), L(R(7) - R(2)), L(R(15) - R(10))), QRect(R(10), R(10), L(R(15) - R(10)), L(R(15) - R(10))),
          QRect(R(7), R(7), L(R(10) - R(7)), L(R(10) - R(7)))}) {
        c.fill(rect);
    }
}

// A cross of two bars with an arrowhead on each of its four ends.
void lock_position(const LockCanvas& c) {
    const auto R = [&c](int k) { return c.R(k); };
    const auto L = LockCanvas::L;
    const int s = c.s();
    const QRect v = c.large() ? QRect(R(7), R(1), L(s - 2 * R(7)), L(s - 2 * R(1)))
                              : QRect(R(8), R(2), L(R(9) - R(8)), L(R(15) - R(2)));
    const QRect b = c.large() ? QRect(R(1), R(7), L(s - 2 * R(1)), L(s - 2 * R(7)))
                              : QRect(R(2), R(8), L(R(15) - R(2)), L(R(9) - R(8)));
    // The number of pixel rows in an arrowhead.
    const int n = c.large() ? L(R(4) - R(1)) : L(R(5) - R(2));
    c.fill(v);
    c.fill(b);
    // Each step moves one pixel inwards from the ends and widens the row by one pixel on both
    // sides. With 16 pixels the bars are 2 thick and n is 3, so every head is 2, 4 and 6 pixels
    // wide. bottom() and right() are the last pixels inside the rectangle, so no further
    // correction is needed.
    for (int i = 0; i < n; ++i) {
        const int columns = v.width() + 2 * i;
        const int rows = b.height() + 2 * i;
        c.fill(v.left() - i, v.top() + i, columns, 1);
        c.fill(v.left() - i, v.bottom() - i, columns, 1);
        c.fill(b.left() + i, b.top() - i, 1, rows);
        c.fill(b.right() - i, b.top() - i, 1, rows);
    }
}

// A square frame around a solid square, with the frame's lines drawn on past the top left and
// bottom right corners. The other two corners stay plain.
void lock_autonest(const LockCanvas& c) {
    const auto R = [&c](int k) { return c.R(k); };
    const auto L = LockCanvas::L;
    const int s = c.s();
    if (c.large()) {
        const int t = L(R(5) - R(4));
        const int k = L(R(4) - R(1));
        for (const QRect& rect :
             {QRect(R(4), R(4), L(s - 2 * R(4)), t), QRect(R(4), s - R(5), L(s - 2 * R(4)), t),
              QRect(R(4), R(4), t, L(s - 2 * R(4))), QRect(s - R(5), R(4), t, L(s - 2 * R(4))), QRect(R(4), R(1), t, k),
              QRect(R(1), R(4), k, t), QRect(s - R(5), s - R(4), t, k), QRect(s - R(4), s - R(5), k, t),
              QRect(R(6), R(6), L(s - 2 * R(6)), L(s - 2 * R(6)))}) {
            c.fill(rect);
        }
        return;
    }
    for (const QRect& rect :
         {QRect(R(4), R(4), L(R(13) - R(4)), L(R(5) - R(4))), QRect(R(4), R(12), L(R(13) - R(4)), L(R(13) - R(12))),
          QRect(R(4), R(4), L(R(5) - R(4)), L(R(13) - R(4))), QRect(R(12), R(4), L(R(13) - R(12)), L(R(13) - R(4))),
          QRect(R(4), R(2), L(R(5) - R(4)), L(R(4) - R(2))), QRect(R(2), R(4), L(R(4) - R(2)), L(R(5) - R(4))),
          QRect(R(12), R(13), L(R(13) - R(12)), L(R(15) - R(13))),
          QRect(R(13), R(12), L(R(15) - R(13)), L(R(13) - R(12))),
          QRect(R(6), R(6), L(R(11) - R(6)), L(R(11) - R(6)))}) {
        c.fill(rect);
    }
}

// Runs of a row whose pixels pass the test, filled at once.
template <typename Inside>
void fill_runs(const LockCanvas& c, const QRect& box, Inside inside) {
    for (int row = box.top(); row <= box.bottom(); ++row) {
        int start = -1;
        // The loop goes one column past the box so that a run reaching the right edge is closed
        // and filled too. `inside` is not asked about that extra column.
        for (int column = box.left(); column <= box.right() + 1; ++column) {
            const bool in = column <= box.right() && inside(column, row);
            if (in && start < 0) {
                start = column;
            } else if (!in && start >= 0) {
                c.fill(start, row, column - start, 1);
                start = -1;
            }
        }
    }
}

// A pencil lying on the diagonal with its point at the bottom left. Rather than rotating a shape,
// each pixel is tested in slanted coordinates, which keeps the edges on whole pixels.
void lock_pixels(const LockCanvas& c) {
    const auto R = [&c](int k) { return c.R(k); };
    const auto L = LockCanvas::L;
    const int s = c.s();
    const QRect box = c.large() ? QRect(R(1), R(1), L(s - 2 * R(1)), L(s - 2 * R(1)))
                                : QRect(R(2), R(2), L(R(15) - R(2)), L(R(15) - R(2)));
    const int w = c.large() ? 3 : 2;
    const int n = box.width();
    const int D = n - 1;
    // The proportions belong to a box of 20 pixels. There v is 5, d 3, e 4 and g 3 in the large
    // layout, and D is 19; the lower limits of 2 and 1 keep every part visible in smaller boxes.
    const double a = n / 20.0;
    const int v = std::max(static_cast<int>(std::lround(5 * a)), 2);
    const int d = std::max(static_cast<int>(std::lround(w * a)), 1);
    const int e = std::max(static_cast<int>(std::lround(4 * a)), 1);
    const int g = std::max(static_cast<int>(std::lround(2.5 * a)), 1);
    fill_runs(c, box, [&](int column, int row) {
        const int dx = column - box.left();
        const int dy = row - box.top();
        // t runs along the pencil, from -D in the bottom left corner to D in the top right one; m
        // is the distance from that diagonal.
        const int t = dx - dy;
        const int m = std::abs(dx + dy - D);
        // Cuts the blunt end: in a box of 20 nothing is drawn for t above 14.
        if (t < -D || t > D - v) {
            return false;
        }
        // The point, t below -14 in a box of 20: its half-width t + D shrinks to 0 in the corner.
        // It is solid for t below -16 and otherwise only an outline.
        if (t < v - D) {
            return t + D >= m && (t < g - D || t + D - d < m);
        }
        // The shaft is 5 to each side of the diagonal. In a box of 20 it is hollow where m is at
        // most 2 and t lies from -11 to 10, and solid towards the point and at the blunt end.
        return m <= v && (m > v - d || t < v - D + d || t > D - v - e);
    });
}

bool in_rounded_rect(double px, double py, const QRect& rect, double radius) {
    const double x0 = rect.left();
    // right() would give the last pixel, one less than the edge, so the far edges are built from
    // the width and height.
    const double x1 = rect.left() + rect.width();
    const double y0 = rect.top();
    const double y1 = rect.top() + rect.height();
    if (px < x0 || px > x1 || py < y0 || py > y1) {
        return false;
    }
    // The radius is held to half of the shorter side; otherwise the limits given to clamp could
    // cross, which it does not allow.
    const double r = std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2});
    // The distance to the rectangle shrunk by r on all sides. Along the straight edges one of dx
    // and dy is 0, so only the corners come out round.
    const double dx = px - std::clamp(px, x0 + r, x1 - r);
    const double dy = py - std::clamp(py, y0 + r, y1 - r);
    return dx * dx + dy * dy <= r * r;
}

void lock_padlock(const LockCanvas& c) {
    const auto R = [&c](int k) { return c.R(k); };
    const auto L = LockCanvas::L;
    const int s = c.s();
    const bool large = c.large();
    const QRect outer = large ? QRect(R(4), R(1), L(s - 2 * R(4)), L(s - R(1) - R(7)))
                              : QRect(R(4), R(2), L(R(13) - R(4)), L(R(10) - R(2)));
    const QRect inner = large ? QRect(R(6), R(3), L(s - 2 * R(6)), L(s - R(6) - R(3)))
                              : QRect(R(6), R(4), L(R(11) - R(6)), L(R(11) - R(4)));
    const QRect body = large ? QRect(R(2), R(7), L(s - 2 * R(2)), L(s - R(1) - R(7)))
                             : QRect(R(3), R(8), L(R(14) - R(3)), L(R(15) - R(8)));
    const QRect hole = large ? QRect(R(7), s - R(7), L(s - 2 * R(7)), L(R(7) - R(3)))
                             : QRect(R(8), R(10), L(R(9) - R(8)), L(R(13) - R(10)));
    // The shackle is the outer rounded shape without the inner one, tested at pixel centres. With
    // 16 pixels it reaches down to row 8 and the body starts at row 7, so the body hides its lower
    // end.
    fill_runs(c, outer, [&](int column, int row) {
        const double px = column + 0.5;
        const double py = row + 0.5;
        return in_rounded_rect(px, py, outer, 3 * c.u()) && !in_rounded_rect(px, py, inner, c.u());
    });
    c.fill(body);
    QPainter& p = c.painter();
    // Erases the keyhole so that the background shows through. Only the alpha of the black counts
    // here. It must follow the body, which would otherwise fill the hole again, and the normal
    // mode has to be restored for later drawing.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillRect(hole.translated(c.origin()), Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The painter has to work in device pixels, as the shapes are laid out from `device`. An unknown
// kind gets the padlock.
void paint_lock(const QString& kind, QPainter& p, const QColor& color, const QSize& device, double ratio) {
    QColor fill = color;
    // Drawn opaque first, because the shapes overlap: at alpha 128 a place covered twice would
    // come out at about 192 and show as a darker patch.
    fill.setAlpha(255);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const LockCanvas canvas(p, fill, device, ratio);
    if (kind == QLatin1String("transparent")) {
        lock_transparent(canvas);
    } else if (kind == QLatin1String("position")) {
        lock_position(canvas);
    } else if (kind == QLatin1String("autonest")) {
        lock_autonest(canvas);
    } else if (kind == QLatin1String("pixels")) {
        lock_pixels(canvas);
    } else {
        lock_padlock(canvas);
    }
    // Brings the finished glyph down to the wanted alpha in one step. This fades everything on the
    // given area, not just the glyph, so the area should hold nothing else.
    if (color.alpha() < 255) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRect(QPoint(0, 0), device), QColor(0, 0, 0, color.alpha()));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace

QIcon info_mark_icon() {
    return themed_glyph_icon(QStringLiteral("clone-source-info"), 16, &ThemePalette::icon_ink,
                             [](QPainter& p, const QColor& color) {
                                 p.setPen(line_pen(color, 1.3));
                                 p.setBrush(Qt::NoBrush);
                                 // With the pen of 1.3 the ring reaches from 0.5 to 15.5, half a
                                 // unit inside the square. The pen is dropped afterwards, or the
                                 // dot and the stem would grow by 0.65 on each side.
                                 p.drawEllipse(QRectF(1.15, 1.15, 13.7, 13.7));
                                 p.setPen(Qt::NoPen);
                                 p.setBrush(color);
                                 p.drawEllipse(QRectF(7, 3.6, 2, 2));
                                 p.drawRect(QRectF(7.1, 6.6, 1.8, 6));
                             });
}

QIcon layer_filter_icon() {
    return themed_glyph_icon(
        QStringLiteral("layer-filter"), 16, &ThemePalette::icon_ink, [](QPainter& p, const QColor& color) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // The widths 13, 8 and 3 share the middle x 8, which gives the funnel shape.
            for (const QRectF& bar : {QRectF(1.5, 3, 13, 2), QRectF(4, 7, 8, 2), QRectF(6.5, 11, 3, 2)}) {
                p.drawRoundedRect(bar, 1, 1);
            }
        });
}

QIcon layer_filter_clear_icon() {
    return themed_glyph_icon(QStringLiteral("layer-filter-clear"), 16, &ThemePalette::icon_ink,
                             [](QPainter& p, const QColor& color) {
                                 p.setPen(line_pen(color, 1.6, Qt::RoundCap));
                                 p.drawLine(QLineF(4, 4, 12, 12));
                                 p.drawLine(QLineF(12, 4, 4, 12));
                             });
}

// A name other than the three below draws nothing. The name is copied into the painter function,
// so that does not depend on the caller's string.
QIcon window_chrome_icon(const QString& name) {
    return themed_glyph_icon(name, 32, &ThemePalette::text_bright, [name](QPainter& p, const QColor& color) {
        p.setPen(line_pen(color, 2, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        if (name == QLatin1String("close")) {
            p.drawLine(QLineF(10, 10, 22, 22));
            p.drawLine(QLineF(22, 10, 10, 22));
        } else if (name == QLatin1String("minimize")) {
            p.drawLine(QLineF(9, 21, 23, 21));
        } else if (name == QLatin1String("maximize")) {
            p.drawRect(QRectF(9.5, 9.5, 13, 13));
        }
    });
}

QIcon canvas_anchor_icon(CanvasAnchor anchor) {
    // Indexed by the anchor's value, row by row from the top left. The diagonal tips lie at 5.5
    // and 16.5, the straight ones a little further out at 4.8 and 17.2.
    static constexpr std::array<QPointF, 9> kTips{
        {{5.5, 5.5}, {11, 4.8}, {16.5, 5.5}, {4.8, 11}, {11, 11}, {17.2, 11}, {5.5, 16.5}, {11, 17.2}, {16.5, 16.5}}};
    const int index = static_cast<int>(anchor);
    return themed_glyph_icon(QStringLiteral("canvas-anchor"), 22, &ThemePalette::dlg_raised_text,
                             [index](QPainter& p, const QColor& color) {
                                 p.setPen(line_pen(color, 2, Qt::RoundCap, Qt::RoundJoin));
                                 p.setBrush(color);
                                 // The centre has no direction to point in, so it becomes a dot.
                                 // Values outside 0 to 8 take the same way, which keeps them from
                                 // indexing kTips.
                                 if (index < 0 || index > 8 || index == 4) {
                                     p.drawEllipse(QRectF(8.7, 8.7, 4.6, 4.6));
                                     return;
                                 }
                                 draw_arrow(p, QPointF(11, 11), kTips[static_cast<std::size_t>(index)], 4);
                             });
}

// Turns count clockwise from up: 1 points right, 2 down and 3 left. Other values are not wrapped
// round, so 4 and 5 point up as 0 does.
QIcon up_direction_arrow_icon(int quarter_turns) {
    const QPointF tip = quarter_turns == 1   ? QPointF(17.8, 11)
                        : quarter_turns == 2 ? QPointF(11, 17.8)
                        : quarter_turns == 3 ? QPointF(4.2, 11)
                                             : QPointF(11, 4.2);
    return themed_glyph_icon(QStringLiteral("up-direction-%1").arg(quarter_turns), 22, &ThemePalette::icon_ink,
                             [tip](QPainter& p, const QColor& color) {
                                 p.setPen(line_pen(color, 2, Qt::RoundCap, Qt::RoundJoin));
                                 p.setBrush(color);
                                 // The start is the tip mirrored at the centre (11, 11): a tip at
                                 // (17.8, 11) starts at (4.2, 11).
                                 draw_arrow(p, QPointF(22 - tip.x(), 22 - tip.y()), tip, 4.5);
                             });
}

QIcon line_arrowhead_icon(bool end) {
    return themed_glyph_icon(end ? QStringLiteral("line-arrowhead-end") : QStringLiteral("line-arrowhead-start"), 22,
                             &ThemePalette::icon_ink, [end](QPainter& p, const QColor& color) {
                                 if (!end) {
                                     // Mirrors the drawing, x becoming 22 - x, so the tip at 19.5
                                     // moves to 2.5 and one set of coordinates serves both ends.
                                     p.translate(22, 0);
                                     p.scale(-1, 1);
                                 }
                                 p.setPen(line_pen(color, 2, Qt::FlatCap));
                                 // The line ends at 13, inside the triangle that begins at 11.5,
                                 // so no gap can show between them.
                                 p.drawLine(QLineF(2.5, 11, 13, 11));
                                 p.setPen(Qt::NoPen);
                                 p.setBrush(color);
                                 p.drawPolygon(QPolygonF({{19.5, 11}, {11.5, 5.5}, {11.5, 16.5}}));
                             });
}

QIcon align_edge_icon(AlignEdge edge) {
    const int value = static_cast<int>(edge);
    return themed_glyph_icon(
        QStringLiteral("align-edge-%1").arg(value), 22, &ThemePalette::icon_ink,
        [edge, value](QPainter& p, const QColor& color) {
            const bool transpose = !align_edge_is_horizontal(edge);
            // Values 1 and 4 are the centred forms: both bars and the line have cell 8 as their
            // middle, so no mirroring is needed. The others have the line along one side of the
            // bars, and 2 and 5 move it to the opposite side.
            if (value == 1 || value == 4) {
                paint_pixel_grid_glyph(p, color, {{3, 3, 13, 6}, {5, 11, 11, 14}, {8, 1, 8, 16}}, false, transpose);
            } else {
                paint_pixel_grid_glyph(p, color, {{3, 1, 3, 16}, {5, 3, 14, 6}, {5, 11, 10, 14}},
                                       value == 2 || value == 5, transpose);
            }
        });
}

QIcon distribute_mode_icon(DistributeMode mode) {
    const int value = static_cast<int>(mode);
    return themed_glyph_icon(
        QStringLiteral("distribute-mode-%1").arg(value), 22, &ThemePalette::icon_ink,
        [value](QPainter& p, const QColor& color) {
            // Modes 3, 4, 5 and 7 are the same drawings with the axes swapped.
            const bool transpose = value == 3 || value == 4 || value == 5 || value == 7;
            // Modes 6 and 7 show three bars with a short dash below each of the two gaps; 1 and 4
            // put a line through the middle of each bar, at cells 4 and 13; the rest put it beside
            // the bar, mirrored for 2 and 5.
            if (value == 6 || value == 7) {
                paint_pixel_grid_glyph(
                    p, color, {{2, 2, 4, 12}, {8, 4, 10, 10}, {14, 3, 16, 11}, {5, 15, 7, 15}, {11, 15, 13, 15}}, false,
                    transpose);
            } else if (value == 1 || value == 4) {
                paint_pixel_grid_glyph(p, color, {{2, 3, 6, 14}, {4, 1, 4, 16}, {11, 5, 15, 12}, {13, 1, 13, 16}},
                                       false, transpose);
            } else {
                paint_pixel_grid_glyph(p, color, {{2, 1, 2, 16}, {4, 3, 7, 14}, {10, 1, 10, 16}, {12, 5, 15, 12}},
                                       value == 2 || value == 5, transpose);
            }
        });
}

QIcon text_alignment_icon(Qt::Alignment alignment, bool vertical) {
    // The first flag that matches decides, and an alignment with none of these three flags is
    // drawn as left.
    const int index = alignment.testFlag(Qt::AlignHCenter)   ? 1
                      : alignment.testFlag(Qt::AlignRight)   ? 2
                      : alignment.testFlag(Qt::AlignJustify) ? 3
                                                             : 0;
    return themed_glyph_icon(QStringLiteral("text-align-%1-%2").arg(index).arg(vertical ? 1 : 0), 22,
                             &ThemePalette::icon_ink, [index, vertical](QPainter& p, const QColor& color) {
                                 static constexpr std::array<double, 4> kAcrossY{4, 8.4, 12.8, 17.2};
                                 static constexpr std::array<double, 4> kAcrossX{16, 11.6, 7.2, 2.8};
                                 // Start and length of the four bars for each alignment. The
                                 // shorter bars keep to the shared edge or middle: centred, 6 + 10
                                 // / 2 and 7 + 8 / 2 are both 11; on the right, 9 + 10 and 11 + 8
                                 // are both 19.
                                 static constexpr std::array<std::array<std::pair<double, double>, 4>, 4> kBars{{
                                     {{{3, 16}, {3, 10}, {3, 16}, {3, 8}}},
                                     {{{3, 16}, {6, 10}, {3, 16}, {7, 8}}},
                                     {{{3, 16}, {9, 10}, {3, 16}, {11, 8}}},
                                     {{{3, 16}, {3, 16}, {3, 16}, {3, 16}}},
                                 }};
                                 p.setPen(Qt::NoPen);
                                 p.setBrush(color);
                                 for (std::size_t bar = 0; bar < 4; ++bar) {
                                     const auto [start, length] = kBars[static_cast<std::size_t>(index)][bar];
                                     // For vertical text the same bars stand upright, the first
                                     // one at the right, so start and length then count from the
                                     // top.
                                     p.drawRect(vertical ? QRectF(kAcrossX[bar], start, 2, length)
                                                         : QRectF(start, kAcrossY[bar], length, 2));
                                 }
                             });
}

QIcon text_flow_toggle_icon(bool vertical) {
    return themed_glyph_icon(vertical ? QStringLiteral("text-flow-vertical") : QStringLiteral("text-flow-rtl"), 22,
                             &ThemePalette::icon_ink, [vertical](QPainter& p, const QColor& color) {
                                 // Both forms show a "T" with an arrow: to its left and pointing
                                 // down for vertical text, below it and pointing left otherwise.
                                 // The triangles overlap the arrow's shaft, so the two read as one
                                 // shape.
                                 if (vertical) {
                                     fill_rects(p, color,
                                                {{9, 3, 11, 2.2},
                                                 {9, 3, 1.6, 3.6},
                                                 {18.4, 3, 1.6, 3.6},
                                                 {13.3, 3, 2.4, 15},
                                                 {11.7, 16.2, 5.6, 1.8},
                                                 {3.4, 2.5, 2, 12.5}});
                                     p.drawPolygon(QPolygonF({{4.4, 19.5}, {0.9, 14}, {7.9, 14}}));
                                 } else {
                                     fill_rects(p, color,
                                                {{5.5, 1.5, 11, 2.2},
                                                 {5.5, 1.5, 1.6, 3.6},
                                                 {14.9, 1.5, 1.6, 3.6},
                                                 {9.8, 1.5, 2.4, 12.5},
                                                 {8.2, 12.2, 5.6, 1.8},
                                                 {7, 17, 12.5, 2}});
                                     p.drawPolygon(QPolygonF({{2, 18}, {7.5, 14.5}, {7.5, 21.5}}));
                                 }
                             });
}

QIcon text_character_style_icon(int style) {
    return themed_glyph_icon(QStringLiteral("text-character-style-%1").arg(style), 22, &ThemePalette::icon_ink,
                             [style](QPainter& p, const QColor& color) { draw_character_style(p, color, style); });
}

QIcon layer_lock_icon(const QString& kind, ThemeRole role) {
    // The QIcon takes ownership of the engine, so it is not deleted here. The painter function is
    // kept by the engine and runs after this function has returned, which is why `kind` is
    // captured by value.
    auto* engine = new ProceduralIconEngine;
    engine->name = QStringLiteral("layer-lock-") + kind;
    engine->role = role;
    engine->pixel_painter = [kind](QPainter& p, const QColor& color, const QSize& device, double ratio) {
        paint_lock(kind, p, color, device, ratio);
    };
    return QIcon(engine);
}

}  // namespace velmor::ui
