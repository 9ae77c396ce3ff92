#pragma once

// The installation of the canvas hooks, kept in a header so that the tests
// can install them on a canvas that offers every hook.

#include <QColor>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/model/document.h"

#include "ui/canvas/canvas_widget.h"
#include "ui/session/canvas_events.h"
#include "ui/session/document_session.h"
#include "ui/session/selection_snapshot.h"
#include "ui/text/text_warp_render.h"
#include "ui/window/canvas_backdrop_commands.h"
#include "ui/window/canvas_context_menu_hooks.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/smart_objects/smart_filter_commands.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {

// Installs each hook the canvas offers; a hook the canvas does not have yet
// is skipped. Every hook holds the window and the canvas as plain pointers
// and lives inside the canvas.
struct CanvasHookInstaller {
    template <typename Canvas>
    static void install(MainWindow& window, Canvas& canvas) {
        copy_tool_options(window, canvas);
        install_history_hooks(window, canvas);
        install_report_hooks(window, canvas);
        install_color_hooks(window, canvas);
        if constexpr (std::is_same_v<Canvas, CanvasWidget>) {
            install_canvas_context_menu_hooks(window, canvas);
            // A finished edit of the smart filter mask goes into the layer's stack with one undo step.
            canvas.set_smart_filter_mask_committed_hook(
                [w = &window, c = &canvas](std::uint64_t owner, const QString& label, const PixelBuffer& pixels,
                                           const QRegion& /*changed*/) {
                    return commit_smart_filter_mask_edit(*w, c, owner, label, pixels);
                });
        }
    }

    template <typename Canvas>
    static void copy_tool_options(MainWindow& window, Canvas& canvas) {
        if constexpr (requires { canvas.set_artboard_auto_nest(true); }) {
            canvas.set_artboard_auto_nest(window.artboard_auto_nest_);
        }
        if constexpr (requires { canvas.set_vector_tool_mode(0); }) {
            canvas.set_vector_tool_mode(window.vector_tool_mode_);
        }
        if constexpr (requires { canvas.set_pen_auto_add_delete(true); }) {
            canvas.set_pen_auto_add_delete(window.pen_auto_add_delete_);
        }
        canvas.set_polygon_sides(window.polygon_sides_);
        canvas.set_polygon_star_inset(window.polygon_star_inset_);
        canvas.set_polygon_corner_radius(window.polygon_corner_radius_);
        canvas.set_polygon_inner_radius(window.polygon_inner_radius_);
        canvas.set_polygon_left_curve(window.polygon_left_curve_);
        canvas.set_polygon_right_curve(window.polygon_right_curve_);
        // Pixel shapes stay pending until something commits them.
        canvas.set_pixel_shapes_stay_pending(true);
    }

    template <typename Canvas>
    static void install_history_hooks(MainWindow& window, Canvas& canvas) {
        MainWindow* w = &window;
        Canvas* c = &canvas;
        canvas.set_before_edit_callback(std::function<void(QString)>([w, c](const QString& label) {
            if (w->path_stroke_active_) {
                return;
            }
            if (DocumentSession* session = w->session_for_canvas(c)) {
                w->push_undo_snapshot(*session, label, 0);
            }
        }));
        canvas.set_edit_run_before_edit_callback(
            std::function<void(QString, std::uint64_t)>([w, c](const QString& label, std::uint64_t run) {
                if (w->path_stroke_active_) {
                    return;
                }
                if (DocumentSession* session = w->session_for_canvas(c)) {
                    w->push_undo_snapshot(*session, label, run);
                }
            }));
        canvas.set_paint_stroke_history_callback(std::function<void(const PaintStrokeHistoryEvent&)>(
            [w, c](const PaintStrokeHistoryEvent& event) { w->handle_paint_stroke_history_event(c, event); }));
        if constexpr (requires {
                          canvas.set_selection_history_callback(
                              std::function<void(QString, SelectionSnapshot, bool)>());
                      }) {
            canvas.set_selection_history_callback(std::function<void(QString, SelectionSnapshot, bool)>(
                [w, c](const QString& label, SelectionSnapshot snapshot, bool mergeable) {
                    if (DocumentSession* session = w->session_for_canvas(c)) {
                        w->push_selection_history(*session, label, std::move(snapshot), mergeable);
                    }
                }));
        }
    }

