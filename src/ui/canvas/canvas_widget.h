#pragma once

// The widget that shows one document session's document. It never owns the
// document: the session does, and binds it (and every replacement of it:
// new documents, undo and redo restores, canvas growth) through the
// set_document entries, which decide what of the canvas's per-document state
// survives the swap. The canvas reports to the main window only through hook
// members; its constructor reads no preferences, so settings are pushed in
// through setters after construction.
//
// GUI thread only. Nothing here depends on the widget being shown: a hidden
// canvas keeps and resets its state exactly like a visible one.

#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/color/gradient.h"
#include "core/edit/brush_dynamics.h"
#include "core/edit/edit_target.h"
#include "core/edit/edit_target_growth.h"
#include "core/model/layer_tree.h"
#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/retouch/palette_lut.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_events.h"
#include "ui/canvas/canvas_paint_settings.h"
#include "ui/canvas/canvas_tool.h"

class QScrollBar;
class QTimerEvent;

namespace velmor {
class Document;
}

namespace velmor::ui {

class CanvasWidget : public QWidget {
    Q_OBJECT

public:
    // A canvas without a document: every document query answers that there
    // is nothing until a document is bound.
    explicit CanvasWidget(QWidget* parent = nullptr);
    // Neither cancels nor waits for background work.
    ~CanvasWidget() override;

    // ---- Document binding. A null pointer unbinds; binding never fails.

    // A new document: gestures end, the edit target returns to content and
    // the display is rebuilt (a stored flat composite of the document's size
    // is shown at once and removed from the document).
    void set_document(Document* document);
    // A restored history state. Quick mask and the display image survive a
    // same-size restore; the edit target survives when its object still
    // exists. `pixels_unchanged` keeps the display image without a re-render.
    void set_document_for_history_restore(Document* document, bool pixels_unchanged);
    // After a canvas-size change: the old picture stays visible, shifted by
    // `offset`, until the new render arrives.
    void set_document_after_canvas_growth(Document* document, QPoint offset);
    // The bound document (not owned), or null.
    [[nodiscard]] Document* document() const noexcept { return document_; }

    // Ends the bookkeeping of the last paint stroke: carries the stroked
    // groups' style masks to their new revisions, closes the layer growth
    // reserve and sends the stroke-end history event.
    void finish_paint_stroke_history();
    // True while any pointer gesture runs.
    [[nodiscard]] bool pointer_gesture_active() const noexcept;
    void set_tiling_preview_enabled(bool enabled);
    [[nodiscard]] bool tiling_preview_enabled() const noexcept { return tiling_preview_enabled_; }
    // Ends a dialog's borrowing of the canvas for sampling; a held press is
    // reported once as cancelled.
    void clear_transient_read_interaction();

    // ---- Hooks.
    void set_quick_mask_changed_callback(std::function<void()> callback);
    void set_paint_stroke_history_callback(std::function<void(const PaintStrokeHistoryEvent&)> callback);

    // ---- State read by the tools and the main window.

    // View.
    [[nodiscard]] double zoom() const noexcept { return zoom_; }
    [[nodiscard]] bool wheel_zooms() const noexcept { return wheel_zooms_; }
    [[nodiscard]] bool zoom_scrubby() const noexcept { return zoom_scrubby_; }
    [[nodiscard]] bool zoom_tool_zooms_out() const noexcept { return zoom_tool_zooms_out_; }

    // Edit lock while a preview dialog is open.
    [[nodiscard]] bool edit_locked() const noexcept { return edit_locked_; }
    [[nodiscard]] bool selection_edits_allowed_while_locked() const noexcept {
        return selection_edits_allowed_while_locked_;
    }

    // Tool and edit target.
    [[nodiscard]] CanvasTool tool() const noexcept { return tool_; }
    [[nodiscard]] LayerEditTarget layer_edit_target() const noexcept { return edit_target_; }
    [[nodiscard]] MaskDisplayMode mask_display_mode() const noexcept { return mask_display_mode_; }
    [[nodiscard]] ChannelView channel_view() const noexcept { return channel_view_; }

