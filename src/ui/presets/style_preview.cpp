/*
 * Draws a layer style by running the real compositor on a two-layer document: a gradient card
 * below and a sample shape above that carries the style. QPainter draws both as images, which are
 * copied into pixel buffers for the document; the flattened result is copied back into an image,
 * framed and turned into a pixmap. Two small functions at the end choose the display text for
 * style and folder names.
 */
#include "ui/presets/style_preview.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include "core/model/builtin_style_presets.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "render/compositor.h"
#include "ui/presets/photo_texture_patterns.h"
#include "ui/presets/preset_helpers.h"
#include "ui/presets/style_library.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

const QColor kSampleColor(0x3a, 0x3e, 0x45);

// Rows are copied one at a time because image and buffer may pad their rows differently. RGBA8888
// fixes the byte order as R, G, B, A on any machine. An empty image gives nullopt.
std::optional<PixelBuffer> rgba_buffer_from_image(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::nullopt;
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) {
        return std::nullopt;
    }
    PixelBuffer buffer(rgba.width(), rgba.height(), PixelFormat::rgba8());
    const std::size_t row_bytes = static_cast<std::size_t>(rgba.width()) * 4;
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(buffer.row(y).data(), rgba.constScanLine(y), row_bytes);
    }
    return buffer;
}

bool has_visible_pixel(const PixelBuffer& buffer) {
    for (int y = 0; y < buffer.height(); ++y) {
        const auto row = std::as_const(buffer).row(y);
        // Steps through the alpha bytes at 3, 7, 11 and so on. Alpha must exceed 16, so a faint
        // trace does not count as a drawn glyph.
        for (std::size_t x = 3; x < row.size(); x += 4) {
            if (row[x] > 16) {
                return true;
            }
        }
    }
    return false;
}

std::optional<PixelBuffer> sample_buffer(int b, StylePreviewSample sample) {
    QImage image(b, b, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (sample == StylePreviewSample::square) {
        // Integer margins keep the square on whole pixels: b = 100 leaves 24 on each side and a
        // square of 52.
        const int m = 24 * b / 100;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRect(m, m, b - 2 * m, b - 2 * m), kSampleColor);
        painter.end();
        return rgba_buffer_from_image(image);
    }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        QFont font = QGuiApplication::font();
        font.setWeight(QFont::Bold);
        font.setPixelSize(11 * b / 20);
        painter.setFont(font);
        painter.setPen(kSampleColor);
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Aa"));
    }
    std::optional<PixelBuffer> buffer = rgba_buffer_from_image(image);
    // drawText() reports no failure, so the pixels themselves have to tell whether a glyph
    // appeared.
    if (buffer && has_visible_pixel(*buffer)) {
        return buffer;
    }
    // Without a usable font the sample is a rounded square.
    image.fill(Qt::transparent);
    {
        const int m = 30 * b / 100;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kSampleColor);
        painter.drawRoundedRect(QRectF(m, m, b - 2 * m, b - 2 * m), 6, 6, Qt::AbsoluteSize);
    }
    return rgba_buffer_from_image(image);
}

}  // namespace

QPixmap render_style_preview(const LayerStyle& style, const std::optional<psd::AslBlendSettings>& blend,
                             std::span<const PatternResource> patterns, int size, StylePreviewSample sample) {
    const int b = size >= 25 ? size : 24;
    QImage card(b, b, QImage::Format_RGBA8888);
    {
        QLinearGradient gradient(0, 0, 0, b);
        gradient.setColorAt(0, QColor(0xb9, 0xbe, 0xc6));
        gradient.setColorAt(1, QColor(0x87, 0x8d, 0x96));
        QPainter painter(&card);
        // A new QImage has undefined pixels; the opaque gradient covers the whole card.
        painter.fillRect(card.rect(), gradient);
    }
    const std::optional<PixelBuffer> sample_pixels = sample_buffer(b, sample);
    const std::optional<PixelBuffer> card_pixels = rgba_buffer_from_image(card);
    if (!sample_pixels || !card_pixels) {
        return {};
    }
    QImage image;
    try {
        Document document(b, b, PixelFormat::rgba8());
        document.add_layer(Layer(1, "card", *card_pixels));
        // Added after the card, so it lies on top and its blending has something to act on. The
        // pointer is used before anything else is added to the document.
        Layer* layer = document.add_layer(Layer(2, "sample", *sample_pixels));
        layer->layer_style() = style;
        if (blend) {
            // Percent becomes a fraction after clamping, so 75 gives 0.75 and a stray 140 gives
            // 1.0. Without blend the layer keeps its defaults.
            layer->set_opacity(static_cast<float>(std::clamp(blend->opacity, 0, 100)) / 100.0f);
            layer->set_fill_opacity(static_cast<float>(std::clamp(blend->fill_opacity, 0, 100)) / 100.0f);
            layer->set_blend_mode(blend->blend_mode);
            (void)layer->set_blend_if(blend->blend_if, false);
        }
        PatternStore& store = document.metadata().pattern_store;
        for (const PatternResource& pattern : patterns) {
            store.adopt(pattern);
        }
        std::vector<std::string> ids;
        // Runs after the supplied patterns are in the store, so the lookup below finds just the
        // gaps. An id found in neither place is skipped.
        collect_referenced_pattern_ids(style, ids);
        for (const std::string& id : ids) {
            if (store.find(id) == nullptr) {
                if (std::optional<PatternResource> builtin = bundled_pattern_resource(id)) {
                    store.adopt(*builtin);
                }
            }
        }
        const PixelBuffer flat = Compositor{}.flatten_rgb8(document, nullptr);
        if (flat.empty() || flat.width() <= 0 || flat.height() <= 0) {
            return {};
        }
        image = QImage(flat.width(), flat.height(), QImage::Format_RGB888);
        // QImage aligns its scan lines to 4 bytes, so one block copy would drift: at width 25, 75
        // bytes of pixels sit in a 76-byte line.
        const std::size_t row_bytes = static_cast<std::size_t>(flat.width()) * 3;
        for (int y = 0; y < flat.height(); ++y) {
            std::memcpy(image.scanLine(y), flat.row(y).data(), row_bytes);
        }
    } catch (const std::exception&) {
        return {};
    }
    {
        QPainter painter(&image);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
        // A one-pixel outline reaches one pixel past the given width and height, hence the - 1. It
        // is drawn after flattening so that the style cannot cover it.
        painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
    }
    if (size <= 23) {
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return QPixmap::fromImage(image);
}

QString style_library_entry_display_name(const StyleLibraryEntry& entry) {
    // The style id finds the built-in row, so another style that merely has the same name is not
    // translated, and a renamed built-in falls through to its own name.
    if (const BuiltinStylePreset* row = find_builtin_style_preset(presets::utf8_from_qstring(entry.style_id))) {
        if (entry.name == QString::fromUtf8(row->name)) {
            return translate_data_text(row->name);
        }
    }
    return entry.name;
}

QString style_preset_folder_display_name(const char* folder) {
    return without_direction_isolates(translate_data_text(folder));
}

}  // namespace velmor::ui
