/*
 * Renders a document band by band and passes each band's rows to a lossy WebP encoder. Options,
 * depth, size and layers are tested before any rendering; the first band's colour space and each
 * band's rows are tested later, and any of these tests can end the export with nullopt.
 * Cancellation is polled before each band and again through a callback while encoding. Metadata
 * goes in last, into the finished bytes.
 */
#include "ui/export/plain_webp_export.h"

#include <QColorSpace>
#include <QImage>

#include <algorithm>
#include <new>

#include "core/model/bit_depth.h"
#include "core/process/work_cancel.h"
#include "formats/metadata/metadata_injection.h"
#include "formats/webp/opaque_webp_writer.h"
#include "ui/export/banded_document_render_p.h"
#include "ui/export/export_metadata.h"
#include "ui/export/export_transforms.h"
#include "ui/shell/file_output.h"

namespace velmor::ui {

namespace {

// WebP keeps each side in 14 bits, so 16383 pixels is the format's limit.
constexpr int kLargestSide = 16383;

bool not_cancelled(void* /*context*/) { return !cancel_requested(); }

}  // namespace

std::optional<std::vector<std::uint8_t>> banded_plain_webp_bytes(const Document& document,
                                                                const ImageSaveOptions& options,
                                                                const QString& path) {
    const int width = document.width();
    const int height = document.height();
    const int quality = std::clamp(options.webp_quality, 0, 100);
    // Quality is clamped before this test, so 120 counts as 100 and is turned down, while -5
    // becomes 0 and goes on.
    if (options.webp_animate || options.webp_lossless || quality >= 100 || options.export_cmyk ||
        export_transforms_active(options) || document.color_state().depth != BitDepth::u8 || width < 1 ||
        height < 1 || width > kLargestSide || height > kLargestSide ||
        !layers_without_styles_or_filters(document.layers())) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    {
        BandedDocumentRender render(document, export_band_rows(), true);
        webp::OpaqueWebpWriter writer(width, height, quality);
        for (int y = 0; y < height;) {
            if (cancel_requested()) {
                throw_cancelled_file_write(path);
            }
            const QImage* band = render.band_holding(y);
            if (band == nullptr) {
                std::rethrow_exception(render.failure());
            }
            // The framework's writer stores a picture with a colour space with its profile.
            if (y == 0 && band->colorSpace().isValid()) {
                return std::nullopt;
            }
            // Lives outside the branch below because `rows` may point at it until add_rows
            // returns.
            QImage converted;
            const QImage* rows = band;
            if (band->format() != QImage::Format_RGBA8888 && band->format() != QImage::Format_RGB888) {
                // As the framework's writer converts the whole picture.
                converted = band->convertToFormat(band->hasAlphaChannel() ? QImage::Format_RGBA8888
                                                                          : QImage::Format_RGB888);
                if (converted.isNull()) {
                    throw std::bad_alloc();
                }
                rows = &converted;
            }
            const int channels = rows->format() == QImage::Format_RGBA8888 ? 4 : 3;
            if (!writer.add_rows(rows->constBits(), rows->height(), rows->bytesPerLine(), channels)) {
                // Bands already added are dropped with the writer, so a refusal in the last band
                // still leaves nothing behind.
                return std::nullopt;
            }
            // Bands are added whole, so y moves to the next band's first row: 0, 256, 512 with
            // bands of 256 rows.
            y += band->height();
        }
        bytes = writer.encode(not_cancelled, nullptr);
    }
    // No bytes means that the encoding was stopped, which is reported like a cancelled write.
    if (bytes.empty()) {
        throw_cancelled_file_write(path);
    }
    if (const std::optional<metadata::SaveMetadata> metadata =
            save_metadata_for(document, options, "webp", width, height)) {
        bytes = metadata::inject_metadata(std::move(bytes), "webp", *metadata);
    }
    return bytes;
}

}  // namespace velmor::ui
