#pragma once

// The scan view of the book scan wizard: one scan, shown from a reduced copy,
// with an editable oriented box, up to two lines across it and shaded
// binding-margin bands. The user drags the box, its edges or the lines; the
// wheel and trackpad zoom and pan. Zoomed in past the copy, the scan file is
// decoded again on a background worker into a pyramid of sharper images;
// results of superseded loads are dropped by generation number. The view and
// the loading state are published as "bookScan*" dynamic properties.
// GUI thread only, but for the detail workers, which share nothing with the
// widget but BookScanDetailState.

#include <QImage>
#include <QMetaObject>
#include <QPointF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/edit/photo_extract.h"
#include "ui/filters/zoomable_image_preview.h"

namespace velmor::ui {

enum class PreviewLineMode : int { spine_lines = 0, gutter_line = 1, box_only = 2 };
enum class PreviewHandle : int {
    none = 0,
    body = 1,
    left_edge = 2,
    right_edge = 3,
    top_edge = 4,
    bottom_edge = 5,
    first = 6,
    second = 7,
    both = 8,
};

struct BookScanDetailState {
    std::mutex mutex;
    std::uint64_t generation = 0;
};

struct BookScanDetail {
    std::vector<QImage> levels;  // largest first, each half the one before
    double scale = 1.0;          // level 0 width / full width
};

// The byte budget of one detail load: "VELMOR_BOOK_SCAN_DETAIL_BYTES", else 200 MiB.
[[nodiscard]] std::int64_t book_scan_detail_budget();
// Decodes the scan at most at the budget (scaled while reading), turns it
// upright and builds the levels down to the base scale; none when the file
// cannot be read.
[[nodiscard]] std::optional<BookScanDetail> load_book_scan_detail(const QByteArray& bytes, int turns,
                                                                  double base_scale, std::int64_t budget);

class BookScanPreview : public ZoomableImagePreview {
public:
    enum class DetailStatus { none, loading, ready, failed };

    explicit BookScanPreview(QWidget* parent = nullptr);
    ~BookScanPreview() override;

    void set_image(const QImage& image, QSize full_size, const QString& source_path, int turns);
    void clear_image();
    void release_detail();
    void update_view();
    [[nodiscard]] PreviewHandle hit_test(QPointF point) const;

    PreviewLineMode line_mode = PreviewLineMode::gutter_line;
    OrientedBox box;
    double first_line = 0.5;
    double second_line = 0.5;
    double margin_width = 0.0;
    QString left_label;
    QString right_label;
    std::function<void()> on_edit_start;
    std::function<void()> on_edited;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paint_backdrop(QPainter& painter) override;
    void paint_content(QPainter& painter, const QRectF& target) override;
    [[nodiscard]] QCursor interaction_cursor(bool active) const override;
    void view_changed() override;

private:
    [[nodiscard]] bool image_shown() const { return !display_.isNull() && full_size_.width() > 0; }
    [[nodiscard]] QPointF to_scan(QPointF widget) const;
    [[nodiscard]] QPointF to_widget(QPointF scan) const;
    [[nodiscard]] QPointF along_box(double position) const;
    void update_logical_size();
    // Qt 6.4 sends no event when the ratio changes: the window's screen change
    // and every paint compare it with the one the logical size was made for.
    void follow_pixel_ratio();
    void end_drag();
    void set_hover_cursor(QPointF position);
    void draw_scan(QPainter& painter, const QRectF& image_rect);
    void publish_drawn(const QRect& source, double scale);
    void publish_detail();
    void request_detail();
    void deliver_detail(std::uint64_t generation, std::optional<BookScanDetail> detail);

    QImage display_;
    qint64 cache_key_ = 0;
    QSize full_size_{-1, -1};
    double base_scale_ = 1.0;
    QPointF view_origin_;
    double view_scale_ = 1.0;
    PreviewHandle drag_ = PreviewHandle::none;
    QPointF press_;
    OrientedBox start_box_;
    double start_first_ = 0.5;
    double start_second_ = 0.5;
    int wheel_sum_ = 0;
    QString path_;
    int turns_ = 0;
    std::shared_ptr<BookScanDetailState> detail_state_;
    std::uint64_t request_generation_ = 0;
    DetailStatus status_ = DetailStatus::none;
    std::vector<QImage> levels_;
    double detail_scale_ = 1.0;
    int stale_loads_ = 0;
    double pixel_ratio_ = 1.0;
    QMetaObject::Connection screen_connection_;
};

}  // namespace velmor::ui
