/*
 * Turns a run of numbered image files into one layered document. expand_numbered_sequence finds
 * the siblings of a file and puts them in natural order. document_from_image_sequence reads its
 * paths one at a time, holds the growing canvas against frames_limit_refusal before and after each
 * decode, and passes the images to document_from_frames, which sizes the canvas by the largest
 * sides and empties the list as it makes the layers. A file that fails to read is reported through
 * a message, while document_from_frames throws.
 */
#include "ui/export/image_sequence_import.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "ui/render/image_conversion.h"
#include "ui/shell/image_file_reader.h"

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

[[nodiscard]] qsizetype trailing_digit_count(const QString& value) {
    qsizetype count = 0;
    while (count < value.size() && value.at(value.size() - 1 - count).isDigit()) {
        ++count;
    }
    return count;
}

[[nodiscard]] bool all_digits(QStringView value) {
    return !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); });
}

// A frame of any size as canvas-size RGBA8 pixels at the top-left corner.
[[nodiscard]] PixelBuffer frame_pixels(const QImage& frame, int width, int height) {
    // Precondition: the frame is no wider or taller than the canvas, or the row copies below would
    // run past the buffer. document_from_frames keeps to it by taking the canvas from the largest
    // sides.
    const QImage rgba = frame.format() == QImage::Format_RGBA8888 ? frame : frame.convertToFormat(QImage::Format_RGBA8888);
    PixelBuffer pixels = rgba.width() == width && rgba.height() == height
                             ? pixels_from_image_rgba(rgba)
                             : PixelBuffer(width, height, PixelFormat::rgba8());
    if (pixels.empty() || rgba.isNull()) {
        throw std::bad_alloc();
    }
    if (rgba.width() == width && rgba.height() == height) {
        return pixels;
    }
    const auto row_bytes = static_cast<std::size_t>(rgba.width()) * 4;
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(pixels.row(y).data(), rgba.constScanLine(y), row_bytes);
    }
    return pixels;
}

}  // namespace

QCollator natural_name_collator() {
    // The C locale collates by code point and ignores numeric mode.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator{locale};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

QStringList sorted_sequence_paths(QStringList paths) {
    const QCollator collator = natural_name_collator();
    std::sort(paths.begin(), paths.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName());
        // The path breaks ties, such as one file name in two folders. std::sort is not stable, so
        // their order would otherwise be left open.
        return order != 0 ? order < 0 : a < b;
    });
    return paths;
}

QStringList expand_numbered_sequence(const QString& path) {
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const qsizetype digits = trailing_digit_count(base);
    if (digits == 0) {
        return {path};
    }
    // walk_007.png gives the prefix walk_ and the suffix png. A base name of digits only, such as
    // 0001, leaves the prefix empty, so the folder's other purely numeric names with that suffix
    // join the run.
    const QString prefix = base.left(base.size() - digits);
    const QString suffix = info.suffix();
    const QDir folder = info.absoluteDir();
    QStringList members;
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString entry_base = entry.completeBaseName();
        if (entry.suffix().compare(suffix, Qt::CaseInsensitive) == 0 &&
            entry_base.startsWith(prefix, Qt::CaseInsensitive) &&
            all_digits(QStringView(entry_base).mid(prefix.size()))) {
            members.push_back(entry.absoluteFilePath());
        }
    }
    return members.isEmpty() ? QStringList{path} : sorted_sequence_paths(std::move(members));
}

// Each frame is charged the full canvas, not its own size: a 30000 x 100 and a 100 x 30000 frame
// need a 30000 x 30000 canvas, 1.8 billion pixels for the two, and are refused.
QString frames_limit_refusal(int max_width, int max_height, std::uint64_t count) {
    if (max_width > kFramesMaxSide || max_height > kFramesMaxSide) {
        return text("The frames need a canvas of %1 x %2 pixels; a document may be at most %3 pixels a side.")
            .arg(max_width)
            .arg(max_height)
            .arg(QLocale().toString(kFramesMaxSide));
    }
    // Widened before multiplying, as the product can pass an int. The side check above keeps one
    // canvas to 900 million pixels, under the limit of 1,073,741,824, so a single frame within the
    // sides fits.
    const std::uint64_t total = static_cast<std::uint64_t>(max_width) * static_cast<std::uint64_t>(max_height) * count;
    if (total > kFramesMaxTotalPixels) {
        return text("%1 frames on a %2 x %3 pixel canvas take more than the %4 pixels a document may hold over all "
                    "its layers.")
            .arg(count)
            .arg(max_width)
            .arg(max_height)
            .arg(QLocale().toString(static_cast<qulonglong>(kFramesMaxTotalPixels)));
    }
    return QString();
}

