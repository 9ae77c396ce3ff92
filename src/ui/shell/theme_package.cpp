/*
 * Examines what a theme package brings along, its paths, SVG files and raster images, before the
 * content is used. Paths are judged as text first, and is_inside_canonical_root then compares
 * where a file really lies on disk. The SVG check reads the document token by token, passes each
 * start element to element_is_safe and stops at the first thing it refuses. Images are measured
 * from their header before any pixels are decoded. Refusal shows as false or a null image, which
 * callers must test for.
 */
#include "ui/shell/theme_package.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "ui/shell/image_file_reader.h"
#include "ui/shell/image_reader_allocation_limit.h"
#include "ui/shell/theme_package_p.h"

namespace velmor::ui {

namespace {

// url( at a place where no "#" address follows; the white space after the
// parenthesis is taken whole, so url( '#g') stays a local reference.
[[nodiscard]] bool holds_outside_reference(QStringView text) {
    // The possessive "\s*+" gives no white space back. With a plain "\s*", the pattern could
    // retreat to just after the parenthesis in url( '#g'), where the lookahead sees a space and
    // then a quote instead of "#", and report a local reference as an outside one.
    static const QRegularExpression outside_url(QStringLiteral(R"(url\s*\(\s*+(?!['"]?\s*#))"),
                                                QRegularExpression::CaseInsensitiveOption);
    // An import needs no url(), as in @import "a.css", hence the separate search.
    return outside_url.match(text).hasMatch() || text.contains(QLatin1String("@import"), Qt::CaseInsensitive);
}

[[nodiscard]] bool is_embedded_image_address(QStringView value) {
    // Requires the media type right at the start, so "data:image/svg+xml;" does not match: a
    // nested SVG would escape the scan of the outer one.
    static const QRegularExpression data_image(QStringLiteral("^data:image/(png|jpeg|jpg);"),
                                               QRegularExpression::CaseInsensitiveOption);
    return data_image.match(value).hasMatch();
}

// The part after any namespace prefix, read from the written name so that an
// undeclared prefix cannot hide an address.
[[nodiscard]] QStringView local_name(QStringView qualified) {
    // "xlink:href" gives "href"; a name without a colon is returned unchanged.
    const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// Attributes other than href may hold url() with a local target, such as fill="url(#g)". An href
// must begin with "#", or carry embedded PNG or JPEG data on an image element.
[[nodiscard]] bool element_is_safe(const QXmlStreamReader& reader) {
    const bool image = local_name(reader.qualifiedName()).compare(QLatin1String("image"), Qt::CaseInsensitive) == 0;
    bool embedded = false;
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        const QString value = attribute.value().toString().trimmed();
        const bool href =
            local_name(attribute.qualifiedName()).compare(QLatin1String("href"), Qt::CaseInsensitive) == 0;
        if (!href) {
            if (holds_outside_reference(value)) {
                return false;
            }
            continue;
        }
        if (image && is_embedded_image_address(value)) {
            embedded = true;
        } else if (value.isEmpty() || !value.startsWith(QLatin1Char('#'))) {
            return false;
        }
    }
    // An image element needs embedded data in at least one href, so one without any href, or with
    // just a "#" reference, is refused.
    return !image || embedded;
}

}  // namespace

QString theme_file_tr(const char* text) {
    return QCoreApplication::translate("ThemeFile", text);
}

bool is_safe_theme_package_path(const QString& path) {
    // Refusing the colon keeps out drive letters ("C:") and Qt resource paths (":/").
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) ||
        path.contains(QLatin1Char(':'))) {
        return false;
    }
    for (const QStringView part : QStringView(path).split(QLatin1Char('/'))) {
        // Compares whole parts: "icons/../x" is refused, while "icons/a..b.png" passes.
        if (part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

bool is_theme_package_zip_name(const QString& name) {
    return name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

bool is_safe_theme_svg(const QByteArray& svg) {
    QXmlStreamReader reader(svg);
    // Prefixes are read from the written names; an undeclared one is no error here.
    reader.setNamespaceProcessing(false);
    // A syntax error also ends the loop; hasError() below then turns it into a refusal.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
            case QXmlStreamReader::ProcessingInstruction:
                return false;
            // Covers the text of style elements, where CSS can name addresses just as attributes
            // do.
            case QXmlStreamReader::Characters:
                if (holds_outside_reference(reader.text())) {
                    return false;
                }
                break;
            case QXmlStreamReader::StartElement:
                if (!element_is_safe(reader)) {
                    return false;
                }
                break;
            default:
                break;
        }
    }
    return !reader.hasError();
}

bool is_package_folder_entry(const QString& path) {
    // The slash belongs to each prefix, so "iconset/a.svg" does not match, whereas deeper paths
    // such as "icons/sub/a.svg" do. Case counts.
    return path == QLatin1String("theme.json") || path.startsWith(QLatin1String("icons/")) ||
           path.startsWith(QLatin1String("images/")) || path.startsWith(QLatin1String("sounds/")) ||
           path.startsWith(QLatin1String("scripts/"));
}

// Resolves symbolic links in the file's path; the root must already be canonical and have no
// trailing slash. The added slash keeps "/t/ab/x" out of "/t/a". A missing file has an empty
// canonical path and fails, and an empty root is refused because "/" alone would match every
// absolute path.
bool is_inside_canonical_root(const QString& canonical_root, const QString& file) {
    const QString canonical = QFileInfo(file).canonicalFilePath();
    return !canonical.isEmpty() && !canonical_root.isEmpty() &&
           canonical.startsWith(canonical_root + QLatin1Char('/'));
}

QString lower_suffix(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

// Expects the suffix in lower case, as lower_suffix returns it; any other spelling yields a null
// image.
QImage decode_package_image(const QByteArray& bytes, const QString& suffix, int largest_side) {
    QByteArray format;
    if (suffix == QLatin1String("png")) {
        format = "png";
    } else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        format = "jpeg";
    } else if (suffix == QLatin1String("bmp")) {
        format = "bmp";
    } else {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly) || !png_chunks_within_device(buffer)) {
        return {};
    }
    QImageReader reader(&buffer, format);
    // The suffix alone picks the decoder, so JPEG data named ".png" fails instead of being
    // recognised by content.
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    // A header that cannot be read gives the size -1 by -1, which the negative test catches.
    if (size.width() < 0 || size.height() < 0 || size.width() > largest_side || size.height() > largest_side) {
        return {};
    }
    // The framework's default allocation cap lies below the largest side's
    // need; the side was checked, so the cap may follow it.
    const ScopedImageReaderAllocationLimit raise(static_cast<int>((qint64{size.width()} * size.height() * 4 >> 20) + 1));
    // Must run while the raised limit is alive. At four bytes per pixel, 8192 by 8192 needs 256
    // MiB, so the limit becomes 257; the added one makes up for the shift rounding down, which
    // would give 0 for a small icon.
    const QImage image = reader.read();
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace velmor::ui
