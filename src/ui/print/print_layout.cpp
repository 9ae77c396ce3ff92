/*
 * Works out where a document lands on a sheet of paper and paints it there, and keeps the page
 * layout between sessions. Geometry is in points, 72 to the inch, measured from the top left
 * corner of the paper. Layouts passed in go through usable_layout, so an invalid one becomes the
 * default and margins count in every calculation. Placement turns pixels into points with the
 * document's resolution, then scales and positions them, and rendering draws from that same
 * placement. The stored layout is checked on loading, and the default replaces one that cannot be
 * printed on.
 */
#include "ui/print/print_layout.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QSettings>

#include <algorithm>
#include <cmath>

#include "ui/dialogs/dialog_utils.h"
#include "ui/pdf/pdf_page_documents.h"
#include "ui/render/document_image.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Strings are looked up in the "QObject" translation context, so their translations must be filed
// there to be found.
QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

constexpr double kPointsPerInch = 72.0;
// A stored page size with this id is rebuilt from the stored width and height, since the id alone
// carries no dimensions.
constexpr int kCustomPageSizeId = 31;

// The printer runs in full-page mode, whose layout reports the whole paper as
// printable: the margins still bound the printable area here.
QPageLayout usable_layout(const QPageLayout& layout) {
    QPageLayout page = layout.isValid() ? layout : default_print_page_layout();
    page.setMode(QPageLayout::StandardMode);
    return page;
}

// A valid layout can still have margins that meet or cross, which leaves a paint rectangle of zero
// or negative extent, so both are tested.
bool has_printable_area(const QPageLayout& layout) {
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    return layout.isValid() && paint.width() > 0.0 && paint.height() > 0.0;
}

QRect canvas_rect(const Document& document) {
    // Negative sizes count as zero. QRect corners are inclusive, so a width of 100 gives right =
    // 99, and a width of 0 gives right = -1, an empty rectangle.
    const int width = std::max(0, document.width());
    const int height = std::max(0, document.height());
    return QRect(QPoint(0, 0), QPoint(width - 1, height - 1));
}

}  // namespace

// Keeps the divisions by resolution finite: zero, negative, infinite and NaN values all become 300
// pixels per inch.
double usable_print_resolution(double resolution) noexcept {
    return std::isfinite(resolution) && resolution > 0.0 ? resolution : 300.0;
}

// Half an inch is 36 points, so Letter's 612 x 792 points leave 540 x 720 printable. The minimum
// margins are zero, so later changes may bring the margins down to the paper edge.
QPageLayout default_print_page_layout() {
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0.5, 0.5, 0.5, 0.5),
                       QPageLayout::Inch, QMarginsF(0, 0, 0, 0));
}

// The Custom entry has no dimensions of its own, so choosing it needs a size built with
// custom_page_size_points.
QList<QPageSize::PageSizeId> print_page_size_choices() {
    return {QPageSize::Letter, QPageSize::Legal, QPageSize::Tabloid, QPageSize::Executive,
            QPageSize::A3,     QPageSize::A4,    QPageSize::A5,      QPageSize::A6,
            QPageSize::B4,     QPageSize::B5,    QPageSize::Custom};
}

QPageSize custom_page_size_points(const QSizeF& size) {
    // Written as a negated test so that NaN, which fails every comparison, is rejected along with
    // zero and negative sizes. The result is then an invalid QPageSize, which callers detect with
    // isValid().
    if (!(size.width() > 0.0 && size.height() > 0.0)) {
        return QPageSize();
    }
    // ExactMatch keeps the requested dimensions; the default fuzzy match would snap a size within
    // a few points of a standard one to that standard.
    return QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch);
}

