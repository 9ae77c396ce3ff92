/*
 * Repeats the active document's image side by side in a tool window and keeps it up to date. While
 * the window is visible, a timer compares hashes of the document with those of the last image;
 * refresh_now makes a new one at once for small documents, after a pause for larger ones and on
 * request for the largest. The document is fetched through a callback each time and not kept. The
 * view owns zoom and pan and exchanges the zoom with the window's combo box. The functions at the
 * end open or close the window for the main window's command.
 */
#include "ui/window/tile_preview_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/render/document_image.h"
#include "ui/shell/preferences.h"
#include "ui/window/lingering_child_window.h"
#include "ui/window/main_window.h"
#include "ui/window/tile_seam_command.h"

namespace velmor::ui {

namespace {

// Set by the constructor and used by tile_preview_window to look the window up, so both must use
// this constant.
constexpr char kObjectName[] = "tilePreviewWindow";
constexpr char kSizeKey[] = "ui/tilePreviewWindowSize";
// The document carries this text entry while its seams are shifted; refresh_seam_button tests only
// whether it exists.
constexpr char kSeamKey[] = "velmor.tile.seamOffset";
// Up to and including this size the timer may refresh the image; above it only Refresh, a seam
// shift, showing the window or a change of document does.
constexpr std::int64_t kLivePixels = 16777216;      // 4096 x 4096
constexpr std::int64_t kEveryTickPixels = 1000000;  // above this, refresh once edits pause
constexpr int kMaxZoom = 1600;
// Limits zooming out, as each visible tile costs one draw call per paint.
constexpr int kMaxTilesAcross = 24;

// The old hash enters shifted as well as plain, so the order of the values matters and swapping
// two layers gives a different result.
std::uint64_t combine(std::uint64_t h, std::uint64_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// Walks the layer tree depth first, carrying one hash through. Visibility is mixed in beside the
// render revision so that hiding a layer counts as a change, and the closing size marks where each
// list ends.
std::uint64_t hash_layers(std::uint64_t h, const std::vector<Layer>& layers) {
    for (const Layer& layer : layers) {
        h = combine(h, layer.render_revision());
        h = combine(h, layer.visible() ? 1 : 0);
        if (!layer.children().empty()) {
            h = hash_layers(h, layer.children());
        }
    }
    return combine(h, layers.size());
}

// Tells which document is meant, not what it holds: its address and size. Switching documents or
// resizing the canvas changes it, while painting does not.
std::uint64_t identity_hash(const Document& document) {
    std::uint64_t h = 0x811c9dc5ULL;
    h = combine(h, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&document)));
    h = combine(h, static_cast<std::uint64_t>(static_cast<std::int64_t>(document.width())));
    return combine(h, static_cast<std::uint64_t>(static_cast<std::int64_t>(document.height())));
}

bool has_pixels(const Document* document) {
    return document != nullptr && document->width() > 0 && document->height() > 0;
}

std::int64_t pixel_count(const Document& document) {
    // One side is widened before multiplying, since 50000 x 50000 is 2.5 billion and would
    // overflow an int.
    return static_cast<std::int64_t>(document.width()) * document.height();
}

// The tile size at a scale, never below one pixel.
int tile_extent(int image_extent, double scale) { return std::max(1, static_cast<int>(image_extent * scale)); }

// The left (or top) edge of the first tile, within (-tile, 0].
int first_tile_edge(int view_extent, int tile, int pan) {
    // Takes the middle tile of a 3 x 3 block centered in the view, shifts it by pan and reduces by
    // whole tiles. With a view of 300 and tiles of 100, a pan of 30 gives 130 % 100 = 30, which
    // becomes -70. In C++ the remainder of a negative number is not positive, so a pan of -130
    // gives -30, already in range.
    const int origin = (tile + pan + (view_extent - 3 * tile) / 2) % tile;
    return origin > 0 ? origin - tile : origin;
}

QPoint rounded(QPointF point) {
    return {static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y()))};
}

}  // namespace

// ---- View.

