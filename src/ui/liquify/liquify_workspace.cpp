/*
 * Runs the modal Liquify dialog, in which brush strokes bend a mesh over a reduced copy of the
 * pixels. A mouse or timer event becomes a stroke in preview coordinates, the stroke changes the
 * mesh and marks the preview dirty, and the next paint renders the image again. Whole meshes are
 * kept as undo and redo states, and each is stored before the change it can take back. The
 * dialog's controls write straight into the preview widget's public fields. The source pixels are
 * only read; the caller gets the mesh on OK and nothing otherwise.
 */
#include "ui/liquify/liquify_workspace.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTabletEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "ui/dialogs/brush_size_step.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/filters/filter_proxy_preview.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/localization.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

// Longest side of the working preview. Smaller sources are used at their own size and are not
// enlarged.
constexpr int kPreviewSide = 720;
constexpr int kMaxMeshNodes = 129;
// Each entry is a complete mesh, so this bounds the memory that the history can take.
constexpr std::size_t kUndoLimit = 100;

[[nodiscard]] QString tr(const char* text) {
    return QCoreApplication::translate("velmor::ui::LiquifyWorkspace", text);
}

// "%1 (%2)": the text and the key in the platform's notation.
[[nodiscard]] QString with_key_hint(const QString& text, const QKeySequence& key) {
    // Both arguments go in with one arg() call, so a percent sign inside the text is not taken for
    // a placeholder.
    return QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText));
}

[[nodiscard]] QImage image_of(const PixelBuffer& pixels) {
    QImage image = image_from_pixels(pixels);
    // render_preview addresses pixels as four bytes in red, green, blue, alpha order, which this
    // format guarantees.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGBA8888);
}

// Shows the warped preview and turns mouse, pen and timer input into mesh strokes. Three scales
// meet here: widget positions, preview pixels in which the mesh works, and source pixels in which
// the brush size is given.
class LiquifyPreviewWidget : public QWidget {
public:
    LiquifyPreviewWidget(PixelBuffer preview_pixels, const QImage& preview, Rect bounds, const QRegion& selection,
                         int source_width, int source_height, QWidget* parent)
        : QWidget(parent),
          preview_pixels_(std::move(preview_pixels)),
          source_width_(source_width),
          mesh_(std::max(1, preview_pixels_.width()), std::max(1, preview_pixels_.height()), kMaxMeshNodes),
          unwarped_preview_(preview.convertToFormat(QImage::Format_RGBA8888)) {
        setObjectName(QStringLiteral("liquifyPreview"));
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(500, 380);
        rate_timer_.setObjectName(QStringLiteral("liquifyRateTimer"));
        // The timer is both a member and a child. Members are destroyed before QWidget's
        // destructor deletes the children, and a dying QObject leaves its parent's list, so it is
        // not deleted twice.
        rate_timer_.setParent(this);
        QObject::connect(&rate_timer_, &QTimer::timeout, this, [this] { rate_tick(); });
        // An empty region stands for no selection, so no mask is built and the whole picture may
        // move.
        if (!selection.isEmpty()) {
            build_selection_mask(bounds, selection, source_width, source_height);
        }
    }

    // ---- Read and written directly by the workspace.
    int brush_size = 150;
    int pressure = 50;
    int density = 50;
    int rate = 80;
    LiquifyTool tool = LiquifyTool::warp;
    bool stylus_pressure_enabled = true;
    bool show_freeze_mask = true;
    bool show_mesh = false;
    bool preview_enabled = true;
    // True while rendered_preview_ lags behind the mesh. mark_dirty sets it and render_preview
    // clears it.
    bool dirty = false;
    std::function<void()> history_changed;

    // Gives out the live mesh for direct changes, so whoever alters it has to call mark_dirty
    // afterwards and see to the history.
    [[nodiscard]] LiquifyMesh& mesh() { return mesh_; }
    [[nodiscard]] std::size_t undo_size() const { return undo_.size(); }
    [[nodiscard]] std::size_t redo_size() const { return redo_.size(); }
    [[nodiscard]] bool dragging() const { return dragging_; }

    void mark_dirty() {
        dirty = true;
        update();
    }

    void restart_rate_timer() {
        // Starting an active timer again gives it the new interval at once. An idle one is left
        // alone, since there is no stroke to repeat.
        if (rate_timer_.isActive()) {
            rate_timer_.start(liquify_rate_interval_ms(rate));
        }
    }

