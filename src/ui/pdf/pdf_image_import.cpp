// Images of a PDF listed and made into documents of their own.

#include "ui/pdf/pdf_image_import.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "core/model/document.h"
#include "ui/open/imported_images.h"
#include "ui/render/image_conversion.h"

namespace velmor::ui {

namespace {

// Looks the text up in the "QObject" context at run time. Qt returns a text without a translation
// unchanged, so exception messages can go through here too.
QString translated(const char* text) { return QCoreApplication::translate("QObject", text); }

// Gives RGB888 for an image without an alpha plane and RGBA8888 with the plane written in for one
// that has it. Every failure is a null image, which imported_pdf_image() turns into an empty
// result.
QImage decoded_jpeg(const pdf::EmbeddedImage& image) {
    if (image.jpeg.size() >= (std::size_t{1} << 31)) {
        return {};
    }
    // Read in place: the reader's bytes outlive the buffer.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(image.jpeg.data()),
                                                     static_cast<qsizetype>(image.jpeg.size()));
    QBuffer buffer;
    // The byte array only refers to image.jpeg, and the buffer shares it without a copy, so
    // `image` has to stay alive and unchanged until reader.read() has returned.
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer, "jpeg");
    // The alpha plane is addressed by the stored rows and columns. Turning the picture by its EXIF
    // orientation would put the mask on the wrong pixels.
    reader.setAutoTransform(false);
    QImage decoded = reader.read();
    if (decoded.isNull()) {
        return {};
    }
    if (image.alpha.empty()) {
        return decoded.convertToFormat(QImage::Format_RGB888);
    }
    QImage result = decoded.convertToFormat(QImage::Format_RGBA8888);
    const int width = result.width();
    const int height = result.height();
    for (int y = 0; y < height; ++y) {
        // The decoded JPEG may differ in size from the alpha plane, so each pixel takes the value
        // at the proportional place. With a plane 50 rows high and 100 decoded rows, row 99 reads
        // 50 * 99 / 100 = 49. The 64-bit products keep large sizes from overflowing.
        const std::int64_t row = height == image.height ? y : std::int64_t{image.height} * y / height;
        uchar* line = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::int64_t column = width == image.width ? x : std::int64_t{image.width} * x / width;
            const std::int64_t at = row * image.width + column;
            // A plane shorter than width * height leaves the remaining pixels as the conversion
            // made them, which is opaque, since a JPEG has no alpha.
            if (at >= 0 && static_cast<std::uint64_t>(at) < image.alpha.size()) {
                line[x * 4 + 3] = image.alpha[static_cast<std::size_t>(at)];
            }
        }
    }
    return result;
}

}  // namespace

// JPEG data goes first: when it is present, the `rgba` bytes are not looked at.
QImage qimage_from_pdf_image(const pdf::EmbeddedImage& image) {
    if (image.width <= 0 || image.height <= 0) {
        return {};
    }
    if (!image.jpeg.empty()) {
        return decoded_jpeg(image);
    }
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(image.width) * 4;
    // The copy below reads exactly this many bytes, so any other length is refused. A 10 by 4
    // image needs 10 * 4 * 4 = 160 bytes.
    if (image.rgba.size() != row_bytes * static_cast<std::uint64_t>(image.height)) {
        return {};
    }
    QImage result(image.width, image.height, image.has_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (result.isNull()) {
        return {};
    }
    // Copied row by row, because a scan line of the QImage need not follow the last one without
    // padding. The picture then owns its pixels and does not depend on `image`.
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(result.scanLine(y), image.rgba.data() + row_bytes * static_cast<std::uint64_t>(y), row_bytes);
    }
    return result;
}

// Only the last suffix is dropped: "scan.v2.pdf" with number 3 gives "scan.v2-3".
QString pdf_image_title(const QString& path, int number) {
    return QFileInfo(path).completeBaseName() + QLatin1Char('-') + QString::number(number);
}

// JPEG cannot hold transparency, so an image with alpha is suggested as PNG even when its colours
// came from a JPEG stream.
QString pdf_image_save_extension(bool has_jpeg_data, bool has_alpha) {
    return has_jpeg_data && !has_alpha ? QStringLiteral("jpg") : QStringLiteral("png");
}

