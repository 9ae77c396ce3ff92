/*
 * Draws a miniature of the editor window from two tables of coloured blocks, and paints theme list
 * rows that show such a miniature. paint_theme_preview() fills the first table, lays an optional
 * backdrop image over the canvas block, fills the second table and adds a border.
 * theme_preview_pixmap() runs it once for a given palette, or twice for a null one, with the
 * second pass clipped to a triangle. The delegate does not call either of them: it reads the
 * finished pixmap from the row's data, and its paint() and sizeHint() share the same fixed
 * margins.
 */
#include "ui/shell/theme_preview.h"

#include <QApplication>
#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// One filled rectangle. The colour is a pointer to a ThemePalette member, so the same constant
// tables serve whichever palette is passed in at paint time.
struct Block {
    double left;
    double top;
    double width;
    double height;
    QColor ThemePalette::*role;
};

// Fractions of the picture; later blocks cover earlier ones. The backdrop
// goes between the canvas area and the document.
constexpr Block kBeforeBackdrop[] = {
    {0.0, 0.0, 1.0, 1.0, &ThemePalette::window_bg},
    {0.0, 0.0, 1.0, 0.12, &ThemePalette::title_bar_bg},
    {0.0, 0.12, 1.0, 0.10, &ThemePalette::options_bar_bg},
    {0.78, 0.15, 0.08, 0.04, &ThemePalette::accent},
    {0.0, 0.22, 0.09, 0.70, &ThemePalette::tool_palette_bg},
    {0.025, 0.26, 0.04, 0.05, &ThemePalette::text_secondary},
    {0.025, 0.35, 0.04, 0.05, &ThemePalette::list_selection_bg},
    {0.025, 0.44, 0.04, 0.05, &ThemePalette::text_secondary},
    {0.025, 0.53, 0.04, 0.05, &ThemePalette::text_secondary},
    {0.025, 0.62, 0.04, 0.05, &ThemePalette::text_secondary},
    {0.09, 0.22, 0.63, 0.70, &ThemePalette::canvas_backdrop},
};

// Order matters here as well: the panel comes before its title strip and selected row, and those
// come before the text bars drawn on them.
constexpr Block kAfterBackdrop[] = {
    {0.20, 0.34, 0.41, 0.46, &ThemePalette::button_bg},
    {0.72, 0.22, 0.28, 0.70, &ThemePalette::panel_bg},
    {0.72, 0.22, 0.28, 0.08, &ThemePalette::dock_title_bg},
    {0.74, 0.24, 0.12, 0.04, &ThemePalette::text_primary},
    {0.72, 0.43, 0.28, 0.08, &ThemePalette::list_selection_bg},
    {0.75, 0.33, 0.16, 0.03, &ThemePalette::text_secondary},
    {0.75, 0.45, 0.14, 0.03, &ThemePalette::list_selection_text},
    {0.75, 0.55, 0.12, 0.03, &ThemePalette::text_secondary},
    {0.75, 0.65, 0.10, 0.03, &ThemePalette::text_secondary},
    {0.0, 0.92, 1.0, 0.08, &ThemePalette::status_bar_bg},
    {0.02, 0.945, 0.20, 0.03, &ThemePalette::status_text},
};

// Scales the fractions to the target and adds its origin. In a 64 x 40 picture at the origin, the
// block {0.20, 0.34, 0.41, 0.46} starts at (12.8, 13.6) and measures 26.24 x 18.4; nothing is
// rounded to whole pixels.
[[nodiscard]] QRectF block_rect(const QRectF& rect, const Block& block) {
    return {rect.x() + block.left * rect.width(), rect.y() + block.top * rect.height(), block.width * rect.width(),
            block.height * rect.height()};
}

void fill_blocks(QPainter& painter, const QRectF& rect, const ThemePalette& palette, const Block* first,
                 const Block* last) {
    for (const Block* block = first; block != last; ++block) {
        painter.fillRect(block_rect(rect, *block), palette.*(block->role));
    }
}