// Changes paper and orientation while keeping the margins where they fit. An invalid size leaves
// the layout as it was, orientation included.
QPageLayout page_layout_with_size(const QPageLayout& layout, const QPageSize& size,
                                  QPageLayout::Orientation orientation) {
    const QPageLayout base = usable_layout(layout);
    QPageLayout result = base;
    if (!size.isValid()) {
        return result;
    }
    // Setting the size clamps the margins to the new paper, which is why the original ones are
    // applied again once the orientation is final. In standard mode setMargins refuses values out
    // of range and leaves the clamped ones.
    result.setPageSize(size, QMarginsF(0, 0, 0, 0));
    result.setOrientation(orientation);
    (void)result.setMargins(base.margins(result.units()));
    // Margins that suited a large sheet can use up a small one entirely; dropping them to zero
    // keeps something to print on.
    if (!has_printable_area(result)) {
        (void)result.setMargins(QMarginsF(0, 0, 0, 0));
    }
    return result;
}

QPageLayout artboard_page_layout(const Document& document) {
    const int width = std::max(1, document.width());
    const int height = std::max(1, document.height());
    const double x_resolution = usable_print_resolution(document.print_settings().horizontal_resolution);
    const double y_resolution = usable_print_resolution(document.print_settings().vertical_resolution);
    // The paper takes the artboard's own printed size: 3300 x 2550 pixels at 300 per inch gives
    // 792 x 612 points.
    const QPageSize size = custom_page_size_points(
        QSizeF(width / x_resolution * kPointsPerInch, height / y_resolution * kPointsPerInch));
    // Portrait is right even for a wide artboard, because the size already holds the real width
    // and height and Landscape would swap them.
    const QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                             QMarginsF(0, 0, 0, 0));
    return layout.isValid() ? layout : default_print_page_layout();
}

std::vector<Document> print_artboard_pages(const Document& document) {
    return documents_for_artboards(document, false);
}

// Adapts the dialog's settings to a page that holds one artboard. The whole page document prints,
// so a selection area no longer applies.
PrintSettings artboard_page_print_settings(const PrintSettings& settings) {
    PrintSettings page = settings;
    page.source = PrintSource::Document;
    page.area = QRect();
    // When the paper matches the artboard, actual size and centring on a page without margins fill
    // it exactly. Crop marks start 5 points outside the image, so they would fall off the sheet.
    // Centring also makes the copied offsets irrelevant.
    if (settings.match_artboard_pages) {
        page.scale_mode = PrintScaleMode::ActualSize;
        page.scale_percent = 100.0;
        page.center = true;
        page.crop_marks = false;
    }
    return page;
}

PrintSettings default_print_settings(const Document& document, const std::optional<QRect>& area) {
    PrintSettings settings;
    if (area.has_value()) {
        const QRect canvas(0, 0, std::max(0, document.width()), std::max(0, document.height()));
        // The area is trimmed to the canvas: 50 x 50 pixels starting at (-10, -10) becomes 40 x 40
        // at (0, 0). It takes effect only when the source is Selection.
        settings.area = area->normalized().intersected(canvas);
    }
    return settings;
}

