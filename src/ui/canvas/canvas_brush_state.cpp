// The brush settings every brush-like tool reads, the brush of one input
// event after pen pressure and tilt, and the tip scaled to a size with a
// small most-recently-used cache. GUI thread only.

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>

#include "core/edit/paint_mode.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Keeps the brush settings within their ranges, works out the brush for one input event and
// supplies scaled tips to the painting code. The setters clamp first; those that change the look
// of the dab also refresh the cursor and the overlay. effective_brush_input reads the stored
// settings and the current pen sample without changing either. Its size and softness then go to
// scaled_brush_tip_for, directly or through apply_brush_tip_to_options. The tip cache is keyed by
// size and softening alone, so a change of tip or shape has to empty it.
constexpr int kLargestBrush = 1024;
constexpr std::size_t kScaledTipCacheSize = 8;
// Tilts no larger than this on both axes count as upright, where atan2 would give an angle without
// meaning.
constexpr double kTiltEpsilon = 1.1920929e-7;
constexpr int kBuiltinTipSide = 256;

// Below 2 becomes 1: a 0 and a 1 both mean the smallest brush.
[[nodiscard]] int clamp_from_one(int value, int highest) noexcept { return value < 2 ? 1 : std::min(value, highest); }

// An empty mask or a zero side is treated as having no tip at all, so later code may index the
// mask.
[[nodiscard]] bool tip_usable(const BrushTip& tip) noexcept {
    return tip.width > 0 && tip.height > 0 && !tip.mask.empty();
}

// The floor fraction of a pen minimum percentage.
[[nodiscard]] double pen_floor(int minimum_percent) noexcept {
    // Used as k in (1 - k) * pressure + k. A minimum of 25 gives 0.25, and zero or less still
    // gives 0.01, so the factor never reaches zero.
    return minimum_percent <= 0 ? 0.01 : std::min(minimum_percent, 100) / 100.0;
}

[[nodiscard]] double degrees(double radians) noexcept { return radians * 180.0 / std::numbers::pi; }

[[nodiscard]] bool tilt_has_direction(float x_tilt, float y_tilt) noexcept {
    return std::abs(x_tilt) > kTiltEpsilon || std::abs(y_tilt) > kTiltEpsilon;
}

// Both chains are built on the first call, whichever is asked for, and live until the program
// ends, so callers may keep a pointer to the result.
[[nodiscard]] const BrushTipMipChain& builtin_tip_chain(bool square) {
    static const BrushTipMipChain square_chain = [] {
        BrushTip tip;
        tip.width = kBuiltinTipSide;
        tip.height = kBuiltinTipSide;
        tip.mask.assign(static_cast<std::size_t>(kBuiltinTipSide) * kBuiltinTipSide, 255);
        tip.spacing = 0.25;
        return build_brush_tip_mips(std::move(tip));
    }();
    static const BrushTipMipChain round_chain = [] {
        BrushTip tip;
        tip.width = kBuiltinTipSide;
        tip.height = kBuiltinTipSide;
        tip.mask.resize(static_cast<std::size_t>(kBuiltinTipSide) * kBuiltinTipSide);
        const double centre = kBuiltinTipSide / 2.0;
        for (int y = 0; y < kBuiltinTipSide; ++y) {
            for (int x = 0; x < kBuiltinTipSide; ++x) {
                const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
                // A one-pixel soft rim: coverage is full up to 126.5 from the centre, one half at
                // 127 and zero from 127.5, so the disc stays inside the 256-pixel mask.
                const double covered = std::clamp(127.5 - d, 0.0, 1.0);
                tip.mask[static_cast<std::size_t>(y) * kBuiltinTipSide + x] =
                    static_cast<std::uint8_t>(std::lround(255.0 * covered));
            }
        }
        tip.spacing = 0.25;
        return build_brush_tip_mips(std::move(tip));
    }();
    return square ? square_chain : round_chain;
}

}  // namespace

