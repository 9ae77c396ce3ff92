/*
 * Turns encoded export bytes back into pictures, either one still or a list of frames with delays.
 * AVIF and JPEG XL go through their own readers into a document that is rendered, while the other
 * stills go through Qt's reader. The animation entry point picks a reader by format and falls back
 * to the still path when a file holds no animation. A shared sink cuts the kept frames off at the
 * caller's limit, while the frame count still reports what the file holds.
 */
#include "ui/export/web_export_decode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>

#include "core/model/document.h"
#include "formats/animation_frames.h"
#include "formats/apng/apng.h"
#include "formats/avif/avif_codec.h"
#include "formats/format_registry.h"
#include "formats/jpeg/plain_jpeg.h"
#include "formats/jxl/jxl_codec.h"
#include "formats/webp/webp_animation.h"
#include "ui/export/export_images.h"
#include "ui/render/deep_display_image.h"
#include "ui/render/document_image.h"

namespace velmor::ui {

namespace {

QImage picture_of(const Document& read) {
    // The holder owns the 8-bit version if one has to be made, so it must live as long as the
    // reference taken from it.
    std::optional<Document> holder;
    const Document& document = document_for_8bit_writer(read, holder);
    if (document.layers().size() < 2) {
        return qimage_from_document(document, true);
    }
    // The last layer in the list is the top one, and it is drawn alone so that lower layers do not
    // show through.
    return render_layer_isolated(document, document.layers().back());
}

QImage premultiplied(QImage image) {
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

// Larger than the per-frame canvas of any animation the writers make.
constexpr std::uint64_t kWebpFrameBytesLimit = 4294967296ULL;

// Collects frames and delays in step, so both lists have the same length and one index serves
// both. A limit of 0 is raised to 1. It writes into the caller's animation by reference, so that
// object must outlive the sink.
class FrameSink {
public:
    FrameSink(WebExportAnimation& animation, std::uint64_t max_frames)
        : animation_(animation), max_frames_(std::max<std::uint64_t>(max_frames, 1)) {}

    [[nodiscard]] bool wants_more() const { return animation_.frames.size() < max_frames_; }
    void add(QImage image, std::int64_t delay_ms) {
        if (!wants_more()) {
            return;
        }
        animation_.frames.push_back(premultiplied(std::move(image)));
        // Delays are clamped before narrowing to int: -1 becomes 0, and 3000000000 becomes
        // INT_MAX.
        animation_.delays_ms.push_back(static_cast<int>(std::clamp<std::int64_t>(delay_ms, 0, INT_MAX)));
    }

private:
    WebExportAnimation& animation_;
    std::uint64_t max_frames_;
};

// Bytes that do not decode still give one entry, a null image, so callers must check the frame
// itself and not only the list.
WebExportAnimation still_animation(WebExportFormat format, std::span<const std::uint8_t> bytes) {
    WebExportAnimation animation;
    animation.frames.push_back(decode_web_export_bytes(format, bytes));
    animation.delays_ms.push_back(0);
    animation.frame_count = 1;
    return animation;
}

WebExportAnimation gif_animation(std::span<const std::uint8_t> bytes, std::uint64_t max_frames) {
    WebExportAnimation animation;
    // The still path has the same size limit, so larger data ends as a single null frame.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return still_animation(WebExportFormat::gif, bytes);
    }
    // No bytes are copied here; the reader works on the caller's memory, which has to stay valid
    // until this function returns.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    // Qt reports 0 or a negative count when it cannot tell the number of images, and one frame is
    // then still tried.
    animation.frame_count = std::max(reader.imageCount(), 1);
    FrameSink sink(animation, max_frames);
    // The count comes from the reader, so frames past the limit need no decoding.
    for (int index = 0; index < animation.frame_count && sink.wants_more(); ++index) {
        QImage frame = reader.read();
        // A damaged frame ends the list but keeps the frames before it, so fewer frames than
        // frame_count may come back even below the limit.
        if (frame.isNull()) {
            break;
        }
        // The reader answers the delay of the frame it has just read.
        sink.add(std::move(frame), reader.nextImageDelay());
    }
    return animation;
}

WebExportAnimation jxl_animation(std::span<const std::uint8_t> bytes, std::uint64_t max_frames) {
    const Document read = jxl::read_jxl(bytes).document;
    std::optional<Document> holder;
    const Document& document = document_for_8bit_writer(read, holder);
    WebExportAnimation animation;
    const std::vector<Layer>& layers = document.layers();
    animation.frame_count = static_cast<int>(std::min<std::size_t>(layers.size(), INT_MAX));
    FrameSink sink(animation, max_frames);
    // Layers are stored bottom to top, so walking backwards gives the playing order from the top
    // layer down.
    for (auto layer = layers.rbegin(); layer != layers.rend() && sink.wants_more(); ++layer) {
        // The delay of a frame is carried in its layer's name; a name without one gives 0.
        const std::optional<std::uint32_t> delay = animation::parse_layer_name_delay_ms(layer->name());
        sink.add(render_layer_isolated(document, *layer), delay.value_or(0));
    }
    return animation;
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
            // The size is passed as an int, so larger data is skipped and the image stays null.
            if (bytes.size() <= static_cast<std::size_t>(INT_MAX)) {
                image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), hint);
            }
            break;
        }
    }
    return premultiplied(std::move(image));
}

