/*
 * Paints the wizard's step bar and the picture that shows how the book lies on the glass, both
 * from plain public members and the current theme. The step bar splits its width into equal
 * columns and gives each step a circle, a label and a line to the next step, styled by comparing
 * its index with the current one. The picture has two layouts: an open cover spread on one glass,
 * or two closed books with an arrow between them. Both build on the same helpers for glass, cover
 * and scan light, and later shapes cover earlier ones, so the order of the calls is part of the
 * drawing.
 */
#include "ui/book/book_scan_step_bar.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

constexpr double kCircleY = 16.0;
constexpr double kRadius = 13.0;

[[nodiscard]] QPen round_pen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

[[nodiscard]] QFont weighted(QFont font, int weight) {
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

}  // namespace

BookScanStepBar::BookScanStepBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bookScanStepBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

BookScanStepBar::~BookScanStepBar() = default;

QSize BookScanStepBar::sizeHint() const {
    // Labels start at y = 34, so the extra 40 leaves 6 pixels under one line of text. A line
    // height of 15.2 gives ceil(55.2) = 56.
    const double line = QFontMetricsF(font()).height();
    return {480, static_cast<int>(std::ceil(line + 40.0))};
}

QSize BookScanStepBar::minimumSizeHint() const { return sizeHint(); }

void BookScanStepBar::paintEvent(QPaintEvent* /*event*/) {
    const int n = static_cast<int>(steps.size());
    // Without steps there is nothing to draw, and the column width below would divide by zero.
    if (n == 0) {
        return;
    }
    const ThemePalette& colors = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each step owns one column and its circle sits in the middle: 480 pixels and 4 steps give
    // columns of 120 and centres at 60, 180, 300 and 420.
    const double seg = static_cast<double>(width()) / n;
    const auto cx = [seg](int i) { return (i + 0.5) * seg; };

    // One line fewer than there are steps. Each stops 6 pixels short of both circles: between
    // centres 60 and 180 it runs from 79 to 161. The line after step i is accented once that step
    // is finished, so the line leaving the current step is still plain.
    for (int i = 0; i + 1 < n; ++i) {
        painter.setPen(QPen(i < current ? colors.accent : colors.panel_card_border, 2.0));
        painter.drawLine(QPointF(cx(i) + kRadius + 6.0, kCircleY), QPointF(cx(i + 1) - kRadius - 6.0, kCircleY));
    }
    const QFont bold = weighted(font(), 700);
    for (int i = 0; i < n; ++i) {
        const double x = cx(i);
        const QRectF circle(x - kRadius, 3.0, 2.0 * kRadius, 2.0 * kRadius);
        // Finished and current steps share the accent outline; only the current one is filled with
        // it, and later steps stay hollow.
        painter.setPen(QPen(i > current ? colors.panel_card_border : colors.accent, 2.0));
        if (i > current) {
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setBrush(i == current ? colors.accent : colors.panel_card_bg);
        }
        painter.drawEllipse(circle);
        // A finished step shows a tick in place of its number. The tick's points are offsets from
        // the circle's centre, sized for kRadius.
        if (i < current) {
            QPainterPath tick;
            tick.moveTo(x - 5.5, 16.5);
            tick.lineTo(x - 1.5, 20.5);
            tick.lineTo(x + 6.0, 11.5);
            painter.setPen(round_pen(colors.accent, 2.4));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
        } else {
            // Set again for every number, because the label painted at the end of the previous
            // round left its own font on the painter.
            painter.setFont(bold);
            painter.setPen(i == current ? colors.text_on_accent : colors.hint_text);
            painter.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        }
        painter.setFont(weighted(font(), i == current ? 700 : 400));
        painter.setPen(i == current ? colors.text_bright : (i < current ? colors.text_secondary : colors.hint_text));
        // The label is centred in the step's column, so it lines up with its circle at any width.
        painter.drawText(QRectF(i * seg, 34.0, seg, height() - 34.0), Qt::AlignHCenter | Qt::AlignTop, steps[i]);
    }
}