    // Shapes and paths.
    [[nodiscard]] bool pixel_shapes_stay_pending() const noexcept { return pixel_shapes_stay_pending_; }
    [[nodiscard]] int shape_style() const noexcept { return shape_style_; }
    [[nodiscard]] QSize shape_fixed_size() const noexcept { return shape_fixed_size_; }
    [[nodiscard]] int vector_tool_mode() const noexcept { return vector_tool_mode_; }
    [[nodiscard]] int polygon_sides() const noexcept { return polygon_sides_; }
    [[nodiscard]] bool target_path_visible() const noexcept { return target_path_visible_; }

    // Colours.
    [[nodiscard]] QColor primary_color() const { return primary_color_; }
    [[nodiscard]] QColor secondary_color() const { return secondary_color_; }

    // Brush.
    [[nodiscard]] int brush_size() const noexcept { return brush_size_; }
    [[nodiscard]] int brush_opacity() const noexcept { return brush_opacity_; }
    [[nodiscard]] int brush_flow() const noexcept { return brush_flow_; }
    [[nodiscard]] int brush_softness() const noexcept { return brush_softness_; }
    [[nodiscard]] bool brush_build_up() const noexcept { return brush_build_up_; }
    [[nodiscard]] PaintMode brush_paint_mode() const noexcept { return brush_paint_mode_; }
    [[nodiscard]] int mixer_wet() const noexcept { return mixer_wet_; }
    [[nodiscard]] int mixer_load() const noexcept { return mixer_load_; }
    [[nodiscard]] int mixer_mix() const noexcept { return mixer_mix_; }
    [[nodiscard]] int mixer_flow() const noexcept { return mixer_flow_; }
    [[nodiscard]] bool mixer_sample_all_layers() const noexcept { return mixer_sample_all_layers_; }
    [[nodiscard]] int brush_smoothing() const noexcept { return brush_smoothing_; }
    [[nodiscard]] bool brush_smoothing_pulled_string() const noexcept { return brush_smoothing_pulled_string_; }
    [[nodiscard]] bool brush_smoothing_catch_up() const noexcept { return brush_smoothing_catch_up_; }
    [[nodiscard]] bool brush_smoothing_catch_up_end() const noexcept { return brush_smoothing_catch_up_end_; }
    [[nodiscard]] bool brush_smoothing_zoom_adjust() const noexcept { return brush_smoothing_zoom_adjust_; }
    [[nodiscard]] bool has_brush_tip() const noexcept { return has_brush_tip_; }
    [[nodiscard]] const QString& brush_tip_id() const noexcept { return brush_tip_id_; }
    [[nodiscard]] int brush_shape() const noexcept { return brush_shape_; }
    [[nodiscard]] const BrushDynamics& brush_dynamics() const noexcept { return brush_dynamics_; }
    [[nodiscard]] int brush_base_roundness() const noexcept { return brush_base_roundness_; }

    // Gradient tool.
    [[nodiscard]] GradientToolMode gradient_tool_mode() const noexcept { return gradient_tool_mode_; }
    [[nodiscard]] bool gradient_reverse() const noexcept { return gradient_reverse_; }
    [[nodiscard]] int gradient_opacity() const noexcept { return gradient_opacity_; }
    [[nodiscard]] const std::optional<GradientDefinition>& gradient_definition() const noexcept {
        return gradient_definition_;
    }
    // The live on-canvas gradient preview; off only when
    // "VELMOR_GRADIENT_VIEW_PREVIEW" is exactly "0" at construction.
    [[nodiscard]] bool gradient_view_preview_enabled() const noexcept { return gradient_view_preview_enabled_; }

