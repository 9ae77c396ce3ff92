// The settings the painting, gradient and retouching tools read from the
// canvas, with their clamps and side effects, and the images retouching
// samples. GUI thread only.

#include "ui/canvas/canvas_paint_settings.h"

#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "render/compositor.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"

namespace velmor::ui {

// The canvas falls back to this definition while gradient_definition_ holds no value. It is also
// what default_resolved_gradient() resolves, whatever gradient is chosen.
GradientDefinition default_tool_gradient_definition() {
    GradientDefinition definition;
    definition.name = "Foreground to Background";
    definition.smoothness = 0;
    definition.color_stops = {
        GradientColorStop{0.0f, RgbColor{0, 0, 0}, 0.5f, GradientColorStopKind::foreground, 0.0f},
        GradientColorStop{1.0f, RgbColor{255, 255, 255}, 0.5f, GradientColorStopKind::background, 0.0f},
    };
    definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    return definition;
}

// ---- Colours.

const PaletteSnapContext* CanvasWidget::palette_snap_context() const {
    // Callers read a null result as "do not snap": there is no document, palette editing is off,
    // or the palette has no colours to snap to.
    if (document_ == nullptr || !document_->palette_editing() || document_->palette_editing()->colors.empty()) {
        return nullptr;
    }
    const DocumentPaletteEditing& palette = *document_->palette_editing();
    // The lookup table is rebuilt when the palette's revision differs from the one it was built
    // from, so repeated calls during painting reuse it. The built flag covers the first call, when
    // the stored revision says nothing about the table yet.
    if (!palette_snap_built_ || palette_snap_revision_ != palette.revision) {
        palette_lut_.build(palette.colors);
        palette_snap_revision_ = palette.revision;
        palette_snap_built_ = true;
    }
    // The result points into the widget's own members, so a caller must not keep it beyond the
    // widget, and a later call may change what it refers to. The threshold is copied on each
    // successful call, outside the revision check.
    palette_snap_context_.lut = &palette_lut_;
    palette_snap_context_.alpha_threshold = palette.alpha_threshold;
    return &palette_snap_context_;
}

// Masks and channels hold gray values, so palette colours do not apply to them and snapping is
// switched off while one is the target.
const PaletteSnapContext* CanvasWidget::palette_snap_for_edits() const {
    return editing_grayscale_target() ? nullptr : palette_snap_context();
}

// Quick mask and the smart filter mask count whatever edit_target_ says. A layer mask target
// counts while the active layer really has a mask, and a channel target while that channel can be
// edited; otherwise edits are treated as colour.
bool CanvasWidget::editing_grayscale_target() const {
    if (quick_mask_.active || editing_smart_filter_mask()) {
        return true;
    }
    if (edit_target_ == LayerEditTarget::LayerMask) {
        return active_layer_mask() != nullptr;
    }
    return edit_target_ == LayerEditTarget::DocumentChannel && document_channel_is_editable();
}

namespace {

// The setter rule both colours share; true when the RGB changed.
bool store_tool_color(QColor& stored, const QColor& given, const PaletteSnapContext* snap) {
    QColor color = given.toRgb();
    // A fully transparent colour becomes opaque, so picking one still gives a tool something to
    // paint with. Partial alpha is kept: 0 becomes 255, but 128 stays 128.
    if (color.alpha() == 0) {
        color.setAlpha(255);
    }
    if (snap != nullptr && snap->lut != nullptr) {
        const RgbColor snapped = snap->lut->snap(static_cast<std::uint8_t>(color.red()),
                                                 static_cast<std::uint8_t>(color.green()),
                                                 static_cast<std::uint8_t>(color.blue()));
        color.setRgb(snapped.r, snapped.g, snapped.b, color.alpha());
    }
    // The comparison comes after snapping, so two different requests that land on the same palette
    // entry count as no change. Alpha is left out of the result, though a new alpha is still
    // stored.
    const bool changed = color.red() != stored.red() || color.green() != stored.green() || color.blue() != stored.blue();
    stored = color;
    return changed;
}

}  // namespace

// The intensity kept beside the colour belongs to the RGB it was set with, so a real RGB change
// resets it to 0. Setting the same RGB again leaves it alone.
void CanvasWidget::set_primary_color(const QColor& color) {
    if (store_tool_color(primary_color_, color, palette_snap_for_edits())) {
        primary_color_intensity_ = 0.0;
    }
    // The brush overlay shows the colour.
    update();
}

void CanvasWidget::set_secondary_color(const QColor& color) {
    if (store_tool_color(secondary_color_, color, palette_snap_for_edits())) {
        secondary_color_intensity_ = 0.0;
    }
}

// ---- Gradient tool.

void CanvasWidget::set_gradient_tool_mode(GradientToolMode mode) {
    // A held fill drag belongs to the mode it was made in, so switching modes drops it. Setting
    // the current mode again keeps it.
    if (mode != gradient_tool_mode_) {
        clear_gradient_fill_drag_hold();
    }
    gradient_tool_mode_ = mode;
}

void CanvasWidget::set_gradient_fill_drawn_callback(std::function<void(QPoint, QPoint)> callback) {
    gradient_fill_drawn_callback_ = std::move(callback);
}

void CanvasWidget::set_gradient_definition(std::optional<GradientDefinition> definition) {
    // A solid gradient needs at least one colour stop and one alpha stop. One lacking either is
    // dropped, and the tool then uses the default gradient. Other forms are accepted without this
    // check.
    if (definition && definition->form == GradientForm::solid &&
        (definition->color_stops.empty() || definition->alpha_stops.empty())) {
        definition.reset();
    }
    gradient_definition_ = std::move(definition);
}

void CanvasWidget::set_gradient_stops(const std::optional<std::vector<GradientStop>>& stops) {
    if (stops) {
        gradient_definition_ = gradient_from_tool_stops(*stops).definition;
    } else {
        gradient_definition_.reset();
    }
}

// No value means that no gradient was chosen, not that the gradient is empty. Otherwise the stops
// come back resolved against the current tool colours, so they can differ from those passed to
// set_gradient_stops().
std::optional<std::vector<GradientStop>> CanvasWidget::gradient_stops() const {
    if (!gradient_definition_) {
        return std::nullopt;
    }
    return effective_gradient_stops();
}

// Every condition must hold: the gradient tool in fill layer mode, a listener to receive the
// drag's two points, and layer content as the target. Quick mask or a mask or channel target turns
// it off even in fill layer mode.
bool CanvasWidget::gradient_drag_makes_fill_layer() const {
    return tool_ == CanvasTool::Gradient && gradient_tool_mode_ == GradientToolMode::FillLayer &&
           static_cast<bool>(gradient_fill_drawn_callback_) && !quick_mask_.active &&
           edit_target_ == LayerEditTarget::Content;
}

GradientDefinition CanvasWidget::effective_gradient_definition() const {
    return gradient_definition_ ? *gradient_definition_ : default_tool_gradient_definition();
}

// Stops that follow the foreground or background take the colours in force at the time of the
// call, after edit_color() has adapted them to the edit target. The result is not cached, so a
// colour change shows up on the next call.
LayerStyleGradient CanvasWidget::resolved_gradient() const {
    return resolved_tool_gradient(effective_gradient_definition(), edit_color(primary_color_),
                                  edit_color(secondary_color_), static_cast<float>(primary_color_intensity_),
                                  static_cast<float>(secondary_color_intensity_));
}

LayerStyleGradient CanvasWidget::default_resolved_gradient() const {
    return resolved_tool_gradient(default_tool_gradient_definition(), edit_color(primary_color_),
                                  edit_color(secondary_color_), static_cast<float>(primary_color_intensity_),
                                  static_cast<float>(secondary_color_intensity_));
}

std::vector<GradientStop> CanvasWidget::effective_gradient_stops() const {
    return normalized_gradient_stops(gradient_tool_stops_from_gradient(resolved_gradient()));
}

// ---- Clone, pattern stamp, healing and retouching.

void CanvasWidget::set_clone_aligned(bool aligned) {
    // The stored offset between source and brush was made under the other alignment rule, so a
    // change of rule invalidates it.
    if (aligned != clone_aligned_) {
        clone_offset_valid_ = false;
    }
    clone_aligned_ = aligned;
}

void CanvasWidget::set_pattern_stamp_pattern(std::optional<PatternResource> pattern) {
    // A pattern with no pixels, or in a format other than 8-bit RGBA, is treated as no pattern at
    // all.
    if (pattern && (pattern->pixels.empty() || pattern->pixels.format() != PixelFormat::rgba8())) {
        pattern.reset();
    }
    // Both ids are copied before the move below, which replaces the old pattern and leaves the
    // argument unusable. The origin is reset when the id changes, so setting the same pattern
    // again keeps the tiling in place.
    const std::string before = pattern_stamp_pattern_ ? pattern_stamp_pattern_->id : std::string();
    const std::string after = pattern ? pattern->id : std::string();
    pattern_stamp_pattern_ = std::move(pattern);
    if (before != after) {
        pattern_stamp_origin_.reset();
    }
}

void CanvasWidget::set_pattern_stamp_aligned(bool aligned) {
    if (aligned != pattern_stamp_aligned_) {
        pattern_stamp_origin_.reset();
    }
    pattern_stamp_aligned_ = aligned;
}

// The stored mode is kept free of the "no adjustments" variants, because
// retouch_ignore_adjustments_ carries that choice separately. retouch_effective_sample_layers()
// joins the two again, and it matches just the plain modes.
void CanvasWidget::set_retouch_sample_layers(SampleLayers mode) noexcept {
    if (mode == SampleLayers::current_and_below_no_adjustments) {
        mode = SampleLayers::current_and_below;
    } else if (mode == SampleLayers::all_no_adjustments) {
        mode = SampleLayers::all;
    }
    retouch_sample_layers_ = mode;
}

SampleLayers CanvasWidget::retouch_effective_sample_layers() const noexcept {
    if (retouch_ignore_adjustments_) {
        if (retouch_sample_layers_ == SampleLayers::all) {
            return SampleLayers::all_no_adjustments;
        }
        if (retouch_sample_layers_ == SampleLayers::current_and_below) {
            return SampleLayers::current_and_below_no_adjustments;
        }
    }
    return retouch_sample_layers_;
}

// ---- Eyedropper.

void CanvasWidget::set_eyedropper_sample_size(int size) {
    const std::optional<QRect> before = eyedropper_sample_outline_widget_rect();
    // The size is made odd so that the sample has a centre pixel. An even size goes up by one: 4
    // becomes 5 and 100 becomes 101, so rounding cannot pass the upper limit.
    size = std::clamp(size, 1, 101);
    eyedropper_sample_size_ = size % 2 == 0 ? size + 1 : size;
    const std::optional<QRect> after = eyedropper_sample_outline_widget_rect();
    if (before != after) {
        // The repaint covers both the old and the new outline, since a shrinking outline must also
        // be erased. The two extra pixels on each side leave room for the drawn line.
        update(before.value_or(QRect()).united(after.value_or(QRect())).adjusted(-2, -2, 2, 2));
    }
}

void CanvasWidget::set_eyedropper_picks_background(bool background) {
    eyedropper_picks_background_ = background;
    if (tool_ == CanvasTool::Pick) {
        unsetCursor();  // the tool cursor is chosen again
    }
}

void CanvasWidget::set_eyedropper_show_sample_ring(bool show) {
    eyedropper_show_sample_ring_ = show;
    if (!show) {
        clear_sample_loupe();
    }
}

bool CanvasWidget::eyedropper_target_is_background(Qt::KeyboardModifiers modifiers) const noexcept {
    // Alt inverts the setting: with the background chosen, a plain click picks the background and
    // an Alt-click the foreground.
    return eyedropper_picks_background_ != modifiers.testFlag(Qt::AltModifier);
}

// ---- Retouch sources.

QImage CanvasWidget::retouch_source_snapshot() {
    if (document_ == nullptr) {
        return QImage();
    }
    const SampleLayers mode = retouch_effective_sample_layers();
    if (mode == SampleLayers::current) {
        const Layer* layer = active_pixel_layer();
        return layer != nullptr ? active_layer_sample_image(*layer, QSize(document_->width(), document_->height()))
                                : QImage();
    }
    if (mode == SampleLayers::all) {
        // The image on screen can stand in for a fresh render when no refresh is pending or
        // running, it is not dirty, no palette is in force, and its size and format match the
        // document. QImage shares its data, so returning it copies no pixels.
        if (!async_refresh_pending_ && !async_refresh_running_ && !display_image_dirty_ && render_settled() &&
            palette_snap_context() == nullptr && display_image_.size() == QSize(document_->width(), document_->height()) &&
            display_image_.format() == QImage::Format_RGBA8888) {
            ++render_diagnostics_.retouch_source_reuses;
            return display_image_;
        }
        return render_document_image_with_processing({});
    }
    // The other modes are rendered by leaving out layers by id. No list at all gives a null image,
    // which differs from an empty list, where nothing is left out.
    const std::optional<std::vector<std::uint64_t>> excluded =
        sample_layers_excluded_ids(document_->layers(), document_->active_layer_id(), mode);
    return excluded ? render_document_image_with_processing(*excluded) : QImage();
}

// This is the counterpart of retouch_source_snapshot() at the document's own bit depth. For the
// current layer it applies the mask and opacity itself; the other modes go through the compositor.
PixelBuffer CanvasWidget::retouch_source_deep() const {
    if (document_ == nullptr) {
        return PixelBuffer();
    }
    const Document& document = *document_;
    const BitDepth depth = document.format().depth;
    SampleLayers mode = retouch_effective_sample_layers();
    if (mode == SampleLayers::current) {
        PixelBuffer result(document.width(), document.height(), PixelFormat{ColorMode::rgb, depth, 4});
        const Layer* layer = active_pixel_layer();
        // A layer that cannot contribute gives a document-sized result with nothing written into
        // it. The negated opacity test also turns away NaN, which a plain "<= 0" would let
        // through.
        if (layer == nullptr || !layer->visible() || !(layer->opacity() > 0.0f) || layer->pixels().empty() ||
            layer->pixels().format().channel_count < 3) {
            return result;
        }
        const Rect bounds = layer->bounds();
        // Clipping to the canvas keeps both the reads and the writes in range. A layer at x = -20,
        // 100 wide, on a canvas 50 wide gives columns 0 to 49, read from layer column 20 onwards.
        const QRect area = QRect(bounds.x, bounds.y, layer->pixels().width(), layer->pixels().height())
                               .intersected(QRect(0, 0, document.width(), document.height()));
        if (area.isEmpty()) {
            return result;
        }
        const DeepDomain domain = deep_domain_for(depth);
        const float opacity = std::min(layer->opacity(), 1.0f);
        std::vector<float> row(static_cast<std::size_t>(area.width()) * 4);
        // QRect::bottom() is the last row inside the rectangle, hence "<=".
        for (int y = area.top(); y <= area.bottom(); ++y) {
            load_rgba_row(layer->pixels(), y - bounds.y, area.left() - bounds.x, area.width(), domain, row);
            for (int i = 0; i < area.width(); ++i) {
                // Mask and opacity scale alpha alone and leave the colour as it is: alpha 0.8
                // under mask 0.5 and opacity 0.5 becomes 0.2.
                row[static_cast<std::size_t>(i) * 4 + 3] *= layer_mask_alpha_at(*layer, area.left() + i, y) * opacity;
            }
            store_rgba_row(result, y, area.left(), area.width(), domain, row);
        }
        return result;
    }
    if (mode == SampleLayers::all) {
        return Compositor().flatten_rgba_deep(document);
    }
    const std::optional<std::vector<std::uint64_t>> excluded =
        sample_layers_excluded_ids(document.layers(), document.active_layer_id(), mode);
    if (!excluded) {
        return PixelBuffer();
    }
    // Excluded layers are hidden in a copy, so the open document keeps its visibility settings. An
    // id that the copy does not contain is skipped.
    Document copy = document;
    for (const std::uint64_t id : *excluded) {
        if (Layer* layer = copy.find_layer(id)) {
            layer->set_visible(false);
        }
    }
    return Compositor().flatten_rgba_deep(copy);
}

}  // namespace velmor::ui