// Shown at most at its own size, reduced to the canvas height when taller, and tiled.
void paint_backdrop(QPainter& painter, const QRectF& canvas, const QImage& backdrop) {
    // The save and restore pair keeps the replaced clip, the pen and the brush from leaking into
    // the blocks painted afterwards.
    painter.save();
    painter.setClipRect(canvas, Qt::ReplaceClip);
    const int image_height = backdrop.height() < 2 ? 1 : backdrop.height();
    // The cap at 1.0 prevents enlarging. A 200 x 140 image on a canvas 35 high gets the scale 0.25
    // and becomes a 50 x 35 tile; an image 20 high keeps its size and repeats downwards too.
    const double scale = std::min(canvas.height() / static_cast<double>(image_height), 1.0);
    // Very wide or very tall images can round down to 0 on one side, hence the minimum of 1 in
    // both directions.
    const int width = std::max(1, static_cast<int>(std::floor(scale * backdrop.width())));
    const int height = std::max(1, static_cast<int>(std::floor(scale * backdrop.height())));
    const QImage scaled = backdrop.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(scaled));
    painter.drawRect(canvas);
    painter.restore();
}

// A QFont has its size in points or in pixels, and the unit not in use reads as -1, so the
// reduction to nine tenths is made in the unit that is set. 10 pt gives 9 pt, 6 pt stays at the
// floor of 6, and 13 px gives 11 px by integer division.
[[nodiscard]] QFont subtitle_font(const QFont& base) {
    QFont font = base;
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(std::max(6.0, base.pointSizeF() * 0.9));
    } else if (base.pixelSize() > 0) {
        font.setPixelSize(std::max(8, base.pixelSize() * 9 / 10));
    }
    return font;
}

}  // namespace