void CanvasWidget::set_brush_size(int size) noexcept {
    brush_size_ = clamp_from_one(size, kLargestBrush);
    update_tool_cursor();
    invalidate_clone_overlay();
    // One call after the change is enough to clear a larger old overlay, because the rectangle it
    // last painted is remembered and joined with the new one.
    invalidate_brush_overlay();
}

void CanvasWidget::set_brush_opacity(int opacity) noexcept { brush_opacity_ = std::clamp(opacity, 0, 100); }

void CanvasWidget::set_brush_flow(int flow) noexcept { brush_flow_ = std::clamp(flow, 0, 100); }

void CanvasWidget::set_brush_softness(int softness) noexcept {
    // The overlay's rectangle depends on the softness, so it is invalidated under the old value
    // here and under the new one below.
    invalidate_brush_overlay();
    brush_softness_ = std::clamp(softness, 0, 100);
    update_tool_cursor();
    invalidate_brush_overlay();
}

void CanvasWidget::set_brush_build_up(bool on) noexcept {
    brush_build_up_ = on;
    // Switching build-up off also stops a running airbrush timer, which would otherwise go on
    // ticking. Switching it on does not start the timer.
    if (!on) {
        airbrush_timer_.stop();
    }
}

void CanvasWidget::set_brush_paint_mode(PaintMode mode) noexcept {
    // Only the blend kind is checked: a blend mode that cannot be painted with falls back to
    // normal, while other kinds pass through as given.
    if (mode.kind == PaintModeKind::blend && !blend_mode_is_paint_mode(mode.blend_mode)) {
        mode.blend_mode = BlendMode::normal;
    }
    brush_paint_mode_ = mode;
}

void CanvasWidget::set_brush_tip(std::shared_ptr<const BrushTip> tip, const QString& tip_id) {
    // A spacing override belongs to the tip it was set for, so it is dropped even when the new tip
    // is null.
    brush_spacing_override_.reset();
    if (tip != nullptr && !tip_usable(*tip)) {
        // An unusable tip becomes null here, which keeps has_brush_tip_, the id and the mip chain
        // in agreement below.
        tip.reset();
    }
    brush_tip_ = std::move(tip);
    has_brush_tip_ = brush_tip_ != nullptr;
    brush_tip_id_ = has_brush_tip_ ? tip_id : QString();
    brush_tip_mips_ = has_brush_tip_ ? build_brush_tip_mips(*brush_tip_) : BrushTipMipChain{};
    // The cache keys do not name the tip, so an entry left here would be returned for the new tip
    // at the same size.
    scaled_brush_tip_cache_.clear();
    brush_tip_stroke_ = BrushTipStrokeState{};
    update_tool_cursor();
    invalidate_brush_overlay();
}

void CanvasWidget::set_brush_shape(int shape) {
    // Any value other than 1 is stored as 0, the round shape.
    const int stored = shape == 1 ? 1 : 0;
    if (stored == brush_shape_) {
        return;
    }
    brush_shape_ = stored;
    // Built-in round and square tips share the cache without the shape in their key, so entries of
    // the other shape must go.
    scaled_brush_tip_cache_.clear();
    brush_tip_stroke_ = BrushTipStrokeState{};
    update_tool_cursor();
    invalidate_brush_overlay();
}

void CanvasWidget::set_brush_dynamics(const BrushDynamics& dynamics) noexcept {
    // The scaled tips can stay: dynamics decide whether a built-in tip is used, not what an entry
    // of the cache contains.
    brush_dynamics_ = effective_brush_dynamics(dynamics);
}

void CanvasWidget::set_brush_base_shape(double angle_degrees, int roundness) {
    // std::clamp lets NaN through, and NaN never equals the stored angle, so non-finite angles
    // become 0 first.
    const double angle = std::isfinite(angle_degrees) ? std::clamp(angle_degrees, -180.0, 360.0) : 0.0;
    const int round = std::clamp(roundness, 1, 100);
    if (angle == brush_base_angle_degrees_ && round == brush_base_roundness_) {
        return;
    }
    invalidate_brush_overlay();
    brush_base_angle_degrees_ = angle;
    brush_base_roundness_ = round;
    update_tool_cursor();
    invalidate_brush_overlay();
}

