/*
 * Runs the settings dialog of the active adjustment layer and previews each change in the layer
 * itself. The edit command checks that the layer can be edited, keeps a copy of it, takes the edit
 * lock and hands a preview callback to the dispatcher. The dispatcher picks the dialog by kind and
 * gathers what it needs from the image under the layer. While the dialog runs, the document may be
 * closed or the layer removed, so both are looked up again at each step. When it ends, the saved
 * layer goes back in before the undo snapshot is taken, and the new settings are applied last.
 */
#include "ui/window/adjustment_layer_editing.h"

#include <QStatusBar>

#include <memory>
#include <utility>

#include "core/adjust/adjustment_metadata.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "render/compositor.h"
#include "ui/adjustments/adjustment_dialogs.h"
#include "ui/adjustments/black_white_dialog.h"
#include "ui/adjustments/curves_canvas_hooks.h"
#include "ui/adjustments/curves_dialog.h"
#include "ui/adjustments/curves_histograms.h"
#include "ui/adjustments/gradient_map_dialog.h"
#include "ui/adjustments/hue_saturation_dialog.h"
#include "ui/adjustments/levels_dialog.h"
#include "ui/adjustments/vibrance_dialog.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/ui_messages.h"
#include "ui/window/adjustment_records_p.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

// Searches depth first and cuts each list on the way back up. With [A, G[B, C, D], E] and the id
// of C, the inner call leaves [B] in G, then the outer one drops E, giving [A, G[B]].
bool truncate_layer_tree_before(std::vector<Layer>& layers, std::uint64_t layer_id) {
    for (std::size_t index = 0; index < layers.size(); ++index) {
        if (layers[index].id() == layer_id) {
            layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(index), layers.end());
            return true;
        }
        if (!layers[index].children().empty() && truncate_layer_tree_before(layers[index].children(), layer_id)) {
            // The + 1 keeps the group that held the layer, because its lower children still belong
            // to the image below.
            layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(index) + 1, layers.end());
            return true;
        }
    }
    return false;
}

namespace {

// The image that reaches the layer: what its dialogs measure and sample.
struct ImageBelow {
    PixelBuffer pixels;
    // One byte per pixel, row by row, in step with `pixels`.
    std::vector<std::uint8_t> coverage;
};

// Without an id, or with one that is not in the document, the whole document is flattened. The
// result is shared so that a sampling callback can keep the pixels alive after this returns.
std::shared_ptr<const ImageBelow> image_below(const Document& document, std::optional<std::uint64_t> layer_id) {
    auto image = std::make_shared<ImageBelow>();
    if (layer_id.has_value()) {
        // Truncation erases layers, so it works on a copy and the open document keeps its own.
        Document copy = document;
        if (truncate_layer_tree_before(copy.layers(), *layer_id)) {
            image->pixels = Compositor{}.flatten_rgb8(copy, &image->coverage);
            return image;
        }
    }
    image->pixels = Compositor{}.flatten_rgb8(document, &image->coverage);
    return image;
}

// Points outside the image give an invalid QColor, which callers can tell from black.
QColor color_below(const ImageBelow& image, QPoint point) {
    const PixelBuffer& pixels = image.pixels;
    if (point.x() < 0 || point.y() < 0 || point.x() >= pixels.width() || point.y() >= pixels.height()) {
        return {};
    }
    const std::uint8_t* p = pixels.pixel(point.x(), point.y());
    // Row-major index into the coverage: x 5, y 2 in an image 100 wide gives 2 * 100 + 5 = 205.
    const std::size_t index = static_cast<std::size_t>(point.y()) * static_cast<std::size_t>(pixels.width()) +
                              static_cast<std::size_t>(point.x());
    // Coverage becomes the alpha. A pixel that the coverage does not reach counts as opaque.
    return QColor(p[0], p[1], p[2], index < image.coverage.size() ? image.coverage[index] : 255);
}


// Runs one kind's dialog on `record`, previewing and answering whole settings.
template <typename T, typename Dialog>
std::optional<AdjustmentSettings> run_kind(MainWindow& window, const AdjustmentSettings& settings,
                                           const AdjustmentSettingsPreview& preview, T record, Dialog dialog) {
    // Each preview is built from the settings the dialog opened with, not from the preview before
    // it, so steps do not pile up. The references it captures hold only while this call runs.
    const AdjustmentPreview<T> wrapped = [&settings, &preview](bool show, const T& value) {
        if (show) {
            preview(settings_with(settings, value));
        } else {
            // No settings means: show the layer as it was before the dialog.
            preview(std::nullopt);
        }
    };
    // The answer goes through the same settings_with as the previews, so any clamping or
    // conversion there applies equally to what was shown and to what OK returns.
    if (std::optional<T> result = dialog(&window, wrapped, std::move(record))) {
        return settings_with(settings, *result);
    }
    return std::nullopt;
}

}  // namespace