    // Selection tools.
    [[nodiscard]] int wand_tolerance() const noexcept { return wand_tolerance_; }
    [[nodiscard]] bool wand_contiguous() const noexcept { return wand_contiguous_; }
    [[nodiscard]] bool wand_sample_all_layers() const noexcept { return wand_sample_all_layers_; }
    [[nodiscard]] int wand_sample_size() const noexcept { return wand_sample_size_; }
    [[nodiscard]] int quick_select_size() const noexcept { return quick_select_size_; }
    [[nodiscard]] int selection_brush_size() const noexcept { return selection_brush_size_; }
    [[nodiscard]] int selection_brush_hardness() const noexcept { return selection_brush_hardness_; }
    [[nodiscard]] QColor selection_brush_overlay_color() const { return selection_brush_overlay_color_; }
    [[nodiscard]] int selection_brush_overlay_opacity() const noexcept { return selection_brush_overlay_opacity_; }
    [[nodiscard]] int selection_brush_opacity() const noexcept { return selection_brush_opacity_; }
    [[nodiscard]] int marquee_style() const noexcept { return marquee_style_; }
    [[nodiscard]] QSize marquee_fixed_size() const noexcept { return marquee_fixed_size_; }
    [[nodiscard]] bool selection_antialias() const noexcept { return selection_antialias_; }
    [[nodiscard]] bool extras_visible() const noexcept { return extras_visible_; }
    [[nodiscard]] std::uint32_t extras_covered() const noexcept { return extras_covered_; }
    [[nodiscard]] bool quick_mask_active() const noexcept { return quick_mask_.active; }
    [[nodiscard]] const PixelBuffer& quick_mask_pixels() const noexcept { return quick_mask_.pixels; }

    // Move tool and transforms.
    [[nodiscard]] bool show_transform_controls() const noexcept { return show_transform_controls_; }
    [[nodiscard]] bool move_transform_box_awaits_layer_pick() const noexcept {
        return move_transform_box_awaits_layer_pick_;
    }
    [[nodiscard]] bool auto_select_layer() const noexcept { return auto_select_layer_; }
    [[nodiscard]] MoveAutoSelectTarget auto_select_target() const noexcept { return auto_select_target_; }
    [[nodiscard]] int transform_reference_point() const noexcept { return transform_reference_point_; }
    [[nodiscard]] bool show_transform_drag_values() const noexcept { return show_transform_drag_values_; }
    [[nodiscard]] bool snap_transforms_to_pixel_grid() const noexcept { return snap_transforms_to_pixel_grid_; }

    // Fills.
    [[nodiscard]] int fill_opacity() const noexcept { return fill_opacity_; }
    [[nodiscard]] int fill_softness() const noexcept { return fill_softness_; }
    [[nodiscard]] int fill_tolerance() const noexcept { return fill_tolerance_; }
    [[nodiscard]] bool fill_contiguous() const noexcept { return fill_contiguous_; }

    // View aids.
    [[nodiscard]] bool pixel_grid_visible() const noexcept { return pixel_grid_visible_; }
    [[nodiscard]] int pixel_grid_min_zoom_percent() const noexcept { return pixel_grid_min_zoom_percent_; }
    [[nodiscard]] int grid_subdivisions() const noexcept { return grid_subdivisions_; }
    [[nodiscard]] int grid_style() const noexcept { return grid_style_; }

