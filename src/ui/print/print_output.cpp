/*
 * Paints the pages of one print job on a QPrinter or into a PDF through the same template, so both
 * give the same pages. The job first becomes a list of pages, the whole document or one per
 * artboard; copies, page mode and, for artboard-sized PDFs, the first page layout are set before
 * the painter begins. A PDF is painted into memory and goes to disk as an atomic replacement only
 * after painting has succeeded. Failures reported by the painter or the file step come back as
 * false.
 */
#include "ui/print/print_output.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <exception>
#include <functional>
#include <span>

#include "core/process/atomic_file.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

std::unique_ptr<QPrinter> create_selected_printer(const QString& printer_name) {
    if (!printer_name.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(printer_name);
        if (!info.isNull()) {
            return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        }
    }
    return std::make_unique<QPrinter>(QPrinter::HighResolution);
}

namespace {

// The job on a printer or on a PDF writer: the same pages either way.
template <typename Device>
bool paint_pages(Device& device, bool pdf, bool copies_supported, const std::function<void(int)>& set_copies,
                 const std::function<void()>& full_page, const Document& document, const PrintSettings& settings,
                 int copies) {
    std::vector<Document> artboards;
    if (settings.source == PrintSource::Artboards) {
        artboards = print_artboard_pages(document);
    }
    // These pointers lead into artboards or to the caller's document, so artboards must not change
    // once this list is filled. With no artboards the document itself is the one page, printed
    // with the unchanged settings.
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
    const bool artboard_sized = !artboards.empty() && settings.match_artboard_pages && pdf;
    const auto set_page = [&](const Document& page) {
        QPageLayout layout = artboard_page_layout(page);
        // The artboard layout brings its own mode; the device's current one is carried over so
        // that pages set after full_page() stay in full page mode.
        layout.setMode(device.pageLayout().mode());
        device.setPageLayout(layout);
    };
    if (artboard_sized) {
        set_page(*pages.front());
    }

    const int wanted = std::max(1, copies);
    // A device that makes copies itself gets one pass; else the page list repeats, so two pages in
    // three copies come out as 1 2 1 2 1 2.
    int passes = wanted;
    if (copies_supported) {
        set_copies(wanted);
        passes = 1;
    }
    full_page();

    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    if (pdf) {
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
    }
    bool first = true;
    for (int pass = 0; pass < passes; ++pass) {
        for (const Document* page : pages) {
            if (!first) {
                // The layout must be set before newPage(), because it applies to the page opened
                // next.
                if (artboard_sized) {
                    set_page(*page);
                }
                if (!device.newPage()) {
                    painter.end();
                    return false;
                }
            }
            first = false;
            QPageLayout layout = device.pageLayout();
            if (!layout.isValid()) {
                layout = default_print_page_layout();
            }
            // The window is in points and the viewport in device pixels, so painting code can work
            // in points: a 612 x 792 point page at 600 dpi maps to 5100 x 6600 pixels.
            const QRect window = layout.fullRect(QPageLayout::Point).toAlignedRect();
            const QRect viewport = layout.fullRectPixels(std::max(1, device.resolution()));
            if (window.isValid() && viewport.isValid()) {
                painter.setWindow(window);
                painter.setViewport(viewport);
            }
            render_print_page(painter, *page, page_settings, layout, false);
        }
    }
    return painter.end();
}

}  // namespace

bool paint_printer_page(QPrinter& printer, const Document& document, const PrintSettings& settings, int copies) {
    return paint_pages(
        printer, printer.outputFormat() == QPrinter::PdfFormat, printer.supportsMultipleCopies(),
        [&printer](int count) { printer.setCopyCount(count); }, [&printer] { printer.setFullPage(true); }, document,
        settings, copies);
}

bool write_print_pdf(const QString& path, const Document& document, const PrintSettings& settings,
                     const QPageLayout& layout, const QString& document_name) {
    if (path.isEmpty()) {
        return false;
    }
    // The PDF is made in memory and reaches the disk through the atomic
    // replacement, so a half-written file never stands at the target.
    QByteArray bytes;
    bool painted = false;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // This printer is never painted on; configure_printer() fills it so that the writer can
        // take over its resolution, creator, title and layout.
        QPrinter settings_of(QPrinter::HighResolution);
        settings_of.setOutputFormat(QPrinter::PdfFormat);
        configure_printer(settings_of, layout, document_name);
        writer.setResolution(settings_of.resolution());
        writer.setCreator(settings_of.creator());
        writer.setTitle(settings_of.docName());
        writer.setPageLayout(settings_of.pageLayout());
        painted = paint_pages(
            writer, true, false, [](int) {},
            [&writer] {
                QPageLayout full = writer.pageLayout();
                full.setMode(QPageLayout::FullPageMode);
                writer.setPageLayout(full);
            },
            document, settings, 1);
    }
    // The writer and the buffer are gone by here, so bytes holds all they wrote.
    if (!painted || bytes.isEmpty()) {
        return false;
    }
    AtomicFileReplacement replacement(to_filesystem_path(path), true);
    if (!replacement.created() ||
        !replacement.write_through_handle(std::as_bytes(std::span(bytes.constData(), bytes.size()))) ||
        !replacement.flush_and_close_handle()) {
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
