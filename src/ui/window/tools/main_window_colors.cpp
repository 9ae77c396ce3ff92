// The window's foreground and background colours: the colour window, the
// Swap and Default Colors commands, the displays, and the active colours that
// travel between documents and are stored.

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

#include "core/retouch/palette_apply.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/color_panel/color_dock_panel.h"
#include "ui/color_panel/hdr_color_controls.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/presets/gradient_library.h"
#include "ui/shell/preferences.h"
#include "ui/tools/color_well.h"
#include "ui/tools/tool_palette_footer.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_type.h"
#include "ui/window/options_bar/options_bar_vector_paint_menu.h"

namespace velmor::ui {
namespace {

// QColor reports its components as 0 to 255, so the narrowing casts lose nothing; alpha is
// dropped.
[[nodiscard]] RgbColor rgb_of(const QColor& color) {
    return RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                    static_cast<std::uint8_t>(color.blue())};
}

// A new foreground also colours the text being edited and, once the shape
// code offers it, the selected shapes' paint.
template <typename Window>
void hand_foreground_on(Window& window, const QColor& color, bool to_shape_paint) {
    window.apply_primary_color_to_active_text_editor(color);
    // Swap and Default Colors pass false, so they recolour the text being edited but leave the
    // selected shapes as they are; a picked colour passes true.
    if (to_shape_paint) {
        apply_foreground_color_to_shape_paint(window, color);
    }
}

// A 32-bit document's colour window shows and edits the colour's intensity in
// stops: `shown` gives the canvas colour and intensity, `apply` sets them.
void attach_hdr_controls(QDialog& dialog, std::function<std::pair<QColor, double>()> shown,
                         std::function<void(const std::optional<QColor>&, double)> apply) {
    HdrColorControls* controls = add_hdr_color_controls(dialog);
    const auto show_now = [controls, shown] {
        const auto [color, stops] = shown();
        // Without a canvas `shown` returns an invalid colour, and the controls then keep what they
        // last displayed.
        if (color.isValid()) {
            controls->set_color(color, stops);
        }
    };
    show_now();
    controls->show();
    // An intensity change carries no base colour. The empty optional tells `apply` to set the
    // stops alone, so the colour is not handed on to text and shapes again.
    QObject::connect(controls, &HdrColorControls::intensity_changed, controls,
                     [apply](double stops) { apply(std::nullopt, stops); });
    auto* picker = dialog.findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"));
    QObject::connect(controls, &HdrColorControls::linear_color_entered, controls,
                     [apply, picker](const QColor& base, double stops) {
                         // The typed colour and its stops are applied first, then the picker is
                         // moved to the base with its signals blocked. Unblocked, that move would
                         // count as a new pick, and a pick resets the intensity to 0.0, losing the
                         // stops just entered.
                         apply(base, stops);
                         if (picker != nullptr) {
                             const QSignalBlocker quiet(picker);
                             picker->setCurrentColor(base);
                         }
                     });
    if (picker != nullptr) {
        // The window's pick has set the new base first; the controls show it with its intensity.
        QObject::connect(picker, &VelmorColorPicker::currentColorChanged, controls, show_now);
    }
}

}  // namespace

namespace {

[[nodiscard]] QString text(const char* source) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source);
}

[[nodiscard]] QColor opaque(QColor color) {
    // QColor's comparison includes the colour model, so a red held as HSV differs from the same
    // red held as RGB. Converting here keeps later comparisons, such as those in
    // stash_active_colors, about the colour itself.
    color = color.toRgb();
    color.setAlpha(255);
    return color;
}

// A stored name in any notation the framework parses; the fallback otherwise.
[[nodiscard]] QColor stored_color(const QSettings& settings, const QString& key, const QColor& fallback) {
    // A missing key reads as an empty string, which parses to an invalid colour and so ends in the
    // fallback, as an unreadable name does.
    const QColor parsed = QColor::fromString(settings.value(key).toString());
    return parsed.isValid() ? opaque(parsed) : fallback;
}

}  // namespace