std::optional<Document> document_from_frames(std::vector<QImage>& frames, const QStringList& names,
                                             const FramesToLayersOptions& options) {
    if (frames.empty()) {
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    for (const QImage& frame : frames) {
        width = std::max(width, frame.width());
        height = std::max(height, frame.height());
    }
    if (const QString refusal = frames_limit_refusal(width, height, frames.size()); !refusal.isEmpty()) {
        throw std::length_error(refusal.toStdString());
    }
    Document document(std::max(width, 1), std::max(height, 1), PixelFormat::rgba8());
    const std::size_t count = frames.size();
    for (std::size_t i = 0; i < count; ++i) {
        // With three frames and first_frame_on_top the sources run 2, 1, 0, so frame 0 is added
        // last. Name and visibility follow the source, not the place in the stack.
        const std::size_t source = options.first_frame_on_top ? count - 1 - i : i;
        // Taking the image out of the list lets it go once its layer is made, so the run is not
        // held twice. The list keeps its length, with null images in it.
        const QImage frame = std::exchange(frames[source], QImage());
        const std::string name =
            static_cast<qsizetype>(source) < names.size() ? names.at(static_cast<qsizetype>(source)).toStdString()
                                                          : std::string();
        Layer layer(document.allocate_layer_id(), name, frame_pixels(frame, document.width(), document.height()));
        layer.set_visible(source == 0 || options.all_visible);
        document.add_layer(std::move(layer));
    }
    return document;
}

QSize sequence_frame_header_size(const QString& path) { return announced_image_size(path); }

std::optional<Document> document_from_image_sequence(const QStringList& paths, QString* error) {
    if (paths.isEmpty()) {
        return std::nullopt;
    }
    const auto fail = [error](const QString& message) -> std::optional<Document> {
        if (error != nullptr) {
            *error = message;
        }
        return std::nullopt;
    };
    // Has to stay alive through the loop, since the old limit returns when it is destroyed.
    const ScopedFrameAllocationLimit allocation_limit;
    ImageReadLimits limits = default_image_read_limits();
    std::vector<QImage> frames;
    QStringList names;
    int width = 0;
    int height = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Judged by the header before decoding, so that a long run stops
        // before it has taken the memory.
        const QSize announced = announced_image_size(path);
        if (announced.isValid()) {
            // Counts this frame with those already read: two frames of 20000 x 20000 pixels pass,
            // and a third, 1.2 billion pixels in all, is refused undecoded.
            const QString refusal = frames_limit_refusal(std::max(width, announced.width()),
                                                         std::max(height, announced.height()), frames.size() + 1);
            if (!refusal.isEmpty()) {
                // Both texts go into one arg call, so a %2 within the file name is not taken for a
                // place marker.
                return fail(text("%1: %2").arg(info.fileName(), refusal));
            }
        }
        ImageFileRead read = read_image_file(path, limits, true);
        if (read.image.isNull()) {
            return fail(text("%1: %2").arg(info.fileName(), read.error));
        }
        width = std::max(width, read.image.width());
        height = std::max(height, read.image.height());
        // Checked again on the decoded size, because the header may have given no valid one.
        if (const QString refusal = frames_limit_refusal(width, height, frames.size() + 1); !refusal.isEmpty()) {
            return fail(text("%1: %2").arg(info.fileName(), refusal));
        }
        // Converted here so that frame_pixels can use the image as it stands. A failed conversion
        // leaves a null image, for which frame_pixels throws std::bad_alloc.
        frames.push_back(read.image.convertToFormat(QImage::Format_RGBA8888));
        names.push_back(info.completeBaseName());
    }
    return document_from_frames(frames, names, FramesToLayersOptions{});
}

// The largest frame the limits admit, 2^30 pixels of 8-bit RGBA.
ScopedFrameAllocationLimit::ScopedFrameAllocationLimit()
    : raise_(static_cast<int>(kFramesMaxTotalPixels * 4 / (1024 * 1024))) {}

}  // namespace velmor::ui
