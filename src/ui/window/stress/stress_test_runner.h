#pragma once

// One run of the profiling stress test over the real main window: the
// machine facts, the progress dialog with its Cancel, a watchdog that
// rejects any modal dialog a step opens (the run then fails), the phases in
// their order, each timed step in the frame begin_step, body, settle,
// finish_step, and the totals and rating at the end. The runner's hands
// (synthetic mouse and key input, layer and content helpers) are members
// the phases share. GUI thread only; the runner re-enters the event loop
// while it waits. Exceptions of a phase leave run; the caller records them.

#include <QColor>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/color/gradient.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/vector/vector_content.h"
#include "filters/filter_types.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/window/stress/stress_report.h"

class QImage;
class QProgressDialog;
class QTabWidget;

namespace velmor::ui {

class MainWindow;

using StressCellList = std::vector<std::pair<QRect, QColor>>;
class StressTestRunner;
using StressTestPhase = std::function<void(StressTestRunner&)>;

// Each of the 17 reported counters' after − before; after alone where the
// counter started again (a new canvas during the step).
[[nodiscard]] RenderCacheDiagnostics stress_diag_deltas(const RenderCacheDiagnostics& before,
                                                        const RenderCacheDiagnostics& after);

// Tests put phases of their own after the setup phase of every run, in place
// of the scene's phases; empty: none, the scene runs.
void set_stress_test_phases_for_testing(std::vector<StressTestPhase> phases);

// Counts the paint events of the widget it watches and lets them through.
class PaintCounterFilter : public QObject {
public:
    std::int32_t paint_events = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paint_events;
        }
        return QObject::eventFilter(watched, event);
    }
};

class StressTestRunner {
public:
    StressTestRunner(MainWindow& window, StressTestOptions options, QString output_dir);
    StressTestRunner(const StressTestRunner&) = delete;
    StressTestRunner& operator=(const StressTestRunner&) = delete;

    // The whole run; the runner's own report stays valid afterwards.
    StressReport run();
    // Repaints and waits up to 30000 ms in 5 ms slices for the canvas render to settle.
    void settle();
    [[nodiscard]] static std::int32_t count_layers(const std::vector<Layer>& layers);

    [[nodiscard]] StressReport& report() noexcept { return report_; }
    [[nodiscard]] bool cancelled() const noexcept { return cancelled_; }
    [[nodiscard]] std::int32_t canvas_px() const noexcept { return canvas_px_; }
    [[nodiscard]] std::int32_t step_inputs() const noexcept { return step_inputs_; }
    [[nodiscard]] std::int32_t step_number() const noexcept { return step_number_; }

    // The step frame: false when the step is skipped (after Cancel).
    bool begin_step(const QString& id, const QString& label, const QString& category, double megapixels);
    void finish_step(bool trim_undo = true);
    // The same for the steps that count the canvas's paint events into
    // `frames` and `fps`; the count starts before the progress update.
    bool begin_counted_step(const QString& id, const QString& label, const QString& category, double megapixels);
    void finish_counted_step(bool trim_undo = true);

    // Phases, in run order; the ones other issues have not built yet run no steps.
    void phase_setup();
    // Paint hardware, atmosphere and filters.
    void phase_paint_hardware();
    void phase_atmosphere();
    void phase_filters();
    // The window's new-shape appearance: fill, stroke on or off, width, a
    // solid dash and a solid stroke colour; no control refreshed, no undo step.
    void set_vector_appearance(const VectorFill& fill, bool stroke, double stroke_width, const QColor& stroke_color);
    [[nodiscard]] static VectorFill gradient_vector_fill(const QColor& first, const QColor& second, float angle);
    // One shape layer drawn by a Shape-mode drag; answers the active layer afterwards (0 for none).
    std::uint64_t draw_vector_shape(CanvasTool tool, const QRect& rect, const VectorFill& fill, bool stroke,
                                    double stroke_width, const QColor& stroke_color, const QString& name,
                                    int corner_radius);
    // A built-in filter on the active pixel layer as the filter dialog's
    // preview computes it, under the canvas selection, with one undo snapshot.
    void apply_filter_direct(const QString& filter_id, const FilterParameterMap& parameters, const QString& label);