void CanvasWidget::set_mixer_settings(int wet, int load, int mix, int flow, bool sample_all_layers) noexcept {
    mixer_wet_ = std::clamp(wet, 0, 100);
    // Load and flow have a minimum of 1, while wet and mix may be 0.
    mixer_load_ = clamp_from_one(load, 100);
    mixer_mix_ = std::clamp(mix, 0, 100);
    mixer_flow_ = clamp_from_one(flow, 100);
    mixer_sample_all_layers_ = sample_all_layers;
}

void CanvasWidget::set_brush_smoothing(int amount, bool pulled_string, bool catch_up, bool catch_up_end,
                                       bool zoom_adjust) noexcept {
    brush_smoothing_ = std::clamp(amount, 0, 100);
    brush_smoothing_pulled_string_ = pulled_string;
    brush_smoothing_catch_up_ = catch_up;
    brush_smoothing_catch_up_end_ = catch_up_end;
    brush_smoothing_zoom_adjust_ = zoom_adjust;
}

bool CanvasWidget::brush_tip_has_direction() const {
    // Decides whether turning the tip would show. A tool that ignores the tip shape never has a
    // direction; after that a custom or square tip, a roundness below 99, or active dynamics on
    // the Brush is enough.
    if (!tool_stroke_uses_tip_shape(tool_)) {
        return false;
    }
    if (tool_paints_with_brush_tip(tool_) && (has_brush_tip_ || brush_shape_ == 1)) {
        return true;
    }
    if (brush_base_roundness_ < 99) {
        return true;
    }
    return tool_ == CanvasTool::Brush && brush_dynamics_.active();
}