// Example: 2400 x 3000 pixels at 300 per inch is 576 x 720 points. Fitted to a 540 x 720 printable
// area, the factor is min(0.9375, 1) = 0.9375, so the size is 540 x 675 and the scale 93.75.
// Centred inside 36 point margins, it starts at (36, 58.5).
PrintPlacement calculate_print_placement(const Document& document, const PrintSettings& settings,
                                         const QPageLayout& layout) {
    const QPageLayout page = usable_layout(layout);
    const QRectF printable = page.paintRect(QPageLayout::Point);
    const QRect canvas = canvas_rect(document);

    QRect source = canvas;
    if (settings.source == PrintSource::Selection && settings.area.left() <= settings.area.right() &&
        settings.area.top() <= settings.area.bottom()) {
        const QRect inside = settings.area.normalized().intersected(canvas);
        // A selection entirely off the canvas prints the whole canvas instead of nothing.
        source = inside.isEmpty() ? canvas : inside;
    }

    const double x_resolution = usable_print_resolution(document.print_settings().horizontal_resolution);
    const double y_resolution = usable_print_resolution(document.print_settings().vertical_resolution);
    // The + 1 makes up for QRect's inclusive corners. Each axis uses its own resolution, so pixels
    // that are not square keep their printed proportions.
    const QSizeF base((source.right() - source.left() + 1) / x_resolution * kPointsPerInch,
                      (source.bottom() - source.top() + 1) / y_resolution * kPointsPerInch);

    QSizeF size = base;
    double scale = 100.0;
    switch (settings.scale_mode) {
    case PrintScaleMode::Percent: {
        // A percentage that is not finite counts as 100, and the rest are held between 1 and 1000.
        // The clamped value is the one reported back in the placement.
        double percent = std::isfinite(settings.scale_percent) ? settings.scale_percent : 100.0;
        percent = std::clamp(percent, 1.0, 1000.0);
        size = base * (percent / 100.0);
        scale = percent;
        break;
    }
    case PrintScaleMode::FitToPage:
        // With an empty canvas or no printable area there is no usable ratio, so the base size and
        // a scale of 100 stand.
        if (base.width() > 0.0 && base.height() > 0.0 && printable.width() > 0.0 && printable.height() > 0.0) {
            const double k = std::min(printable.width() / base.width(), printable.height() / base.height());
            size = base * k;
            scale = k * 100.0;
        }
        break;
    case PrintScaleMode::ActualSize:
    default:
        break;
    }

    QPointF position;
    if (settings.center) {
        // An image larger than the printable area gets a negative margin and overhangs equally on
        // both sides: 720 points across a 540 point area starts 90 points left of it.
        position = printable.topLeft() +
                   QPointF((printable.width() - size.width()) / 2.0, (printable.height() - size.height()) / 2.0);
    } else {
        position = printable.topLeft() +
                   QPointF(settings.offset_x_inches * kPointsPerInch, settings.offset_y_inches * kPointsPerInch);
    }
    return PrintPlacement{source, position, size, scale, size / kPointsPerInch};
}

