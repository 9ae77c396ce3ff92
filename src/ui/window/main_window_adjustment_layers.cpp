// New adjustment layers: the menu entries and their commands, the layer with
// its selection mask, and the temporary preview layer a settings dialog shows
// while it is open. GUI thread only.

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QStatusBar>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/adjust/adjustment_application.h"
#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/adjustment_settings.h"
#include "core/adjust/black_white_gradient_map.h"
#include "core/adjust/tonal_adjustments.h"
#include "core/adjust/vibrance.h"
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
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/ui_messages.h"
#include "ui/panels/layer_menu_icons.h"
#include "ui/selection/selection_region.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/window/adjustment_records_p.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

using Command = void (MainWindow::*)();
using WindowCommand = void (*)(MainWindow&);

// Declared ahead because the table below takes their addresses. The definitions stand in a later
// unnamed namespace block, which within one source file is the same namespace as this one.
void new_curves_adjustment_layer(MainWindow& window);
void new_levels_adjustment_layer(MainWindow& window);
void new_vibrance_adjustment_layer(MainWindow& window);
void new_gradient_map_adjustment_layer(MainWindow& window);
void new_hue_saturation_adjustment_layer(MainWindow& window);
void new_black_white_adjustment_layer(MainWindow& window);

// One row is one menu entry. If both commands were set, populate_new_adjustment_layer_menu would
// connect only window_command; with neither, the entry is disabled.
struct AdjustmentEntry {
    AdjustmentKind kind;
    // The source text with its mnemonic. The context in QT_TRANSLATE_NOOP has to be that of
    // MainWindow, because the menu code looks the text up with the window's tr(). A doubled
    // ampersand shows as one character, so "Blac&k && White..." reads "Black & White..." with k as
    // the mnemonic.
    const char* text;
    // With the prefix "layer", for example, "InvertAdjustmentAction" becomes the object name
    // "layerInvertAdjustmentAction".
    const char* object_name;  // after the prefix
    Command command;          // null with no window command: its dialog is not built yet
    // The default lets rows for member commands leave this field out. Rows for the free functions
    // above must write nullptr for command to reach it.
    WindowCommand window_command = nullptr;
};

// Menu order.
constexpr AdjustmentEntry kAdjustmentEntries[] = {
    {AdjustmentKind::brightness_contrast, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brightness/Contrast..."),
     "BrightnessContrastAdjustmentAction", &MainWindow::new_brightness_contrast_adjustment_layer},
    {AdjustmentKind::levels, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Levels..."), "LevelsAdjustmentAction",
     nullptr, &new_levels_adjustment_layer},
    {AdjustmentKind::curves, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Curves..."), "CurvesAdjustmentAction",
     nullptr, &new_curves_adjustment_layer},
    {AdjustmentKind::hue_saturation, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Hue/Saturation..."),
     "HueSaturationAdjustmentAction", nullptr, &new_hue_saturation_adjustment_layer},
    {AdjustmentKind::color_balance, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Color &Balance..."),
     "ColorBalanceAdjustmentAction", &MainWindow::new_color_balance_adjustment_layer},
    {AdjustmentKind::invert, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Invert"), "InvertAdjustmentAction",
     &MainWindow::new_invert_adjustment_layer},
    {AdjustmentKind::posterize, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Posterize..."),
     "PosterizeAdjustmentAction", &MainWindow::new_posterize_adjustment_layer},
    {AdjustmentKind::threshold, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Threshold..."),
     "ThresholdAdjustmentAction", &MainWindow::new_threshold_adjustment_layer},
    {AdjustmentKind::exposure, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Exposure..."),
     "ExposureAdjustmentAction", &MainWindow::new_exposure_adjustment_layer},
    {AdjustmentKind::vibrance, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Vibrance..."),
     "VibranceAdjustmentAction", nullptr, &new_vibrance_adjustment_layer},
    {AdjustmentKind::channel_mixer, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Channel &Mixer..."),
     "ChannelMixerAdjustmentAction", &MainWindow::new_channel_mixer_adjustment_layer},
    {AdjustmentKind::photo_filter, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Photo &Filter..."),
     "PhotoFilterAdjustmentAction", &MainWindow::new_photo_filter_adjustment_layer},
    {AdjustmentKind::gradient_map, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Gradient Map..."),
     "GradientMapAdjustmentAction", nullptr, &new_gradient_map_adjustment_layer},
    {AdjustmentKind::black_white, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Blac&k && White..."),
     "BlackWhiteAdjustmentAction", nullptr, &new_black_white_adjustment_layer},
    {AdjustmentKind::color_lookup, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Color L&ookup..."),
     "ColorLookupAdjustmentAction", &MainWindow::new_color_lookup_adjustment_layer},
    {AdjustmentKind::selective_color, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Selective Color..."),
     "SelectiveColorAdjustmentAction", &MainWindow::new_selective_color_adjustment_layer},
};