CanvasWidget::EffectiveBrushInput CanvasWidget::effective_brush_input() const {
    EffectiveBrushInput input;
    input.size = brush_size_;
    input.opacity = brush_opacity_;
    input.softness = brush_softness_;
    input.roundness = brush_base_roundness_;
    input.angle_degrees = brush_base_angle_degrees_;
    // Without an enabled pen and a sample, the stored settings are the answer, unchanged.
    if (!pen_settings_.enabled || !pen_sample_) {
        return input;
    }
    const PenInputSample& pen = *pen_sample_;
    // The Brush's own dynamics drive a value unless that value follows the pen settings.
    const bool brush_rules = !editing_grayscale_target() && effective_tool_for_input() == CanvasTool::Brush;
    const auto pen_drives = [&](BrushDynamicControl control) {
        return !brush_rules || control == BrushDynamicControl::global;
    };
    // A pen that reports no pressure counts as fully pressed, so it paints at the set size and
    // opacity.
    const double pressure = pen.has_pressure ? std::clamp(static_cast<double>(pen.pressure), 0.0, 1.0) : 1.0;
    if (pen_settings_.pressure_size && pen_drives(brush_dynamics_.size_control)) {
        const double k = pen_floor(pen_settings_.size_minimum);
        // Size 100 with a minimum of 20 at half pressure gives 100 * (0.8 * 0.5 + 0.2) = 60.
        const long v = std::lround(brush_size_ * ((1.0 - k) * pressure + k));
        input.size = static_cast<int>(std::clamp<long>(v, 1, kLargestBrush));
        const bool tip_dabs = has_brush_tip_ || (brush_dynamics_.active() && tool_ == CanvasTool::Brush);
        // From 5 upwards the size is rounded down to even, 37 to 36. Smaller sizes keep their odd
        // values, where losing a pixel would show most.
        if (tip_dabs && v >= 5) {
            input.size &= ~1;  // tip dabs centre on whole pixels at even sizes
        }
    }
    if (pen_settings_.pressure_opacity && pen_drives(brush_dynamics_.opacity_control)) {
        const double k = pen_floor(pen_settings_.opacity_minimum);
        const int v = static_cast<int>(std::lround(brush_opacity_ * ((1.0 - k) * pressure + k)));
        // A light touch never fades a visible brush to nothing: opacity 1 at zero pressure rounds
        // to 0 and is raised to 1. A set opacity of 0 stays 0.
        input.opacity = std::clamp(v, brush_opacity_ > 0 ? 1 : 0, 100);
    }
    if (!pen_settings_.tilt_shape || !pen.has_tilt) {
        return input;
    }
    const double t =
        std::clamp(std::hypot(static_cast<double>(pen.x_tilt), static_cast<double>(pen.y_tilt)) / 90.0, 0.0, 1.0);
    const int m = pen_settings_.tilt_minimum_roundness <= 0 ? 1 : std::min(pen_settings_.tilt_minimum_roundness, 100);
    if (pen_drives(brush_dynamics_.roundness_control)) {
        // Tilt replaces the base roundness instead of scaling it. An upright pen gives 100; t =
        // 0.5 with a minimum of 20 gives 100 - 40 = 60.
        input.roundness = std::clamp(static_cast<int>(std::lround(100.0 - t * (100 - m))), 1, 100);
    }
    if (brush_rules && brush_dynamics_.active() &&
        (brush_dynamics_.angle_control == BrushDynamicControl::pen_tilt ||
         brush_dynamics_.angle_control == BrushDynamicControl::pen_rotation)) {
        return input;  // the dynamics turn the tip themselves
    }
    // A rotation reading wins over the tilt direction. An upright pen without one keeps the base
    // angle.
    if (pen.has_rotation) {
        input.angle_degrees = pen.rotation;
    } else if (tilt_has_direction(pen.x_tilt, pen.y_tilt)) {
        input.angle_degrees = degrees(std::atan2(static_cast<double>(pen.y_tilt), static_cast<double>(pen.x_tilt)));
    }
    return input;
}

// A null result means that there is no tip bitmap to use and the caller works with the computed
// shape. Without a custom tip, the built-in masks are used only while the dynamics are active.
std::shared_ptr<const ScaledBrushTip> CanvasWidget::scaled_brush_tip_for(int size, int softness) {
    const BrushTipMipChain* chain = nullptr;
    if (has_brush_tip_ && !brush_tip_mips_.empty() && tip_usable(brush_tip_mips_.front())) {
        chain = &brush_tip_mips_;
    } else if (!brush_dynamics_.active()) {
        return nullptr;
    } else {
        chain = &builtin_tip_chain(brush_shape_ == 1);
    }
    size = std::max(size, 1);
    softness = std::clamp(softness, 0, 100);
    // Keyed by the rounded softening, not the softness, so settings with the same result share an
    // entry: at size 10, softness 0 to 19 all give 0, and 20 gives 1.
    const int softening = static_cast<int>(std::lround(softness * size / 400.0));
    const auto hit = std::find_if(scaled_brush_tip_cache_.begin(), scaled_brush_tip_cache_.end(),
                                  [&](const ScaledBrushTipEntry& entry) {
                                      return entry.size == size && entry.softening == softening;
                                  });
    if (hit != scaled_brush_tip_cache_.end()) {
        // Moves the hit to the back and keeps the order of the others, so the front is always the
        // least recently used entry.
        std::rotate(hit, hit + 1, scaled_brush_tip_cache_.end());
        return scaled_brush_tip_cache_.back().tip;
    }
    ScaledBrushTip scaled = make_scaled_brush_tip(*chain, size);
    // A failed scaling is not cached, so it evicts nothing and is tried again on the next call.
    if (scaled.width <= 0 || scaled.height <= 0 || scaled.mask.empty()) {
        return nullptr;
    }
    soften_scaled_brush_tip(scaled, softening);
    if (scaled_brush_tip_cache_.size() >= kScaledTipCacheSize) {
        scaled_brush_tip_cache_.erase(scaled_brush_tip_cache_.begin());
    }
    // Holders of the shared pointer keep their tip after its entry is evicted; a raw pointer taken
    // from it has no such protection.
    auto tip = std::make_shared<const ScaledBrushTip>(std::move(scaled));
    scaled_brush_tip_cache_.push_back(ScaledBrushTipEntry{size, softening, tip});
    return tip;
}

