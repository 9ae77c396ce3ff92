#pragma once

// View > Seamless Tile Preview: the active document repeated edge to edge,
// with pan, zoom, the seam shift and a refresh that follows the document from
// cheap probes of its layer revisions. GUI thread.

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QPointF>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace velmor {
class Document;
}

namespace velmor::ui {

class MainWindow;
class VisibleSizeGrip;

class TileViewWidget : public QWidget {
public:
    explicit TileViewWidget(QWidget* parent);

    // One zoom step about the point, keeping the image point under it.
    void zoom_at(QPointF point, bool zoom_in);

    QImage image;
    int zoom_percent = 0;  // 0 is Fit
    std::function<void(int)> zoom_changed;

    void publish_state();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] double scale() const;

    QPoint pan_offset;
    QPoint drag_anchor;
    bool dragging = false;
    Qt::MouseButton drag_button = Qt::NoButton;
};

class TilePreviewWindow : public QDialog {
    Q_OBJECT

public:
    TilePreviewWindow(std::function<const Document*()> document_provider, std::function<void()> toggle_seam_offset,
                      QWidget* parent);

    void refresh_now();
    void tick();
    void refresh_seam_button(const Document* document);
    [[nodiscard]] std::uint64_t document_probe(const Document* document) const;
    [[nodiscard]] std::uint64_t document_identity_probe(const Document* document) const;

signals:
    void preview_closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void done(int result) override;

private:
    std::function<const Document*()> document_provider;
    std::function<void()> toggle_seam_offset;
    QTimer refresh_timer;
    TileViewWidget* view = nullptr;
    QComboBox* zoom_combo = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* seam_button = nullptr;
    VisibleSizeGrip* size_grip = nullptr;
    std::uint64_t refreshed_probe = 0;
    std::uint64_t last_tick_probe = 0;
    std::uint64_t refreshed_identity = 0;
};

// The View menu's checkable command: on shows, raises and activates the
// window (made on first use, deleted on close), off closes it.
void set_tile_preview_shown(MainWindow& window, bool shown);
// The open window, or null.
[[nodiscard]] TilePreviewWindow* tile_preview_window(const MainWindow& window);

}  // namespace velmor::ui