// `number` counts from 1 and is used for the title alone. The caller has already picked the image.
std::optional<PdfImportedImage> imported_pdf_image(const pdf::EmbeddedImage& image, const QString& path,
                                                   int number, bool transparency_as_layer_mask) {
    const QImage picture = qimage_from_pdf_image(image);
    if (picture.isNull()) {
        return std::nullopt;
    }
    PdfImportedImage imported;
    imported.name = pdf_image_title(path, number);
    imported.extension = pdf_image_save_extension(!image.jpeg.empty(), image.has_alpha);
    imported.document = document_from_qimage(picture, imported.name.toStdString());
    if (!image.jpeg.empty()) {
        apply_imported_image_density(imported.document, image.jpeg, picture);
    } else {
        // Raw PDF pixels carry no density of their own. At 72 per inch one pixel is one PDF point,
        // so 720 pixels print 10 inches wide.
        imported.document.print_settings().horizontal_resolution = 72.0;
        imported.document.print_settings().vertical_resolution = 72.0;
    }
    if (transparency_as_layer_mask && image.has_alpha) {
        (void)promote_flat_alpha_to_layer_mask(imported.document);
    }
    return imported;
}

std::unique_ptr<pdf::PageReader> open_reader(const QString& path, std::string_view password, QString* error) {
    // Only a regular file is opened: opening a FIFO would wait for a writer.
    const QFileInfo info(path);
    // A path that does not exist passes this test on purpose, so that file.open() below fails and
    // supplies the system's reason.
    if (info.exists() && !info.isFile()) {
        if (error != nullptr) {
            *error = translated("It is not a regular file.");
        }
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return nullptr;
    }
    const QByteArray all = file.readAll();
    std::vector<std::uint8_t> bytes(all.begin(), all.end());
    // The reader reports a bad PDF or password by throwing. The message is caught here and becomes
    // the `error` text, so callers only test for null.
    try {
        return std::make_unique<pdf::PageReader>(std::move(bytes), password);
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = translated(failure.what());
        }
        return nullptr;
    }
}

std::optional<std::vector<PdfImageSummary>> list_pdf_images(const QString& path, std::string_view password,
                                                            QString* error) {
    const std::unique_ptr<pdf::PageReader> reader = open_reader(path, password, error);
    if (reader == nullptr) {
        return std::nullopt;
    }
    std::vector<PdfImageSummary> summaries;
    try {
        // The summaries keep the order of the reader's index, so a position in this list is the
        // number load_pdf_images() expects. Negative values become 0 before the unsigned cast,
        // which would otherwise make them huge.
        for (const pdf::EmbeddedImageInfo& info : reader->images().images) {
            summaries.push_back({static_cast<std::uint32_t>(std::max(info.page, 0)),
                                 static_cast<std::uint32_t>(std::max(info.width, 0)),
                                 static_cast<std::uint32_t>(std::max(info.height, 0)), info.jpeg, info.has_mask});
        }
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = translated(failure.what());
        }
        return std::nullopt;
    }
    return summaries;
}

std::optional<std::vector<PdfImportedImage>> load_pdf_images(const QString& path, const std::vector<int>& numbers,
                                                             std::string_view password, QString* error,
                                                             bool transparency_as_layer_mask) {
    const std::unique_ptr<pdf::PageReader> reader = open_reader(path, password, error);
    if (reader == nullptr) {
        return std::nullopt;
    }
    // Returns std::nullopt, which converts to the function's empty result, so each error path is a
    // single return.
    const auto fail = [error](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
        return std::nullopt;
    };
    std::vector<PdfImportedImage> loaded;
    try {
        const std::size_t count = reader->images().images.size();
        std::vector<int> wanted = numbers;
        // No numbers means all images. The bound on `i` keeps the cast to int in range.
        if (wanted.empty()) {
            for (std::size_t i = 0; i < count && i < static_cast<std::size_t>(std::numeric_limits<int>::max()); ++i) {
                wanted.push_back(static_cast<int>(i));
            }
        }
        // The order of `wanted` is kept, and a number given twice is loaded twice.
        for (const int g : wanted) {
            // Messages count from 1. The sum is done in 64 bits because the largest int plus 1
            // would overflow.
            const QString shown = QString::number(static_cast<qint64>(g) + 1);
            if (g < 0 || static_cast<std::size_t>(g) >= count) {
                return fail(translated("The PDF has no image %1.").arg(shown));
            }
            // This inner try lets the message name the image that failed. The outer one covers
            // reading the index, where no image number is known yet.
            try {
                std::optional<PdfImportedImage> image = imported_pdf_image(
                    reader->read_image(static_cast<std::size_t>(g)), path, g + 1, transparency_as_layer_mask);
                // Returning here also drops the images already in `loaded`, so the caller never
                // gets part of a request.
                if (!image) {
                    return fail(translated("Image %1 could not be read (%2).")
                                    .arg(shown, translated("A PDF image used a colour format Velmor could not "
                                                           "decode and was skipped.")));
                }
                loaded.push_back(std::move(*image));
            } catch (const std::exception& failure) {
                return fail(translated("Image %1 could not be read (%2).").arg(shown, translated(failure.what())));
            }
        }
    } catch (const std::exception& failure) {
        return fail(translated(failure.what()));
    }
    return loaded;
}

}  // namespace velmor::ui