// The kind's label, translated: the layer name and the status texts' %1.
QString adjustment_label(AdjustmentKind kind) {
    // These labels carry no mnemonic and no dots, unlike the menu texts. Levels, curves,
    // hue/saturation, vibrance, gradient map and black and white have no case here and take the
    // shared display name in the default branch.
    switch (kind) {
        case AdjustmentKind::brightness_contrast:
            return MainWindow::tr("Brightness/Contrast");
        case AdjustmentKind::color_balance:
            return MainWindow::tr("Color Balance");
        case AdjustmentKind::invert:
            return MainWindow::tr("Invert");
        case AdjustmentKind::posterize:
            return MainWindow::tr("Posterize");
        case AdjustmentKind::threshold:
            return MainWindow::tr("Threshold");
        case AdjustmentKind::exposure:
            return MainWindow::tr("Exposure");
        case AdjustmentKind::channel_mixer:
            return MainWindow::tr("Channel Mixer");
        case AdjustmentKind::photo_filter:
            return MainWindow::tr("Photo Filter");
        case AdjustmentKind::color_lookup:
            return MainWindow::tr("Color Lookup");
        case AdjustmentKind::selective_color:
            return MainWindow::tr("Selective Color");
        default:
            return localized_adjustment_display_name(kind);
    }
}

QString cancel_text(AdjustmentKind kind) {
    // The listed kinds have a whole sentence to translate, while the others put their label into
    // "Cancelled %1". Invert needs no case, since it opens no dialog that could be cancelled.
    switch (kind) {
        case AdjustmentKind::brightness_contrast:
            return MainWindow::tr("Cancelled Brightness/Contrast");
        case AdjustmentKind::color_balance:
            return MainWindow::tr("Cancelled Color Balance");
        case AdjustmentKind::posterize:
            return MainWindow::tr("Cancelled Posterize");
        case AdjustmentKind::threshold:
            return MainWindow::tr("Cancelled Threshold");
        case AdjustmentKind::exposure:
            return MainWindow::tr("Cancelled Exposure");
        case AdjustmentKind::channel_mixer:
            return MainWindow::tr("Cancelled Channel Mixer");
        case AdjustmentKind::photo_filter:
            return MainWindow::tr("Cancelled Photo Filter");
        case AdjustmentKind::color_lookup:
            return MainWindow::tr("Cancelled Color Lookup");
        case AdjustmentKind::selective_color:
            return MainWindow::tr("Cancelled Selective Color");
        default:
            return MainWindow::tr("Cancelled %1").arg(adjustment_label(kind));
    }
}

