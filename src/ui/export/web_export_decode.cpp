#include "ui/export/web_export_decode.h"

#include <climits>
#include <optional>

#include "core/model/document.h"
#include "formats/avif/avif_codec.h"
#include "formats/format_registry.h"
#include "formats/jxl/jxl_codec.h"
#include "ui/export/export_images.h"
#include "ui/render/document_image.h"

namespace velmor::ui {

namespace {

QImage picture_of(const Document& read) {
    std::optional<Document> holder;
    const Document& document = document_for_8bit_writer(read, holder);
    if (document.layers().size() < 2) {
        return qimage_from_document(document, true);
    }
    return render_layer_isolated(document, document.layers().back());
}

}  // namespace

QImage decode_web_export_bytes(WebExportFormat format, std::span<const std::uint8_t> bytes) {
    QImage image;
    switch (format) {
        case WebExportFormat::avif: image = picture_of(avif::read_avif(bytes).document); break;
        case WebExportFormat::jxl: image = picture_of(jxl::read_jxl(bytes).document); break;
        case WebExportFormat::webp:
        case WebExportFormat::png:
        case WebExportFormat::gif:
        case WebExportFormat::jpeg:
        default: {
            const char* hint = format == WebExportFormat::webp  ? "webp"
                               : format == WebExportFormat::png ? "png"
                               : format == WebExportFormat::gif ? "gif"
                                                                : "jpg";
            if (bytes.size() <= static_cast<std::size_t>(INT_MAX)) {
                image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), hint);
            }
            break;
        }
    }
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

}  // namespace velmor::ui