TileViewWidget::TileViewWidget(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::OpenHandCursor);
    publish_state();
}

// Mirrors pan and zoom into dynamic properties that other code can read by name. Every change to
// either field must be followed by this call or the properties go stale.
void TileViewWidget::publish_state() {
    setProperty("panOffset", pan_offset);
    setProperty("zoomPercent", zoom_percent);
}

// Fit, stored as zero, makes three tiles span the tighter axis: a 70 pixel wide image in a 420
// pixel wide view gives 420 / 210 = 2. That divides by the image size, so callers check for a null
// image first.
double TileViewWidget::scale() const {
    double s = zoom_percent / 100.0;
    if (zoom_percent <= 0) {
        s = std::min(static_cast<double>(width()) / (3.0 * image.width()),
                     static_cast<double>(height()) / (3.0 * image.height()));
    }
    return std::max(s, 0.01);
}

// Zooms one step in or out and keeps the image point under the cursor in place. From Fit it starts
// at the scale now on screen and leaves a fixed percentage.
void TileViewWidget::zoom_at(QPointF point, bool zoom_in) {
    if (image.isNull()) {
        return;
    }
    const double s = scale();
    const double e = 100.0 * s;
    // A step is a factor of 1.25, so 100 goes to 125 or 80. The second term forces at least one
    // percent of change: zooming out from 2, rounding 1.6 would give 2 again, and the ceiling term
    // gives 1.
    int z = zoom_in ? std::max(static_cast<int>(std::lround(1.25 * e)), static_cast<int>(e) + 1)
                    : std::min(static_cast<int>(std::lround(e / 1.25)), static_cast<int>(std::ceil(e)) - 1);
    const int w = width();
    const int h = height();
    // The smallest percentage that keeps at most kMaxTilesAcross tiles along each axis. A 10 pixel
    // image in a 480 pixel view stops at 480 / 240 = 2, or 200 percent.
    const int bound = std::max(
        1, static_cast<int>(std::ceil(100.0 * std::max(static_cast<double>(w) / (kMaxTilesAcross * image.width()),
                                                       static_cast<double>(h) / (kMaxTilesAcross * image.height())))));
    // The upper limit is applied last, so it wins when a tiny image in a large view would need
    // more than kMaxZoom.
    z = std::min(std::max(z, bound), kMaxZoom);
    // u is the cursor's distance from the middle tile's edge, in tiles; the return line solves the
    // same edge formula for the new pan. View 300, tiles growing from 100 to 125, pan 0 and cursor
    // at 100: u is 0, the new pan is 100 + 37 - 125 = 12, and the edge lands at 125 + 12 - 37 =
    // 100 again. It must agree with first_tile_edge, including its integer division.
    const auto keep = [](double at, int view_extent, int old_tile, int new_tile, int pan) {
        const double u = (at - (old_tile + pan + (view_extent - 3 * old_tile) / 2)) / old_tile;
        return static_cast<int>(std::lround(at - u * new_tile - (view_extent - 3 * new_tile) / 2 - new_tile));
    };
    const int tw0 = tile_extent(image.width(), s);
    const int th0 = tile_extent(image.height(), s);
    const int tw1 = tile_extent(image.width(), z / 100.0);
    const int th1 = tile_extent(image.height(), z / 100.0);
    pan_offset = {keep(point.x(), w, tw0, tw1, pan_offset.x()), keep(point.y(), h, th0, th1, pan_offset.y())};
    zoom_percent = z;
    publish_state();
    update();
    if (zoom_changed) {
        zoom_changed(z);
    }
}

// The first button pressed owns the drag. Further buttons are accepted but do not move the anchor,
// and only the owner's release ends the drag.
void TileViewWidget::mousePressEvent(QMouseEvent* event) {
    if (!dragging) {
        dragging = true;
        drag_button = event->button();
        drag_anchor = rounded(event->position());
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void TileViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging && event->button() == drag_button) {
        dragging = false;
        setCursor(Qt::OpenHandCursor);
    }
    event->accept();
}