// The road of a command with a dialog: previews as a temporary layer at the
// new layer's place, which is gone before the one undo step of OK.
template <typename T, typename Dialog>
std::optional<T> run_adjustment_dialog(MainWindow& window, AdjustmentKind kind, Dialog dialog, T initial) {
    // Taken once and copied into the preview lambda, so the temporary layer carries the same name
    // the final layer will get.
    const QString label = adjustment_label(kind);
    // Read before any preview exists, so it names the layer the user had active. It is empty when
    // no layer was active, and that case is passed on as well.
    const std::optional<std::uint64_t> restore_id = window.document().active_layer_id();
    // The state shared by all preview calls of this one dialog: empty while no preview layer is in
    // the document, otherwise its id. The lambda holds it by reference, so the dialog must not
    // call the preview after this function has returned.
    std::optional<std::uint64_t> preview_id;
    // Held from before the dialog opens until the preview layer is gone, so the document is still
    // locked while the temporary layer is taken out.
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    const AdjustmentPreview<T> preview = [&window, &preview_id, restore_id, label](bool show, const T& record) {
        // The dialog can outlast the document. Without this test a late preview call would go on
        // to document() with none active.
        if (!window.has_active_document()) {
            return;
        }
        window.update_adjustment_layer_preview(label, settings_of(record), show, preview_id, restore_id);
    };
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        // Returns when the dialog is finished: a record for OK, an empty optional for cancel. The
        // initial record is moved in, so it must not be read afterwards.
        result = dialog(&window, preview, std::move(initial));
    } catch (...) {
        // The exception is kept instead of passing straight through, because the preview layer has
        // to leave the document first. It is thrown again once that is done, and guarded turns it
        // into a status error.
        failure = std::current_exception();
    }
    // Runs after OK, cancel and failure alike. If the preview was switched off or never shown,
    // preview_id is empty and the call does nothing.
    if (window.has_active_document()) {
        window.remove_adjustment_layer_preview(preview_id, restore_id);
    }
    // Released by hand so that the lock is already gone when the exception is rethrown or the
    // caller goes on to create the real layer.
    lock.release();
    if (failure) {
        std::rethrow_exception(failure);
    }
    // The message is given here, so callers only test the optional and do nothing when it is
    // empty.
    if (!result.has_value()) {
        window.statusBar()->showMessage(cancel_text(kind));
    }
    return result;
}

// Slots let no exception out: the failure becomes a status error.
template <typename Fn>
void guarded(MainWindow& window, Fn&& fn) {
    // Every command in this file passes through here, so their bodies can call document() at once
    // without a test of their own.
    if (!window.has_active_document()) {
        return;
    }
    try {
        fn();
    } catch (const std::exception& error) {
        window.show_status_error(QString::fromUtf8(error.what()));
    }
}

}  // namespace

// Can fill more than one menu. An empty prefix gives actions without object names that are not
// registered as document actions either, so nothing here ties their enabled state to a document; a
// trigger without one still ends quietly in guarded.
void MainWindow::populate_new_adjustment_layer_menu(QMenu* menu, const QString& prefix) {
    if (menu == nullptr) {
        return;
    }
    center_menu_icons(menu);
    for (const AdjustmentEntry& entry : kAdjustmentEntries) {
        QAction* action = menu->addAction(adjustment_kind_menu_icon(entry.kind), tr(entry.text));
        keep_menu_action_icon(action);
        // The action was created with the translated text; binding the source text lets a later
        // language change translate it again.
        bind_action_text(action, entry.text);
        if (!prefix.isEmpty()) {
            action->setObjectName(prefix + QLatin1String(entry.object_name));
        }
        // Leaving the loop body here also skips the registration and the connection, so such an
        // entry does not join the document actions.
        if (entry.command == nullptr && entry.window_command == nullptr) {
            // Its dialog comes later: shown, never enabled.
            action->setEnabled(false);
            continue;
        }
        if (!prefix.isEmpty()) {
            register_document_action(action);
        }
        // The continue keeps an entry down to one connection, so a click can never add two layers.
        if (entry.window_command != nullptr) {
            // The function pointer is copied into the lambda, so the connection does not depend on
            // the loop's reference to the entry.
            connect(action, &QAction::triggered, this, [this, command = entry.window_command] { command(*this); });
            continue;
        }
        connect(action, &QAction::triggered, this, [this, command = entry.command] { (this->*command)(); });
    }
}

void MainWindow::new_invert_adjustment_layer() {
    // The only command here with no settings to ask for. It skips the dialog and the preview and
    // makes the layer directly.
    guarded(*this, [this] {
        AdjustmentSettings settings;
        settings.kind = AdjustmentKind::invert;
        create_adjustment_layer(adjustment_label(AdjustmentKind::invert), settings);
    });
}

