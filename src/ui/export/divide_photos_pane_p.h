#pragma once

// The region editor of the Divide Photos dialog: the scan with everything
// outside the photo regions darkened, the regions outlined, and mouse and
// key editing of the dialog's region list in place (select, move, resize,
// turn, reshape, draw, delete). It tells the dialog after every change
// through `regions_changed` and publishes what it shows as the properties
// "regionCount", "selectedRegionIndex", "regionRectsView" and
// "selectedRegionCornersView". GUI thread.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/edit/photo_extract.h"

namespace velmor::ui {

class DividePhotosPreviewPane final : public QWidget {
public:
    // The mapping of image pixels into the widget: p * scale + offset.
    struct ViewMetrics {
        double scale = 0.0;
        QPointF offset;
    };

    DividePhotosPreviewPane(std::shared_ptr<const PixelBuffer> source, std::vector<PhotoRegion>* regions,
                            QWidget* parent);
    ~DividePhotosPreviewPane() override;

    void set_regions_changed(std::function<void()> callback) { regions_changed_ = std::move(callback); }
    void set_extract_mode(PhotoExtractMode mode);
    [[nodiscard]] PhotoExtractMode extract_mode() const noexcept { return extract_mode_; }
    [[nodiscard]] int selected_index() const noexcept { return selected_index_; }
    // A region of a quarter of the image centred on it, selected.
    void add_region();
    // The selected region removed; nothing without one.
    void remove_selected_region();
    // After the dialog replaced the list: no selection, no drag, the mapping unfrozen.
    void reset();
    [[nodiscard]] std::optional<ViewMetrics> view_metrics() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Drag { none = 0, move = 1, handle = 2, draw = 3 };

    [[nodiscard]] std::optional<ViewMetrics> current_metrics() const;
    [[nodiscard]] int handle_at(QPointF point, const ViewMetrics& metrics) const;
    [[nodiscard]] int region_at(QPointF point, const ViewMetrics& metrics) const;
    [[nodiscard]] std::array<QPointF, 4> outline(const PhotoRegion& region) const;
    [[nodiscard]] QPointF clamped(QPointF image_point) const;
    void refresh_view_properties();
    void changed();
    void select(int index);
    void drag_handle(QPointF p);
    void append_region(const QRectF& rect);

    QImage preview_image_;
    QSize image_size_;
    std::vector<PhotoRegion>* regions_;
    std::function<void()> regions_changed_;
    PhotoExtractMode extract_mode_ = PhotoExtractMode::straighten;
    int selected_index_ = -1;
    Drag drag_ = Drag::none;
    bool rotating_ = false;
    int active_handle_ = -1;
    QPointF press_point_;
    PhotoRegion press_region_;
    QRectF draft_rect_;
    ViewMetrics frozen_metrics_;
    bool metrics_frozen_ = false;
};

}  // namespace velmor::ui
