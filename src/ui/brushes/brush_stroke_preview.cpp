/*
 * Renders a sample stroke of the current tip and dynamics into an image and shows it on white.
 * Setters and resizes store their input and start a short single-shot timer, and its timeout
 * paints one wave through the editor's own segment painter into a scratch document. The layer's
 * pixels are then copied to the picture that painting draws, so a repaint never runs the brush
 * engine.
 */
#include "ui/brushes/brush_stroke_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <QPainter>
#include <QTimer>

#include "core/edit/brush_segment.h"
#include "core/edit/edit_target.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

constexpr int kRebuildDelayMs = 30;
constexpr int kSegments = 48;
constexpr std::int32_t kPreviewSeed = 1234;
constexpr int kProceduralSide = 64;

[[nodiscard]] bool usable(const BrushTip* tip) {
    return tip != nullptr && tip->width > 0 && tip->height > 0 && !tip->mask.empty();
}

[[nodiscard]] int document_height(int widget_height) { return std::max(widget_height, 32); }

// Tips under 8 pixels are drawn at 8, larger ones at no more than half the document height. At
// height 130 a 64 pixel tip stays 64 and a 200 pixel tip becomes 65.
[[nodiscard]] int tip_paint_size(const BrushTip& tip, int doc_height) {
    const int larger = std::max(tip.width, tip.height);
    return larger < 8 ? 8 : std::min(larger, doc_height / 2);
}

[[nodiscard]] BrushTip make_procedural_tip(bool square) {
    BrushTip tip;
    tip.width = kProceduralSide;
    tip.height = kProceduralSide;
    tip.spacing = 0.25;
    tip.mask.assign(static_cast<std::size_t>(kProceduralSide) * kProceduralSide, 255);
    if (square) {
        return tip;
    }
    for (int y = 0; y < kProceduralSide; ++y) {
        for (int x = 0; x < kProceduralSide; ++x) {
            const double d = std::hypot(x + 0.5 - 32.0, y + 0.5 - 32.0);
            // A one pixel soft edge: full coverage up to distance 30.5 from the centre, none from
            // 31.5. In column 32, row 0 lies at about 31.504 and stays empty, while row 1 at about
            // 30.504 gets 254.
            const double coverage = std::clamp(31.5 - d, 0.0, 1.0);
            tip.mask[static_cast<std::size_t>(y) * kProceduralSide + x] =
                static_cast<std::uint8_t>(std::lround(255.0 * coverage));
        }
    }
    return tip;
}

}  // namespace

// Both tips are built once, on the first call, and then shared by all callers, hence const.
std::shared_ptr<const BrushTip> procedural_brush_preview_tip(bool square) {
    static const std::shared_ptr<const BrushTip> round = std::make_shared<const BrushTip>(make_procedural_tip(false));
    static const std::shared_ptr<const BrushTip> squared = std::make_shared<const BrushTip>(make_procedural_tip(true));
    return square ? squared : round;
}

BrushStrokePreview::BrushStrokePreview(QWidget* parent) : QWidget(parent), rebuild_timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("brushTipStrokePreview"));
    setMinimumSize(320, 130);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild_timer_->setSingleShot(true);
    rebuild_timer_->setInterval(kRebuildDelayMs);
    connect(rebuild_timer_, &QTimer::timeout, this, [this] { rebuild(); });
}

BrushStrokePreview::~BrushStrokePreview() = default;

void BrushStrokePreview::set_tip(std::shared_ptr<const BrushTip> tip) {
    tip_ = std::move(tip);
    schedule_rebuild();
}

void BrushStrokePreview::set_spacing(double spacing) {
    spacing_ = std::clamp(spacing, 0.01, 10.0);
    schedule_rebuild();
}

void BrushStrokePreview::set_dynamics(const BrushDynamics& dynamics, double base_angle_degrees, double base_roundness) {
    dynamics_ = dynamics;
    base_angle_ = base_angle_degrees;
    base_roundness_ = std::clamp(base_roundness, 1.0, 100.0);
    schedule_rebuild();
}

// Starting a running timer restarts it, so a burst of changes, such as a slider drag, yields one
// rebuild 30 ms after the last.
void BrushStrokePreview::schedule_rebuild() { rebuild_timer_->start(); }

bool BrushStrokePreview::rebuild_pending() const { return rebuild_timer_->isActive(); }

// Stops the timer first so that the pending rebuild does not run a second time.
void BrushStrokePreview::rebuild_now() {
    rebuild_timer_->stop();
    rebuild();
}

