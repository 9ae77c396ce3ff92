/*
 * Builds documents from already decoded images. Density is settled in order of trust: what the
 * file's bytes say, then what the decoded image states, then a fixed fallback. Frame lists pass
 * through an overload that works on Qt types, and only the choice of the active layer is added
 * afterwards. The two naming functions share one translated prefix and differ only in the unit of
 * the delay they take.
 */
#include "ui/open/imported_images.h"

#include "ui/export/image_sequence_import.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

#include "formats/animation_frames.h"
#include "formats/content_sniffing.h"
#include "formats/gif/gif_encoder.h"
#include "ui/export/image_sequence_import.h"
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
    // The raw bytes are asked first; the decoded image is consulted only when they yield no
    // density, and a stored pair replaces both axes together.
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
    // The overload called below gets a vector of its own, so the caller's list stays untouched;
    // QImage shares pixels on copy, which keeps this cheap.
    std::vector<QImage> frames = images;
    QStringList frame_names;
    for (const std::string& name : names) {
        frame_names.push_back(QString::fromStdString(name));
    }
    std::optional<Document> document = document_from_frames(frames, frame_names, FramesToLayersOptions{reverse, all_visible});
    if (document.has_value()) {
        // The first frame is the active layer wherever it lies.
        const std::vector<Layer>& layers = document->layers();
        // Layers run from bottom to top: three frames reversed lie as 3, 2, 1, so the first frame
        // is at the back of the vector.
        document->set_active_layer(reverse ? layers.back().id() : layers.front().id());
    }
    return document;
}

std::string imported_frame_name(int frame, unsigned duration_ms) {
    return frame_word(frame) + " " + animation::format_delay_seconds_token(duration_ms);
}

std::string imported_gif_frame_name(int frame, std::uint16_t delay_cs) {
    return frame_word(frame) + " " + gif::format_delay_seconds_token(delay_cs);
}

}  // namespace velmor::ui
