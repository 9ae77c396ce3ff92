/*
 * Paints the small pictures of the layer rows and builds the texts that go with them. Content
 * thumbnails are either drawn icons (artboard, folder, text, adjustment) or the layer's own pixels
 * sampled over a checkerboard; masks are sampled as grey pictures. The sampled kinds share one
 * path: a SampleFrame places the source within the document or crop, layer_thumbnail_extent fits
 * that frame into the requested size, and sample_index maps each thumbnail pixel back to a source
 * pixel. Nothing is cached here, so each call paints anew.
 */
#include "ui/panels/layer_thumbnails_p.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/adjustment_settings.h"
#include "core/edit/artboards.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "formats/psd/adjustment_blocks.h"
#include "ui/dialogs/blend_mode_names.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/panels/adjustment_thumbnail_symbols.h"
#include "ui/panels/layer_row_decorations_p.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Icons are laid out in a square of 28 by 28 units and scaled to the wanted size: at 56 pixels one
// unit covers two.
constexpr double kGlyphUnits = 28.0;

QString tr_object(const char* text) { return QCoreApplication::translate("QObject", text); }

QPen solid_pen(const QColor& color, double width) {
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QPixmap transparent_square(int s) {
    QPixmap pixmap(s, s);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The scale stays on the painter for whatever is drawn next; a caller that needs pixel coordinates
// again must save and restore around it.
void scale_to_glyph_square(QPainter& painter, int s) {
    painter.scale(static_cast<double>(s) / kGlyphUnits, static_cast<double>(s) / kGlyphUnits);
}

// The weights add up to 1, so the result stays within 0 to 255 like the channels.
int luma(const QColor& color) {
    return static_cast<int>(std::lround(0.2126 * color.red() + 0.7152 * color.green() + 0.0722 * color.blue()));
}

// A one-pixel outline reaches one pixel past the rectangle's width, hence s - 1: at 28 it covers
// pixels 0 to 27. Callers draw it unscaled and with antialiasing off to keep it sharp.
void draw_inner_frame(QPainter& painter, int s) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(solid_pen(theme().layer_thumbnail_border, 1));
    painter.drawRect(0, 0, s - 1, s - 1);
}

QPixmap artboard_thumbnail(const Layer& layer, int s) {
    QPixmap pixmap = transparent_square(s);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    scale_to_glyph_square(painter, s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawRect(QRectF(5.7, 9, 19, 15));
    const QRectF board(4.5, 7.8, 19, 15);
    const auto paper = artboard_background_rgba(*layer.artboard());
    if (paper.has_value()) {
        painter.setBrush(QColor((*paper)[0], (*paper)[1], (*paper)[2]));
        painter.drawRect(board);
    } else {
        // An artboard without a background colour shows a checkerboard of 4 by 3 cells, each 4.75
        // by 5 units, which fills the 19 by 15 board exactly.
        const double cell_w = board.width() / 4.0;
        const double cell_h = board.height() / 3.0;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                painter.setBrush((row + column) % 2 == 0 ? QColor(236, 236, 236) : QColor(188, 188, 188));
                painter.drawRect(QRectF(board.x() + column * cell_w, board.y() + row * cell_h, cell_w, cell_h));
            }
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(solid_pen(QColor(40, 44, 50), 1));
    painter.drawRect(board);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(116, 192, 255));
    painter.drawRoundedRect(QRectF(4.5, 3.6, 10, 2.8), 1.2, 1.2);
    return pixmap;
}

QPixmap folder_thumbnail(int s) {
    QPixmap pixmap = transparent_square(s);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    scale_to_glyph_square(painter, s);
    QPainterPath back_outline;
    back_outline.moveTo(4.6, 23.2);
    back_outline.lineTo(4.6, 9.2);
    back_outline.quadTo(4.6, 7.7, 6.1, 7.7);
    back_outline.lineTo(11.8, 7.7);
    back_outline.lineTo(14, 5);
    back_outline.lineTo(23, 5);
    back_outline.quadTo(24.6, 5, 24.6, 6.6);
    back_outline.lineTo(24.6, 23.2);
    back_outline.closeSubpath();
    QPainterPath back_panel;
    back_panel.moveTo(4.6, 22.6);
    back_panel.lineTo(4.6, 9);
    back_panel.quadTo(4.6, 7.6, 6, 7.6);
    back_panel.lineTo(11.9, 7.6);
    back_panel.lineTo(14.2, 4.8);
    back_panel.lineTo(22.7, 4.8);
    back_panel.quadTo(24.2, 4.8, 24.2, 6.3);
    back_panel.lineTo(24.2, 22.6);
    back_panel.closeSubpath();
    QPainterPath flap;
    flap.moveTo(3.7, 13.4);
    flap.lineTo(25.2, 13.4);
    flap.lineTo(22.9, 23.3);
    flap.quadTo(22.6, 24.6, 21.1, 24.6);
    flap.lineTo(5.4, 24.6);
    flap.quadTo(4.2, 24.6, 3.9, 23.3);
    flap.closeSubpath();
    QPainterPath pocket;
    pocket.moveTo(5.7, 15.4);
    pocket.lineTo(23, 15.4);
    pocket.lineTo(21.3, 22.3);
    pocket.lineTo(6.3, 22.3);
    pocket.closeSubpath();

    // Painted from back to front: shadow, back panel, flap, pocket, highlight, then the two
    // outlines. Each step covers part of the one before, so the order matters.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawPath(back_outline.translated(1.2, 1.4));
    QLinearGradient panel_gradient(QPointF(5, 5), QPointF(24, 22));
    panel_gradient.setColorAt(0, QColor(255, 218, 105));
    panel_gradient.setColorAt(1, QColor(190, 128, 32));
    painter.setBrush(panel_gradient);
    painter.drawPath(back_panel);
    painter.setBrush(QColor(246, 200, 84));
    painter.drawPath(flap);
    QLinearGradient pocket_gradient(QPointF(5, 14), QPointF(23, 23));
    pocket_gradient.setColorAt(0, QColor(104, 76, 31));
    pocket_gradient.setColorAt(1, QColor(56, 46, 29));
    painter.setBrush(pocket_gradient);
    painter.drawPath(pocket);
    painter.fillRect(QRectF(6, 14.6, 17.1, 1), QColor(255, 233, 132));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(solid_pen(QColor(255, 223, 108), 1));
    painter.drawPath(back_panel);
    painter.setPen(solid_pen(QColor(255, 231, 132), 1));
    painter.drawPath(flap);
    return pixmap;
}

// Draws a "T" twice over: first on a scratch image to measure its visible pixels, then on the
// pixmap at the position which centres them. The frame comes before antialiasing is switched on.
QPixmap text_thumbnail(const Layer& layer, int s, bool show_font_warning) {
    const QColor background(35, 38, 44);
    QPixmap pixmap(s, s);
    pixmap.fill(background);
    QPainter painter(&pixmap);
    draw_inner_frame(painter, s);
    painter.setRenderHint(QPainter::Antialiasing, true);

    QColor color(238, 244, 252);
    if (const auto found = layer.metadata().find("velmor.text.color"); found != layer.metadata().end()) {
        const QColor parsed = QColor::fromString(QString::fromStdString(found->second));
        // The layer's colour is used only if it stands out from the background, whose luma is 38.
        // A grey of 134 is 96 away and is kept; a grey of 128 is 90 away, so the light default
        // stays.
        if (parsed.isValid() && std::abs(luma(parsed) - luma(background)) >= 96) {
            color = parsed;
        }
    }
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    // About five sevenths of the thumbnail, rounded: 28 gives 143 / 7 = 20. Small sizes stop at 6,
    // which also keeps the value above zero, as QFont requires.
    int pixel_size = (5 * s + 3) / 7;
    if (pixel_size < 7) {
        pixel_size = 6;
    }
    font.setPixelSize(pixel_size);

    // The glyph's visible ink is centred, whatever the font's metrics.
    QImage ink(2 * s, 2 * s, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which the scan below would take for ink. The image is
    // twice the thumbnail's size, so a glyph reaching outside its usual box still has room.
    ink.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image's pixels are read.
        QPainter ink_painter(&ink);
        ink_painter.setRenderHint(QPainter::Antialiasing, true);
        ink_painter.setRenderHint(QPainter::TextAntialiasing, true);
        ink_painter.setFont(font);
        ink_painter.setPen(Qt::white);
        ink_painter.drawText(QPoint(s / 2, s + s / 2), QStringLiteral("T"));
    }
    // The bounds start inside out, so an image without ink leaves right below left and the test
    // after the scan fails.
    int left = ink.width();
    int top = ink.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < ink.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
        for (int x = 0; x < ink.width(); ++x) {
            // Fainter pixels are left out, so the soft fringe of antialiasing does not widen the
            // measured box.
            if (qAlpha(line[x]) >= 33) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Used as it stands when the font drew nothing measurable.
    QPoint origin(s / 2, s + s / 2);
    if (right >= left && bottom >= top) {
        const int ink_width = right - left + 1;
        const int ink_height = bottom - top + 1;
        // Moves the drawing origin by the ink's offset from it. With s = 28 and ink in columns 18
        // to 31, the width is 14 and x = 14 + 7 - 18 = 3; the ink starts 4 right of the origin, so
        // it fills columns 7 to 20 with 7 free on either side.
        origin = QPoint(s / 2 + (s - ink_width) / 2 - left, s + s / 2 + (s - ink_height) / 2 - top);
    }
    painter.setFont(font);
    painter.setPen(QColor(12, 14, 18, 180));
    // The dark copy goes first, one pixel down and right, so that it shows as a shadow behind the
    // letter.
    painter.drawText(origin + QPoint(1, 1), QStringLiteral("T"));
    painter.setPen(color);
    painter.drawText(origin, QStringLiteral("T"));

    // The flag is tested first, which spares the font lookup when no warning is wanted. From here
    // on the painter works in glyph units, so drawing in pixels must come before this block.
    if (show_font_warning && !missing_text_families_for_layer(layer).isEmpty()) {
        scale_to_glyph_square(painter, s);
        painter.setBrush(theme().icon_warning);
        painter.setPen(QPen(QBrush(background), 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.drawPolygon(QPolygonF({QPointF(19, 12), QPointF(26, 26), QPointF(12, 26)}));
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRect(QRectF(18, 16.5, 2, 4.5));
        painter.drawRect(QRectF(18, 22, 2, 2));
    }
    return pixmap;
}

// The index is the numeric value of the adjustment kind, so the table's order is tied to that
// enum. Values outside 0 to 15, such as the -1 passed for unreadable settings, get a neutral
// blue-grey.
QColor adjustment_accent(int kind_index) {
    static constexpr std::array<std::array<int, 3>, 16> kAccents{{
        {115, 180, 255}, {130, 210, 155}, {215, 135, 255}, {245, 190, 100}, {200, 205, 212}, {95, 205, 215},
        {235, 128, 118}, {250, 225, 120}, {255, 170, 110}, {150, 200, 120}, {240, 160, 90}, {200, 120, 200},
        {190, 190, 190}, {110, 190, 220}, {230, 140, 170}, {255, 115, 150},
    }};
    if (kind_index < 0 || kind_index > 15) {
        return {145, 175, 215};
    }
    const auto& rgb = kAccents[static_cast<std::size_t>(kind_index)];
    return {rgb[0], rgb[1], rgb[2]};
}

// The shared construction of adjustment and placeholder pictures; `symbol`
// paints in the 28-unit square.
template <typename Symbol>
QPixmap adjustment_picture(int s, const QColor& accent, Symbol&& symbol) {
    QPixmap pixmap(s, s);
    pixmap.fill(QColor(35, 41, 50));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The saved state brackets the scaled drawing, including whatever the symbol changes on the
    // painter. The frame afterwards is in pixels again and must not be blurred.
    painter.save();
    scale_to_glyph_square(painter, s);
    draw_adjustment_thumbnail_background(painter);
    painter.fillRect(QRectF(0, 0, 28, 4), accent);
    painter.fillRect(QRectF(0, 4, 4, 24), accent.darker(118));
    symbol(painter);
    painter.restore();
    painter.setRenderHint(QPainter::Antialiasing, false);
    draw_inner_frame(painter, s);
    return pixmap;
}

QPixmap adjustment_layer_thumbnail(const Layer& layer, int s) {
    const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer);
    const QColor accent = adjustment_accent(settings ? static_cast<int>(settings->kind) : -1);
    return adjustment_picture(s, accent, [&](QPainter& painter) {
        if (settings) {
            draw_adjustment_kind_thumbnail_symbol(painter, *settings, accent);
            return;
        }
        // Without readable settings the picture is a disc, half light and half dark. The clip
        // rounds the two rectangles, and the ring drawn after it covers the disc's rim from 6 to 8
        // units.
        QPainterPath disc;
        disc.addEllipse(QRectF(6, 6, 16, 16));
        painter.save();
        painter.setClipPath(disc);
        painter.fillRect(QRectF(6, 6, 8, 16), QColor(238, 243, 248));
        painter.fillRect(QRectF(14, 6, 8, 16), QColor(31, 37, 46));
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(solid_pen(accent.lighter(135), 2));
        painter.drawEllipse(QRectF(7, 7, 14, 14));
    });
}

// Opaque RGB picture in the row checkerboard: grey in the top-left cell.
QImage checkerboard(QSize extent, int s) {
    QImage image(extent, QImage::Format_RGB888);
    // The cell depends on the requested size, not on the picture's shape, so wide and tall
    // thumbnails of one size have equal cells: 28 gives 7, while 8 would give 2 and is raised to
    // 3.
    const int cell = std::max(3, (s + 2) / 4);
    for (int y = 0; y < extent.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < extent.width(); ++x) {
            const uchar level = ((x / cell + y / cell) % 2 == 1) ? 255 : 204;
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = level;
        }
    }
    return image;
}

QImage filled_gray(QSize extent, int level) {
    QImage image(extent, QImage::Format_RGB888);
    image.fill(QColor(level, level, level));
    return image;
}

// Expects an RGB888 image, three bytes per pixel, and a position inside it; neither is checked.
void put_gray(QImage& image, int x, int y, int level) {
    uchar* pixel = image.scanLine(y) + 3 * x;
    pixel[0] = pixel[1] = pixel[2] = static_cast<uchar>(level);
}

// Nearest-neighbour sample positions by truncation: source = trunc(i / n · extent) − offset.
int sample_index(int i, int n, int extent, int offset) {
    // The offset is taken off after truncation. For i = 10, n = 28, extent 1000 and offset 100 the
    // result is 357 - 100 = 257. Truncating last would pull a position of -0.5 to 0 and smear the
    // source's first pixel beyond its edge; callers test for negative results instead.
    return static_cast<int>(std::trunc(static_cast<double>(i) / n * extent)) - offset;
}

QPixmap framed(const QImage& image, bool disabled_cross) {
    QPixmap pixmap = QPixmap::fromImage(image);
    QPainter painter(&pixmap);
    draw_thumbnail_frame(painter, image.size());
    if (disabled_cross) {
        draw_thumbnail_disabled_cross(painter, image.size());
    }
    return pixmap;
}

struct SampleFrame {
    int width = 0;   // the extent the thumbnail pictures
    int height = 0;
    int offset_x = 0;  // the source's top-left within that extent
    int offset_y = 0;
};

// The document (or the crop) with the source placed at `origin` in it.
SampleFrame document_frame(SampleFrame frame, int width, int height, Rect origin,
                           const std::optional<Rect>& crop) {
    // Offsets are relative to the pictured area, so a crop shifts them by its own corner. A source
    // at (100, 50) with a crop at (80, 40) ends up at (20, 10). An empty crop is ignored and the
    // whole document is pictured.
    frame.offset_x = origin.x;
    frame.offset_y = origin.y;
    frame.width = width;
    frame.height = height;
    if (crop.has_value() && !crop->empty()) {
        frame.width = crop->width;
        frame.height = crop->height;
        frame.offset_x -= crop->x;
        frame.offset_y -= crop->y;
    }
    return frame;
}

std::uint8_t coverage8(const PixelBuffer& buffer, int x, int y) {
    if (buffer.format().depth == BitDepth::u8) {
        return *buffer.pixel(x, y);
    }
    // Deeper formats come as a float with 1.0 for full coverage; the clamp keeps values beyond
    // that range from wrapping round in eight bits.
    return static_cast<std::uint8_t>(std::clamp(std::lround(coverage_at(buffer, x, y) * 255.0f), 0L, 255L));
}

bool is_coverage_buffer(const PixelBuffer& buffer) {
    return !buffer.empty() && buffer.format().channel_count == 1;
}

// Pictures the layer where it lies in the document or crop; without a usable document size, the
// layer alone fills the thumbnail. Parts the source does not reach keep the checkerboard, as does
// the whole picture for a buffer with fewer than three channels.
QPixmap sampled_thumbnail(const Layer& layer, int width, int height, const std::optional<Rect>& crop, int s) {
    const PixelBuffer& buffer = layer.pixels();
    SampleFrame frame;
    if (!buffer.empty()) {
        frame.width = buffer.width();
        frame.height = buffer.height();
    } else {
        frame.width = layer.bounds().width;
        frame.height = layer.bounds().height;
    }
    if (width >= 1 && height >= 1) {
        frame = document_frame(frame, width, height, layer_pixel_bounds(layer), crop);
    }
    const QSize extent = layer_thumbnail_extent(frame.width, frame.height, s);
    QImage image = checkerboard(extent, s);
    if (!buffer.empty() && buffer.format().channel_count >= 3) {
        const bool direct = buffer.format().depth == BitDepth::u8;
        const int channels = buffer.format().channel_count;
        for (int y = 0; y < extent.height(); ++y) {
            const int sy = sample_index(y, extent.height(), frame.height, frame.offset_y);
            if (sy < 0 || sy >= buffer.height()) {
                continue;
            }
            uchar* line = image.scanLine(y);
            for (int x = 0; x < extent.width(); ++x) {
                const int sx = sample_index(x, extent.width(), frame.width, frame.offset_x);
                if (sx < 0 || sx >= buffer.width()) {
                    continue;
                }
                // Eight-bit pixels are read straight from the buffer, and without a fourth channel
                // they count as opaque. Other depths go through a conversion to displayable
                // eight-bit values.
                std::array<std::uint8_t, 4> rgba{};
                if (direct) {
                    const std::uint8_t* source = buffer.pixel(sx, sy);
                    rgba = {source[0], source[1], source[2], channels >= 4 ? source[3] : std::uint8_t{255}};
                } else {
                    rgba = display_rgba8_at(buffer, sx, sy);
                }
                const int alpha = rgba[3];
                for (int c = 0; c < 3; ++c) {
                    // Ordinary blending over the checkerboard, rounded down: 200 at alpha 128 over
                    // 204 gives (25600 + 25908) / 255 = 201.
                    line[3 * x + c] = static_cast<uchar>((rgba[c] * alpha + line[3 * x + c] * (255 - alpha)) / 255);
                }
            }
        }
    }
    return framed(image, false);
}

}  // namespace

// Fits the longer side to the size and rounds the other, never below one pixel: 1000 by 333 at 28
// becomes 28 by 9, and 1000 by 10 becomes 28 by 1. Missing dimensions give a full square, so
// callers always get an extent they can paint.
QSize layer_thumbnail_extent(int width, int height, int size) {
    const int s = std::max(size, 1);
    if (width < 1 || height < 1) {
        return {s, s};
    }
    // 64-bit arithmetic, because the side times the size can exceed an int for very large
    // documents.
    const long long m = std::max(width, height);
    const auto side = [&](long long extent) {
        return static_cast<int>(std::max<long long>(1, (extent * s + m / 2) / m));
    };
    return {side(width), side(height)};
}

// The first matching test decides the picture, so the artboard and text tests stand ahead of the
// broader ones. Sampling the pixels is what remains when no icon applies.
QPixmap layer_content_thumbnail(const Layer& layer, int width, int height, const std::optional<Rect>& crop,
                                bool show_font_warning, int size) {
    const int s = std::max(size, 1);
    if (layer_is_artboard(layer)) {
        return artboard_thumbnail(layer, s);
    }
    if (layer.kind() == LayerKind::group) {
        return folder_thumbnail(s);
    }
    if (layer_is_text(layer)) {
        return text_thumbnail(layer, s, show_font_warning);
    }
    if (layer.kind() == LayerKind::pixel) {
        // A pixel layer can stand for an adjustment that has only a placeholder here; it gets a
        // symbol with a grey accent in place of its pixels.
        if (const std::string_view placeholder = adjustment_placeholder_kind(layer); !placeholder.empty()) {
            return adjustment_picture(s, QColor(120, 126, 136), [placeholder](QPainter& painter) {
                draw_placeholder_adjustment_thumbnail_symbol(painter, placeholder);
            });
        }
    }
    if (layer.kind() == LayerKind::adjustment) {
        return adjustment_layer_thumbnail(layer, s);
    }
    return sampled_thumbnail(layer, width, height, crop, s);
}

// Gives a null pixmap when the layer has no mask. Otherwise the picture starts in the mask's
// default colour, and the samples overwrite it only where the mask's buffer reaches.
QPixmap layer_mask_thumbnail(const Layer& layer, int width, int height, const std::optional<Rect>& crop,
                             int size) {
    if (!layer.mask().has_value()) {
        return {};
    }
    const int s = std::max(size, 1);
    const LayerMask& mask = *layer.mask();
    const bool coverage = is_coverage_buffer(mask.pixels);
    SampleFrame frame;
    // Without a usable single-channel buffer the layer's own size sets the shape, and the picture
    // stays one flat grey. A known document size then replaces either choice.
    if (coverage) {
        frame.width = mask.pixels.width();
        frame.height = mask.pixels.height();
    } else if (!layer.pixels().empty()) {
        frame.width = layer.pixels().width();
        frame.height = layer.pixels().height();
    } else {
        frame.width = layer.bounds().width;
        frame.height = layer.bounds().height;
    }
    if (width > 0 && height > 0) {
        frame = document_frame(frame, width, height, mask.bounds, crop);
    }
    const QSize extent = layer_thumbnail_extent(frame.width, frame.height, s);
    QImage image = filled_gray(extent, mask.default_color);
    if (coverage) {
        for (int y = 0; y < extent.height(); ++y) {
            const int sy = sample_index(y, extent.height(), frame.height, frame.offset_y);
            if (sy < 0 || sy >= mask.pixels.height()) {
                continue;
            }
            for (int x = 0; x < extent.width(); ++x) {
                const int sx = sample_index(x, extent.width(), frame.width, frame.offset_x);
                if (sx >= 0 && sx < mask.pixels.width()) {
                    put_gray(image, x, y, coverage8(mask.pixels, sx, sy));
                }
            }
        }
    }
    return framed(image, mask.disabled);
}

// Like the pixel mask's picture, but outside the raster the coverage is zero, so the area counts
// as hidden. Without a document size, or with a raster that is not 8-bit grey, the picture stays
// black.
QPixmap layer_vector_mask_thumbnail(const LayerVectorMask& mask, int width, int height,
                                    const std::optional<Rect>& crop, int size) {
    const int s = std::max(size, 1);
    SampleFrame frame{width, height, 0, 0};
    if (width > 0 && height > 0) {
        frame = document_frame(frame, width, height, mask.raster_bounds, crop);
    }
    const QSize extent = layer_thumbnail_extent(frame.width, frame.height, s);
    QImage image = filled_gray(extent, 0);
    const PixelBuffer& raster = mask.raster;
    if (!raster.empty() && raster.format() == PixelFormat::gray8() && width > 0 && height > 0) {
        const int d = mask.density;
        for (int y = 0; y < extent.height(); ++y) {
            const int sy = sample_index(y, extent.height(), frame.height, frame.offset_y);
            for (int x = 0; x < extent.width(); ++x) {
                const int sx = sample_index(x, extent.width(), frame.width, frame.offset_x);
                const bool inside = sx >= 0 && sy >= 0 && sx < raster.width() && sy < raster.height();
                const int o = inside ? *raster.pixel(sx, sy) : 0;
                // Density below 255 lifts the dark end and leaves white alone. At 128, coverage 0
                // shows as 127 and coverage 255 as 127 + 128 = 255.
                put_gray(image, x, y, d == 255 ? o : 255 - d + (o * d) / 255);
            }
        }
    }
    return framed(image, mask.disabled);
}

// Returns the text of the first case that matches, so the order of the tests is part of the
// result. The placeholder test comes before those on the layer's kind, since such a layer would
// otherwise be described as an ordinary one.
QString layer_content_thumbnail_tooltip(const Layer& layer, bool mention_font_problems) {
    TextFontProblems problems;
    const bool text = layer_is_text(layer);
    // The font lookup runs only for text layers and only on request. Otherwise both lists stay
    // empty, and a text layer falls through to the plain wording.
    if (mention_font_problems && text) {
        problems = text_font_problems_for_layer(layer);
    }
    if (const std::string_view placeholder = adjustment_placeholder_kind(layer); !placeholder.empty()) {
        const std::vector<psd::AdjustmentPlaceholderValue> values = psd::adjustment_placeholder_values(layer);
        QString detail;
        // The value count must equal the number of places in the text. On a mismatch the detail
        // stays empty and the shorter message is used, so no unfilled "%3" can show.
        if (placeholder == "grain" && values.size() == 3) {
            detail = tr_object("Amount %1, Size %2, Roughness %3");
        } else if (placeholder == "clarity_dehaze" && values.size() == 2) {
            detail = tr_object("Clarity %1, Dehaze %2");
        } else if (placeholder == "color_vibrance" && values.size() == 4) {
            detail = tr_object("Temperature %1, Tint %2, Vibrance %3, Saturation %4");
        }
        const QString name = adjustment_placeholder_display_name(placeholder);
        if (detail.isEmpty()) {
            return tr_object(
                       "%1 adjustment from Photoshop. Velmor cannot apply it yet: it has no effect here and is saved "
                       "unchanged.")
                .arg(name);
        }
        // Each call fills the lowest-numbered place left, so the values must come in the order the
        // text names them: the first goes to %1, the next to %2.
        for (const psd::AdjustmentPlaceholderValue& value : values) {
            detail = detail.arg(value.value);
        }
        return tr_object(
                   "%1 adjustment from Photoshop (%2). Velmor cannot apply it yet: it has no effect here and is "
                   "saved unchanged.")
            .arg(name, detail);
    }
    if (layer_is_artboard(layer)) {
        return tr_object("Artboard");
    }
    if (layer.kind() == LayerKind::group) {
        return tr_object("Folder layer");
    }
    if (layer.kind() == LayerKind::adjustment) {
        const auto found = layer.metadata().find("velmor.adjustment.type");
        const std::optional<AdjustmentKind> kind =
            found == layer.metadata().end() ? std::nullopt : adjustment_kind_from_key(found->second);
        // A missing type entry and an unknown key both end here, with the general name.
        if (!kind.has_value()) {
            return tr_object("Adjustment Layer");
        }
        const std::string_view name = adjustment_display_name(*kind);
        // The copy into a std::string supplies the terminating zero that translate() needs and a
        // string_view does not promise.
        return tr_object("%1 adjustment layer")
            .arg(QCoreApplication::translate("QObject", std::string(name).c_str()));
    }
    const QString separator = QStringLiteral(", ");
    const QString missing = problems.missing_families.join(separator);
    const QString glyphless = problems.unsupported_families.join(separator);
    if (!missing.isEmpty() && !glyphless.isEmpty()) {
        // One call fills both places, so a family named with "%2" stays as written.
        return tr_object("Text layer. Font is missing on this computer: %1. No glyphs for this text in: %2.")
            .arg(missing, glyphless);
    }
    if (!glyphless.isEmpty()) {
        return tr_object("Text layer. No glyphs for this text in: %1.").arg(glyphless);
    }
    if (!missing.isEmpty()) {
        return tr_object("Text layer. Font is missing on this computer: %1.").arg(missing);
    }
    if (text) {
        return tr_object("Text layer");
    }
    if (layer_is_smart_object(layer)) {
        return tr_object("Smart object thumbnail");
    }
    if (layer_is_fill_layer(layer)) {
        return tr_object("Fill layer. Double-click to edit its settings.");
    }
    if (layer_is_vector_shape(layer)) {
        return tr_object("Shape layer thumbnail");
    }
    return tr_object("Layer thumbnail");
}

// Joins the parts with two spaces, as in "Normal  50%  mask  clipped". The opacity is a fraction
// rounded to whole percent, so 0.333 shows as 33; the last % in the pattern is a literal sign.
QString layer_row_details_text(const Layer& layer, bool clipped) {
    const long long opacity = std::llround(static_cast<double>(layer.opacity()) * 100.0);
    QString text = QStringLiteral("%1  %2%").arg(blend_mode_name(layer.blend_mode()), QString::number(opacity));
    if (layer.mask().has_value()) {
        text += QStringLiteral("  ") + tr_object("mask");
    }
    if (clipped) {
        text += QStringLiteral("  ") + tr_object("clipped");
    }
    return text;
}

// Qt shows a tooltip as rich text when it looks like markup, so a name such as "<b>Logo</b>" would
// lose its tags. Text that does not look like markup is returned unchanged.
QString tooltip_shown_as_typed(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    // Escaping comes first, or the line breaks added next would be escaped too. The paragraph
    // style keeps runs of spaces, which rich text would otherwise collapse.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<p style=\"white-space:pre\">") + escaped + QStringLiteral("</p>");
}

}  // namespace velmor::ui