void CanvasWidget::apply_brush_tip_to_options(EditOptions& options, int size, int softness) {
    // Set before the null check, because the computed square shape needs it when no tip bitmap
    // exists.
    options.square_tip = !has_brush_tip_ && tool_paints_with_brush_tip(tool_) && brush_shape_ == 1;
    const std::shared_ptr<const ScaledBrushTip> tip = scaled_brush_tip_for(size, softness);
    if (tip == nullptr) {
        return;
    }
    // The cache entry keeps the tip alive while the step's options use it.
    options.tip = tip.get();
    // A script or user override wins over the tip's own spacing, and the built-in masks use a
    // quarter of their size.
    if (brush_spacing_override_) {
        options.spacing = *brush_spacing_override_;
    } else if (has_brush_tip_) {
        options.spacing = brush_tip_->spacing;
    } else {
        options.spacing = 0.25;
    }
    if (!brush_dynamics_.active()) {
        return;
    }
    options.dynamics = brush_dynamics_;
    options.dynamics.stroke_seed = static_cast<std::int32_t>(brush_stroke_seed_);
    if (!pen_settings_.enabled || !pen_sample_) {
        return;
    }
    const PenInputSample& pen = *pen_sample_;
    // Each reading is copied only if the pen reports it; otherwise the value that came with the
    // brush dynamics stands.
    if (pen.has_pressure) {
        options.dynamics.pen_pressure = std::clamp(static_cast<double>(pen.pressure), 0.0, 1.0);
    }
    if (pen.has_tilt) {
        options.dynamics.pen_tilt = std::clamp(
            std::hypot(static_cast<double>(pen.x_tilt), static_cast<double>(pen.y_tilt)) / 90.0, 0.0, 1.0);
        if (tilt_has_direction(pen.x_tilt, pen.y_tilt)) {
            options.dynamics.tilt_angle =
                degrees(std::atan2(static_cast<double>(pen.y_tilt), static_cast<double>(pen.x_tilt)));
            options.dynamics.has_tilt_angle = true;
        }
    }
    if (pen.has_rotation) {
        options.dynamics.pen_rotation = pen.rotation;
        options.dynamics.has_pen_rotation = true;
    }
    if (pen.has_tangential_pressure) {
        // Maps the range -1 to 1 onto 0 to 1, so a wheel at rest, 0, becomes 0.5.
        options.dynamics.stylus_wheel =
            std::clamp((static_cast<double>(pen.tangential_pressure) + 1.0) * 0.5, 0.0, 1.0);
    }
}

QImage CanvasWidget::brush_tip_stamp_image(int size, int softness) {
    const std::shared_ptr<const ScaledBrushTip> tip = scaled_brush_tip_for(size, softness);
    if (tip == nullptr || tip->width <= 0 || tip->height <= 0 || tip->mask.empty()) {
        return QImage();
    }
    QImage image(tip->width, tip->height, QImage::Format_Grayscale8);
    for (int y = 0; y < tip->height; ++y) {
        // Copied row by row because QImage pads its scan lines to four bytes: a tip 10 wide has
        // mask rows of 10 bytes and scan lines of 12.
        std::memcpy(image.scanLine(y), tip->mask.data() + static_cast<std::size_t>(y) * tip->width,
                    static_cast<std::size_t>(tip->width));
    }
    return image;
}

}  // namespace velmor::ui