// Recenters but keeps the zoom. Qt sends the second press of a double-click here and not to
// mousePressEvent, so it starts no drag.
void TileViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pan_offset = QPoint(0, 0);
        publish_state();
        update();
    }
    event->accept();
}

void TileViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging) {
        return;
    }
    const QPoint at = rounded(event->position());
    // The anchor moves to the same rounded point the pan was measured to, so rounding errors do
    // not add up: positions 10.4, 10.6 and 11.4 round to 10, 11 and 11 and move the pan by 1 in
    // total.
    pan_offset += at - drag_anchor;
    drag_anchor = at;
    publish_state();
    update();
}

void TileViewWidget::wheelEvent(QWheelEvent* event) {
    // Only the sign is used, so each event is one zoom step however large its delta. Purely
    // horizontal scrolling is ignored and passes on to the parent.
    const int delta = event->angleDelta().y();
    if (delta == 0 || image.isNull()) {
        event->ignore();
        return;
    }
    zoom_at(event->position(), delta > 0);
    event->accept();
}

void TileViewWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), QColor(42, 44, 48));
    if (image.isNull()) {
        return;
    }
    // Keeps enlarged pixels hard-edged, so a seam is not blurred away.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const double s = scale();
    const int tw = tile_extent(image.width(), s);
    const int th = tile_extent(image.height(), s);
    const int x0 = first_tile_edge(w, tw, pan_offset.x());
    const int y0 = first_tile_edge(h, th, pan_offset.y());
    // Starting at or before the view's edge and stepping by whole tiles covers the view without
    // gaps. tile_extent gives at least 1, so the loops end.
    for (int y = y0; y < h; y += th) {
        for (int x = x0; x < w; x += tw) {
            painter.drawImage(QRect(x, y, tw, th), image);
        }
    }
    // Finds the tile under the view's center to outline it. With a view of 300, tiles of 100 and
    // x0 at -70, dx is 220, rounded down to 200, and the outline starts at 130. The outline
    // therefore moves to another tile as the user pans.
    const int dx = w / 2 - x0;
    const int dy = h / 2 - y0;
    const int cx = x0 + (dx - dx % tw);
    const int cy = y0 + (dy - dy % th);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 1));
    painter.setBrush(Qt::NoBrush);
    // A one pixel pen draws a rectangle one pixel larger than its size, so the size is reduced to
    // stay within the tile.
    painter.drawRect(cx, cy, tw - 1, th - 1);
}

// ---- Window.