void paint_theme_preview(QPainter& painter, const QRectF& rect, const ThemePalette& palette, const QImage& backdrop) {
    fill_blocks(painter, rect, palette, std::begin(kBeforeBackdrop), std::end(kBeforeBackdrop));
    if (!backdrop.isNull()) {
        // The canvas area is taken from the last entry of the first table, so that entry has to
        // stay last when blocks are added.
        paint_backdrop(painter, block_rect(rect, kBeforeBackdrop[std::size(kBeforeBackdrop) - 1]), backdrop);
    }
    fill_blocks(painter, rect, palette, std::begin(kAfterBackdrop), std::end(kAfterBackdrop));
    painter.save();
    painter.setPen(QPen(palette.window_border, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    // A one-unit pen is centred on its path, so the half-unit inset keeps the whole line inside
    // the rectangle: at width 64 the path runs from 0.5 to 63.5 and the stroke covers 0 to 64.
    painter.drawRect(QRectF(rect.x() + 0.5, rect.y() + 0.5, rect.width() - 1.0, rect.height() - 1.0));
    painter.restore();
}

QPixmap theme_preview_pixmap(const ThemePalette* palette, const QImage& backdrop, QSize size,
                             double device_pixel_ratio) {
    // Device pixels: 64 x 40 at a ratio of 1.5 makes a 96 x 60 pixmap. An invalid QSize has sides
    // of -1; these are raised to 0 below and lead to the null pixmap that is returned early.
    const int width = static_cast<int>(std::lround(size.width() * device_pixel_ratio));
    const int height = static_cast<int>(std::lround(size.height() * device_pixel_ratio));
    QPixmap pixmap(std::max(width, 0), std::max(height, 0));
    if (pixmap.isNull()) {
        return pixmap;
    }
    // Must be set before the painter is opened. From then on the painter works in logical units,
    // which is why the rectangle below uses the unscaled size.
    pixmap.setDevicePixelRatio(device_pixel_ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF rect(0.0, 0.0, size.width(), size.height());
    if (palette != nullptr) {
        paint_theme_preview(painter, rect, *palette, backdrop);
        return pixmap;
    }
    // The dark miniature covers the whole picture first, then the light one is painted over the
    // lower-right triangle. Both passes use a null backdrop, so paint_backdrop(), which replaces
    // the clip, does not run and the triangle stays in force.
    paint_theme_preview(painter, rect, theme(ColorScheme::Dark), QImage());
    QPainterPath triangle;
    triangle.addPolygon(QPolygonF({rect.topRight(), rect.bottomRight(), rect.bottomLeft()}));
    triangle.closeSubpath();
    painter.setClipPath(triangle, Qt::ReplaceClip);
    paint_theme_preview(painter, rect, theme(ColorScheme::Light), QImage());
    return pixmap;
}

void ThemeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemePalette& palette = theme();
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    painter->save();
    const QRect r = option.rect;
    if (index.data(kThemeRowHeaderRole).toBool()) {
        QFont font = item.font;
        font.setWeight(QFont::Bold);
        painter->setFont(font);
        painter->setPen(palette.text_secondary);
        painter->drawText(QRect(QPoint(r.left() + 6, r.top()), QPoint(r.right() - 6, r.bottom() - 3)),
                          Qt::AlignLeft | Qt::AlignBottom, item.text);
        painter->restore();
        return;
    }
    const QString title = item.text;
    // With text and icon emptied, the style draws the row's background and selection state, and
    // the title is drawn further down in the theme's colours.
    item.text.clear();
    item.icon = QIcon();
    QStyle* style = item.widget != nullptr ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    // A row counts as enabled when both the view's state and the item's own flag say so.
    const bool enabled = (option.state & QStyle::State_Enabled) != 0 && (index.flags() & Qt::ItemIsEnabled) != 0;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPixmap picture = index.data(kThemeRowPictureRole).value<QPixmap>();
    if (!picture.isNull()) {
        painter->setOpacity(enabled ? 1.0 : 0.4);
        // QRect::bottom() is top + height - 1, so subtracting 39 centres a picture 40 high: a row
        // of 50 leaves (49 - 39) / 2 = 5 above it. The text starts at 80, which is 10 past the
        // picture's right edge.
        painter->drawPixmap(QRect(r.left() + 6, r.top() + (r.bottom() - r.top() - 39) / 2, 64, 40), picture);
        // Full opacity returns before the text is drawn, since disabled text has its own colour
        // and would otherwise be dimmed twice.
        painter->setOpacity(1.0);
    }
    QColor title_color = selected ? palette.list_selection_text : palette.text_primary;
    QColor subtitle_color = selected ? palette.list_selection_text : palette.text_secondary;
    if (!enabled) {
        title_color = palette.text_disabled;
        subtitle_color = palette.text_disabled;
    }
    const QString subtitle = index.data(kThemeRowSubtitleRole).toString();
    // With a subtitle, the title ends near the middle of the row. For a row from 0 to 49 it ends
    // at 44 - 20 = 24 and the subtitle starts at 20 + 6 = 26; one is aligned to the bottom and the
    // other to the top, so they sit close together.
    const int title_bottom = subtitle.isEmpty() ? r.bottom() - 5 : (r.bottom() - 5) - (r.bottom() - r.top() - 9) / 2;
    const QRect title_rect(QPoint(r.left() + 80, r.top() + 5), QPoint(r.right() - 6, title_bottom));
    painter->setFont(item.font);
    painter->setPen(title_color);
    painter->drawText(title_rect, Qt::AlignLeft | (subtitle.isEmpty() ? Qt::AlignVCenter : Qt::AlignBottom),
                      QFontMetrics(item.font).elidedText(title, Qt::ElideRight, title_rect.width()));
    if (!subtitle.isEmpty()) {
        const QFont font = subtitle_font(item.font);
        const QRect subtitle_rect(QPoint(r.left() + 80, r.top() + (r.bottom() - r.top() - 9) / 2 + 6),
                                  QPoint(r.right() - 6, r.bottom() - 5));
        painter->setFont(font);
        painter->setPen(subtitle_color);
        painter->drawText(subtitle_rect, Qt::AlignLeft | Qt::AlignTop,
                          QFontMetrics(font).elidedText(subtitle, Qt::ElideRight, subtitle_rect.width()));
    }
    painter->restore();
}

QSize ThemeListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int line = QFontMetrics(option.font).height();
    if (index.data(kThemeRowHeaderRole).toBool()) {
        return {option.rect.width(), line + 14};
    }
    // The minimum of 36 + 14 = 50 leaves room for the 40 high picture with 5 above and below, even
    // with a small font.
    return {option.rect.width(), std::max(2 * line, 36) + 14};
}

}  // namespace velmor::ui
