// A committed type mask: the outlines of the text typed with the Type Mask
// tool become the selection, combined with the one before as the press's
// modifiers chose, in one selection history step.

#include "ui/window/main_window.h"

#include <QCoreApplication>
#include <QImage>
#include <QStatusBar>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/fill_rasterizer.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/selection_mode.h"
#include "ui/text/text_outline_shapes.h"
#include "ui/text/text_outlines.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString tr_window(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// The coverage as a Grayscale8 image of its rectangle.
[[nodiscard]] QImage coverage_image(const CoverageBuffer& coverage) {
    QImage mask(coverage.bounds.width, coverage.bounds.height, QImage::Format_Grayscale8);
    for (int y = 0; y < coverage.bounds.height; ++y) {
        const auto row = coverage.pixels.row(y);
        std::memcpy(mask.scanLine(y), row.data(), static_cast<std::size_t>(coverage.bounds.width));
    }
    return mask;
}

}  // namespace

bool MainWindow::apply_type_mask_selection(const Layer& layer, int operation) {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || !has_active_document()) {
        return false;
    }
    const std::optional<TextLayerOutlines> outlines = text_layer_outlines(layer, nullptr);
    VectorPath path;
    if (outlines) {
        for (const TextOutlinePaint& paint : outlines->paints) {
            append_outline_subpaths(paint.path, path, nullptr);
        }
    }
    if (path.empty()) {
        show_status_error(tr_window("The text has no outlines."));
        return false;
    }
    const Document& doc = document();
    VectorRasterOptions options;
    options.clip_rect = Rect{0, 0, static_cast<int>(doc.width()), static_cast<int>(doc.height())};
    const CoverageBuffer coverage = rasterize_vector_path(path, options);
    const QRect rect(coverage.bounds.x, coverage.bounds.y, coverage.bounds.width, coverage.bounds.height);
    const auto mode = static_cast<SelectionMode>(std::clamp(operation, 0, 3));
    // Outlines wholly outside the document combine as an empty mask.
    canvas->apply_selection_mask(rect, coverage.bounds.empty() ? QImage() : coverage_image(coverage), mode,
                                 tr_window("Type Mask"));
    canvas->update();
    QString message = tr_window("Made a selection from the text.");
    if (!outlines->note.empty()) {
        message += QLatin1Char(' ') + tr_window("A missing font was drawn in a substitute.");
    }
    if (outlines->skipped_images > 0) {
        message += QLatin1Char(' ') + tr_window("Color emoji have no outlines and were left out.");
    }
    statusBar()->showMessage(message);
    return true;
}

}  // namespace velmor::ui