TilePreviewWindow::TilePreviewWindow(std::function<const Document*()> provider, std::function<void()> toggle,
                                     QWidget* parent)
    : QDialog(parent, Qt::Tool), document_provider(std::move(provider)), toggle_seam_offset(std::move(toggle)) {
    setObjectName(QString::fromLatin1(kObjectName));
    setWindowFlag(Qt::Tool, true);
    setWindowModality(Qt::NonModal);
    auto* outer = new QVBoxLayout(this);
    QVBoxLayout* content =
        install_dark_dialog_chrome(*this, outer, tr("Seamless Tile Preview"), DialogChromeCloseMode::Close);
    content->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    zoom_combo = new QComboBox(this);
    zoom_combo->setObjectName(QStringLiteral("tilePreviewZoomCombo"));
    // The item data is the zoom percentage handed to the view, and 0 selects the Fit branch of
    // TileViewWidget::scale.
    zoom_combo->addItem(tr("Fit"), 0);
    for (const int percent : {100, 200, 400}) {
        zoom_combo->addItem(QStringLiteral("%1%").arg(percent), percent);
    }
    refresh_button = new QPushButton(tr("Refresh"), this);
    refresh_button->setObjectName(QStringLiteral("tilePreviewRefreshButton"));
    seam_button = new QPushButton(tr("Shift Seams to Center"), this);
    seam_button->setObjectName(QStringLiteral("tilePreviewSeamButton"));
    seam_button->setToolTip(
        tr("Wrap the image by half its size so the seams land in the middle for painting over. "
           "Press again to shift them back to the edges."));
    status_label = new QLabel(this);
    status_label->setObjectName(QStringLiteral("tilePreviewStatusLabel"));
    row->addWidget(zoom_combo);
    row->addWidget(refresh_button);
    row->addWidget(seam_button);
    row->addWidget(status_label, 1);
    content->addLayout(row);

    view = new TileViewWidget(this);
    view->setObjectName(QStringLiteral("tilePreviewView"));
    view->setToolTip(tr("Drag to pan. Mouse wheel zooms. Double-click to recenter."));
    view->setMinimumSize(180, 180);
    content->addWidget(view, 1);

    size_grip = new VisibleSizeGrip(this);
    size_grip->setObjectName(QStringLiteral("tilePreviewSizeGrip"));

    refresh_timer.setInterval(150);
    refresh_timer.setSingleShot(false);
    connect(&refresh_timer, &QTimer::timeout, this, [this] { tick(); });
    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh_now(); });
    connect(seam_button, &QPushButton::clicked, this, [this] {
        if (toggle_seam_offset) {
            toggle_seam_offset();
            // Refreshes right away because tick holds back larger documents, and the largest would
            // not show the shift by themselves.
            refresh_now();
        }
    });
    connect(zoom_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means a wheel zoom that matches no entry; it carries no zoom to apply.
        if (index < 0) {
            return;
        }
        view->zoom_percent = zoom_combo->itemData(index).toInt();
        view->publish_state();
        view->update();
    });
    view->zoom_changed = [this](int zoom) {
        // The view already has this zoom, so the combo must not send it back through the handler
        // above.
        const QSignalBlocker quiet(zoom_combo);
        const int index = zoom_combo->findData(zoom);
        zoom_combo->setCurrentIndex(index);
        if (index < 0) {
            // A wheel zoom such as 125 is no entry, so the index is -1 and the combo shows "125%"
            // as its placeholder.
            zoom_combo->setPlaceholderText(QStringLiteral("%1%").arg(zoom));
        }
    };

    QSize size(420, 460);
    const QSize stored = app_settings().value(QString::fromLatin1(kSizeKey)).toSize();
    // A missing setting reads as an invalid size with negative sides, and the default stays. A
    // stored size is enlarged if the contents now need more room.
    if (stored.width() > 0 && stored.height() > 0) {
        size = stored.expandedTo(minimumSizeHint());
    }
    resize(size);
}

std::uint64_t TilePreviewWindow::document_identity_probe(const Document* document) const {
    return document != nullptr ? identity_hash(*document) : 0;
}

// Extends the identity with the layers and, during palette editing, its revision, so changes to
// either are noticed. Zero stands for no document.
std::uint64_t TilePreviewWindow::document_probe(const Document* document) const {
    if (document == nullptr) {
        return 0;
    }
    std::uint64_t h = hash_layers(identity_hash(*document), document->layers());
    if (document->palette_editing().has_value()) {
        h = combine(h, document->palette_editing()->revision);
    }
    return h;
}

// Runs on every tick, apart from the hashes, because the seam entry lives in the metadata, which
// document_probe does not cover.
void TilePreviewWindow::refresh_seam_button(const Document* document) {
    if (!has_pixels(document)) {
        seam_button->setEnabled(false);
        seam_button->setText(tr("Shift Seams to Center"));
        return;
    }
    seam_button->setEnabled(static_cast<bool>(toggle_seam_offset));
    const bool shifted = document->metadata().text_entries.contains(kSeamKey);
    seam_button->setText(shifted ? tr("Shift Seams Back") : tr("Shift Seams to Center"));
}

