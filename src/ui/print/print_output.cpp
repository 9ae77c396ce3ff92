#include "ui/print/print_output.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <exception>

#include "core/process/atomic_file.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {
namespace {

void map_points_to_device(QPainter& painter, const QPrinter& printer, const QPageLayout& layout) {
    const QRect window = layout.fullRect(QPageLayout::Point).toAlignedRect();
    const QRect viewport = layout.fullRectPixels(std::max(1, printer.resolution()));
    if (window.isValid() && viewport.isValid()) {
        painter.setWindow(window);
        painter.setViewport(viewport);
    }
}

}  // namespace

std::unique_ptr<QPrinter> create_selected_printer(const QString& printer_name) {
    if (!printer_name.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(printer_name);
        if (!info.isNull()) {
            return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        }
    }
    return std::make_unique<QPrinter>(QPrinter::HighResolution);
}

bool paint_printer_page(QPrinter& printer, const Document& document, const PrintSettings& settings, int copies) {
    std::vector<Document> artboards;
    if (settings.source == PrintSource::Artboards) {
        artboards = print_artboard_pages(document);
    }
    std::vector<const Document*> pages;
    const PrintSettings artboard_settings = artboard_page_print_settings(settings);
    if (artboards.empty()) {
        pages.push_back(&document);
    } else {
        for (const Document& page : artboards) {
            pages.push_back(&page);
        }
    }
    const PrintSettings& page_settings = artboards.empty() ? settings : artboard_settings;
    const bool artboard_sized =
        !artboards.empty() && settings.match_artboard_pages && printer.outputFormat() == QPrinter::PdfFormat;
    if (artboard_sized) {
        printer.setPageLayout(artboard_page_layout(*pages.front()));
    }

    const int wanted = std::max(1, copies);
    int passes = wanted;
    if (printer.supportsMultipleCopies()) {
        printer.setCopyCount(wanted);
        passes = 1;
    }
    printer.setFullPage(true);

    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
    }
    bool first = true;
    for (int pass = 0; pass < passes; ++pass) {
        for (const Document* page : pages) {
            if (!first) {
                if (artboard_sized) {
                    printer.setPageLayout(artboard_page_layout(*page));
                }
                if (!printer.newPage()) {
                    painter.end();
                    return false;
                }
            }
            first = false;
            QPageLayout layout = printer.pageLayout();
            if (!layout.isValid()) {
                layout = default_print_page_layout();
            }
            map_points_to_device(painter, printer, layout);
            render_print_page(painter, *page, page_settings, layout, false);
        }
    }
    return painter.end();
}

bool write_print_pdf(const QString& path, const Document& document, const PrintSettings& settings,
                     const QPageLayout& layout, const QString& document_name) {
    if (path.isEmpty()) {
        return false;
    }
    AtomicFileReplacement replacement(to_filesystem_path(path));
    if (!replacement.created()) {
        return false;
    }
    bool painted = false;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(replacement.temporary_path().string()));
        configure_printer(printer, layout, document_name);
        painted = paint_printer_page(printer, document, settings, 1);
    }
    if (!painted) {
        return false;
    }
    try {
        replacement.commit("The PDF file could not be written.");
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace velmor::ui