    // Renders the mesh over the preview pixels, then makes one pass that puts back what lies
    // outside the selection and tints frozen areas. The pass is skipped when neither applies.
    void render_preview() {
        // Cleared before the attempt, so a render that throws is not tried again on every paint.
        dirty = false;
        try {
            if (std::optional<PixelBuffer> rendered = mesh_.render(preview_pixels_); rendered) {
                rendered_preview_ = image_of(*rendered);
            }
        } catch (const std::exception&) {
            // The previous image stays.
        }
        if (rendered_preview_.isNull()) {
            return;
        }
        const bool freeze_display = show_freeze_mask && mesh_.has_frozen_nodes();
        const bool masked = !selection_mask_.isNull();
        if (!freeze_display && !masked) {
            return;
        }
        for (int y = 0; y < rendered_preview_.height(); ++y) {
            uchar* out = rendered_preview_.scanLine(y);
            const uchar* mask = masked ? selection_mask_.constScanLine(y) : nullptr;
            const uchar* unwarped = masked ? masked_unwarped_.constScanLine(y) : nullptr;
            for (int x = 0; x < rendered_preview_.width(); ++x) {
                uchar* p = out + x * 4;
                // Outside the selection the unwarped pixel is copied back, without freeze tint,
                // since strokes have no effect there.
                if (mask != nullptr && mask[x] == 0) {
                    std::copy_n(unwarped + x * 4, 4, p);
                    continue;
                }
                if (!freeze_display) {
                    continue;
                }
                const double e = mesh_.freeze_strength_at(x, y);
                if (e > 0.0) {
                    // Frozen pixels shift towards blue by strength e. At e = 1, red 100 drops to
                    // 55, green 100 to 80 and blue 100 rises to 209; the cap stops bright blues
                    // from wrapping past 255.
                    p[0] = static_cast<uchar>(p[0] * (1.0 - 0.45 * e));
                    p[1] = static_cast<uchar>(p[1] * (1.0 - 0.2 * e));
                    p[2] = static_cast<uchar>(std::min(255, static_cast<int>(114.75 * e + (1.0 - 0.05 * e) * p[2])));
                }
            }
        }
    }

    // Expects the mesh as it was before the change. A new change makes the redo states
    // meaningless, so they are dropped, and past 100 entries the oldest undo state goes.
    void push_history(const LiquifyMesh& state) {
        undo_.push_back(state);
        if (undo_.size() > kUndoLimit) {
            undo_.pop_front();
        }
        redo_.clear();
        notify_history();
    }

    // Undo and redo are the same move with the two stacks swapped.
    void undo() { step_history(undo_, redo_); }
    void redo() { step_history(redo_, undo_); }

    // The preview fitted and centred with at least 12 pixels free on every side. A 720 × 360
    // preview in a 1000 × 600 widget is scaled by 976 / 720 and lands at (12, 56) with size 976 ×
    // 488. It is empty until a first render exists, so callers check the size before dividing by
    // it.
    [[nodiscard]] QRectF displayed_rect() const {
        if (rendered_preview_.isNull()) {
            return {};
        }
        const double iw = rendered_preview_.width();
        const double ih = rendered_preview_.height();
        const double scale = std::min((width() - 24) / iw, (height() - 24) / ih);
        const QSizeF size(iw * scale, ih * scale);
        return {QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        // Rendering waits for the paint, so several strokes between two paints cost one render.
        if (dirty) {
            render_preview();
        }
        QPainter painter(this);
        painter.fillRect(rect(), theme().canvas_backdrop);
        const QRectF target = displayed_rect();
        if (target.width() <= 0 || target.height() <= 0) {
            return;
        }
        QPixmap tile(16, 16);
        tile.fill(QColor(236, 236, 236));
        {
            QPainter tile_painter(&tile);
            tile_painter.fillRect(0, 0, 8, 8, QColor(188, 188, 188));
            tile_painter.fillRect(8, 8, 8, 8, QColor(188, 188, 188));
        }
        QBrush checker(tile);
        // Moves the pattern's origin to the picture's corner, so the squares start there and not
        // at the widget's corner.
        checker.setTransform(QTransform::fromTranslate(target.x(), target.y()));
        painter.fillRect(target, checker);
        const QImage& shown = preview_enabled ? rendered_preview_ : unwarped_preview_;
        // Smoothing is used only when the image is shrunk; enlarged pixels keep their hard edges.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, shown.width() > target.width());
        painter.drawImage(target, shown);
        painter.setPen(QPen(theme().canvas_document_border, 1));
        painter.drawRect(QRectF(target.x(), target.y(), target.width() - 1, target.height() - 1));
        if (show_mesh) {
            paint_mesh(painter, target);
        }
        if (hovering_ && target.contains(hover_)) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            const double radius = brush_screen_radius();
            // A wide dark ring under a thin light one keeps the brush outline visible on both
            // bright and dark pixels.
            painter.setPen(QPen(QColor(0, 0, 0, 190), 3));
            painter.drawEllipse(hover_, radius, radius);
            painter.setPen(QPen(QColor(255, 255, 255, 220), 1));
            painter.drawEllipse(hover_, radius, radius);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        const QRectF target = displayed_rect();
        const QPointF p = event->position();
        if (target.width() <= 0 || target.height() <= 0 || !target.contains(p)) {
            return;
        }
        last_stroke_ = to_preview(p, target);
        dragging_ = true;
        // The state is stored once per press, before the first dab, so the whole drag including
        // its timer dabs is undone in one step.
        push_history(mesh_);
        last_modifiers_ = event->modifiers();
        moved_since_tick_ = false;
        // A stroke of zero length makes a plain click work too.
        stroke(last_stroke_, last_stroke_, last_modifiers_);
        // These tools keep acting while the brush rests, so the timer repeats them. The others act
        // only on the press and on movement.
        if (tool == LiquifyTool::reconstruct || tool == LiquifyTool::twirl_clockwise || tool == LiquifyTool::pucker ||
            tool == LiquifyTool::bloat) {
            rate_timer_.start(liquify_rate_interval_ms(rate));
        }
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPointF old_hover = hover_;
        const bool was_hovering = hovering_;
        hover_ = event->position();
        hovering_ = true;
        const QRectF target = displayed_rect();
        // Movement outside the picture is ignored and last_stroke_ stays, so on return the stroke
        // continues from the last point inside.
        if (dragging_ && target.contains(hover_)) {
            const QPointF p = to_preview(hover_, target);
            stroke(last_stroke_, p, event->modifiers());
            last_stroke_ = p;
            last_modifiers_ = event->modifiers();
            moved_since_tick_ = true;
        }
        // A stroke has already asked for a full repaint. Without one only the brush ring moved, so
        // just its old and new squares are redrawn.
        if (!dirty) {
            // Four pixels beyond the radius leave room for the 3 pixel pen and for rounding.
            const double half = std::max(brush_screen_radius(), 2.0) + 4.0;
            const auto square = [half](QPointF c) {
                return QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half).toAlignedRect();
            };
            if (was_hovering) {
                update(square(old_hover));
            }
            update(square(hover_));
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            QWidget::mouseReleaseEvent(event);
            return;
        }
        dragging_ = false;
        rate_timer_.stop();
        event->accept();
    }