// Rebuilds the image whatever the document's size and records the hashes it belongs to. Setting
// last_tick_probe too makes the next tick compare with this state and not with an older one.
void TilePreviewWindow::refresh_now() {
    const Document* document = document_provider ? document_provider() : nullptr;
    refresh_seam_button(document);
    if (has_pixels(document)) {
        view->image = qimage_from_document(*document, true);
        view->update();
        status_label->setText(pixel_count(*document) <= kLivePixels
                                  ? tr("%1 x %2, live").arg(document->width()).arg(document->height())
                                  : tr("Large document: use Refresh to update"));
        refreshed_probe = document_probe(document);
        last_tick_probe = refreshed_probe;
        refreshed_identity = document_identity_probe(document);
        return;
    }
    view->image = QImage();
    view->update();
    status_label->setText(tr("No document"));
    refreshed_probe = 0;
    last_tick_probe = 0;
    refreshed_identity = 0;
}

// Decides whether a refresh is due. A different document is drawn at once at any size; for the
// same one an unchanged probe ends the tick.
void TilePreviewWindow::tick() {
    const Document* document = document_provider ? document_provider() : nullptr;
    refresh_seam_button(document);
    const std::uint64_t probe = document_probe(document);
    const std::uint64_t previous = last_tick_probe;
    // Stored before the early returns below, so the next tick can tell whether edits have paused.
    last_tick_probe = probe;
    if (document_identity_probe(document) == refreshed_identity) {
        if (probe == refreshed_probe) {
            return;
        }
        // Large documents wait for edits to pause; the largest wait for Refresh.
        if (document != nullptr) {
            const std::int64_t pixels = pixel_count(*document);
            // A 2000 x 2000 document has 4 million pixels: the tick that first sees an edit
            // returns, and the next one, 150 ms later, refreshes if the probe has not changed
            // again.
            if (pixels > kEveryTickPixels && (pixels > kLivePixels || probe != previous)) {
                return;
            }
        }
    }
    refresh_now();
}

void TilePreviewWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The grip is in no layout, so it is moved to the bottom right corner on each resize and
    // raised above the view.
    size_grip->move(width() - size_grip->width(), height() - size_grip->height());
    size_grip->raise();
}

void TilePreviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The timer does not run while the window is hidden, so the image may be out of date when it
    // is shown again.
    refresh_now();
    refresh_timer.start();
}

void TilePreviewWindow::hideEvent(QHideEvent* event) {
    refresh_timer.stop();
    QDialog::hideEvent(event);
}

// Closing a QDialog ends here as well, through reject, so the size is saved and preview_closed
// sent for the close button and for set_tile_preview_shown alike.
void TilePreviewWindow::done(int result) {
    refresh_timer.stop();
    app_settings().setValue(QString::fromLatin1(kSizeKey), size());
    QDialog::done(result);
    emit preview_closed();
}

// ---- Main window command.

TilePreviewWindow* tile_preview_window(const MainWindow& window) {
    return open_child_window<TilePreviewWindow>(window, QString::fromLatin1(kObjectName));
}

// Opens or closes the preview. An open window is brought to the front and not made twice, and
// closing without a window does nothing.
void set_tile_preview_shown(MainWindow& window, bool shown) {
    TilePreviewWindow* preview = tile_preview_window(window);
    if (!shown) {
        if (preview != nullptr) {
            preview->close();
        }
        return;
    }
    if (preview == nullptr) {
        MainWindow* owner = &window;
        preview = new TilePreviewWindow(
            [owner]() -> const Document* { return owner->has_active_document() ? &owner->document() : nullptr; },
            [owner] { toggle_tile_seam_offset(*owner); }, &window);
        preview->setAttribute(Qt::WA_DeleteOnClose, true);
        // Held weakly because the action may be destroyed before the window closes.
        QPointer<QAction> entry = window.registered_action(QStringLiteral("view.tile_preview"));
        QObject::connect(preview, &TilePreviewWindow::preview_closed, &window, [entry] {
            if (entry != nullptr && entry->isChecked()) {
                // The window has already closed, so unchecking the action must not run its command
                // again.
                const QSignalBlocker quiet(entry.data());
                entry->setChecked(false);
            }
        });
    }
    preview->show();
    preview->raise();
    preview->activateWindow();
}

}  // namespace velmor::ui