void MainWindow::new_brightness_contrast_adjustment_layer() {
    guarded(*this, [this] {
        if (auto result = run_adjustment_dialog(*this, AdjustmentKind::brightness_contrast,
                                                request_brightness_contrast_settings, BrightnessContrastAdjustment{})) {
            // The true means that OK adds the layer even with settings that change nothing. With
            // false, apply_record would drop them and the user's OK would have no result.
            apply_brightness_contrast_adjustment(*result, true);
        }
    });
}

void MainWindow::new_color_balance_adjustment_layer() {
    guarded(*this, [this] {
        ColorBalanceAdjustment initial;
        // Set by hand so that the dialog opens with this option on, whatever the record's own
        // default is.
        initial.preserve_luminosity = true;
        if (auto result = run_adjustment_dialog(*this, AdjustmentKind::color_balance, request_color_balance_settings,
                                                initial)) {
            apply_color_balance_adjustment(*result, true);
        }
    });
}

void MainWindow::new_posterize_adjustment_layer() {
    guarded(*this, [this] {
        // Both the dialog and its first preview start from this record, and an OK without a change
        // adds a layer with the 4 as given.
        if (auto result = run_adjustment_dialog(*this, AdjustmentKind::posterize, request_posterize_settings,
                                                PosterizeAdjustment{4})) {
            apply_posterize_adjustment(*result, true);
        }
    });
}

void MainWindow::new_threshold_adjustment_layer() {
    guarded(*this, [this] {
        if (auto result = run_adjustment_dialog(*this, AdjustmentKind::threshold, request_threshold_settings,
                                                ThresholdAdjustment{128})) {
            apply_threshold_adjustment(*result, true);
        }
    });
}

void MainWindow::new_exposure_adjustment_layer() {
    guarded(*this, [this] {
        // The three start values are given by position, so they must be kept in step with
        // ExposureAdjustment if its members change.
        if (auto result = run_adjustment_dialog(*this, AdjustmentKind::exposure, request_exposure_settings,
                                                ExposureAdjustment{0, 0, 100})) {
            apply_exposure_adjustment(*result, true);
        }
    });
}

void MainWindow::new_channel_mixer_adjustment_layer() {
    guarded(*this, [this] {
        if (auto result = run_adjustment_dialog(*this, AdjustmentKind::channel_mixer, request_channel_mixer_settings,
                                                ChannelMixerAdjustment{})) {
            // Calls create_adjustment_layer directly, with no test for an effect. The outcome
            // matches the commands above that pass true to their apply method.
            create_adjustment_layer(adjustment_label(AdjustmentKind::channel_mixer), settings_of(*result));
        }
    });
}

void MainWindow::new_photo_filter_adjustment_layer() {
    guarded(*this, [this] {
        if (auto result = run_adjustment_dialog(*this, AdjustmentKind::photo_filter, request_photo_filter_settings,
                                                PhotoFilterAdjustment{})) {
            create_adjustment_layer(adjustment_label(AdjustmentKind::photo_filter), settings_of(*result));
        }
    });
}

void MainWindow::new_color_lookup_adjustment_layer() {
    guarded(*this, [this] {
        // As long as the chosen record has no effect, update_adjustment_layer_preview keeps no
        // preview layer in the document. OK still adds the layer, since the line below does not
        // ask about the effect.
        if (auto result = run_adjustment_dialog(*this, AdjustmentKind::color_lookup, request_color_lookup_settings,
                                                ColorLookupAdjustment{})) {
            create_adjustment_layer(adjustment_label(AdjustmentKind::color_lookup), settings_of(*result));
        }
    });
}

void MainWindow::new_selective_color_adjustment_layer() {
    guarded(*this, [this] {
        if (auto result = run_adjustment_dialog(*this, AdjustmentKind::selective_color,
                                                request_selective_color_settings, SelectiveColorAdjustment{})) {
            create_adjustment_layer(adjustment_label(AdjustmentKind::selective_color), settings_of(*result));
        }
    });
}

