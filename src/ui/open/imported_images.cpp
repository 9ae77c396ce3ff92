#include "ui/open/imported_images.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

#include "formats/animation_frames.h"
#include "formats/content_sniffing.h"
#include "formats/gif/gif_encoder.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

constexpr double kUnstatedPpi = 72.0;

std::string frame_word(int frame) {
    return plain_utf8(QCoreApplication::translate("QObject", "Frame %1").arg(frame));
}

}  // namespace

void apply_imported_image_density(Document& document, std::span<const std::uint8_t> bytes, const QImage& image) {
    double x = kUnstatedPpi;
    double y = kUnstatedPpi;
    if (const auto stored = formats::probe_image_density(bytes).density) {
        x = stored->x_ppi;
        y = stored->y_ppi;
    } else if (const auto stated = explicit_qimage_density_ppi(image)) {
        x = stated->first;
        y = stated->second;
    }
    document.print_settings().horizontal_resolution = x;
    document.print_settings().vertical_resolution = y;
}

std::optional<Document> document_from_frames(const std::vector<QImage>& images, const std::vector<std::string>& names,
                                             bool reverse, bool all_visible) {
    if (images.size() != names.size()) {
        throw std::invalid_argument("Every frame needs a name");
    }
    if (images.empty()) {
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    for (const QImage& image : images) {
        width = std::max(width, image.width());
        height = std::max(height, image.height());
    }
    Document document(width, height, PixelFormat::rgba8());
    std::vector<std::size_t> order(images.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = reverse ? order.size() - 1 - i : i;
    }
    std::uint64_t first_id = 0;
    for (const std::size_t index : order) {
        QImage canvas(width, height, QImage::Format_RGBA8888);
        canvas.fill(Qt::transparent);
        const QImage frame = images[index].convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < frame.height(); ++y) {
            std::copy_n(frame.constScanLine(y), std::size_t(frame.width()) * 4, canvas.scanLine(y));
        }
        PixelBuffer pixels = pixels_from_image_rgba(canvas);
        if (pixels.empty()) {
            throw std::bad_alloc();
        }
        Layer* layer = document.add_pixel_layer(names[index], std::move(pixels));
        layer->set_visible(all_visible || index == 0);
        if (index == 0) {
            first_id = layer->id();
        }
    }
    document.set_active_layer(first_id);
    return document;
}

std::string imported_frame_name(int frame, unsigned duration_ms) {
    return frame_word(frame) + " " + animation::format_delay_seconds_token(duration_ms);
}

std::string imported_gif_frame_name(int frame, std::uint16_t delay_cs) {
    return frame_word(frame) + " " + gif::format_delay_seconds_token(delay_cs);
}

}  // namespace velmor::ui