BookPlacementPicture::BookPlacementPicture(QString back, QString spine, QString front, QWidget* parent)
    : QWidget(parent), back_label(std::move(back)), spine_label(std::move(spine)), front_label(std::move(front)) {
    setObjectName(QStringLiteral("bookScanPlacementPicture"));
    // The margins, gaps and arrow in paintEvent are plain pixel values chosen against this size,
    // so a new size means checking them too.
    setFixedSize(280, 196);
}

BookPlacementPicture::~BookPlacementPicture() = default;

void BookPlacementPicture::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    // Height kept free below the glass for one line of text, the spine label or the numbers 1 and
    // 2.
    const double lh = QFontMetricsF(font()).height() + 6.0;
    const QRectF glass(4.0, 4.0, w - 8.0, h - 8.0 - lh);
    const ThemePalette& colors = theme();

    // Two scans, front cover first and back cover second. At 280 pixels the glass width is 272, so
    // each half is (272 - 26) / 2 = 123 wide: one spans 4 to 127, the other 153 to 276.
    // spine_label is not painted in this layout.
    if (cover_style == BookCoverStyle::separate) {
        const double half = (glass.width() - 26.0) / 2.0;
        const QRectF a(4.0, 4.0, half, glass.height());
        const QRectF b(4.0 + half + 26.0, 4.0, half, glass.height());
        paint_closed_book(painter, a, front_label, true, 1);
        paint_closed_book(painter, b, back_label, false, 2);
        // The middle of the 26 pixel gap, x = 140 at the fixed width; the arrow from the first
        // book to the second is drawn around it.
        const QPointF p(a.right() + 13.0, glass.y() + glass.height() / 2.0);
        painter.setPen(round_pen(colors.accent_bright, 2.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QPointF(p.x() - 7.0, p.y()), QPointF(p.x() + 6.0, p.y()));
        painter.drawLine(QPointF(p.x() + 1.5, p.y() - 4.5), QPointF(p.x() + 6.0, p.y()));
        painter.drawLine(QPointF(p.x() + 1.5, p.y() + 4.5), QPointF(p.x() + 6.0, p.y()));
        return;
    }

    paint_glass(painter, glass);
    const QPointF m = glass.center();
    // The spread is centred by starting half its size from the middle: 0.4 of the width for a book
    // 0.8 wide, 0.36 of the height for one 0.72 high.
    const double x0 = m.x() - 0.4 * glass.width();
    const double y0 = m.y() - 0.36 * glass.height();
    const double bw = 0.8 * glass.width();
    // The spine takes 8 percent of the book's width and the covers share the rest equally, so
    // cover, spine and cover add up to bw exactly: 217.6 gives a spine of about 17.4 and covers of
    // about 100.1.
    const double sp = 0.08 * bw;
    const double cw = (bw - sp) / 2.0;
    const double ch = 0.72 * glass.height();
    // Back cover left, front cover right, as an open cover looks from its outside.
    paint_cover(painter, QRectF(x0, y0, cw, ch), back_label, false);
    paint_cover(painter, QRectF(x0 + cw + sp, y0, cw, ch), front_label, true);
    const QRectF spine(x0 + cw, y0, sp, ch);
    painter.setPen(QPen(colors.accent_bright, 1.5));
    painter.setBrush(colors.accent_bright);
    // Painted after the covers so that it lies over their inner outlines; the scan light follows
    // and shines over all three.
    painter.drawRect(spine);
    paint_scan_light(painter, glass);
    painter.setFont(font());
    painter.setPen(QPen(colors.text_secondary, 1.0));
    const double sx = spine.x() + sp / 2.0;
    // A leader from just under the spine to just below the glass, ending where the label starts.
    painter.drawLine(QPointF(sx, y0 + ch + 2.0), QPointF(sx, glass.y() + glass.height() + 3.0));
    painter.drawText(QRectF(0.0, glass.y() + glass.height() + 4.0, w, lh), Qt::AlignHCenter | Qt::AlignTop,
                     spine_label);
}