namespace {

// The image as it is before the dialog adds its preview: the histograms and
// the colours the canvas tools sample.
struct CompositeSnapshot {
    // The flattened document with 8 bits per channel, in document coordinates, so a document point
    // can index it directly.
    PixelBuffer pixels;
    // One byte for each pixel, row by row, at y * width + x. It is filled by the same flatten call
    // as the pixels and becomes the alpha of sampled colours.
    std::vector<std::uint8_t> coverage;
};

// Shared ownership lets the canvas hooks keep the image alive by themselves, while the command
// goes on using it for histograms.
std::shared_ptr<const CompositeSnapshot> composite_snapshot(const Document& document) {
    auto snapshot = std::make_shared<CompositeSnapshot>();
    // Flattens the whole document, so callers do it once before the dialog opens and not on each
    // preview.
    snapshot->pixels = Compositor{}.flatten_rgb8(document, &snapshot->coverage);
    return snapshot;
}

QColor snapshot_color_at(const CompositeSnapshot& snapshot, QPoint point) {
    const PixelBuffer& pixels = snapshot.pixels;
    // A point outside the image gives a default QColor, which is invalid. Callers can tell it from
    // a real black by isValid().
    if (point.x() < 0 || point.y() < 0 || point.x() >= pixels.width() || point.y() >= pixels.height()) {
        return {};
    }
    const std::uint8_t* pixel = pixels.pixel(point.x(), point.y());
    // In an image 100 pixels wide the point (5, 2) has the index 2 * 100 + 5 = 205. The casts come
    // before the multiplication so that a large image does not overflow int.
    const std::size_t index = static_cast<std::size_t>(point.y()) * static_cast<std::size_t>(pixels.width()) +
                              static_cast<std::size_t>(point.x());
    // If the coverage is empty or shorter than the image, the pixel counts as fully opaque.
    const int alpha = index < snapshot.coverage.size() ? snapshot.coverage[index] : 255;
    return QColor(pixel[0], pixel[1], pixel[2], alpha);
}

CurvesDialogHooks snapshot_canvas_hooks(MainWindow& window, std::shared_ptr<const CompositeSnapshot> snapshot) {
    // The lambda owns a share of the snapshot, so the hooks stay valid on their own. Colours come
    // from the snapshot and not from the live canvas, so an adjustment on preview does not change
    // what the tools pick up.
    return curves_canvas_hooks(window.active_canvas(), [snapshot = std::move(snapshot)](QPoint point) {
        return snapshot_color_at(*snapshot, point);
    });
}

void new_curves_adjustment_layer(MainWindow& window) {
    guarded(window, [&window] {
        // Must come before run_adjustment_dialog. Afterwards the document could contain the
        // preview layer, and the histogram would show the adjusted image.
        const auto snapshot = composite_snapshot(window.document());
        const CurvesHistograms histograms = curves_histograms_from_pixels(&snapshot->pixels, snapshot->coverage);
        // Passes a copy of the shared pointer; the pixels themselves are not copied.
        const CurvesDialogHooks hooks = snapshot_canvas_hooks(window, snapshot);
        // Brings the request function down to the three arguments run_adjustment_dialog supplies
        // and adds the histograms and hooks. Capturing by reference is enough, because the lambda
        // is called only while these locals exist.
        const auto dialog = [&](QWidget* parent, const AdjustmentPreview<CurvesAdjustment>& preview,
                                CurvesAdjustment initial) {
            return request_curves_settings(parent, preview, std::move(initial), histograms, hooks);
        };
        if (auto result = run_adjustment_dialog(window, AdjustmentKind::curves, dialog, CurvesAdjustment{})) {
            window.create_adjustment_layer(adjustment_label(AdjustmentKind::curves), settings_of(*result));
        }
    });
}

void new_levels_adjustment_layer(MainWindow& window) {
    guarded(window, [&window] {
        const auto snapshot = composite_snapshot(window.document());
        // Levels uses the same histogram and hook types as curves, so a change to either type
        // touches both commands.
        const CurvesHistograms histograms = curves_histograms_from_pixels(&snapshot->pixels, snapshot->coverage);
        const CurvesDialogHooks hooks = snapshot_canvas_hooks(window, snapshot);
        const auto dialog = [&](QWidget* parent, const AdjustmentPreview<LevelsAdjustment>& preview,
                                LevelsAdjustment initial) {
            return request_levels_settings(parent, preview, initial, histograms, hooks);
        };
        if (auto result = run_adjustment_dialog(window, AdjustmentKind::levels, dialog, LevelsAdjustment{})) {
            window.create_adjustment_layer(adjustment_label(AdjustmentKind::levels), settings_of(*result));
        }
    });
}

void new_vibrance_adjustment_layer(MainWindow& window) {
    guarded(window, [&window] {
        // No histogram is needed here, so the snapshot goes straight into the hooks, which are
        // then its only owner.
        const CurvesDialogHooks hooks = snapshot_canvas_hooks(window, composite_snapshot(window.document()));
        const auto dialog = [&](QWidget* parent, const AdjustmentPreview<VibranceAdjustment>& preview,
                                VibranceAdjustment initial) {
            return request_vibrance_settings(parent, preview, initial, hooks);
        };
        if (auto result = run_adjustment_dialog(window, AdjustmentKind::vibrance, dialog, VibranceAdjustment{})) {
            window.create_adjustment_layer(adjustment_label(AdjustmentKind::vibrance), settings_of(*result));
        }
    });
}


void new_gradient_map_adjustment_layer(MainWindow& window) {
    guarded(window, [&window] {
        // The dialog receives the window's own library by pointer, not a copy of it.
        GradientLibrary* library = &window.gradient_library();
        // Plain variables, not structured bindings: clang 14 cannot capture those.
        const CanvasRgbColors colors = canvas_rgb_colors(window.active_canvas());
        const RgbColor primary = colors.primary;
        const RgbColor secondary = colors.secondary;
        const auto dialog = [&](QWidget* parent, const AdjustmentPreview<GradientMapAdjustment>& preview,
                                GradientMapAdjustment initial) {
            return request_gradient_map_settings(parent, preview, std::move(initial), library, primary, secondary);
        };
        if (auto result = run_adjustment_dialog(window, AdjustmentKind::gradient_map, dialog, GradientMapAdjustment{})) {
            window.create_adjustment_layer(adjustment_label(AdjustmentKind::gradient_map), settings_of(*result));
        }
    });
}

void new_hue_saturation_adjustment_layer(MainWindow& window) {
    guarded(window, [&window] {
        // This request function already takes the three expected arguments, so it is passed
        // directly with no wrapping lambda.
        if (auto result = run_adjustment_dialog(window, AdjustmentKind::hue_saturation,
                                                request_hue_saturation_settings, HueSaturationSettings{})) {
            window.create_adjustment_layer(adjustment_label(AdjustmentKind::hue_saturation), settings_of(*result));
        }
    });
}

void new_black_white_adjustment_layer(MainWindow& window) {
    guarded(window, [&window] {
        // Taken once, before any preview layer exists.
        const auto snapshot = composite_snapshot(window.document());
        const auto dialog = [&](QWidget* parent, const AdjustmentPreview<BlackWhiteAdjustment>& preview,
                                BlackWhiteAdjustment initial) {
            // The dialog gets a plain pointer into the snapshot. The shared pointer in this scope
            // keeps the pixels alive until the dialog has returned, so the dialog must not hold on
            // to the address after that.
            return request_black_white_settings(parent, preview, initial, &snapshot->pixels);
        };
        if (auto result = run_adjustment_dialog(window, AdjustmentKind::black_white, dialog, BlackWhiteAdjustment{})) {
            window.create_adjustment_layer(adjustment_label(AdjustmentKind::black_white), settings_of(*result));
        }
    });
}

// The kind only selects the label, while the stored settings come from settings_of(record). The
// two have to belong together, or the layer would carry the name of another adjustment.
template <typename T>
void apply_record(MainWindow& window, AdjustmentKind kind, const T& record, bool always) {
    const AdjustmentSettings settings = settings_of(record);
    // With always false, a record that changes nothing ends here, before create_adjustment_layer
    // could take an undo snapshot. With true the effect is not even asked for.
    if (!always && !adjustment_has_effect(settings)) {
        return;
    }
    window.create_adjustment_layer(adjustment_label(kind), settings);
}

}  // namespace