// Foreground, background and text colour share one window slot, color_window_, and the window's
// velmor.colorTarget property tells which of them it edits. Asking for the same target again
// raises the open window; another target closes it and builds a new one.
void MainWindow::show_color_panel(bool foreground) {
    if (active_canvas_ == nullptr) {
        return;
    }
    const QString target = foreground ? QStringLiteral("foreground") : QStringLiteral("background");
    if (QDialog* open = color_window_.data()) {
        if (open->property("velmor.colorTarget").toString() == target) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
        // The slot is emptied before the close, so the old window's finished handler finds that it
        // no longer owns the slot and leaves it alone.
        color_window_.clear();
        open->close();
    }
    // The canvas is looked up at each pick instead of being captured, because the window stays
    // open while documents are switched or closed. A pick without a canvas does nothing.
    const auto pick = [this, foreground](const QColor& picked) {
        CanvasWidget* canvas = active_canvas_;
        if (canvas == nullptr) {
            return;
        }
        const QColor color = opaque(picked);
        if (foreground) {
            canvas->set_primary_color(color);
            hand_foreground_on(*this, canvas->primary_color(), true);
            // A plain pick means the colour as shown, so any intensity left from an earlier 32-bit
            // colour goes back to 0 stops.
            canvas->set_primary_color_intensity(0.0);
            statusBar()->showMessage(text("Foreground color changed"));
        } else {
            canvas->set_secondary_color(color);
            canvas->set_secondary_color_intensity(0.0);
            statusBar()->showMessage(text("Background color changed"));
        }
        refresh_color_buttons();
    };
    const QColor initial = foreground ? active_canvas_->primary_color() : active_canvas_->secondary_color();
    QDialog* dialog = create_velmor_color_panel(this, initial,
                                                foreground ? text("Foreground Color") : text("Background Color"),
                                                pick, QDialogButtonBox::Close);
    dialog->setProperty("velmor.colorTarget", target);
    track_color_window_drag(*dialog);
    if (foreground) {
        if (auto* picker = dialog->findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"))) {
            // The foreground window can also pick a background colour. This handler writes only
            // the secondary colour and leaves the foreground, the text and the shapes untouched.
            picker->set_background_pick_handler([this](const QColor& color) {
                if (CanvasWidget* canvas = active_canvas_) {
                    canvas->set_secondary_color(opaque(color));
                    canvas->set_secondary_color_intensity(0.0);
                    statusBar()->showMessage(text("Background color changed"));
                    refresh_color_buttons();
                }
            });
        }
    }
    // Decided once, when the window is built: the intensity controls are added only if the active
    // document is 32-bit float at this moment.
    if (active_canvas_->document() != nullptr && active_canvas_->document()->color_state().depth == BitDepth::f32) {
        const auto shown = [this, foreground]() -> std::pair<QColor, double> {
            CanvasWidget* canvas = active_canvas_;
            if (canvas == nullptr) {
                return {QColor(), 0.0};
            }
            return foreground ? std::pair{canvas->primary_color(), canvas->primary_color_intensity()}
                              : std::pair{canvas->secondary_color(), canvas->secondary_color_intensity()};
        };
        // `base` is empty when only the intensity moved. With a base, the colour is set first and
        // the stops after it, the same order as in `pick`.
        const auto apply = [this, foreground](const std::optional<QColor>& base, double stops) {
            CanvasWidget* canvas = active_canvas_;
            if (canvas == nullptr) {
                return;
            }
            if (foreground) {
                if (base) {
                    canvas->set_primary_color(*base);
                    hand_foreground_on(*this, canvas->primary_color(), true);
                }
                canvas->set_primary_color_intensity(stops);
                statusBar()->showMessage(text("Foreground color changed"));
            } else {
                if (base) {
                    canvas->set_secondary_color(*base);
                }
                canvas->set_secondary_color_intensity(stops);
                statusBar()->showMessage(text("Background color changed"));
            }
            refresh_color_buttons();
        };
        attach_hdr_controls(*dialog, shown, apply);
    }
    color_window_ = dialog;
    // A closed window lingers until its deletion runs; the next click opens a new one.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // Only the window that still holds the slot may empty it. If a background window has
        // replaced a foreground one, a late finish of the first must not make the second
        // unreachable.
        if (color_window_ == dialog) {
            color_window_.clear();
        }
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void MainWindow::choose_text_color() {
    if (active_canvas_ == nullptr) {
        return;
    }
    if (OptionsBar* bar = options_bar_of(*this)) {
        refresh_type_options(*bar, *this);
    }
    if (QDialog* open = color_window_.data()) {
        if (open->property("velmor.colorTarget").toString() == QLatin1String("text")) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
        // The text window has no finished handler that empties the slot, so it is emptied by hand
        // here before the close, whichever kind of window was open.
        color_window_.clear();
        open->close();
    }
    // Remembered from when the window opens, because the editor may be finished and gone by the
    // time a colour is picked. The pick can then tell that case from one where no text was being
    // edited at all.
    const bool editor_was_open = active_canvas_->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")) != nullptr;
    const auto pick = [this, editor_was_open](const QColor& picked) {
        CanvasWidget* canvas = active_canvas_;
        if (canvas == nullptr) {
            return;
        }
        const QColor color = opaque(picked);
        auto* editor = canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
        canvas->set_primary_color(color);
        // There are three cases. A live editor gets the colour on the text it holds. If the editor
        // present at opening is gone or marked finished, the colour goes through the primary
        // colour path. With no editor at opening and none live now, the selected layers are
        // recoloured, debounced so that a drag does not redo them at each step.
        if (editor != nullptr && !editor->property("velmor.textEditorFinished").toBool()) {
            editor->setProperty("velmor.documentTextColor", color);
            apply_text_color_to_active_editor();
        } else if (editor_was_open) {
            apply_primary_color_to_active_text_editor(canvas->primary_color());
        } else {
            apply_text_color_to_selected_layers_debounced(color);
        }
        refresh_color_buttons();
        statusBar()->showMessage(text("Text color changed"));
    };
    QDialog* dialog =
        create_velmor_color_panel(this, current_text_color(), text("Text Color"), pick, QDialogButtonBox::Ok);
    dialog->setProperty("velmor.colorTarget", QStringLiteral("text"));
    track_color_window_drag(*dialog);
    color_window_ = dialog;
    // The guarded pointer lets go of the window by itself; read here it would
    // see a widget that no longer is a dialog.
    connect(dialog, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, [this] { return_keyboard_to_text_editor(); }); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Brackets a drag in the picker with a flag. While it is set, stash_active_colors puts off writing
// the settings and refresh_color_buttons puts off the gradient previews, so a drag costs neither
// at each mouse move.
void MainWindow::track_color_window_drag(QDialog& dialog) {
    auto* picker = dialog.findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"));
    if (picker == nullptr) {
        return;
    }
    const auto finish = [this] {
        // The flag must fall first: refresh_color_buttons below asks color_drag_in_progress, and
        // would defer the gradient refresh once more if the drag still counted as running.
        color_window_drag_active_ = false;
        // What the drag put off is stored and refreshed now.
        if (color_save_pending_) {
            color_save_pending_ = false;
            save_color_settings();
        }
        if (color_refresh_deferred_) {
            refresh_color_buttons();
        }
        sync_shape_appearance_panel();
    };
    connect(picker, &VelmorColorPicker::color_drag_started, this, [this] { color_window_drag_active_ = true; });
    connect(picker, &VelmorColorPicker::color_drag_finished, this, finish);
    // A picker destroyed in mid-drag sends no drag_finished. Without this the flag would stay set,
    // and later colour changes would wait for a save that does not come.
    connect(picker, &QObject::destroyed, this, [this, finish] {
        if (color_window_drag_active_) {
            finish();
        }
    });
}

bool MainWindow::color_drag_in_progress() const { return color_window_drag_active_; }

// Sets the colour on the canvas, the edited text and the shapes, but does not call
// refresh_color_buttons, so the displays and the stored colour follow with the next refresh.
void MainWindow::apply_foreground_color(const QColor& color) {
    if (active_canvas_ == nullptr) {
        return;
    }
    active_canvas_->set_primary_color(opaque(color));
    hand_foreground_on(*this, active_canvas_->primary_color(), true);
    active_canvas_->set_primary_color_intensity(0.0);
}

void MainWindow::swap_colors() {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr) {
        return;
    }
    // Both intensities and the foreground are read before anything is written, as the setters
    // overwrite them. Red at 2 stops over white at 0 becomes white at 0 over red at 2.
    const double foreground_stops = canvas->primary_color_intensity();
    const double background_stops = canvas->secondary_color_intensity();
    const QColor foreground = canvas->primary_color();
    canvas->set_primary_color(canvas->secondary_color());
    canvas->set_secondary_color(foreground);
    canvas->set_primary_color_intensity(background_stops);
    canvas->set_secondary_color_intensity(foreground_stops);
    hand_foreground_on(*this, canvas->primary_color(), false);
    refresh_color_buttons();
    statusBar()->showMessage(text("Swapped foreground/background"));
}

void MainWindow::default_colors() {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr) {
        return;
    }
    canvas->set_primary_color(Qt::black);
    canvas->set_secondary_color(Qt::white);
    canvas->set_primary_color_intensity(0.0);
    canvas->set_secondary_color_intensity(0.0);
    hand_foreground_on(*this, canvas->primary_color(), false);
    refresh_color_buttons();
    statusBar()->showMessage(text("Default colors"));
}