    void leaveEvent(QEvent* /*event*/) override {
        hovering_ = false;
        dragging_ = false;
        rate_timer_.stop();
        update();
    }

    // Only notes the pen's state. A move with no button held is a hovering pen, which counts as
    // lifted, so its pressure does not weaken strokes made with the mouse.
    void tabletEvent(QTabletEvent* event) override {
        switch (event->type()) {
            case QEvent::TabletPress:
                pen_down_ = true;
                tablet_pressure_ = event->pressure();
                break;
            case QEvent::TabletMove:
                pen_down_ = event->buttons() != Qt::NoButton;
                tablet_pressure_ = event->pressure();
                break;
            case QEvent::TabletRelease:
                pen_down_ = false;
                break;
            default:
                break;
        }
        // The matching mouse events do the stroking.
        event->ignore();
    }

private:
    // Scales by the ratio of preview to displayed size: with a 720 pixel preview shown 976 wide, a
    // point 488 from the left edge becomes 360. The target must not be empty.
    [[nodiscard]] QPointF to_preview(QPointF widget_point, const QRectF& target) const {
        const QPointF local = widget_point - target.topLeft();
        return {local.x() * preview_pixels_.width() / target.width(),
                local.y() * preview_pixels_.height() / target.height()};
    }

    // A mouse has no pressure of its own, so it works at the full Pressure setting, as does a pen
    // with stylus pressure turned off.
    [[nodiscard]] double pressure_factor() const {
        return stylus_pressure_enabled && pen_down_ ? std::clamp(tablet_pressure_, 0.0, 1.0) : 1.0;
    }

    // The modifiers are passed in for each stroke, so pressing or releasing Alt during a drag
    // turns the twirl round at the next move.
    [[nodiscard]] LiquifyTool effective_tool(Qt::KeyboardModifiers modifiers) const {
        return tool == LiquifyTool::twirl_clockwise && modifiers.testFlag(Qt::AltModifier)
                   ? LiquifyTool::twirl_counterclockwise
                   : tool;
    }

    // The brush size is a diameter in source pixels. Size 150 on a 3000 pixel wide source shown
    // 976 wide gives a radius of 0.5 * 150 * 976 / 3000 = 24.4. The floor of 2 keeps tiny brushes
    // visible.
    [[nodiscard]] double brush_screen_radius() const {
        return std::max(2.0, 0.5 * brush_size * displayed_rect().width() / std::max(source_width_, 1));
    }

    // The one place where strokes reach the mesh. The points are in preview pixels, so the brush
    // diameter is converted to the same scale; the history is the caller's business.
    void stroke(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers) {
        mesh_.apply_stroke(effective_tool(modifiers), from.x(), from.y(), to.x(), to.y(),
                           liquify_brush_diameter(preview_pixels_.width(), brush_size, source_width_),
                           pressure * pressure_factor(), density);
        mark_dirty();
    }

    void rate_tick() {
        if (!dragging_) {
            rate_timer_.stop();
            return;
        }
        // If the mouse moved since the last tick, that move has already made its stroke. Skipping
        // the tick keeps a moving brush from working twice.
        if (!moved_since_tick_) {
            stroke(last_stroke_, last_stroke_, last_modifiers_);
        }
        moved_since_tick_ = false;
    }

