#pragma once

// What a print shows and where: the settings of one print, the page layout the
// window keeps (its default, its paper sizes, its stored form), the placement
// of a document on a page and the painting of one page. The Print dialog, the
// Photocopy dialog and the print output all go through these, so a preview
// and a print come from the same code. Lengths on a page are in points, from
// the top-left corner of the paper. GUI thread only.

#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

#include "core/model/document.h"

class QPainter;
class QPrinter;
class QWidget;

namespace velmor::ui {

enum class PrintSource : std::int32_t { Document = 0, Selection = 1, Artboards = 2 };
enum class PrintScaleMode : std::int32_t { ActualSize = 0, FitToPage = 1, Percent = 2 };

// The largest standard page size id read back from the preferences. Kept on
// its own: newer Qt releases number more sizes than the stored form knows.
inline constexpr int kLastStoredPageSizeId = 117;

struct PrintSettings {
    PrintSource source = PrintSource::Document;
    QRect area;
    PrintScaleMode scale_mode = PrintScaleMode::ActualSize;
    double scale_percent = 100.0;
    bool center = true;
    double offset_x_inches = 0.0;
    double offset_y_inches = 0.0;
    bool crop_marks = false;
    bool match_artboard_pages = false;
};

struct PrintPlacement {
    QRect source_rect;
    QPointF position;
    QSizeF size;
    double scale_percent = 100.0;
    QSizeF size_inches;
};

// A usable resolution component is finite and above zero; others count as 300.
[[nodiscard]] double usable_print_resolution(double resolution) noexcept;

[[nodiscard]] QPageLayout default_print_page_layout();
[[nodiscard]] QList<QPageSize::PageSizeId> print_page_size_choices();
[[nodiscard]] QPageSize custom_page_size_points(const QSizeF& size);
[[nodiscard]] QPageLayout page_layout_with_size(const QPageLayout& layout, const QPageSize& size,
                                                QPageLayout::Orientation orientation);
[[nodiscard]] QPageLayout artboard_page_layout(const Document& document);
[[nodiscard]] std::vector<Document> print_artboard_pages(const Document& document);
[[nodiscard]] PrintSettings artboard_page_print_settings(const PrintSettings& settings);
[[nodiscard]] PrintSettings default_print_settings(const Document& document,
                                                   const std::optional<QRect>& area = std::nullopt);
[[nodiscard]] PrintPlacement calculate_print_placement(const Document& document, const PrintSettings& settings,
                                                       const QPageLayout& layout);
void render_print_page(QPainter& painter, const Document& document, const PrintSettings& settings,
                       const QPageLayout& layout, bool show_printable_area);

[[nodiscard]] QPageLayout load_stored_print_page_layout();
void store_print_page_layout(const QPageLayout& layout);

[[nodiscard]] QString default_print_pdf_filename(const QString& name);
void configure_printer(QPrinter& printer, const QPageLayout& layout, const QString& document_name);

// The framework's page setup for the default printer; an accepted dialog
// replaces *layout, a rejected or skipped one leaves it.
void run_page_setup_dialog(QWidget* parent, QPageLayout* layout);

}  // namespace velmor::ui