// Returns the answer without applying it; the layer changes only through `preview`. It reads
// window.document() at once, so a document must be open when it is called.
std::optional<AdjustmentSettings> request_adjustment_settings(MainWindow& window, const AdjustmentSettings& settings,
                                                              const AdjustmentSettingsPreview& preview,
                                                              std::optional<std::uint64_t> layer_id) {
    const Document& document = window.document();
    const Layer* layer = layer_id.has_value() ? document.find_layer(*layer_id) : nullptr;
    const bool present = layer != nullptr;
    // Levels, Curves and Vibrance look at this before measuring or sampling the image below. It is
    // also false when no layer was found.
    const bool unclipped = present && !layer->clipped();
    CanvasWidget* canvas = window.active_canvas();
    // The image is flattened once, when the hooks are built, and the callback shares it. Samples
    // therefore come from the document as it was before the dialog's first preview, and moving the
    // pointer costs no new flattening.
    const auto sampling_hooks = [&] {
        const std::shared_ptr<const ImageBelow> below = image_below(document, layer_id);
        return curves_canvas_hooks(canvas, [below](QPoint point) { return color_below(*below, point); });
    };
    switch (settings.kind) {
        case AdjustmentKind::levels: {
            CurvesDialogHooks hooks;
            if (unclipped) {
                hooks = sampling_hooks();
            } else if (canvas != nullptr) {
                // A clipped or absent layer gets no sampling from below, but clipping can still be
                // shown on the canvas.
                hooks.show_clipping = [canvas](std::optional<CurvesClippingMode> mode, CurvesChannel channel) {
                    canvas->set_curves_clipping_preview(mode, channel);
                };
            }
            CurvesHistograms histograms;
            if (unclipped) {
                const auto below = image_below(document, layer_id);
                histograms = curves_histograms_from_pixels(&below->pixels, below->coverage);
            }
            // The record goes in as stored: its black-ink record survives OK.
            return run_kind(window, settings, preview, settings.levels,
                            [&](QWidget* parent, const AdjustmentPreview<LevelsAdjustment>& p, LevelsAdjustment r) {
                                return request_levels_settings(parent, p, r, histograms, hooks);
                            });
        }
        case AdjustmentKind::curves: {
            CurvesHistograms histograms;
            // The histograms need an unclipped layer, while the hooks further down need just a
            // present one. A clipped Curves layer thus opens with empty histograms but can still
            // sample the canvas.
            if (unclipped) {
                const auto below = image_below(document, layer_id);
                histograms = curves_histograms_from_pixels(&below->pixels, below->coverage);
            }
            const CurvesDialogHooks hooks = present ? sampling_hooks() : CurvesDialogHooks{};
            return run_kind(window, settings, preview, settings.curves,
                            [&](QWidget* parent, const AdjustmentPreview<CurvesAdjustment>& p, CurvesAdjustment r) {
                                return request_curves_settings(parent, p, std::move(r), histograms, hooks);
                            });
        }
        case AdjustmentKind::hue_saturation:
            // The dialog works on its own form of the record. It is converted here on the way in,
            // and the settings_with overload for that form converts it back for previews and for
            // the answer.
            return run_kind(window, settings, preview, to_hue_saturation_settings(settings.hue_saturation),
                            request_hue_saturation_settings);
        case AdjustmentKind::vibrance: {
            const CurvesDialogHooks hooks = unclipped ? sampling_hooks() : CurvesDialogHooks{};
            return run_kind(window, settings, preview, settings.vibrance,
                            [&](QWidget* parent, const AdjustmentPreview<VibranceAdjustment>& p, VibranceAdjustment r) {
                                return request_vibrance_settings(parent, p, r, hooks);
                            });
        }
        case AdjustmentKind::black_white: {
            std::shared_ptr<const ImageBelow> below;
            // Clipping plays no part here: any layer id gives the dialog pixels, and without an id
            // it gets a null pointer. `below` stays in scope until run_kind returns, so the raw
            // pointer is valid for the whole dialog.
            if (layer_id.has_value()) {
                below = image_below(document, layer_id);
            }
            return run_kind(
                window, settings, preview, settings.black_white,
                [&](QWidget* parent, const AdjustmentPreview<BlackWhiteAdjustment>& p, BlackWhiteAdjustment r) {
                    return request_black_white_settings(parent, p, r, below ? &below->pixels : nullptr);
                });
        }
        case AdjustmentKind::gradient_map: {
            GradientLibrary* library = &window.gradient_library();
            // Plain variables, not structured bindings: clang 14 cannot capture those.
            const CanvasRgbColors colors = canvas_rgb_colors(canvas);
            const RgbColor primary = colors.primary;
            const RgbColor secondary = colors.secondary;
            return run_kind(window, settings, preview, settings.gradient_map,
                            [&](QWidget* parent, const AdjustmentPreview<GradientMapAdjustment>& p,
                                GradientMapAdjustment r) {
                                return request_gradient_map_settings(parent, p, std::move(r), library, primary,
                                                                     secondary);
                            });
        }
        // From here on the dialogs need nothing from the image or the canvas, so their request
        // functions go to run_kind directly.
        case AdjustmentKind::color_balance:
            return run_kind(window, settings, preview, settings.color_balance, request_color_balance_settings);
        case AdjustmentKind::posterize:
            return run_kind(window, settings, preview, settings.posterize, request_posterize_settings);
        case AdjustmentKind::threshold:
            return run_kind(window, settings, preview, settings.threshold, request_threshold_settings);
        case AdjustmentKind::exposure:
            return run_kind(window, settings, preview, settings.exposure, request_exposure_settings);
        case AdjustmentKind::channel_mixer:
            return run_kind(window, settings, preview, settings.channel_mixer, request_channel_mixer_settings);
        case AdjustmentKind::photo_filter:
            return run_kind(window, settings, preview, settings.photo_filter, request_photo_filter_settings);
        case AdjustmentKind::selective_color:
            return run_kind(window, settings, preview, settings.selective_color, request_selective_color_settings);
        case AdjustmentKind::color_lookup:
            return run_kind(window, settings, preview, settings.color_lookup, request_color_lookup_settings);
        case AdjustmentKind::brightness_contrast:
            return run_kind(window, settings, preview, settings.brightness_contrast,
                            request_brightness_contrast_settings);
        default:
            // A caller cannot tell this from Cancel, which is why the edit command turns Invert
            // away before it gets here.
            return std::nullopt;
    }
}