void BookPlacementPicture::paint_closed_book(QPainter& painter, const QRectF& g, const QString& label, bool front,
                                             int number) {
    const ThemePalette& colors = theme();
    paint_glass(painter, g);
    // The cover is centred in its glass at 64 percent of the width and 72 percent of the height.
    const QRectF k(g.x() + 0.5 * g.width() - 0.32 * g.width(), g.y() + 0.5 * g.height() - 0.36 * g.height(),
                   0.64 * g.width(), 0.72 * g.height());
    paint_cover(painter, k, label, front);
    const double strip = 0.1 * k.width();
    painter.setPen(QPen(colors.accent_bright, 1.5));
    painter.setBrush(colors.accent_bright);
    // The spine edge is on the left of a front cover and on the right of a back cover. It is
    // painted over the finished cover, so it hides that cover's outline there.
    painter.drawRect(QRectF(front ? k.x() : k.right() - strip, k.y(), strip, k.height()));
    paint_scan_light(painter, g);
    painter.setFont(weighted(font(), 700));
    painter.setPen(colors.text_secondary);
    painter.drawText(QRectF(g.x(), g.y() + g.height() + 4.0, g.width(), height() - g.y() - g.height() - 4.0),
                     Qt::AlignHCenter | Qt::AlignTop, QString::number(number));
}

// Leaves its pen and brush on the painter; whatever is drawn next sets its own.
void BookPlacementPicture::paint_glass(QPainter& painter, const QRectF& rect) {
    const ThemePalette& colors = theme();
    painter.setPen(QPen(colors.panel_inset_border, 1.5));
    painter.setBrush(colors.panel_inset_bg);
    painter.drawRoundedRect(rect, 8.0, 8.0);
}

void BookPlacementPicture::paint_cover(QPainter& painter, const QRectF& r, const QString& label, bool front) {
    const ThemePalette& colors = theme();
    painter.setPen(QPen(colors.accent_bright, 1.5));
    painter.setBrush(colors.accent);
    painter.drawRoundedRect(r, 3.0, 3.0);
    if (front) {
        // The opacity applies only to the two title lines. Without save and restore the label
        // below would be faded as well.
        painter.save();
        painter.setOpacity(0.55);
        painter.setPen(QPen(colors.text_on_accent, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawLine(QPointF(r.x() + 0.2 * r.width(), r.y() + 0.2 * r.height()),
                         QPointF(r.x() + r.width() - 0.2 * r.width(), r.y() + 0.2 * r.height()));
        painter.drawLine(QPointF(r.x() + 0.3 * r.width(), r.y() + 0.3 * r.height()),
                         QPointF(r.x() + r.width() - 0.3 * r.width(), r.y() + 0.3 * r.height()));
        painter.restore();
    }
    // On a front cover the label moves into the lower 70 percent, below the title lines, the
    // second of which lies at 0.3 of the height.
    const double t = front ? 0.3 * r.height() : 0.0;
    painter.setFont(weighted(font(), 700));
    painter.setPen(colors.text_on_accent);
    painter.drawText(QRectF(r.x() + 4.0, r.y() + t, r.width() - 8.0, r.height() - t),
                     Qt::AlignCenter | Qt::TextWordWrap, label);
}

void BookPlacementPicture::paint_scan_light(QPainter& painter, const QRectF& r) {
    // The light is a band 28 pixels wide, centred at 16 percent of the glass width: for a glass
    // from 4 to 276 the centre is 47.52 and the band runs from 33.52 to 61.52.
    const double lx = r.x() + 0.16 * r.width();
    QLinearGradient gradient(lx - 14.0, 0.0, lx + 14.0, 0.0);
    // Both ends use the middle's colour at zero opacity, so the band fades without changing hue.
    QColor clear = theme().accent_bright;
    clear.setAlphaF(0.0);
    QColor middle = theme().accent_bright;
    middle.setAlphaF(0.5);
    gradient.setColorAt(0.0, clear);
    gradient.setColorAt(0.5, middle);
    gradient.setColorAt(1.0, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    // One pixel shorter than the glass at top and bottom, which keeps the light off the outline.
    painter.drawRect(QRectF(lx - 14.0, r.y() + 1.0, 28.0, r.height() - 2.0));
}

}  // namespace velmor::ui