// Draws in points from the paper's top left corner, so the caller must set up the painter with
// that origin and scale. The painter's state is restored on return.
void render_print_page(QPainter& painter, const Document& document, const PrintSettings& settings,
                       const QPageLayout& layout, bool show_printable_area) {
    const QPageLayout page = usable_layout(layout);
    const QRectF paper = page.fullRect(QPageLayout::Point);
    const QRectF printable = page.paintRect(QPageLayout::Point);
    painter.save();
    // The fill covers the whole sheet, margins included, so it has to come before anything else is
    // drawn.
    painter.fillRect(paper, Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    const PrintPlacement placement = calculate_print_placement(document, settings, page);
    const QImage image = qimage_from_document_rect(document, placement.source_rect, false);
    const QRectF target(placement.position, placement.size);
    if (!image.isNull()) {
        painter.drawImage(target, image);
    }
    if (settings.crop_marks) {
        painter.save();
        QPen pen(QColor(20, 20, 20));
        // A cosmetic pen of width 0 stays one device pixel wide whatever scale the painter uses,
        // so marks are equally thin in preview and print.
        pen.setWidth(0);
        pen.setCosmetic(true);
        pen.setStyle(Qt::SolidLine);
        painter.setPen(pen);
        const double x0 = target.left();
        const double y0 = target.top();
        const double x1 = target.left() + target.width();
        const double y1 = target.top() + target.height();
        // Each corner gets two marks 18 points long that stop 5 points short of the image, so they
        // never touch it. With the left edge at 36, the horizontal marks there run from 13 to 31.
        painter.drawLine(QPointF(x0 - 23, y0), QPointF(x0 - 5, y0));
        painter.drawLine(QPointF(x0, y0 - 23), QPointF(x0, y0 - 5));
        painter.drawLine(QPointF(x1 + 5, y0), QPointF(x1 + 23, y0));
        painter.drawLine(QPointF(x1, y0 - 23), QPointF(x1, y0 - 5));
        painter.drawLine(QPointF(x0 - 23, y1), QPointF(x0 - 5, y1));
        painter.drawLine(QPointF(x0, y1 + 5), QPointF(x0, y1 + 23));
        painter.drawLine(QPointF(x1 + 5, y1), QPointF(x1 + 23, y1));
        painter.drawLine(QPointF(x1, y1 + 5), QPointF(x1, y1 + 23));
        painter.restore();
    }
    if (show_printable_area) {
        QPen pen(QColor(205, 205, 205));
        pen.setWidth(0);
        pen.setCosmetic(true);
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(printable);
    }
    painter.restore();
}

QPageLayout load_stored_print_page_layout() {
    QSettings settings = app_settings();
    // The id key tells whether a layout was ever stored; the other keys are read only once it is
    // present.
    if (!settings.contains(QStringLiteral("print/pageSizeId"))) {
        return default_print_page_layout();
    }
    const int id = settings.value(QStringLiteral("print/pageSizeId")).toInt();
    QPageSize size;
    if (id == kCustomPageSizeId) {
        size = custom_page_size_points(QSizeF(settings.value(QStringLiteral("print/customWidthPoints")).toDouble(),
                                              settings.value(QStringLiteral("print/customHeightPoints")).toDouble()));
    } else if (id >= 0 && id <= kLastStoredPageSizeId) {
        size = QPageSize(static_cast<QPageSize::PageSizeId>(id));
    }
    if (!size.isValid()) {
        return default_print_page_layout();
    }
    const auto margin = [&settings](const char* key) {
        // A missing margin reads as 36 points, half an inch, the same as in the default layout.
        return settings.value(QString::fromLatin1(key), 36.0).toDouble();
    };
    const QPageLayout::Orientation orientation = settings.value(QStringLiteral("print/orientation"), 0).toInt() == 1
                                                     ? QPageLayout::Landscape
                                                     : QPageLayout::Portrait;
    const QPageLayout layout(size, orientation,
                             QMarginsF(margin("print/marginLeftPoints"), margin("print/marginTopPoints"),
                                       margin("print/marginRightPoints"), margin("print/marginBottomPoints")),
                             QPageLayout::Point, QMarginsF(0, 0, 0, 0));
    return has_printable_area(layout) ? layout : default_print_page_layout();
}

void store_print_page_layout(const QPageLayout& layout) {
    const QPageLayout page = usable_layout(layout);
    // This is the size before orientation is applied, so loading can set Landscape again without
    // swapping the sides twice. Width and height are written for standard sizes too, though only a
    // custom id reads them back.
    const QSizeF size = page.pageSize().size(QPageSize::Point);
    const QMarginsF margins = page.margins(QPageLayout::Point);
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("print/pageSizeId"), static_cast<int>(page.pageSize().id()));
    settings.setValue(QStringLiteral("print/customWidthPoints"), size.width());
    settings.setValue(QStringLiteral("print/customHeightPoints"), size.height());
    settings.setValue(QStringLiteral("print/orientation"), page.orientation() == QPageLayout::Landscape ? 1 : 0);
    settings.setValue(QStringLiteral("print/marginLeftPoints"), margins.left());
    settings.setValue(QStringLiteral("print/marginTopPoints"), margins.top());
    settings.setValue(QStringLiteral("print/marginRightPoints"), margins.right());
    settings.setValue(QStringLiteral("print/marginBottomPoints"), margins.bottom());
}

QString default_print_pdf_filename(const QString& name) {
    const QString source = without_direction_isolates(name.isEmpty() ? text("Untitled") : name);
    // Only the last suffix is replaced and any folder is dropped: "poster.final.psd" becomes
    // "poster.final.pdf".
    return QFileInfo(source).completeBaseName() + QStringLiteral(".pdf");
}

void configure_printer(QPrinter& printer, const QPageLayout& layout, const QString& document_name) {
    printer.setDocName(document_name.isEmpty() ? text("Velmor Document") : without_direction_isolates(document_name));
    printer.setCreator(QStringLiteral("Velmor"));
    printer.setColorMode(QPrinter::Color);
    printer.setPageLayout(usable_layout(layout));
}

// A temporary printer carries the layout into the dialog and back out. *layout changes only on
// acceptance; with a null pointer the dialog opens on the default layout and its result is
// dropped.
void run_page_setup_dialog(QWidget* parent, QPageLayout* layout) {
    QPrinter printer(QPrinter::HighResolution);
    configure_printer(printer, layout != nullptr ? *layout : default_print_page_layout(), text("Velmor Print"));
    QPageSetupDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("pageSetupDialog"));
    if (exec_dialog(dialog) == QDialog::Accepted && layout != nullptr) {
        *layout = printer.pageLayout();
    }
}

}  // namespace velmor::ui