// The apply methods that follow differ only in the record type and the kind. Their always argument
// goes through unchanged, so the decision about neutral settings stays with apply_record.
void MainWindow::apply_color_balance_adjustment(const ColorBalanceAdjustment& settings, bool always) {
    apply_record(*this, AdjustmentKind::color_balance, settings, always);
}

void MainWindow::apply_posterize_adjustment(const PosterizeAdjustment& settings, bool always) {
    apply_record(*this, AdjustmentKind::posterize, settings, always);
}

void MainWindow::apply_threshold_adjustment(const ThresholdAdjustment& settings, bool always) {
    apply_record(*this, AdjustmentKind::threshold, settings, always);
}

void MainWindow::apply_exposure_adjustment(const ExposureAdjustment& settings, bool always) {
    apply_record(*this, AdjustmentKind::exposure, settings, always);
}

void MainWindow::apply_brightness_contrast_adjustment(const BrightnessContrastAdjustment& settings, bool always) {
    apply_record(*this, AdjustmentKind::brightness_contrast, settings, always);
}

// Builds a layer that is not yet in the document; the caller inserts it. The final layer and the
// preview both come from here, so they get their bounds and mask by the same rules. Each call
// takes a new id from the document, so a preview uses one up as well.
Layer MainWindow::build_adjustment_layer(const QString& name, const AdjustmentSettings& settings) {
    Document& doc = document();
    Layer layer(doc.allocate_layer_id(), name.toStdString(), LayerKind::adjustment);
    // The layer spans the whole canvas even with a selection. The mask alone limits where the
    // adjustment shows.
    layer.set_bounds(Rect::from_size(doc.width(), doc.height()));
    configure_adjustment_layer(layer, settings);
    const QRect canvas_rect(0, 0, doc.width(), doc.height());
    QRect selected;
    if (const CanvasWidget* canvas = active_canvas(); canvas != nullptr) {
        // Clips the selection's bounding box to the canvas. In a 100 by 80 document a selection
        // box at (-10, -10) of 50 by 40 becomes (0, 0) of 40 by 30. Without a canvas the rectangle
        // stays empty.
        selected = canvas->selected_document_region().boundingRect().intersected(canvas_rect);
    }
    LayerMask mask;
    // A selection that lies wholly outside the canvas is also empty after clipping, so it is
    // treated like no selection and the adjustment covers everything.
    if (selected.isEmpty()) {
        PixelBuffer full(doc.width(), doc.height(), PixelFormat::gray8());
        // 255 is full coverage, so the new mask hides nothing. The default colour below has the
        // same value, so the area beyond the mask's bounds agrees with it.
        full.clear(255);
        mask.bounds = Rect::from_size(doc.width(), doc.height());
        // The mask is made with 8 bits and then brought to the document's depth, as in the branch
        // for a selection.
        mask.pixels = coverage_at_document_depth(doc, std::move(full));
        mask.default_color = 255;
    } else {
        mask.bounds = to_core_rect(selected);
        // The canvas needs no null test here, since the rectangle can only be non-empty if a
        // canvas supplied it. Just the bounding box is stored, with the selection's shape inside
        // it.
        mask.pixels = coverage_at_document_depth(doc, selection_mask_pixels(*active_canvas(), selected));
        // Outside the stored box the mask has to hide the adjustment, so the default is 0 here and
        // not 255.
        mask.default_color = 0;
    }
    layer.set_mask(std::move(mask));
    return layer;
}

