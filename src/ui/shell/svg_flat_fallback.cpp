/*
 * Guards and performs the import of an SVG as one flat picture. The element count after expansion
 * is taken before any rendering, and a count above kMaxFlatSvgElements is refused with an
 * exception. Data that cannot be counted or rendered is no error here: the check returns quietly
 * and the import returns an empty optional.
 */
#include "ui/shell/svg_flat_fallback.h"

#include "core/process/work_cancel.h"
#include "formats/file_bytes.h"
#include "formats/svg/svg_reader.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/image_file_reader.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::ui {

namespace {

std::string flat_budget_refusal() {
    return "SVG expands to more than " + std::to_string(kMaxFlatSvgElements) +
           " elements, too many to render as a flattened raster";
}

}  // namespace

void refuse_svg_beyond_flat_budget(std::span<const std::uint8_t> bytes) {
    std::uint64_t elements = 0;
    try {
        elements = svg::expanded_element_count(bytes);
    } catch (const std::exception&) {
        return;
    }
    // Stands outside the try block, whose handler would swallow this exception too. A count equal
    // to the limit passes.
    if (elements > kMaxFlatSvgElements) {
        throw std::runtime_error(flat_budget_refusal());
    }
}

bool is_svg_extension(QString extension) {
    // Accepts the extension with or without its dot, so ".SVGZ" and "svgz" both match.
    if (extension.startsWith(QLatin1Char('.'))) {
        extension.remove(0, 1);
    }
    extension = extension.toLower();
    return extension == QLatin1String("svg") || extension == QLatin1String("svgz");
}

std::optional<Document> read_svg_as_flat_raster(const QString& path, const QString& importer_failure,
                                                QStringList& notes) {
    throw_if_cancelled();
    const QFileInfo info(path);
    std::uint64_t elements = 0;
    try {
        const std::vector<std::uint8_t> bytes =
            formats::read_file_bytes(std::filesystem::path(path.toStdString()), info.fileName().toStdString());
        elements = svg::expanded_element_count(bytes);
    } catch (const std::exception&) {
        // Data the parser refuses: the image reader does not read it either.
        return std::nullopt;
    }
    if (elements > kMaxFlatSvgElements) {
        throw std::runtime_error(flat_budget_refusal());
    }
    // Asked again because reading and counting may have taken a while and rendering is still to
    // come.
    throw_if_cancelled();
    const ImageFileRead read = read_image_file(path, default_image_read_limits(), true);
    // Notes are added only after this point, so a failed read leaves the caller's list untouched.
    if (read.image.isNull()) {
        return std::nullopt;
    }
    Document document = document_from_qimage(read.image, info.completeBaseName().toStdString());
    notes.append(QCoreApplication::translate("QObject", "SVG was imported as flattened raster: %1").arg(importer_failure));
    notes.append(read.notes);
    return document;
}

}  // namespace velmor::ui