// Brings each display of the two colours up to date. It first takes over what the canvas holds, so
// callers change the canvas and then call this; storing the colours happens on the way.
void MainWindow::refresh_color_buttons() {
    stash_active_colors();
    // With no canvas the remembered colours are shown, so the wells stay meaningful before the
    // first document opens.
    const QColor foreground = active_canvas_ != nullptr ? active_canvas_->primary_color() : active_foreground_;
    const QColor background = active_canvas_ != nullptr ? active_canvas_->secondary_color() : active_background_;
    if (gradient_library_ != nullptr) {
        gradient_library_->set_preview_colors(GradientPreviewColors{rgb_of(foreground), rgb_of(background)});
    }
    const auto tooltip = [this](const char* source, const QColor& color) {
        const QString plain = text(source).arg(color.name(QColor::HexRgb).toUpper());
        // Colour names come from the document's palette, so without a document, or for a colour it
        // does not name, the tooltip is the plain hex text.
        if (!has_active_document()) {
            return plain;
        }
        const RgbColor rgb{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                           static_cast<std::uint8_t>(color.blue())};
        const std::string_view name = palette_color_name(document(), rgb);
        if (name.empty()) {
            return plain;
        }
        // The tooltip is rich text, so both parts are escaped; a palette name containing "<" would
        // otherwise be read as markup.
        return QStringLiteral("<qt>%1<br>%2</qt>")
            .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toHtmlEscaped(),
                 plain.toHtmlEscaped());
    };
    struct Well {
        QWidget* widget;
        const char* label;
        const char* tip;
        QColor color;
    };
    for (const Well& well : {Well{foreground_color_well_, "FG", "Foreground color %1", foreground},
                             Well{background_color_well_, "BG", "Background color %1", background}}) {
        // The well pointers are reset to null when the footer's swatches are destroyed, so a
        // refresh during teardown passes them by.
        if (well.widget == nullptr) {
            continue;
        }
        well.widget->setToolTip(tooltip(well.tip, well.color));
        if (auto* swatch = qobject_cast<ColorWellSwatch*>(well.widget)) {
            swatch->setText(text(well.label));
            swatch->set_color(well.color);
        } else {
            well.widget->update();
        }
    }
    if (color_panel_ != nullptr) {
        color_panel_->set_colors(foreground, background);
    }
    refresh_hdr_exposure_control();
    refresh_text_color_button();
    // During a drag the gradient controls are skipped and the flag remembers it; the end of the
    // drag then calls this method again with the drag flag down.
    color_refresh_deferred_ = color_drag_in_progress();
    if (!color_refresh_deferred_) {
        // The gradient previews paint with the two colours.
        if (OptionsBar* bar = options_bar_of(*this)) {
            bar->refresh_gradient_controls_from_canvas();
        }
    }
    sync_shape_appearance_panel();
}