void MainWindow::create_adjustment_layer(const QString& label, const AdjustmentSettings& settings) {
    CanvasWidget* canvas = active_canvas();
    // Returns before the undo snapshot, so a call without a canvas or document leaves no empty
    // step in the history.
    if (canvas == nullptr || !has_active_document()) {
        return;
    }
    // Has to come before the first change to the document, which is already the id allocation in
    // build_adjustment_layer. Undo then goes back to the state without the layer.
    push_undo_snapshot(tr("%1 adjustment layer").arg(label));
    Layer layer = build_adjustment_layer(label, settings);
    // The id is read now because the layer is moved into the document below and must not be used
    // afterwards.
    const std::uint64_t id = layer.id();
    // Read before the insertion, while the selection is still the user's. Only the first id serves
    // as the anchor; with none, the insertion gets no anchor at all.
    const std::vector<std::uint64_t> anchors = selected_or_active_layer_ids();
    Document& doc = document();
    insert_layer_after_anchor(doc, std::move(layer),
                              anchors.empty() ? std::nullopt : std::optional<std::uint64_t>(anchors.front()));
    // The new layer becomes the active one, unlike the preview layer. The panels are refreshed
    // after this so that they already show the new choice.
    doc.set_active_layer(id);
    refresh_layer_list(false, {});
    refresh_layer_controls();
    refresh_document_info();
    canvas->document_changed();
    statusBar()->showMessage(tr("Added %1 adjustment layer").arg(label));
}