// Shares its size rule with the rebuild; 0 means there is no usable tip.
int BrushStrokePreview::paint_size() const {
    return usable(tip_.get()) ? tip_paint_size(*tip_, document_height(height())) : 0;
}

void BrushStrokePreview::rebuild() {
    ++render_count_;
    // Cleared first, so each early return below leaves an empty frame instead of the previous
    // stroke.
    picture_ = QImage();
    if (!usable(tip_.get()) || width() <= 4 || height() <= 4) {
        update();
        return;
    }
    const int doc_width = std::max(width(), 64);
    const int doc_height = document_height(height());
    Document document(doc_width, doc_height, PixelFormat::rgba8());
    PixelBuffer pixels(doc_width, doc_height, PixelFormat::rgba8());
    // Zero alpha everywhere: the white behind the stroke comes from the paint event.
    std::fill(pixels.data().begin(), pixels.data().end(), std::uint8_t{0});
    const std::uint64_t layer_id = document.allocate_layer_id();
    document.add_layer(Layer(layer_id, "Preview", std::move(pixels)));

    const int g = tip_paint_size(*tip_, doc_height);
    const ScaledBrushTip scaled = make_scaled_brush_tip(build_brush_tip_mips(*tip_), g);
    if (scaled.width <= 0 || scaled.height <= 0 || scaled.mask.empty()) {
        update();
        return;
    }
    EditOptions options;
    options.color = {0, 0, 0, 255};
    options.secondary_color = {255, 255, 255, 255};
    options.color_gain = 1.0f;
    options.secondary_gain = 1.0f;
    options.size = g;
    options.softness = 0;
    options.roundness = static_cast<std::int32_t>(std::lround(base_roundness_));
    options.angle = base_angle_;
    // Only a pointer is stored, so the scaled tip must outlive the finishing call below.
    options.tip = &scaled;
    options.spacing = spacing_;
    options.dynamics = dynamics_;
    // Set after the dynamics are copied, since the copy would overwrite it. A fixed seed keeps
    // random variation from changing between rebuilds with equal settings.
    options.dynamics.stroke_seed = kPreviewSeed;
    // One state is carried through all segments and the finishing call, making them a single
    // stroke.
    BrushTipStrokeState state;

    // Half the tip plus 4 pixels of margin. With size 64 and height 130 this is 36, so the
    // amplitude is 29 and the centre line runs between 36 and 94, leaving 4 pixels above and below
    // an unscattered tip.
    const double m = g / 2.0 + 4.0;
    const double y0 = doc_height / 2.0;
    const double amplitude = std::max(y0 - m, 2.0);
    const double run = doc_width - 2.0 * m;
    double px = m;
    double py = y0;
    for (int i = 1; i <= kSegments; ++i) {
        const double t = static_cast<double>(i) / kSegments;
        const double nx = m + run * t;
        const double ny = y0 - amplitude * std::sin(2.0 * std::numbers::pi * t);
        // Simulated pressure rises from 0.15 to 1.0 at the middle and falls back to 0.15, so
        // pressure-driven settings show along the stroke.
        options.dynamics.pen_pressure = 0.15 + 0.85 * std::sin(std::numbers::pi * std::min(t, 1.0));
        (void)paint_brush_segment(document, layer_id, px, py, nx, ny, options, false, state);
        px = nx;
        py = ny;
    }
    (void)finish_brush_tip_stroke(document, layer_id, options, false, state);

    const Layer* layer = document.find_layer(layer_id);
    if (layer != nullptr) {
        const PixelBuffer& result = layer->pixels();
        QImage image(result.width(), result.height(), QImage::Format_RGBA8888);
        const std::size_t row_bytes = static_cast<std::size_t>(result.width()) * 4;
        // Copied row by row, as the image and the pixel buffer each have their own row layout.
        for (int y = 0; y < result.height(); ++y) {
            std::memcpy(image.scanLine(y), result.row(y).data(), row_bytes);
        }
        picture_ = std::move(image);
    }
    update();
}

void BrushStrokePreview::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!picture_.isNull()) {
        painter.drawImage(QPoint(0, 0), picture_);
    }
    painter.setPen(QPen(theme().swatch_border, 1));
    painter.setBrush(Qt::NoBrush);
    // An outline drawn with a 1 pixel pen extends one pixel past its rectangle at the right and
    // bottom, so it is shrunk to stay visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void BrushStrokePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    schedule_rebuild();
}

void BrushStrokePreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A rebuild still pending runs at once, so the first visible frame need not wait for the
    // timer.
    if (rebuild_timer_->isActive()) {
        rebuild_now();
    }
}

}  // namespace velmor::ui