    // Scene state the phases hand on (layer ids 0 for none; rectangles as
    // inclusive corners, empty until set).
    std::uint64_t wall_texture_layer = 0;
    std::uint64_t desk_layer = 0;
    std::uint64_t monitor_layer = 0;
    std::uint64_t screen_layer = 0;
    QRect screen_rect;
    QRect screen_game_rect;
    std::uint64_t keys_layer = 0;
    std::uint64_t mug_layer = 0;
    std::uint64_t steam_layer = 0;
    std::uint64_t desk_props_folder = 0;
    std::uint64_t modem_layer = 0;
    std::uint64_t floppies_layer = 0;
    // Written by the text phase's game scene step.
    std::uint64_t game_layer = 0;
    std::uint64_t bloom_layer = 0;
    // The window's new-shape settings, kept by the shape phases to put back afterwards.
    VectorFill saved_shape_fill;
    VectorFill saved_stroke_paint;
    bool saved_stroke_enabled = false;
    double saved_stroke_width = 3.0;
    int saved_stroke_dash_preset = 0;
    int saved_vector_tool_mode = 0;
    int saved_combine_index = 0;
    int saved_corner_radius = 0;
    double saved_line_weight = 4.0;
    bool saved_line_arrow_start = false;
    bool saved_line_arrow_end = false;

    void apply_bit_depth();

    // Input simulation: synchronous delivery to the current canvas, each
    // event followed by one pass of event processing.
    void send_mouse(QEvent::Type type, QPoint widget_point, Qt::MouseButton button, Qt::MouseButtons buttons,
                    Qt::KeyboardModifiers modifiers);
    void send_key(int key, Qt::KeyboardModifiers modifiers);
    [[nodiscard]] QPoint doc_to_widget(QPoint document_point);
    void drag_path(const std::vector<QPoint>& points, int steps);
    void shape_drag(QPoint from, QPoint to);
    void draw_shape(CanvasTool tool, const QRect& rect, const QColor& color, int corner_radius);
    void select_layer_rows(const std::vector<std::uint64_t>& ids);
    void select_move_targets(const std::vector<std::uint64_t>& ids);
    void activate_layer_for_insert(std::uint64_t id);

    // Layer and content helpers.
    std::uint64_t add_named_layer(const QString& name);
    void rename_active_layer_to(const QString& name);
    std::uint64_t add_text_layer(QPoint point, const QString& text, int size, const QColor& color);
    void set_monospace_text_family();
    std::uint64_t group_layers_into_folder(std::vector<std::uint64_t> ids, const QString& name);
    void move_layer_into_folder(std::uint64_t layer_id, std::uint64_t folder_id, const QString& label);
    void set_layer_blend_mode(BlendMode mode);
    void set_layer_style_direct(std::uint64_t layer_id, const LayerStyle& style, const QString& label);
    // Colours are stored at the layer's depth; 8-bit colour in, no blending.
    void paint_cells_direct(std::uint64_t layer_id, const StressCellList& cells, const QString& label);
    static void append_sprite_cells(StressCellList& cells, const char* const* rows, int row_count, QPoint origin,
                                    int cell_size, QPoint offset, bool mirror);
    // Crops to the box of pixels whose alpha sample is not zero.
    void tighten_layer_to_opaque(std::uint64_t layer_id);
    void set_linear_gradient(std::vector<GradientStop> stops, int opacity, bool reverse);
    void set_radial_gradient(std::vector<GradientStop> stops, int opacity, bool reverse);

private:
    void watchdog_tick();
    void set_gradient(int method, std::vector<GradientStop> stops, int opacity, bool reverse);
    void deliver_move(QPoint document_point);
    void end_paint_count();

    MainWindow& window_;
    StressTestOptions options_;
    QString output_dir_;
    std::int32_t canvas_px_ = 1024;
    StressReport report_;
    bool step_timed_out_ = false;
    std::int32_t step_inputs_ = 0;
    std::int32_t step_number_ = 0;
    bool cancelled_ = false;
    QProgressDialog* progress_dialog_ = nullptr;
    QString current_step_id_;
    bool modal_dialog_dismissed_ = false;
    std::int64_t step_started_ns_ = 0;
    RenderCacheDiagnostics step_before_;
    StressStepResult pending_;
    bool step_open_ = false;
    std::unique_ptr<PaintCounterFilter> paint_counter_;
    QPointer<QWidget> counted_canvas_;

    // Text and adjustment phases.
    void phase_text();
    void phase_adjustments();
    void step_boot_text();
    void step_boot_text_glow();
    void step_game_pixels();
    void step_game_title();
    void step_sticky_notes();
    void step_title_text();
    void step_text_reedit();
    // f × canvas side, halves away from zero, at least 1 (below 2 gives 1).
    [[nodiscard]] int scene_px(double fraction) const;
    // f × canvas side, halves away from zero, at least `floor`.
    [[nodiscard]] int scene_px_at_least(int floor, double fraction) const;
    std::vector<std::uint64_t> boot_text_layers_;
    std::uint64_t load_line_layer_ = 0;
    QPoint load_line_point_;
    std::uint64_t boot_screen_folder_ = 0;
    std::uint64_t game_title_layer_ = 0;
    std::uint64_t game_credit_layer_ = 0;
    std::uint64_t sticky_note_layer_ = 0;
    std::uint64_t title_text_layer_ = 0;

