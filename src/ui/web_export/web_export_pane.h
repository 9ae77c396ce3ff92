#pragma once

// One preview pane of Export for Web: the unencoded and the encoded picture
// side by side under a draggable split line (mode 0), the unencoded picture
// alone (mode 1) or the encoded one alone (mode 2), with caption chips and
// an optional note shown instead of the pictures. Both pictures paint from
// caches of smooth downscaled copies made on a worker. GUI thread only.

#include <QImage>
#include <QString>

#include "ui/export/web_export_pane_parts.h"
#include "ui/filters/zoomable_image_preview.h"

namespace velmor::ui {

class WebExportPane : public ZoomableImagePreview {
public:
    explicit WebExportPane(QWidget* parent = nullptr);

    // A null result shows the original alone.
    void set_images(QImage original, QImage result);

    [[nodiscard]] const ScaledImageCache& original_cache() const { return original_cache_; }
    [[nodiscard]] const ScaledImageCache& result_cache() const { return result_cache_; }

    // Set by the dialog, which then calls update().
    int view_mode = 0;
    QString left_caption;
    QString right_caption;
    QString note;
    double split_position = 0.5;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void paint_backdrop(QPainter& painter) override;
    void paint_content(QPainter& painter, const QRectF& displayed) override;
    [[nodiscard]] QCursor interaction_cursor(bool panning) const override;

private:
    [[nodiscard]] bool near_split(double x) const;
    [[nodiscard]] bool has_picture() const;
    void draw_cache(QPainter& painter, ScaledImageCache& cache, const QRectF& clip, const QRectF& displayed,
                    QSize target);
    void draw_caption(QPainter& painter, const QString& text, bool at_left) const;

    ScaledImageCache original_cache_;
    ScaledImageCache result_cache_;
    bool dragging_split_ = false;
};

}  // namespace velmor::ui