    template <typename Canvas>
    static void install_report_hooks(MainWindow& window, Canvas& canvas) {
        MainWindow* w = &window;
        Canvas* c = &canvas;
        // The overload that takes the change's reason, whatever its type.
        if constexpr (requires { canvas.set_document_changed_callback([](auto) {}); }) {
            canvas.set_document_changed_callback([w, c](auto reason) {
                w->handle_document_changed(c, static_cast<int>(reason));
            });
        }
        // Deferred to the event loop, and only for the canvas still current then.
        if constexpr (requires { canvas.set_quick_mask_changed_callback(std::function<void()>()); }) {
            canvas.set_quick_mask_changed_callback(std::function<void()>([w, c] {
                QTimer::singleShot(0, w, [w, guard = QPointer<Canvas>(c)] {
                    if (guard != nullptr && w->active_canvas() == guard) {
                        w->refresh_quick_mask_ui();
                    }
                });
            }));
        }
        if constexpr (requires { canvas.set_status_callback(std::function<void(QString)>()); }) {
            canvas.set_status_callback(std::function<void(QString)>([w](const QString& text) {
                w->statusBar()->showMessage(text);
            }));
        }
        canvas.set_error_status_callback(std::function<void(QString)>([w](const QString& text) {
            if (w->zoom_status_bar_ != nullptr) {
                w->zoom_status_bar_->show_error_message(text);
            }
        }));
        if constexpr (requires {
                          canvas.set_vector_preview_status_callback(std::function<void(QString, bool)>());
                      }) {
            canvas.set_vector_preview_status_callback(
                std::function<void(QString, bool)>([w, c](const QString& text, bool show) {
                    if (w->is_active_canvas(c)) {
                        w->handle_vector_preview_status(text, show);
                        refresh_vector_preview_action(*w);
                    }
                }));
        }
        // A unit chosen in a ruler's menu is the window's preference for every canvas.
        canvas.set_ruler_unit_change_requested_callback(
            std::function<void(MeasurementUnit)>([w](MeasurementUnit unit) { w->set_ruler_unit_preference(unit); }));
        canvas.set_view_changed_callback(std::function<void()>([w, c] { w->handle_canvas_view_changed(c); }));
        canvas.set_ruler_changed_callback(std::function<void()>([w, c] {
            if (w->is_active_canvas(c)) {
                w->refresh_ruler_readout();
            }
        }));
        // Alt-drag with the Move tool copies as Layer > Duplicate does; the copies are selected.
        canvas.set_move_duplicate_requested_callback(
            std::function<bool(const std::vector<std::uint64_t>&)>([w, c](const std::vector<std::uint64_t>& ids) {
                return w->is_active_canvas(c) && !w->duplicate_layers(ids).empty();
            }));
        // Moved smart objects keep their smart filters only once those re-render after a move.
        canvas.set_smart_object_transform_render_callback(
            std::function<bool(std::uint64_t)>([](std::uint64_t) { return false; }));
        // A transformed text layer is drawn again from its text through the stored transform.
        canvas.set_text_layer_transform_render_callback(std::function<bool(std::uint64_t)>([c](std::uint64_t id) {
            Layer* layer = c->document() != nullptr ? c->document()->find_layer(id) : nullptr;
            return layer != nullptr && rerender_text_layer_after_canvas_transform(*layer);
        }));
        // Layers with a missing font keep their stored pixels when transformed: the person is asked first.
        canvas.set_missing_font_transform_confirm_callback(
            std::function<bool(const std::vector<std::uint64_t>&)>([w, c](const std::vector<std::uint64_t>& ids) {
                return c->document() == nullptr || w->confirm_missing_font_transform(*c->document(), ids);
            }));
        canvas.set_transform_controls_changed_callback(std::function<void()>([w, c] {
            if (!w->is_active_canvas(c)) {
                return;
            }
            w->update_undo_redo_actions();
            // Mid-session only the fields follow; a session starting, ending or changing kind lays the bar out.
            OptionsBar* bar = options_bar_of(*w);
            const auto shown = [](const std::vector<QWidget*>& list) {
                return !list.empty() && !list.front()->isHidden();
            };
            const bool warp = c->warp_transform_active();
            if (bar != nullptr && (warp || c->free_transform_active()) && shown(bar->transform_session_widgets()) &&
                shown(bar->warp_field_widgets()) == warp) {
                bar->sync_transform_controls_from_canvas();
            } else {
                refresh_options_bar(*w);
            }
        }));
        // The active canvas selects through the layers panel; any other (or
        // one without a panel) makes the primary layer active on its own
        // document and gets the selection back.
        canvas.set_layer_selection_requested_callback(
            [w, c](const std::vector<std::uint64_t>& ids, std::uint64_t primary) {
                DocumentSession* session = w->session_for_canvas(c);
                if (session == nullptr || c->document() == nullptr) {
                    return;
                }
                if (w->is_active_canvas(c) && w->layer_list() != nullptr) {
                    if (ids.empty()) {
                        w->deselect_all_layers();
                    } else {
                        w->select_layers_in_layer_list(ids, primary, false);
                    }
                    return;
                }
                Document& document = *c->document();
                if (primary == 0) {
                    document.clear_active_layer();
                } else if (document.find_layer(primary) != nullptr) {
                    document.set_active_layer(primary);
                }
                c->set_selected_layer_ids(ids);
                if (w->is_active_canvas(c)) {
                    w->update_document_action_state();
                }
            });
        if constexpr (requires { canvas.set_layers_moved_callback({}); }) {
            canvas.set_layers_moved_callback([w, c](const std::vector<std::uint64_t>&) {
                if (w->is_active_canvas(c)) {
                    w->refresh_after_artboard_nesting();
                }
            });
        }
    }

    template <typename Canvas>
    static void install_color_hooks(MainWindow& window, Canvas& canvas) {
        MainWindow* w = &window;
        Canvas* c = &canvas;
        canvas.set_color_picked_callback(std::function<void(QColor)>(
            [w, c](const QColor& color) { w->handle_foreground_color_picked(c, color); }));
        canvas.set_backdrop_color_change_requested_callback(std::function<void(std::optional<QColor>)>(
            [w](std::optional<QColor> color) { set_canvas_backdrop_color_preference(*w, std::move(color)); }));
        canvas.set_custom_backdrop_color_requested_callback(
            std::function<void()>([w] { choose_custom_canvas_backdrop_color(*w); }));
        if constexpr (requires { canvas.background_color_picked_callback = std::function<void(QColor)>(); }) {
            canvas.background_color_picked_callback = std::function<void(QColor)>(
                [w, c](const QColor& color) { w->handle_background_color_picked(c, color); });
        }
    }
};

}  // namespace velmor::ui