QSize web_export_picture_size(WebExportFormat format, std::span<const std::uint8_t> bytes) {
    if (format == WebExportFormat::jpeg) {
        // Reading the header spares a full decode. When it gives no answer, the size is measured
        // on the decoded picture like that of any other format.
        if (const std::optional<jpeg::PlainJpegHeader> header = jpeg::plain_jpeg_header(bytes)) {
            return QSize(header->width, header->height);
        }
    }
    const QImage image = decode_web_export_bytes(format, bytes);
    return image.isNull() ? QSize() : image.size();
}

WebExportAnimation decode_web_export_animation(WebExportFormat format, std::span<const std::uint8_t> bytes,
                                               std::uint64_t max_frames) {
    switch (format) {
        case WebExportFormat::webp: {
            WebExportAnimation animation;
            FrameSink sink(animation, max_frames);
            // The first callback records the frame total and the second receives the frames. If
            // the bytes hold no animation, the local result is dropped and the still path decodes
            // them again.
            const bool animated = webp::decode_animation(
                bytes, kWebpFrameBytesLimit,
                [&animation](const webp::AnimationInfo& info) {
                    animation.frame_count = static_cast<int>(std::min<std::uint32_t>(info.frame_count, INT_MAX));
                },
                [&sink](PixelBuffer pixels, std::uint32_t delay_ms) {
                    // Checked here as well as inside the sink, to save the display conversion of
                    // frames past the limit.
                    if (sink.wants_more()) {
                        sink.add(display_qimage_from_pixel_buffer(pixels), delay_ms);
                    }
                });
            return animated ? animation : still_animation(format, bytes);
        }
        case WebExportFormat::png: {
            if (!apng::is_animated_png(bytes)) {
                return still_animation(format, bytes);
            }
            apng::Animation read = apng::read_animated_png(bytes);
            WebExportAnimation animation;
            animation.frame_count = static_cast<int>(std::min<std::size_t>(read.frames.size(), INT_MAX));
            FrameSink sink(animation, max_frames);
            for (apng::Frame& frame : read.frames) {
                if (!sink.wants_more()) {
                    break;
                }
                sink.add(display_qimage_from_pixel_buffer(frame.image), frame.delay_ms);
                // Frees the decoded pixels as soon as their display copy exists, so that two full
                // sets of frames do not pile up in memory.
                frame.image = PixelBuffer();
            }
            return animation;
        }
        case WebExportFormat::gif: return gif_animation(bytes, max_frames);
        case WebExportFormat::jxl: return jxl_animation(bytes, max_frames);
        case WebExportFormat::jpeg:
        case WebExportFormat::avif:
        default: return still_animation(format, bytes);
    }
}

}  // namespace velmor::ui