// Keeps at most one preview layer per dialog: the first visible call inserts it, later calls
// change it in place, and preview_id tells the two cases apart. No undo snapshot is taken, so the
// caller has to remove the layer again.
void MainWindow::update_adjustment_layer_preview(const QString& name, const AdjustmentSettings& settings, bool show,
                                                 std::optional<std::uint64_t>& preview_id,
                                                 std::optional<std::uint64_t> restore_id) {
    CanvasWidget* canvas = active_canvas();
    // Settings without an effect count as a hidden preview. If a slider goes back to neutral, the
    // layer is removed, and the next real value builds a new one.
    if (!show || canvas == nullptr || !adjustment_has_effect(settings)) {
        remove_adjustment_layer_preview(preview_id, restore_id);
        return;
    }
    Document& doc = document();
    if (preview_id.has_value()) {
        // Only the name, bounds and settings are renewed. The mask and the place in the layer tree
        // remain from the first insertion, which saves rebuilding the mask at each change of a
        // slider.
        if (Layer* existing = doc.find_layer(*preview_id); existing != nullptr) {
            existing->set_name(name.toStdString());
            existing->set_bounds(Rect::from_size(doc.width(), doc.height()));
            configure_adjustment_layer(*existing, settings);
            canvas->document_changed();
            return;
        }
        // The id is known but its layer has gone from the document. Forgetting it lets the code
        // below insert a new preview.
        preview_id.reset();
    }
    Layer layer = build_adjustment_layer(name, settings);
    // Stored before the layer is moved away, since this id is the only means of finding the
    // preview again for an update or removal.
    preview_id = layer.id();
    // Uses the same anchor rule as create_adjustment_layer, so the preview stands where the final
    // layer will be placed.
    const std::vector<std::uint64_t> anchors = selected_or_active_layer_ids();
    insert_layer_after_anchor(doc, std::move(layer),
                              anchors.empty() ? std::nullopt : std::optional<std::uint64_t>(anchors.front()));
    // There are three cases: the former active layer still exists and is made active again, there
    // was none and the choice is cleared, or it has disappeared meanwhile and the active layer is
    // left as it is.
    if (restore_id.has_value() && doc.find_layer(*restore_id) != nullptr) {
        doc.set_active_layer(*restore_id);
    } else if (!restore_id.has_value()) {
        // The preview never becomes the active layer.
        doc.clear_active_layer();
    }
    canvas->document_changed();
}

void MainWindow::remove_adjustment_layer_preview(std::optional<std::uint64_t>& preview_id,
                                                 std::optional<std::uint64_t> restore_id) {
    // Makes the call harmless when there is no preview, so it can be used on every way out of the
    // dialog and for each hidden preview.
    if (!preview_id.has_value()) {
        return;
    }
    Document& doc = document();
    // False means that the layer was already gone. The id is cleared in both cases, so a later
    // call does not look for it again.
    const bool removed = doc.remove_layer(*preview_id);
    preview_id.reset();
    // Removing a layer may change which one is active, so the user's layer is set again. With no
    // restore_id the active layer stays as the removal left it.
    if (restore_id.has_value() && doc.find_layer(*restore_id) != nullptr) {
        doc.set_active_layer(*restore_id);
    }
    // The canvas is notified only if the document really lost a layer, which avoids a needless
    // repaint.
    if (removed) {
        if (CanvasWidget* canvas = active_canvas()) {
            canvas->document_changed();
        }
    }
}

}  // namespace velmor::ui