    // Retouching.
    [[nodiscard]] int red_eye_pupil_size() const noexcept { return red_eye_pupil_size_; }
    [[nodiscard]] int red_eye_darken_amount() const noexcept { return red_eye_darken_amount_; }
    [[nodiscard]] bool clone_aligned() const noexcept { return clone_aligned_; }
    [[nodiscard]] const std::optional<PatternResource>& pattern_stamp_pattern() const noexcept {
        return pattern_stamp_pattern_;
    }
    [[nodiscard]] bool pattern_stamp_aligned() const noexcept { return pattern_stamp_aligned_; }
    [[nodiscard]] int healing_diffusion() const noexcept { return healing_diffusion_; }
    [[nodiscard]] HealingMode healing_mode() const noexcept { return healing_mode_; }
    [[nodiscard]] SampleLayers retouch_sample_layers() const noexcept { return retouch_sample_layers_; }
    [[nodiscard]] bool retouch_ignore_adjustments() const noexcept { return retouch_ignore_adjustments_; }
    [[nodiscard]] int local_adjustment_strength() const noexcept { return local_adjustment_strength_; }
    [[nodiscard]] int smudge_strength() const noexcept { return smudge_strength_; }
    [[nodiscard]] LocalToneRange local_tone_range() const noexcept { return local_tone_range_; }
    [[nodiscard]] bool local_protect_tones() const noexcept { return local_protect_tones_; }
    [[nodiscard]] SpongeMode sponge_mode() const noexcept { return sponge_mode_; }
    [[nodiscard]] bool sponge_vibrance() const noexcept { return sponge_vibrance_; }
    [[nodiscard]] int eyedropper_sample_size() const noexcept { return eyedropper_sample_size_; }
    [[nodiscard]] SampleLayers eyedropper_sample_layers() const noexcept { return eyedropper_sample_layers_; }
    [[nodiscard]] bool eyedropper_picks_background() const noexcept { return eyedropper_picks_background_; }
    [[nodiscard]] bool eyedropper_show_sample_ring() const noexcept { return eyedropper_show_sample_ring_; }