    // Exchanges the current mesh with the newest state in source and keeps the current one in
    // target for the way back. It does nothing during a drag, whose undo state is already stored
    // while the mesh is still changing.
    void step_history(std::deque<LiquifyMesh>& source, std::deque<LiquifyMesh>& target) {
        if (dragging_ || source.empty()) {
            return;
        }
        target.push_back(mesh_);
        mesh_ = std::move(source.back());
        source.pop_back();
        notify_history();
        mark_dirty();
    }

    void notify_history() {
        if (history_changed) {
            history_changed();
        }
    }

    // Builds a preview-sized mask from the selection, which is in document coordinates. Each
    // preview column and row is tied to one document coordinate, and a pixel counts as selected
    // when both of its coordinates fall in a rectangle of the region.
    void build_selection_mask(Rect bounds, const QRegion& selection, int source_width, int source_height) {
        const int n = preview_pixels_.width();
        const int m = preview_pixels_.height();
        const auto mapped = [](int count, int source, int origin) {
            std::vector<int> map(static_cast<std::size_t>(count));
            const long long span = std::max(source, 1) - 1;
            const long long steps = std::max(count - 1, 1);
            for (int i = 0; i < count; ++i) {
                // Spreads the samples from the first to the last source pixel: with 720 columns
                // over 3000 pixels from x = 10, index 0 maps to 10 and index 719 to 3009. The
                // product is taken in long long so large sizes do not overflow.
                map[static_cast<std::size_t>(i)] = origin + static_cast<int>(i * span / steps);
            }
            return map;
        };
        const std::vector<int> columns = mapped(n, source_width, bounds.x);
        const std::vector<int> rows = mapped(m, source_height, bounds.y);
        selection_mask_ = QImage(n, m, QImage::Format_Grayscale8);
        selection_mask_.fill(0);
        const QRegion inside = selection.intersected(QRect(bounds.x, bounds.y, bounds.width, bounds.height));
        // Returns the half-open index range whose coordinates lie in low to high, both included,
        // which matches QRect's inclusive right and bottom. The map has to be sorted: in {0, 2, 4,
        // 6, 8}, low 3 and high 6 give the indices 2 up to but not including 4. A rectangle that
        // falls between two samples gives an empty range.
        const auto range = [](const std::vector<int>& map, int low, int high) {
            const auto first = std::lower_bound(map.begin(), map.end(), low);
            const auto last = std::upper_bound(map.begin(), map.end(), high);
            return std::pair<int, int>{static_cast<int>(first - map.begin()), static_cast<int>(last - map.begin())};
        };
        for (const QRect& r : inside) {
            const auto [x0, x1] = range(columns, r.left(), r.right());
            const auto [y0, y1] = range(rows, r.top(), r.bottom());
            for (int y = y0; y < y1; ++y) {
                std::fill(selection_mask_.scanLine(y) + x0, selection_mask_.scanLine(y) + std::max(x0, x1),
                          uchar{255});
            }
        }
        masked_unwarped_ = unwarped_preview_.copy();
    }

    // Draws the mesh as bent grid lines over the picture. Lines are thinned out when they would
    // lie too close, but each drawn line still passes through every node along it, so no bend is
    // lost.
    void paint_mesh(QPainter& painter, const QRectF& target) {
        const int columns = mesh_.columns();
        const int rows = mesh_.rows();
        const double pw = preview_pixels_.width();
        const double ph = preview_pixels_.height();
        // Aims for at least 16 screen pixels between lines, measured across the columns and used
        // for rows too. With 129 columns over 976 pixels a cell is 7.6 wide, so every third line
        // is drawn.
        const int stride = std::max(
            1, static_cast<int>(std::ceil(16.0 / std::max(target.width() / std::max(columns - 1, 1), 1.0))));
        const auto picked = [stride](int count) {
            std::vector<int> chosen;
            for (int i = 0; i < count; i += stride) {
                chosen.push_back(i);
            }
            // The last line is added when the stride misses it, so the grid closes at the far
            // edge.
            if (count > 0 && chosen.back() != count - 1) {
                chosen.push_back(count - 1);
            }
            return chosen;
        };
        const auto node = [&](int col, int row) {
            // Nodes are spread evenly from the first to the last preview pixel; a single row or
            // column sits at 0, which avoids a division by zero.
            const double x = columns < 2 ? 0.0 : (pw - 1) * col / (columns - 1);
            const double y = rows < 2 ? 0.0 : (ph - 1) * row / (rows - 1);
            const auto [dx, dy] = mesh_.displacement_at(x, y);
            // The node is drawn at its position minus the displacement. The added half moves it to
            // the pixel's centre before it is scaled to the screen.
            return QPointF((x - dx + 0.5) * target.width() / pw, (y - dy + 0.5) * target.height() / ph) +
                   target.topLeft();
        };
        QPainterPath path;
        for (const int row : picked(rows)) {
            path.moveTo(node(0, row));
            for (int col = 1; col < columns; ++col) {
                path.lineTo(node(col, row));
            }
        }
        for (const int col : picked(columns)) {
            path.moveTo(node(col, 0));
            for (int row = 1; row < rows; ++row) {
                path.lineTo(node(col, row));
            }
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(target);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 0, 0, 110), 2));
        painter.drawPath(path);
        painter.setPen(QPen(QColor(235, 235, 235, 170), 1));
        painter.drawPath(path);
        painter.restore();
    }

    // Has to stay declared before mesh_, because members are initialised in declaration order and
    // the mesh takes its size from these pixels.
    PixelBuffer preview_pixels_;
    // This and selection_mask_ are filled together and stay null when there is no selection;
    // render_preview tests only the mask.
    QImage masked_unwarped_;
    QImage selection_mask_;
    int source_width_ = 1;
    LiquifyMesh mesh_;
    std::deque<LiquifyMesh> undo_;
    std::deque<LiquifyMesh> redo_;
    QImage rendered_preview_;
    QImage unwarped_preview_;
    // In widget coordinates, whereas last_stroke_ below is in preview pixels.
    QPointF hover_;
    QPointF last_stroke_;
    QTimer rate_timer_;
    // Kept so that a timer dab uses the modifiers of the last mouse event.
    Qt::KeyboardModifiers last_modifiers_;
    bool moved_since_tick_ = false;
    bool pen_down_ = false;
    double tablet_pressure_ = 1.0;
    bool hovering_ = false;
    bool dragging_ = false;
};

