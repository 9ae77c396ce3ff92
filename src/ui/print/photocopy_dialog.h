#pragma once

// The Photocopy dialog: a scanned sheet printed at actual size, anchored to
// the top-right corner of the printable area, moved and cropped in a preview
// that shows what the paper cuts off. GUI thread only, modal.

#include <QImage>
#include <QPageLayout>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/model/document.h"
#include "ui/print/print_layout.h"

namespace velmor::ui {

struct PhotocopyViewMetrics {
    double scale = 0.0;  // widget pixels per point; 0 shows nothing
    QPointF origin;
    QRectF content;
};

class PhotocopyPreviewPane : public QWidget {
public:
    explicit PhotocopyPreviewPane(QWidget* parent = nullptr);

    // The document flattened once, at most 2048 pixels on its longer side.
    void set_document(const Document* document);

    [[nodiscard]] PhotocopyViewMetrics view_metrics() const;
    // 0..7 for a crop handle under the widget point, else -1.
    [[nodiscard]] int handle_at(const QPointF& point) const;
    [[nodiscard]] QRect effective_crop() const;
    [[nodiscard]] QRectF crop_rect_points() const;
    void refresh_view_properties();

    QImage preview_image;
    const Document* document = nullptr;
    PrintSettings* settings = nullptr;
    const QPageLayout* page_layout = nullptr;
    std::function<void()> on_changed;
    std::optional<PhotocopyViewMetrics> frozen_metrics;
    bool moving = false;
    int grabbed_handle = -1;
    QPointF last_pointer;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] QRectF scan_rect_points() const;
    void set_shape_for(int handle);
};

// True only after a successful print.
bool run_photocopy_dialog(QWidget* parent, const Document& document);
// The settings with their right edge on the printable right edge and their
// top on the printable top.
[[nodiscard]] PrintSettings anchored_photocopy_settings(const Document& document, const PrintSettings& settings,
                                                        const QPageLayout& layout);
[[nodiscard]] QString photocopy_formatted_size(const QSizeF& inches);

}  // namespace velmor::ui