    // Move, interact, history, save and final phases.
public:
    void phase_move_matrix();
    void phase_interact();
    void phase_history();
    void phase_io();
    void phase_smart_and_warp();
    void phase_vector_io();
    void phase_composite();
    // Left by the arcade vector phase's custom shape step; 0 without it.
    std::uint64_t arrow_layer = 0;

private:
    // The ids that name a layer of the document, in order.
    [[nodiscard]] std::vector<std::uint64_t> existing_layers(const std::vector<std::uint64_t>& ids);
    [[nodiscard]] int long_drag_moves() const;
    [[nodiscard]] int short_drag_moves() const;
    [[nodiscard]] int pan_move_count() const;
    [[nodiscard]] QPointF free_transform_fallback_reference() const;
    void step_free_transform();
    void step_transform_drag_proxy();
    void step_zoom_pan();
    void mark_active_session_saved();
    void show_document_tab(QTabWidget& tabs, int index);
    void close_extra_current_tab();
    // The active document's width × height in megapixels, else the canvas's.
    [[nodiscard]] double active_document_megapixels() const;
    // The window's new-shape settings around the steps that change them.
    void save_vector_tool_settings();
    void restore_vector_tool_settings();
    // Saves them and puts them back when it goes, however the phase ends.
    class VectorSettingsKeeper {
    public:
        explicit VectorSettingsKeeper(StressTestRunner& runner) : runner_(runner) {
            runner_.save_vector_tool_settings();
        }
        ~VectorSettingsKeeper() {
            try {
                runner_.restore_vector_tool_settings();
            } catch (...) {
                // Never a second exception on the way out of a first.
            }
        }
        VectorSettingsKeeper(const VectorSettingsKeeper&) = delete;
        VectorSettingsKeeper& operator=(const VectorSettingsKeeper&) = delete;

    private:
        StressTestRunner& runner_;
    };
    // "stress-scene.psd" in the report folder, once the io phase has run.
    QString scene_file_path_;

    // Arcade vector and arcade filters phases.
public:
    void phase_arcade_vector();
    void phase_arcade_filters();
    std::uint64_t arcade_wall_layer = 0;
    std::uint64_t cabinet_layer = 0;
    std::uint64_t cabinet_folder = 0;
    std::uint64_t arcade_screen_layer = 0;
    QRect arcade_screen_rect;
    std::uint64_t speaker_grille_layer = 0;
    std::uint64_t neon_sign_layer = 0;
    std::uint64_t signage_folder = 0;
    std::uint64_t arcade_glass_layer = 0;
    std::uint64_t arcade_game_layer = 0;
    std::uint64_t foil_poster_layer = 0;

private:
    void step_canvas_expand();
    void step_arcade_shapes();
    void step_shape_boolean();
    void step_neon_pen_glow();
    void step_custom_shapes();
    void step_shape_restyle();
    void step_paths_roundtrip();
    void step_new_blurs();
    void step_arcade_screen_game();
    void step_marquee_text();
    void step_sharpen_motion();
    void step_plastic_wrap();
    void step_poster_age_coin();
};

// The u-th of `moves` pan positions about the widget centre: a sweep to the
// right in 6 px steps, 4 px lower each time, back up every seventh.
[[nodiscard]] QPoint stress_pan_position(QPoint centre, int moves, int u);
// Dabs of the history phase: 3 for smoke and huge, else 5.
[[nodiscard]] int stress_history_stroke_count(StressPreset preset);
[[nodiscard]] int stress_history_brush_size(int canvas_px);
// Half the canvas side, at least 256.
[[nodiscard]] int stress_extra_document_side(int canvas_px);
// The smart filter's Gaussian radius: 1 below 1024 px, else side / 1024 up to 6.
[[nodiscard]] int stress_smart_blur_radius(int canvas_px);
// 64-bit FNV-1a of the render's RGBA8888 pixels, row by row without padding;
// the offset basis for an empty image.
[[nodiscard]] std::uint64_t stress_composite_checksum(const QImage& render);
// The scene picture: the render itself up to 1024 px wide, else scaled to 1024.
[[nodiscard]] QImage stress_scene_png_image(const QImage& render);
// The neon sign's seven anchors, a wave across the arcade corner, and their handle length.
[[nodiscard]] std::vector<QPoint> stress_neon_anchors(int canvas_px);
[[nodiscard]] int stress_neon_handle(int canvas_px);

}  // namespace velmor::ui