// All refusals come before the layer is copied or the lock taken, so an early return leaves
// nothing to undo. Without a canvas or a document it returns silently; the other refusals tell the
// user why or leave that to the window.
void edit_active_adjustment_layer(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return;
    }
    if (window.refuse_layer_dialog_during_transform()) {
        return;
    }
    // This can change which layer is active, so the active id is read after it.
    window.select_only_layer_if_none_active();
    Document& document = window.document();
    const std::optional<std::uint64_t> active = document.active_layer_id();
    const Layer* layer = active.has_value() ? document.find_layer(*active) : nullptr;
    if (layer == nullptr || layer->kind() != LayerKind::adjustment) {
        window.show_status_error(MainWindow::tr("Select an adjustment layer to edit its settings"));
        return;
    }
    const std::uint64_t id = *active;
    if (window.layer_id_locks_image_pixels(id)) {
        window.show_status_error(MainWindow::tr("Layer pixels are locked."));
        return;
    }
    const std::optional<AdjustmentSettings> saved_settings = adjustment_settings_from_layer(*layer);
    if (!saved_settings.has_value()) {
        window.show_status_error(MainWindow::tr("This adjustment layer has no editable settings"));
        return;
    }
    if (saved_settings->kind == AdjustmentKind::invert) {
        window.statusBar()->showMessage(MainWindow::tr("Invert has no settings to edit"));
        return;
    }
    // A copy of the whole layer, not just of its settings, so that putting it back undoes
    // everything a preview may have changed in it. After the dialog, `layer` may dangle; use
    // `saved` and `id` instead.
    const Layer saved = *layer;
    const auto repaint = [&window] {
        // The canvas is asked for anew each time, since another one may be active by then.
        if (CanvasWidget* current = window.active_canvas()) {
            current->document_changed();
            window.refresh_layer_thumbnails();
        }
    };
    // Each step finds the layer again by id: it may be gone by then.
    const auto with_layer = [&document, id](auto&& fn) {
        if (Layer* found = document.find_layer(id)) {
            fn(*found);
            return true;
        }
        return false;
    };
    std::optional<AdjustmentSettings> result;
    {
        MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        const AdjustmentSettingsPreview preview = [&](const std::optional<AdjustmentSettings>& shown) {
            // Compares addresses, so a document that is already gone is never read. The
            // has_active_document() test must stay first, as it guards the document() call.
            if (!window.has_active_document() || &window.document() != &document) {
                return;
            }
            const bool found = with_layer([&](Layer& target) {
                if (shown.has_value()) {
                    configure_adjustment_layer(target, *shown);
                } else {
                    target = saved;
                }
            });
            if (found) {
                repaint();
            }
        };
        // An exception from the dialog is held back until the layer is restored and the lock
        // released. Otherwise the last preview would stay in the document with no undo step for
        // it.
        std::exception_ptr failure;
        try {
            result = request_adjustment_settings(window, *saved_settings, preview, id);
        } catch (...) {
            failure = std::current_exception();
        }
        const bool same_document = window.has_active_document() && &window.document() == &document;
        // Restores the layer after OK as well as after Cancel, because the undo snapshot taken
        // later has to hold the state from before the dialog. The test of `same_document` comes
        // first so that a closed document is not touched.
        if (same_document && with_layer([&](Layer& target) { target = saved; })) {
            repaint();
        }
        lock.release();
        if (failure) {
            std::rethrow_exception(failure);
        }
        // With the document closed or another one active, the answer is dropped and `document`
        // must not be used any more.
        if (!same_document) {
            return;
        }
    }
    // The layer is already back to its saved state, so just the list and the controls need
    // refreshing, and no undo step is recorded.
    if (!result.has_value()) {
        window.refresh_layer_list(false, {});
        window.refresh_layer_controls();
        window.statusBar()->showMessage(MainWindow::tr("Cancelled adjustment edit"));
        return;
    }
    // Curves that come back equal record no undo step, though the message is that of a real edit.
    // Other kinds record a step on OK even when nothing changed.
    if (saved_settings->kind == AdjustmentKind::curves && result->curves == saved_settings->curves) {
        window.refresh_layer_list(false, {});
        window.refresh_layer_controls();
        window.statusBar()->showMessage(MainWindow::tr("Updated adjustment layer"));
        return;
    }
    if (document.find_layer(id) == nullptr) {
        // Nothing to record against: no step, and say so.
        window.refresh_layer_list(false, {});
        window.refresh_layer_controls();
        window.show_status_error(MainWindow::tr("The adjustment layer is no longer in the document"));
        return;
    }
    // The snapshot must come before the new settings. If exposure goes from 0 to 1, the restore
    // has put 0 back, the snapshot holds 0 and the next step writes 1, so undo returns to 0.
    window.push_undo_snapshot(
        MainWindow::tr("Edit %1 adjustment").arg(localized_adjustment_display_name(saved_settings->kind)));
    // Looks the layer up again rather than keep a pointer across the snapshot.
    with_layer([&](Layer& target) { configure_adjustment_layer(target, *result); });
    repaint();
    window.refresh_layer_list(false, {});
    window.refresh_layer_controls();
    window.refresh_document_info();
    window.statusBar()->showMessage(MainWindow::tr("Updated adjustment layer"));
}

}  // namespace velmor::ui