    // Smart filter mask edit target.
    [[nodiscard]] const PixelBuffer& smart_filter_mask_pixels() const noexcept { return smart_filter_mask_.pixels; }
    [[nodiscard]] std::uint64_t smart_filter_mask_revision() const noexcept { return smart_filter_mask_.revision; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    friend struct CanvasWidgetTestAccess;

    // The binding algorithm shared by the three entries.
    void set_document_internal(Document* document, bool restore, bool pixels_unchanged);
    void handle_scroll_bar_value_changed(Qt::Orientation orientation, int value);
    void invalidate_outside_canvas();
    void invalidate_display_mip_cache();
    void cancel_async_render_cache_refresh();
    void invalidate_vector_preview();
    void drop_mask_display_image();
    // Snaps a display image to the palette of a document edited in palette mode.
    void quantize_image_for_palette_display(QImage& image);
    // The widget point as a document pixel (floor of (point − pan) / zoom).
    [[nodiscard]] QPoint document_position(QPoint widget_point) const noexcept;
    // The view of `target` chosen from `current` when the target is set.
    [[nodiscard]] static ChannelView channel_view_for_target(LayerEditTarget target, ChannelView current) noexcept;

    struct QuickMaskState {
        bool active = false;
        PixelBuffer pixels;  // 8-bit gray of the document's size while active
        std::uint64_t revision = 0;
        QColor overlay_color{255, 0, 0};
        int overlay_opacity = 50;
        QColor saved_primary{Qt::black};  // the colours from before quick mask began
        QColor saved_secondary{Qt::white};
        bool edit_pending = false;  // a before-edit snapshot is held
        QString pending_label;
        QRegion dirty_region;
    };

    struct SmartFilterMaskState {
        std::uint64_t owner_id = 0;
        PixelBuffer pixels;
        std::uint64_t revision = 0;
        std::optional<PixelBuffer> before_edit;
        QString pending_label;
        QRegion dirty_region;
    };

    // A stroked group's style-mask key from when the stroke began.
    struct CapturedGroupStyleKey {
        std::uint64_t layer_id = 0;
        std::uint64_t previous_key = 0;
        bool valid = false;
    };

    struct PaintStrokeHistoryState {
        bool pending = false;
        bool armed = false;
        PaintStrokeHistoryEvent event;
        std::vector<CapturedGroupStyleKey> group_keys;
        std::optional<LayerGrowthReserve> growth_reserve;
        std::uint64_t growth_reserve_layer_id = 0;
        QString theme_tool_id;  // empty between strokes
    };

    struct TransientReadInteraction {
        std::function<void(const CanvasReadGesture&)> callback;
        bool pressed = false;
        QPoint last_widget_position;
    };

    struct RenderStatistics {
        std::uint64_t full_renders = 0;
        std::uint64_t patch_renders = 0;
        std::uint64_t display_image_reuses = 0;
    };

    // View.
    double zoom_ = 1.0;
    double pan_x_ = 40.0;  // widget position of the document origin
    double pan_y_ = 40.0;
    double rotation_degrees_ = 0.0;
    bool rotate_view_drag_ = false;
    bool wheel_zooms_ = true;
    bool zoom_scrubby_ = false;
    bool zoom_tool_zooms_out_ = false;
    QScrollBar* horizontal_scroll_bar_ = nullptr;
    QScrollBar* vertical_scroll_bar_ = nullptr;

    // Document binding and display.
    Document* document_ = nullptr;
    QSize bound_document_size_;  // kept so a replaced document is never read after it is gone
    QImage display_image_;
    bool display_image_dirty_ = true;
    bool show_outside_canvas_ = false;
    std::uint64_t outside_canvas_generation_ = 1;
    bool tiling_preview_enabled_ = false;
    QPixmap tiling_tile_pixmap_;
    std::uint64_t tiling_tile_key_ = ~std::uint64_t{0};
    std::vector<QImage> display_mip_levels_;
    std::uint64_t display_mip_source_key_ = ~std::uint64_t{0};
    std::uint64_t async_render_generation_ = 0;
    bool async_render_pending_ = false;
    bool async_refresh_pending_ = false;
    bool processing_wait_ = false;
    RenderStatistics render_statistics_;
    std::shared_ptr<const Document> locked_document_snapshot_;
    std::uint64_t locked_document_snapshot_key_ = 0;

    // Pointer and stroke input.
    bool stroke_running_ = false;

    // Edit lock.
    bool edit_locked_ = false;
    bool selection_edits_allowed_while_locked_ = false;

    // Shapes and paths.
    bool pixel_shapes_stay_pending_ = false;
    int shape_style_ = 0;
    QSize shape_fixed_size_{1024, 768};
    int vector_tool_mode_ = 0;
    int polygon_sides_ = 5;
    bool target_path_visible_ = true;
    int pen_hover_index_ = -1;

    // Tool and edit target.
    CanvasTool tool_ = CanvasTool::Brush;
    LayerEditTarget edit_target_ = LayerEditTarget::Content;
    std::uint64_t edited_channel_id_ = 0;
    MaskDisplayMode mask_display_mode_ = MaskDisplayMode::MaskHidden;
    QImage mask_display_image_;
    std::uint64_t mask_display_key_ = 0;
    std::uint64_t mask_display_component_key_ = 0;
    ChannelView channel_view_ = ChannelView::composite_rgb();

    // Colours.
    PaletteLut palette_lut_;  // of the document's editing palette, rebuilt when it changes
    QColor primary_color_{Qt::black};
    QColor secondary_color_{Qt::white};
    double primary_color_intensity_ = 0.0;
    double secondary_color_intensity_ = 0.0;

    // Brush.
    int brush_size_ = 12;
    int brush_opacity_ = 100;
    int brush_flow_ = 100;
    int brush_softness_ = 75;
    bool brush_build_up_ = false;
    PaintMode brush_paint_mode_;
    int mixer_wet_ = 50;
    int mixer_load_ = 50;
    int mixer_mix_ = 50;
    int mixer_flow_ = 100;
    bool mixer_sample_all_layers_ = false;
    int brush_smoothing_ = 0;
    bool brush_smoothing_pulled_string_ = false;
    bool brush_smoothing_catch_up_ = true;
    bool brush_smoothing_catch_up_end_ = true;
    bool brush_smoothing_zoom_adjust_ = true;
    bool has_brush_tip_ = false;
    QString brush_tip_id_;
    int brush_shape_ = 0;
    BrushDynamics brush_dynamics_;
    int brush_base_roundness_ = 100;

    // Gradient tool.
    GradientToolMode gradient_tool_mode_ = GradientToolMode::Pixels;
    bool gradient_reverse_ = false;
    int gradient_opacity_ = 100;
    std::optional<GradientDefinition> gradient_definition_;
    bool gradient_view_preview_enabled_ = true;

    // Selection tools.
    int wand_tolerance_ = 24;
    bool wand_contiguous_ = true;
    bool wand_sample_all_layers_ = false;
    int wand_sample_size_ = 1;
    int quick_select_size_ = 32;
    bool quick_select_sample_all_layers_ = false;
    bool quick_select_enhance_edge_ = false;
    int selection_brush_size_ = 40;
    int selection_brush_hardness_ = 100;
    QColor selection_brush_overlay_color_{255, 0, 0};
    int selection_brush_overlay_opacity_ = 50;
    int selection_brush_opacity_ = 100;
    int marquee_style_ = 0;
    QSize marquee_fixed_size_{1024, 768};
    bool selection_antialias_ = true;
    bool extras_visible_ = true;
    std::uint32_t extras_covered_ = 0x3FF;  // all ten extras
    QuickMaskState quick_mask_;
    int dash_phase_ = 0;  // 0..7
    QBasicTimer selection_outline_timer_;

    // Move tool and transforms.
    bool show_transform_controls_ = true;
    bool move_transform_box_awaits_layer_pick_ = false;
    std::optional<std::uint64_t> move_transform_controls_layer_;
    bool auto_select_layer_ = true;
    MoveAutoSelectTarget auto_select_target_ = MoveAutoSelectTarget::Layer;
    int transform_reference_point_ = 4;  // the centre of the 3 × 3 grid
    bool show_transform_drag_values_ = true;
    bool snap_transforms_to_pixel_grid_ = true;

    // Fills.
    int fill_opacity_ = 100;
    int fill_softness_ = 0;
    int fill_tolerance_ = 32;
    bool fill_contiguous_ = true;

    // View aids.
    bool pixel_grid_visible_ = true;
    int pixel_grid_min_zoom_percent_ = 600;
    int grid_subdivisions_ = 4;
    int grid_style_ = 0;
    int guide_selection_index_ = -1;
    bool guide_drag_ = false;

    // Retouching.
    int red_eye_pupil_size_ = 50;
    int red_eye_darken_amount_ = 50;
    bool clone_aligned_ = true;
    std::optional<PatternResource> pattern_stamp_pattern_;
    bool pattern_stamp_aligned_ = true;
    int healing_diffusion_ = 5;
    HealingMode healing_mode_ = HealingMode::Normal;
    SampleLayers retouch_sample_layers_ = SampleLayers::all;
    bool retouch_ignore_adjustments_ = false;
    int local_adjustment_strength_ = 50;
    int smudge_strength_ = 50;
    LocalToneRange local_tone_range_ = LocalToneRange::Midtones;
    bool local_protect_tones_ = true;
    SpongeMode sponge_mode_ = SpongeMode::Desaturate;
    bool sponge_vibrance_ = true;
    int eyedropper_sample_size_ = 1;
    SampleLayers eyedropper_sample_layers_ = SampleLayers::all;
    bool eyedropper_picks_background_ = false;
    bool eyedropper_show_sample_ring_ = true;

    // Pen input.
    QElapsedTimer pen_proximity_clock_;

    // Smart filter mask editing.
    SmartFilterMaskState smart_filter_mask_;

    // Paint stroke history and the transient read interaction.
    PaintStrokeHistoryState paint_stroke_;
    TransientReadInteraction transient_read_;

    // Vector preview.
    bool vector_preview_settled_ = true;
    std::uint64_t vector_preview_generation_ = 0;

    // Hooks.
    std::function<void()> quick_mask_changed_callback_;
    std::function<void(const PaintStrokeHistoryEvent&)> paint_stroke_history_callback_;
};

}  // namespace velmor::ui