// Copies the canvas colours into the window's remembered ones and stores them if they changed.
// Nothing is taken while quick mask is active, so colours used for painting the mask do not
// replace the document colours.
void MainWindow::stash_active_colors() {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || canvas->quick_mask_active()) {
        return;
    }
    active_hdr_intensities_ = {canvas->primary_color_intensity(), canvas->secondary_color_intensity()};
    bool changed = false;
    // Compared with the colour last seen on a canvas, not with active_foreground_.
    // apply_active_colors_to_canvas reads that value back from the canvas, so handing the colours
    // to another document does not count as a change.
    if (canvas->primary_color() != last_foreground_) {
        active_foreground_ = canvas->primary_color();
        last_foreground_ = active_foreground_;
        changed = true;
    }
    if (canvas->secondary_color() != last_background_) {
        active_background_ = canvas->secondary_color();
        last_background_ = active_background_;
        changed = true;
    }
    if (!changed) {
        return;
    }
    if (color_drag_in_progress()) {
        color_save_pending_ = true;
        return;
    }
    color_save_pending_ = false;
    save_color_settings();
}

// The counterpart of stash_active_colors: it gives the remembered colours and intensities to the
// active canvas. Called before the stash of the previous canvas, it would hand on outdated
// colours.
void MainWindow::apply_active_colors_to_canvas() {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || canvas->quick_mask_active()) {
        return;
    }
    canvas->set_primary_color(active_foreground_);
    canvas->set_secondary_color(active_background_);
    canvas->set_primary_color_intensity(active_hdr_intensities_[0]);
    canvas->set_secondary_color_intensity(active_hdr_intensities_[1]);
    // Read back instead of copied, so the next stash compares with what the canvas really holds.
    last_foreground_ = canvas->primary_color();
    last_background_ = canvas->secondary_color();
}

void MainWindow::save_color_settings() const {
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("tools/foregroundColor"), active_foreground_.name(QColor::HexRgb));
    settings.setValue(QStringLiteral("tools/backgroundColor"), active_background_.name(QColor::HexRgb));
    // Writes the values out at once, so the status reported next includes the result of that
    // write. The intensities are not stored, only the two colours.
    settings.sync();
    report_tool_settings_status(settings.status());
}

// Fills only the remembered colours; a canvas gets them through apply_active_colors_to_canvas.
void MainWindow::load_color_settings() {
    const QSettings settings = app_settings();
    active_foreground_ = stored_color(settings, QStringLiteral("tools/foregroundColor"), QColor(Qt::black));
    active_background_ = stored_color(settings, QStringLiteral("tools/backgroundColor"), QColor(Qt::white));
}

ToolPaletteFooter* MainWindow::tool_palette_footer() const {
    // Null before the footer is built and once it is gone, so callers have to check.
    return qobject_cast<ToolPaletteFooter*>(tool_palette_footer_.data());
}

}  // namespace velmor::ui