struct ToolRow {
    const char* name;
    const char* object_name;
    LiquifyTool tool;
    const char* key;
};

// The order gives the buttons their order and ids, and the first entry is the tool chosen at the
// start. The names are only marked for translation here and are looked up when shown. The reversed
// twirl has no row, as it is reached with Alt.
constexpr ToolRow kTools[] = {
    {QT_TRANSLATE_NOOP("QObject", "Warp"), "liquifyWarpTool", LiquifyTool::warp, "W"},
    {QT_TRANSLATE_NOOP("QObject", "Reconstruct"), "liquifyReconstructTool",
     LiquifyTool::reconstruct, "R"},
    {QT_TRANSLATE_NOOP("QObject", "Smooth"), "liquifySmoothTool", LiquifyTool::smooth, "E"},
    {QT_TRANSLATE_NOOP("QObject", "Twirl"), "liquifyTwirlTool", LiquifyTool::twirl_clockwise,
     "C"},
    {QT_TRANSLATE_NOOP("QObject", "Pucker"), "liquifyPuckerTool", LiquifyTool::pucker, "S"},
    {QT_TRANSLATE_NOOP("QObject", "Bloat"), "liquifyBloatTool", LiquifyTool::bloat, "B"},
    {QT_TRANSLATE_NOOP("QObject", "Freeze"), "liquifyFreezeTool", LiquifyTool::freeze, "F"},
    {QT_TRANSLATE_NOOP("QObject", "Thaw"), "liquifyThawTool", LiquifyTool::thaw, "D"},
};

// Asks how much of the distortion to take back and shows each amount live in the workspace
// preview. OK stores one undo step; Cancel puts the starting mesh back.
void run_reconstruct_dialog(QDialog& workspace, LiquifyPreviewWidget& canvas) {
    const LiquifyMesh start = canvas.mesh();
    QDialog dialog(&workspace);
    dialog.setObjectName(QStringLiteral("liquifyReconstructDialog"));
    dialog.setWindowTitle(translate_data_text("Reconstruct"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    QSpinBox* amount = add_dialog_slider_spin_row(form, &dialog, tr("Amount:"),
                                                  QStringLiteral("liquifyReconstructAmountSlider"),
                                                  QStringLiteral("liquifyReconstructAmountSpin"), 0, 100, 100,
                                                  QStringLiteral("%"), 72);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const auto apply = [&canvas, &start](int value) {
        // Each value is worked out from the starting mesh and not from the one on show, so moving
        // the slider back and forth does not add up.
        LiquifyMesh reconstructed = start;
        reconstructed.reconstruct(value);
        canvas.mesh() = std::move(reconstructed);
        canvas.mark_dirty();
    };
    QObject::connect(amount, qOverload<int>(&QSpinBox::valueChanged), &dialog, apply);
    // The starting value sends no change signal, so it is applied by hand for the preview to match
    // the number shown.
    apply(amount->value());
    const QPointer<QDialog> workspace_guard(&workspace);
    const QPointer<LiquifyPreviewWidget> canvas_guard(&canvas);
    const int result = exec_dialog(dialog);
    // The nested dialog runs events, and the canvas may be gone by the time it returns; touching
    // it then would be a use after free.
    if (canvas_guard.isNull()) {
        return;
    }
    if (result == QDialog::Accepted) {
        // The live mesh already holds the result, so the state to store for undo is the one from
        // before the dialog.
        canvas.push_history(start);
    } else {
        canvas.mesh() = start;
        canvas.mark_dirty();
    }
    if (workspace_guard) {
        workspace.activateWindow();
        canvas.setFocus();
    }
}

}  // namespace

// Fits the longer side to 720 and keeps the proportions: 3000 × 2000 becomes 720 × 480. Very thin
// sources would round to zero, as 10000 × 5 does, so each side is kept at 1 or more.
QSize liquify_preview_size(int width, int height) {
    const QSize size(std::max(width, 1), std::max(height, 1));
    if (std::max(size.width(), size.height()) <= kPreviewSide) {
        return size;
    }
    const QSize fitted = size.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio);
    return {std::max(fitted.width(), 1), std::max(fitted.height(), 1)};
}

// A quarter of the shorter side between 50 and 300: 800 gives 200, anything from 1200 up gives
// 300. At 200 the quarter is exactly 50, so there is no jump.
int liquify_initial_brush_size(int width, int height) {
    const int shorter = std::min(width, height);
    return shorter < 200 ? 50 : std::min(shorter / 4, 300);
}

// Rate 100 means 60 dabs a second. Rate 80 gives 48 a second, or 21 ms, and very low rates are
// held at one dab a second, or 1000 ms.
int liquify_rate_interval_ms(int rate) {
    const double per_second = std::max(rate * 60.0 / 100.0, 1.0);
    return std::clamp(static_cast<int>(std::lround(1000.0 / per_second)), 16, 1000);
}

// Converts a size in source pixels to preview pixels: 150 on a 3000 pixel wide source with a 720
// pixel preview is 36. The result does not drop below 1, so small brushes still reach something.
double liquify_brush_diameter(int preview_width, int brush_size, int source_width) {
    if (source_width < 2) {
        return 1.0;
    }
    return std::max(1.0, static_cast<double>(preview_width) * brush_size / source_width);
}

std::optional<LiquifyMesh> request_liquify(QWidget* parent, const PixelBuffer& pixels, Rect bounds,
                                           const QRegion& selection, double ppi) {
    // Only 8-bit pixels with at least three channels are accepted; the dialog does not open for
    // others.
    if (pixels.empty() || pixels.format().depth != BitDepth::u8 || pixels.format().channel_count < 3) {
        return std::nullopt;
    }
    const QImage image = image_of(pixels);
    if (image.isNull()) {
        return std::nullopt;
    }
    const QSize preview_size = liquify_preview_size(image.width(), image.height());
    // The size already has the right proportions, so it is taken exactly. Smooth scaling may
    // change the pixel format, hence the conversion back.
    const QImage scaled = preview_size == image.size()
                              ? image
                              : image.scaled(preview_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGBA8888);
    PixelBuffer preview_pixels = pixels_from_image_rgba(scaled);
    if (preview_pixels.empty()) {
        return std::nullopt;
    }

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("liquifyDialog"));
    dialog.setWindowTitle(tr("Liquify"));
    dialog.resize(1000, 680);
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    layout->addLayout(row, 1);

    // The widget gets the same preview twice, as mesh input and as the unwarped image. It is a
    // child of the dialog, which therefore deletes it.
    auto* canvas = new LiquifyPreviewWidget(std::move(preview_pixels), scaled, bounds, selection, pixels.width(),
                                            pixels.height(), &dialog);
    canvas->brush_size = liquify_initial_brush_size(pixels.width(), pixels.height());

    // Tool column.
    auto* tool_column = new QWidget(&dialog);
    tool_column->setObjectName(QStringLiteral("liquifyToolColumn"));
    auto* tool_layout = new QVBoxLayout(tool_column);
    tool_layout->setContentsMargins(0, 0, 0, 0);
    tool_layout->setSpacing(4);
    int column_width = 72;
    for (const ToolRow& tool : kTools) {
        // Measured over the translated names, so the longest one fits and all buttons can share
        // one width.
        column_width = std::max(column_width, tool_column->fontMetrics().horizontalAdvance(translate_data_text(tool.name)));
    }
    column_width += 24;
    tool_column->setFixedWidth(column_width);
    auto* tools = new QButtonGroup(&dialog);
    tools->setExclusive(true);
    std::vector<QToolButton*> tool_buttons;
    for (int id = 0; id < static_cast<int>(std::size(kTools)); ++id) {
        const ToolRow& tool = kTools[id];
        auto* button = new QToolButton(tool_column);
        button->setObjectName(QString::fromLatin1(tool.object_name));
        button->setText(translate_data_text(tool.name));
        button->setCheckable(true);
        button->setFixedWidth(column_width);
        const QKeySequence key(QString::fromLatin1(tool.key));
        button->setToolTip(with_key_hint(
            tool.tool == LiquifyTool::twirl_clockwise
                ? resolve_modifier_names(tr("Twirl clockwise; hold %ALT% to reverse"))
                : translate_data_text(tool.name),
            key));
        tools->addButton(button, id);
        tool_layout->addWidget(button);
        tool_buttons.push_back(button);
        const LiquifyTool value = tool.tool;
        // In the exclusive group the button that loses its check also sends toggled, so only the
        // one switched on may set the tool.
        QObject::connect(button, &QToolButton::toggled, canvas, [canvas, value](bool on) {
            if (on) {
                canvas->tool = value;
            }
        });
        auto* shortcut = new QShortcut(key, &dialog);
        shortcut->setContext(Qt::WindowShortcut);
        // The key clicks the button and does not set the tool itself, so the checked button and
        // the tool in use stay the same.
        QObject::connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
    }
    // Comes after the connections, so that the toggled signal reaches the canvas too.
    tool_buttons.front()->setChecked(true);
    tool_layout->addStretch(1);
    row->addWidget(tool_column);
    row->addWidget(canvas, 1);

    // Brush controls.
    auto* controls = new QWidget(&dialog);
    auto* controls_layout = new QVBoxLayout(controls);
    controls_layout->setContentsMargins(8, 0, 0, 0);
    auto* heading = new QLabel(tr("Brush Controls"), controls);
    QFont heading_font = dialog.font();
    heading_font.setWeight(QFont::Weight(700));
    heading->setFont(heading_font);
    controls_layout->addWidget(heading);
    auto* form = new QFormLayout;
    controls_layout->addLayout(form);
    const double document_ppi = sanitized_document_ppi(ppi);
    UnitIntSpinBox* size = add_dialog_slider_spin_row(
        form, controls, tr("Size:"), QStringLiteral("liquifySizeSlider"), QStringLiteral("liquifySizeSpin"), 5, 2000,
        std::clamp(canvas->brush_size, 5, 2000), SpinUnit::Pixels,
        [document_ppi] { return UnitConversionContext{document_ppi, 0.0}; }, 80, -1, false, SliderCurve::Curved);
    QSpinBox* pressure = add_dialog_slider_spin_row(form, controls, tr("Pressure:"),
                                                    QStringLiteral("liquifyPressureSlider"),
                                                    QStringLiteral("liquifyPressureSpin"), 1, 100, 50,
                                                    QStringLiteral("%"), 72);
    QSpinBox* density = add_dialog_slider_spin_row(form, controls, tr("Density:"),
                                                   QStringLiteral("liquifyDensitySlider"),
                                                   QStringLiteral("liquifyDensitySpin"), 1, 100, 50,
                                                   QStringLiteral("%"), 72);
    QSpinBox* rate = add_dialog_slider_spin_row(form, controls, tr("Rate:"), QStringLiteral("liquifyRateSlider"),
                                                QStringLiteral("liquifyRateSpin"), 1, 100, 80, QString(), 72);
    const QString rate_tip = tr("How fast the brush keeps working while it is held still");
    rate->setToolTip(rate_tip);
    if (QWidget* label = form->labelForField(rate->parentWidget()); label != nullptr) {
        label->setToolTip(rate_tip);
    }
    if (auto* rate_slider = controls->findChild<QSlider*>(QStringLiteral("liquifyRateSlider")); rate_slider) {
        rate_slider->setToolTip(rate_tip);
    }
    // Read back from the spin box, which may have limited the value, and whose starting value
    // sends no signal.
    canvas->brush_size = size->value();
    QObject::connect(size, qOverload<int>(&QSpinBox::valueChanged), canvas, [canvas](int value) {
        canvas->brush_size = value;
        canvas->update();
    });
    QObject::connect(pressure, qOverload<int>(&QSpinBox::valueChanged), canvas,
                     [canvas](int value) { canvas->pressure = value; });
    QObject::connect(density, qOverload<int>(&QSpinBox::valueChanged), canvas,
                     [canvas](int value) { canvas->density = value; });
    QObject::connect(rate, qOverload<int>(&QSpinBox::valueChanged), canvas, [canvas](int value) {
        canvas->rate = value;
        // Without this, a rate changed during a held stroke would take effect only at the next
        // press.
        canvas->restart_rate_timer();
    });

    const auto add_check = [&](const QString& text, const char* name, bool on) {
        auto* check = new QCheckBox(text, controls);
        check->setObjectName(QString::fromLatin1(name));
        check->setChecked(on);
        controls_layout->addWidget(check);
        return check;
    };
    QCheckBox* stylus = add_check(tr("Stylus Pressure"), "liquifyStylusPressureCheck", true);
    QCheckBox* show_mask = add_check(tr("Show Freeze Mask"), "liquifyShowMaskCheck", true);
    QCheckBox* show_mesh = add_check(tr("Show Mesh"), "liquifyShowMeshCheck", false);
    QCheckBox* preview = add_check(tr("Preview"), "liquifyPreviewCheck", true);
    preview->setToolTip(with_key_hint(tr("Preview"), QKeySequence(QStringLiteral("P"))));
    QObject::connect(stylus, &QCheckBox::toggled, canvas, [canvas](bool on) { canvas->stylus_pressure_enabled = on; });
    QObject::connect(show_mask, &QCheckBox::toggled, canvas, [canvas](bool on) {
        canvas->show_freeze_mask = on;
        // The freeze tint is part of the rendered image, so it needs a new render. The mesh lines
        // and the choice between warped and unwarped are made while painting, so the two switches
        // below only ask for a repaint.
        canvas->mark_dirty();
    });
    QObject::connect(show_mesh, &QCheckBox::toggled, canvas, [canvas](bool on) {
        canvas->show_mesh = on;
        canvas->update();
    });
    QObject::connect(preview, &QCheckBox::toggled, canvas, [canvas](bool on) {
        canvas->preview_enabled = on;
        canvas->update();
    });

    auto* restore_all = new QPushButton(tr("Restore All"), controls);
    restore_all->setObjectName(QStringLiteral("liquifyRestoreAllButton"));
    controls_layout->addWidget(restore_all);
    auto* reconstruct = new QPushButton(tr("Reconstruct..."), controls);
    reconstruct->setObjectName(QStringLiteral("liquifyReconstructButton"));
    controls_layout->addWidget(reconstruct);
    auto* history_row = new QHBoxLayout;
    auto* undo = new QPushButton(tr("Undo"), controls);
    undo->setObjectName(QStringLiteral("liquifyUndoButton"));
    undo->setToolTip(with_key_hint(tr("Undo"), QKeySequence(QKeySequence::Undo)));
    auto* redo = new QPushButton(tr("Redo"), controls);
    redo->setObjectName(QStringLiteral("liquifyRedoButton"));
    redo->setToolTip(with_key_hint(tr("Redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))));
    undo->setEnabled(false);
    redo->setEnabled(false);
    history_row->addWidget(undo);
    history_row->addWidget(redo);
    controls_layout->addLayout(history_row);
    auto* note = new QLabel(tr("Liquify edits pixels directly. Rasterize a Smart Object before using it."), controls);
    note->setObjectName(QStringLiteral("liquifyRasterNote"));
    note->setWordWrap(true);
    note->setMaximumWidth(ui_text_length(190));
    controls_layout->addWidget(note);
    controls_layout->addStretch(1);
    row->addWidget(controls);

    // Called after every push and step, so the buttons follow the stacks whichever way the change
    // came, by mouse, key or button.
    canvas->history_changed = [canvas, undo, redo] {
        undo->setEnabled(canvas->undo_size() > 0);
        redo->setEnabled(canvas->redo_size() > 0);
    };
    QObject::connect(undo, &QPushButton::clicked, canvas, [canvas] { canvas->undo(); });
    QObject::connect(redo, &QPushButton::clicked, canvas, [canvas] { canvas->redo(); });
    QObject::connect(restore_all, &QPushButton::clicked, canvas, [canvas] {
        // With nothing warped and nothing frozen, a reset would only add an undo step that changes
        // nothing.
        if (canvas->mesh().is_identity() && !canvas->mesh().has_frozen_nodes()) {
            return;
        }
        // Stored before the reset, which takes away the frozen areas as well as the warp, so undo
        // brings both back.
        canvas->push_history(canvas->mesh());
        canvas->mesh().reset();
        canvas->mark_dirty();
    });
    QObject::connect(reconstruct, &QPushButton::clicked, &dialog,
                     [&dialog, canvas] { run_reconstruct_dialog(dialog, *canvas); });

    const auto add_shortcut = [&dialog](const QKeySequence& key, std::function<void()> action) {
        auto* shortcut = new QShortcut(key, &dialog);
        // Window context lets the keys work wherever the focus is in the dialog.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &dialog, std::move(action));
    };
    add_shortcut(QKeySequence(QStringLiteral("P")), [preview] { preview->toggle(); });
    add_shortcut(QKeySequence(QKeySequence::Undo), [canvas] { canvas->undo(); });
    add_shortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")), [canvas] { canvas->redo(); });
    add_shortcut(QKeySequence(QStringLiteral("Ctrl+Y")), [canvas] { canvas->redo(); });
    const auto step_size = [size](int direction, bool coarse) {
        const int value = size->value();
        // The step depends on the current size. The change goes through the spin box, so the
        // slider and the canvas follow through its signal.
        size->setValue(std::clamp(value + direction * proportional_brush_step(value, direction, coarse),
                                  size->minimum(), size->maximum()));
    };
    add_shortcut(QKeySequence(QStringLiteral("[")), [step_size] { step_size(-1, false); });
    add_shortcut(QKeySequence(QStringLiteral("]")), [step_size] { step_size(1, false); });
    add_shortcut(QKeySequence(QStringLiteral("Shift+[")), [step_size] { step_size(-1, true); });
    add_shortcut(QKeySequence(QStringLiteral("Shift+]")), [step_size] { step_size(1, true); });

    auto* button_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    button_box->setObjectName(QStringLiteral("liquifyButtonBox"));
    QObject::connect(button_box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(button_box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(button_box);

    append_themed_style(dialog, dialog_spinbox_button_style());
    remember_dialog_position(dialog);
    // dirty starts out false and displayed_rect needs a rendered image, so without this first
    // render the widget would show only its backdrop.
    canvas->render_preview();
    const QPointer<QDialog> guard(&dialog);
    const int result = exec_dialog(dialog);
    // The guard comes first, because canvas is the dialog's child and must not be read once the
    // dialog is gone. On OK the mesh is returned as a copy that outlives both.
    if (guard.isNull() || result != QDialog::Accepted) {
        return std::nullopt;
    }
    return canvas->mesh();
}

}  // namespace velmor::ui
