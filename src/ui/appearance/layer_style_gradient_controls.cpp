/*
 * Builds the rows that edit one layer style gradient and keeps them, the stop lists and the
 * listener in step. The stops live in `color_stops` and `opacity_stops`, the other settings in
 * their widgets, and value() merges both with the gradient last loaded. A stop edit writes the
 * list, calls `sync` to redraw the widgets from it, then reports through `on_changed`, with true
 * for a finished edit and false for one still in progress. load() replaces everything silently
 * under the `syncing` flag. `picker_stop` and `pending_picker_stop` coordinate the one color
 * dialog with changes made while it is open.
 */
#include "ui/appearance/layer_style_gradient_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "ui/appearance/gradient_stops_editor.h"
#include "ui/appearance/layer_style_page_kit.h"
#include "ui/appearance/layer_style_settings.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/gradient_manager_dialog.h"
#include "ui/presets/gradient_preset_popup.h"

namespace velmor::ui::layer_style_detail {

namespace {

using Controls = LayerStyleGradientControls;

// Rounds instead of truncating, since a float such as 0.29f times 100 comes to 28.999999 and a
// plain cast would show 28.
int percent_of(double fraction) {
    return static_cast<int>(std::lround(fraction * 100.0));
}

// A value the combo does not offer selects its first item, and value() will then return that
// item's data instead of the loaded one.
void select_by_data(QComboBox* combo, int data) {
    const int index = combo->findData(data);
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

// Stays silent while `syncing` is set, because load_controls sets many widgets whose change
// signals end up here. A missing listener is allowed.
void report(Controls& c, bool final) {
    if (!c.syncing && c.on_changed) {
        c.on_changed(final);
    }
}

// Replaces the whole list of forced keys with the one key of this gradient. The argument of
// `gradient_key` tells a stroke's gradient from the others, and it is derived from the object name
// prefix, so renaming a prefix can change which key is recorded.
void record_gradient_key(Controls& c) {
    LayerStyleGradientContext& context = *c.context;
    if (context.report_forced_keys && context.forced_keys != nullptr && context.gradient_key) {
        *context.forced_keys = {context.gradient_key(c.prefix.contains(QStringLiteral("Stroke")))};
    }
}

// Closes the dialog as accepted, not cancelled. What becomes of its answer depends on
// `picker_stop`: a caller that wants the answer dropped sets it to -1 first, and otherwise
// open_stop_color_dialog commits the color.
void accept_open_color_dialog() {
    if (QDialog* open = open_color_picker_dialog()) {
        open->accept();
    }
}

// Finds the stop just before `index` along the gradient and answers its row, or -1 for the first
// stop or an unknown row. Row numbers are sorted, not the stops, because the lists are kept
// unsorted: with locations 0.5, 0.0 and 1.0 the rows sort to 1, 0, 2, so the stop before row 0 is
// row 1.
template <typename Stop>
int previous_index(const std::vector<Stop>& stops, int index) {
    std::vector<int> rows(stops.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return stops[static_cast<std::size_t>(a)].location < stops[static_cast<std::size_t>(b)].location;
    });
    const auto at = std::find(rows.begin(), rows.end(), index);
    return at == rows.begin() || at == rows.end() ? -1 : *(at - 1);
}

// Works on its own copy. The sort is stable, so two stops at the same location, which make a hard
// edge, keep their order and the edge does not flip.
template <typename Stop>
std::vector<Stop> sorted_stops(std::vector<Stop> stops) {
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.location < b.location; });
    return stops;
}

// Pads each channel to two digits, so 255, 0, 10 gives "#FF000A".
QString hex_of(velmor::RgbColor color) {
    return QStringLiteral("#%1%2%3")
        .arg(color.r, 2, 16, QLatin1Char('0'))
        .arg(color.g, 2, 16, QLatin1Char('0'))
        .arg(color.b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Drops the alpha of the color, since a color stop has none; opacity has its own stops.
velmor::RgbColor rgb_of(const QColor& color) {
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue())};
}

// Also rejects -1, the value a selection index holds while a stop of the other kind is selected.
bool valid_color_row(const Controls& c, int row) {
    return row >= 0 && row < static_cast<int>(c.color_stops.size());
}
bool valid_opacity_row(const Controls& c, int row) {
    return row >= 0 && row < static_cast<int>(c.opacity_stops.size());
}

// Form 0 is Solid and 1 is Noise, as in the data of `form_combo`. Any other value hides both
// groups of rows.
void set_solid_visibility(Controls& c, int form) {
    const bool solid = form == 0;
    c.stops_row->setVisible(solid);
    c.selected_stop_row->setVisible(solid);
    c.midpoint_row->setVisible(solid);
    c.stop_buttons->setVisible(solid);
    c.smoothness_row->setVisible(solid);
    c.noise_panel->setVisible(form == 1);
}

// Redraws the stop widgets from the lists, first repairing lists and selection so that the
// indexing below is valid. It reports nothing, so callers that changed the gradient report
// afterwards.
void sync_controls(Controls& c) {
    const velmor::LayerStyleGradient fallback = default_layer_style_gradient();
    if (c.color_stops.empty()) {
        c.color_stops = fallback.definition.color_stops;
    }
    if (c.opacity_stops.empty()) {
        c.opacity_stops = fallback.definition.alpha_stops;
    }
    // Exactly one stop is selected after this step. An opacity selection wins and is cut to the
    // list, so row 3 of two stops becomes 1; without one, the color row is clamped and -1 becomes
    // 0.
    if (c.current_opacity_stop >= 0) {
        c.current_opacity_stop = std::min(c.current_opacity_stop, static_cast<int>(c.opacity_stops.size()) - 1);
        c.current_color_stop = -1;
    } else {
        c.current_color_stop = std::clamp(c.current_color_stop, 0, static_cast<int>(c.color_stops.size()) - 1);
    }
    // The selection has left the stop whose dialog is open, so that dialog is closed.
    // `picker_stop` is left as it is, which lets open_stop_color_dialog still commit the color
    // chosen so far.
    if (c.picker_stop >= 0 && c.picker_stop != c.current_color_stop) {
        accept_open_color_dialog();
    }
    // The editor takes general gradient stops, so each color stop is wrapped with full opacity and
    // a neutral midpoint. The real midpoints travel in a separate list with the same row order.
    std::vector<velmor::GradientStop> shown;
    std::vector<float> midpoints;
    for (const velmor::GradientColorStop& stop : c.color_stops) {
        velmor::GradientStop view;
        view.location = stop.location;
        view.color = stop.color;
        view.opacity = 255;
        view.intensity = 0.0f;
        view.midpoint = 0.5f;
        shown.push_back(view);
        midpoints.push_back(stop.midpoint);
    }
    c.stops_editor->set_stops(shown);
    c.stops_editor->set_color_midpoints(midpoints);
    c.stops_editor->set_opacity_stops(c.opacity_stops);
    c.stops_editor->set_current_row(c.current_color_stop);
    c.stops_editor->set_current_opacity_row(c.current_opacity_stop);
    const bool color = c.current_color_stop >= 0;
    c.color_label->setVisible(color);
    c.hex_edit->setVisible(color);
    c.swatch_button->setVisible(color);
    c.opacity_label->setVisible(!color);
    c.opacity_spin->setVisible(!color);
    // The fields show whole percents while the lists hold fractions. Without the blockers, showing
    // a stop at 0.333 as 33 would fire the location handler, which would write 0.33 back into the
    // list.
    const QSignalBlocker block_location(c.location_spin);
    const QSignalBlocker block_hex(c.hex_edit);
    const QSignalBlocker block_opacity(c.opacity_spin);
    const QSignalBlocker block_midpoint(c.midpoint_spin);
    float location = 0.0f;
    float midpoint = 0.5f;
    bool has_previous = false;
    std::size_t count = 0;
    if (color) {
        const auto& stop = c.color_stops[static_cast<std::size_t>(c.current_color_stop)];
        location = stop.location;
        midpoint = stop.midpoint;
        c.hex_edit->setText(hex_of(stop.color));
        update_color_preview_label(c.swatch_button, stop.color.r, stop.color.g, stop.color.b);
        const int previous = previous_index(c.color_stops, c.current_color_stop);
        // A midpoint lies between a stop and the one before it, so it can be edited only if that
        // stop is strictly earlier. Two stops at 0.5 leave no span between them, and the second
        // one's midpoint is disabled.
        has_previous = previous >= 0 && c.color_stops[static_cast<std::size_t>(previous)].location < location;
        count = c.color_stops.size();
    } else {
        const auto& stop = c.opacity_stops[static_cast<std::size_t>(c.current_opacity_stop)];
        location = stop.location;
        midpoint = stop.midpoint;
        c.opacity_spin->setValue(percent_of(std::clamp(stop.opacity, 0.0f, 1.0f)));
        const int previous = previous_index(c.opacity_stops, c.current_opacity_stop);
        has_previous = previous >= 0 && c.opacity_stops[static_cast<std::size_t>(previous)].location < location;
        count = c.opacity_stops.size();
    }
    c.location_spin->setValue(percent_of(std::clamp(location, 0.0f, 1.0f)));
    // Needs three stops so that two remain after a removal, the same limit that remove_color_stop
    // and remove_opacity_stop apply.
    c.remove_stop_button->setEnabled(count >= 3);
    c.midpoint_label->setEnabled(has_previous);
    c.midpoint_spin->setEnabled(has_previous);
    c.midpoint_spin->setValue(percent_of(std::clamp(midpoint, 0.05f, 0.95f)));
}

// Shows another gradient without reporting a change and selects its first color stop. A caller
// that means the load as an edit must announce it itself, as apply_preset does.
void load_controls(Controls& c, const velmor::LayerStyleGradient& g) {
    // The open dialog belongs to a stop of the old gradient. `picker_stop` is cleared before
    // closing it, so its answer is dropped instead of landing in the same row of the new gradient.
    if (c.picker_stop >= 0) {
        c.picker_stop = -1;
        accept_open_color_dialog();
    }
    // The setters below fire the change handlers, and a report from the middle would hand the
    // listener a mix of old and new settings.
    c.syncing = true;
    // Kept whole so that value() can pass on the fields that have no control here.
    c.gradient = g;
    c.color_stops = g.definition.color_stops;
    c.opacity_stops = g.definition.alpha_stops;
    c.current_color_stop = 0;
    c.current_opacity_stop = -1;
    const velmor::GradientDefinition& d = g.definition;
    c.reverse_check->setChecked(g.reverse);
    c.dither_check->setChecked(g.dither);
    c.align_check->setChecked(g.align_with_layer);
    select_by_data(c.form_combo, static_cast<int>(d.form));
    // The stored scale runs to 4096 for 100 percent, so 2048 shows as 50.
    c.smoothness_spin->setValue(static_cast<int>(std::lround(d.smoothness * 100.0 / 4096.0)));
    // The spin box holds an int, so a seed above 2147483647 is shown, and later returned by
    // value(), as 2147483647.
    c.seed_spin->setValue(static_cast<int>(std::min<std::uint32_t>(d.noise.seed, 2147483647U)));
    c.roughness_spin->setValue(static_cast<int>(std::lround(d.noise.roughness * 100.0 / 4096.0)));
    c.transparency_check->setChecked(d.noise.transparency);
    c.restrict_colors_check->setChecked(d.noise.restrict_colors);
    select_by_data(c.color_model_combo, static_cast<int>(d.noise.color_model));
    // The linked range handlers run here too, even though reports are silent. Going from 0 to 20
    // to a loaded 60 to 80, setting 60 first lifts the maximum to 60, then 80 is set. A stored 70
    // to 30 ends as 30 to 30, because the later maximum pulls the minimum down.
    for (std::size_t n = 0; n < 4; ++n) {
        c.channel_minimum_spins[n]->setValue(d.noise.minimum[n]);
        c.channel_maximum_spins[n]->setValue(d.noise.maximum[n]);
    }
    select_by_data(c.method_combo, static_cast<int>(g.interpolation));
    select_by_data(c.style_combo, static_cast<int>(g.type));
    c.angle_spin->setValue(static_cast<int>(std::lround(g.angle_degrees)));
    c.scale_spin->setValue(static_cast<int>(std::lround(g.scale * 100.0)));
    c.offset_x_spin->setValue(static_cast<int>(std::lround(g.offset_x_percent)));
    c.offset_y_spin->setValue(static_cast<int>(std::lround(g.offset_y_percent)));
    // Called directly because the combo sends no signal when its index stays the same, as when a
    // Solid gradient is loaded into new controls; the noise panel would then stay visible.
    set_solid_visibility(c, static_cast<int>(d.form));
    c.sync();
    // Cleared last, after every widget has its value, so the next signal is again treated as the
    // user's edit.
    c.syncing = false;
}

// Lets the user choose the color of stop `d`, previewing live, and handles calls that arrive while
// a dialog is already open. `picker_stop` names the stop being edited for as long as the request
// runs, and anyone who resets it disowns the dialog.
void open_stop_color_dialog(Controls& c, int d) {
    if (!valid_color_row(c, d)) {
        return;
    }
    // No second dialog is opened from a nested call. The same stop brings its dialog to the front;
    // another stop is queued and the open dialog closed, and the outer call's loop then opens the
    // queued one.
    if (c.picker_stop >= 0) {
        if (c.picker_stop == d) {
            if (QDialog* open = open_color_picker_dialog()) {
                open->raise();
                open->activateWindow();
            }
        } else {
            c.pending_picker_stop = d;
            accept_open_color_dialog();
        }
        return;
    }
    LayerStyleGradientContext& context = *c.context;
    while (valid_color_row(c, d)) {
        // The old color and a copy of the edit list are what a cancel goes back to, since the live
        // preview below writes the stop and reports before the user has decided. Each pass of the
        // loop takes them afresh for its own stop.
        const velmor::RgbColor before = c.color_stops[static_cast<std::size_t>(d)].color;
        std::vector<AppearanceEdit<LayerStyleSettings>> snapshot;
        if (context.edits) {
            snapshot = context.edits->items;
        }
        // Set before the dialog starts, because both the preview and sync_controls compare against
        // it.
        c.picker_stop = d;
        c.pending_picker_stop = -1;
        bool changed = false;
        // Previews a color as an unfinished edit. It ignores colors once `picker_stop` has moved
        // on, since after a load or a removal row `d` may be a different stop. The row is captured
        // by value, so a later pass cannot redirect it.
        const auto live = [&c, &context, d](const QColor& color) {
            if (!color.isValid() || c.picker_stop != d || !valid_color_row(c, d)) {
                return;
            }
            c.color_stops[static_cast<std::size_t>(d)].color = rgb_of(color);
            c.sync();
            if (context.report_forced_keys) {
                record_gradient_key(c);
            }
            report(c, false);
        };
        // Other handlers can run until this returns, which is why the row and `picker_stop` are
        // checked again afterwards. The controls and the context are used after it and must still
        // exist by then.
        const std::optional<QColor> answer = request_velmor_color(context.dialog, QColor(before.r, before.g, before.b),
                                                                  c.color_dialog_title, live, &changed);
        // A mismatch means the dialog was disowned by a load, a removal or
        // close_stop_color_picker(true); its answer is then ignored and nothing is reported.
        if (c.picker_stop == d) {
            if (answer) {
                // When forced keys are reported, accepting without a change is no edit, so neither
                // a key nor a change goes out. In the other mode accepting reports a final change
                // even if the color is the same.
                if (!(changed == false && context.report_forced_keys)) {
                    if (answer->isValid() && valid_color_row(c, d)) {
                        c.color_stops[static_cast<std::size_t>(d)].color = rgb_of(*answer);
                    }
                    c.sync();
                    if (context.report_forced_keys) {
                        record_gradient_key(c);
                    }
                    report(c, true);
                }
            } else {
                // Cancelling undoes the preview in order: the stop's color, the widgets, the edit
                // list, then the callback for restored edits. The final report comes last, so the
                // listener reads the old color from value().
                if (valid_color_row(c, d)) {
                    c.color_stops[static_cast<std::size_t>(d)].color = before;
                }
                c.sync();
                if (context.edits) {
                    context.edits->items = snapshot;
                }
                if (context.on_edits_restored != nullptr && *context.on_edits_restored) {
                    (*context.on_edits_restored)();
                }
                report(c, true);
            }
        }
        c.picker_stop = -1;
        // The queued stop is opened only if it is still the selected color stop. If an opacity
        // stop was selected meanwhile, `current_color_stop` is -1 and the loop ends.
        const int next = c.pending_picker_stop;
        c.pending_picker_stop = -1;
        if (next < 0 || next != c.current_color_stop || !valid_color_row(c, next)) {
            return;
        }
        d = next;
    }
}

// Does nothing for an invalid row or when fewer than three stops exist, so two always remain. The
// stop that moves into the freed row becomes selected, or the new last one: removing row 2 of
// three selects row 1.
void remove_color_stop(Controls& c, int row) {
    if (!valid_color_row(c, row) || c.color_stops.size() < 3) {
        return;
    }
    // Erasing shifts the rows after it, so `picker_stop` could name a different stop. The dialog
    // is disowned and closed first; colors it has already previewed stay in the list.
    if (c.picker_stop >= 0) {
        c.picker_stop = -1;
        accept_open_color_dialog();
    }
    c.color_stops.erase(c.color_stops.begin() + row);
    c.current_color_stop = std::min(row, static_cast<int>(c.color_stops.size()) - 1);
    c.current_opacity_stop = -1;
    c.sync();
    report(c, true);
}

// Needs no step of its own for the color dialog: color rows do not shift, and since an opacity
// stop is now selected, the sync below closes an open dialog and its color is still committed.
void remove_opacity_stop(Controls& c, int row) {
    if (!valid_opacity_row(c, row) || c.opacity_stops.size() < 3) {
        return;
    }
    c.opacity_stops.erase(c.opacity_stops.begin() + row);
    c.current_opacity_stop = std::min(row, static_cast<int>(c.opacity_stops.size()) - 1);
    c.current_color_stop = -1;
    c.sync();
    report(c, true);
}

// Connects the stop editor and the stop fields to the lists. The handlers hold the controls by
// reference, so the destructor must cut each of them off.
void install_stop_editing(Controls& c) {
    GradientStopsEditorWidget& editor = *c.stops_editor;
    // Selecting a stop redraws the fields but reports nothing, as the gradient itself has not
    // changed.
    editor.on_current_row_changed = [&c](int row) {
        c.current_color_stop = row;
        c.current_opacity_stop = -1;
        c.sync();
    };
    editor.on_current_opacity_row_changed = [&c](int row) {
        c.current_opacity_stop = row;
        c.current_color_stop = -1;
        c.sync();
    };
    // The row is selected and synced before the dialog opens, because sync_controls closes a
    // dialog whose stop is not the selected one. The same sync closes a dialog still open for
    // another stop.
    editor.on_stop_activated = [&c](int row) {
        if (!valid_color_row(c, row)) {
            return;
        }
        c.current_color_stop = row;
        c.current_opacity_stop = -1;
        c.sync();
        open_stop_color_dialog(c, row);
    };
    // The list is not re-sorted when a stop passes another, so the row stays valid for the whole
    // drag; value() sorts a copy instead. Each move is an unfinished edit.
    editor.on_stop_moved = [&c](int row, int percent) {
        if (valid_color_row(c, row)) {
            c.color_stops[static_cast<std::size_t>(row)].location =
                static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
            c.sync();
            report(c, false);
        }
    };
    editor.on_opacity_stop_moved = [&c](int row, int percent) {
        if (valid_opacity_row(c, row)) {
            c.opacity_stops[static_cast<std::size_t>(row)].location =
                static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
            c.sync();
            report(c, false);
        }
    };
    // Also selects the stop the midpoint belongs to, so the midpoint field shows the value being
    // dragged. The limits of 5 and 95 match the range of that field.
    editor.on_color_midpoint_moved = [&c](int row, int percent) {
        if (valid_color_row(c, row)) {
            c.color_stops[static_cast<std::size_t>(row)].midpoint =
                static_cast<float>(std::clamp(percent, 5, 95)) / 100.0f;
            c.current_color_stop = row;
            c.current_opacity_stop = -1;
            c.sync();
            report(c, false);
        }
    };
    editor.on_opacity_midpoint_moved = [&c](int row, int percent) {
        if (valid_opacity_row(c, row)) {
            c.opacity_stops[static_cast<std::size_t>(row)].midpoint =
                static_cast<float>(std::clamp(percent, 5, 95)) / 100.0f;
            c.current_opacity_stop = row;
            c.current_color_stop = -1;
            c.sync();
            report(c, false);
        }
    };
    editor.on_stop_color_picked = [&c](int row, QColor color) {
        if (valid_color_row(c, row) && color.isValid()) {
            c.color_stops[static_cast<std::size_t>(row)].color = rgb_of(color);
            c.sync();
            report(c, true);
        }
    };
    // Takes only location and color from the editor's stop. The new stop goes to the end of the
    // list whatever its location, so existing rows keep their numbers, and its row is returned to
    // the editor.
    editor.on_stop_added = [&c](velmor::GradientStop stop) {
        velmor::GradientColorStop added;
        added.location = std::clamp(stop.location, 0.0f, 1.0f);
        added.color = stop.color;
        added.midpoint = 0.5f;
        added.kind = velmor::GradientColorStopKind::color;
        added.intensity = 0.0f;
        c.color_stops.push_back(added);
        c.current_color_stop = static_cast<int>(c.color_stops.size()) - 1;
        c.current_opacity_stop = -1;
        c.sync();
        report(c, true);
        return static_cast<int>(c.color_stops.size()) - 1;
    };
    // Appended and returned like a color stop, with location and opacity limited to 0 through 1
    // and a centered midpoint.
    editor.on_opacity_stop_added = [&c](velmor::GradientAlphaStop stop) {
        c.opacity_stops.push_back({std::clamp(stop.location, 0.0f, 1.0f), std::clamp(stop.opacity, 0.0f, 1.0f), 0.5f});
        c.current_opacity_stop = static_cast<int>(c.opacity_stops.size()) - 1;
        c.current_color_stop = -1;
        c.sync();
        report(c, true);
        return static_cast<int>(c.opacity_stops.size()) - 1;
    };
    editor.on_stop_removed = [&c](int row) { remove_color_stop(c, row); };
    editor.on_opacity_stop_removed = [&c](int row) { remove_opacity_stop(c, row); };

    // The connections are bound to this object, so destroying it with the controls disconnects
    // them even if the widgets live on.
    QObject* context_object = c.connections.get();
    QObject::connect(c.location_spin, &QSpinBox::valueChanged, context_object, [&c](int v) {
        if (c.syncing) {
            return;
        }
        const float p = static_cast<float>(std::clamp(v, 0, 100)) / 100.0f;
        // Only one of the two selection indexes is valid at a time, so the field edits whichever
        // kind of stop is selected.
        if (valid_color_row(c, c.current_color_stop)) {
            c.color_stops[static_cast<std::size_t>(c.current_color_stop)].location = p;
        } else if (valid_opacity_row(c, c.current_opacity_stop)) {
            c.opacity_stops[static_cast<std::size_t>(c.current_opacity_stop)].location = p;
        }
        c.sync();
        report(c, false);
    });
    QObject::connect(c.midpoint_spin, &QSpinBox::valueChanged, context_object, [&c](int v) {
        // The enabled state, set by sync_controls, stands for having an earlier stop; without one
        // there is no span whose midpoint could move.
        if (c.syncing || !c.midpoint_spin->isEnabled()) {
            return;
        }
        const float m = static_cast<float>(std::clamp(v, 5, 95)) / 100.0f;
        if (valid_color_row(c, c.current_color_stop)) {
            c.color_stops[static_cast<std::size_t>(c.current_color_stop)].midpoint = m;
        } else if (valid_opacity_row(c, c.current_opacity_stop)) {
            c.opacity_stops[static_cast<std::size_t>(c.current_opacity_stop)].midpoint = m;
        }
        c.sync();
        report(c, false);
    });
    QObject::connect(c.opacity_spin, &QSpinBox::valueChanged, context_object, [&c](int v) {
        if (c.syncing || !valid_opacity_row(c, c.current_opacity_stop)) {
            return;
        }
        c.opacity_stops[static_cast<std::size_t>(c.current_opacity_stop)].opacity =
            static_cast<float>(std::clamp(v, 0, 100)) / 100.0f;
        c.sync();
        report(c, false);
    });
    // `textEdited` fires for the user's typing but not for the setText in sync_controls, so the
    // property marks text that really was typed.
    QObject::connect(c.hex_edit, &QLineEdit::textEdited, context_object,
                     [&c] { c.hex_edit->setProperty("appearanceUserTyped", true); });
    QObject::connect(c.hex_edit, &QLineEdit::editingFinished, context_object, [&c] {
        // The mark is read and cleared before the early return, so that typing in one edit is not
        // counted for a later one.
        const bool typed = c.hex_edit->property("appearanceUserTyped").toBool();
        c.hex_edit->setProperty("appearanceUserTyped", false);
        if (c.syncing || !valid_color_row(c, c.current_color_stop)) {
            return;
        }
        QString text = c.hex_edit->text().trimmed();
        // Six digits may be entered without the sign, so "ff8800" becomes "#ff8800". Other text
        // goes to Qt unchanged, which also understands color names such as "red".
        if (!text.startsWith(QLatin1Char('#')) && text.size() == 6) {
            text.prepend(QLatin1Char('#'));
        }
        const QColor color = QColor::fromString(text);
        if (!color.isValid()) {
            // Text that is no color is replaced by the stop's current one, and nothing is
            // reported.
            c.sync();
            return;
        }
        c.color_stops[static_cast<std::size_t>(c.current_color_stop)].color = rgb_of(color);
        c.sync();
        // Leaving the field without typing still reports the color but does not record the
        // gradient's key.
        if (typed) {
            record_gradient_key(c);
        }
        report(c, true);
    });
    QObject::connect(c.swatch_button, &QPushButton::clicked, context_object,
                     [&c] { open_stop_color_dialog(c, c.current_color_stop); });
    // Adds a copy of the selected stop a tenth further along and selects it: 0.5 gives 0.6, and
    // 0.95 stops at 1.0. The kind follows the selection, and the fixed starting values count only
    // when the list is empty.
    QObject::connect(c.add_stop_button, &QPushButton::clicked, context_object, [&c] {
        if (c.current_opacity_stop < 0) {
            velmor::GradientColorStop added{0.5f, {255, 255, 255}, 0.5f, velmor::GradientColorStopKind::color, 0.0f};
            if (!c.color_stops.empty()) {
                added = c.color_stops[static_cast<std::size_t>(
                    std::clamp(c.current_color_stop, 0, static_cast<int>(c.color_stops.size()) - 1))];
                added.location = std::min(added.location + 0.1f, 1.0f);
            }
            c.color_stops.push_back(added);
            c.current_color_stop = static_cast<int>(c.color_stops.size()) - 1;
            c.current_opacity_stop = -1;
        } else {
            velmor::GradientAlphaStop added{0.5f, 1.0f, 0.5f};
            if (!c.opacity_stops.empty()) {
                added = c.opacity_stops[static_cast<std::size_t>(
                    std::min(c.current_opacity_stop, static_cast<int>(c.opacity_stops.size()) - 1))];
                added.location = std::min(added.location + 0.1f, 1.0f);
            }
            c.opacity_stops.push_back(added);
            c.current_opacity_stop = static_cast<int>(c.opacity_stops.size()) - 1;
            c.current_color_stop = -1;
        }
        c.sync();
        report(c, true);
    });
    QObject::connect(c.remove_stop_button, &QPushButton::clicked, context_object, [&c] {
        if (c.current_opacity_stop < 0) {
            if (!c.color_stops.empty()) {
                remove_color_stop(c, std::clamp(c.current_color_stop, 0, static_cast<int>(c.color_stops.size()) - 1));
            }
        } else if (!c.opacity_stops.empty()) {
            remove_opacity_stop(c, std::min(c.current_opacity_stop, static_cast<int>(c.opacity_stops.size()) - 1));
        }
    });
}

// Swaps in the preset's colors and keeps the angle, scale, style and other settings outside the
// definition, because it starts from value(). Foreground and background of the context are passed
// along to resolve the preset. Loading is silent, so the key is recorded and the final change
// announced here, in that order.
void apply_preset(Controls& c, const GradientLibraryEntry& entry) {
    velmor::LayerStyleGradient g = c.value();
    g.definition = resolved_gradient_definition(entry.definition, c.context->foreground, c.context->background);
    c.load(g);
    record_gradient_key(c);
    if (c.on_changed) {
        c.on_changed(true);
    }
}

QSpinBox* plain_spin(QWidget* parent, const QString& name, int minimum, int maximum, int width, bool percent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    if (percent) {
        spin->setSuffix(percent_suffix());
    }
    configure_dialog_spinbox(spin, width);
    return spin;
}

QHBoxLayout* row_layout(QWidget* row, int spacing) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// The editor belongs to its Qt parent and may outlive the controls that its callbacks refer to, so
// each callback set in install_stop_editing is cleared; one added there needs a line here. The
// other widgets' handlers end with `connections`.
LayerStyleGradientControls::~LayerStyleGradientControls() {
    if (auto* editor = static_cast<GradientStopsEditorWidget*>(editor_guard.data())) {
        editor->on_current_row_changed = nullptr;
        editor->on_current_opacity_row_changed = nullptr;
        editor->on_stop_activated = nullptr;
        editor->on_stop_moved = nullptr;
        editor->on_opacity_stop_moved = nullptr;
        editor->on_color_midpoint_moved = nullptr;
        editor->on_opacity_midpoint_moved = nullptr;
        editor->on_stop_color_picked = nullptr;
        editor->on_stop_added = nullptr;
        editor->on_opacity_stop_added = nullptr;
        editor->on_stop_removed = nullptr;
        editor->on_opacity_stop_removed = nullptr;
    }
}

// Starts from the loaded gradient and overwrites what the controls can edit. The widgets hold
// whole numbers, so a loaded angle of 33.4 comes back as 33 even if nobody touched it.
velmor::LayerStyleGradient LayerStyleGradientControls::value() const {
    velmor::LayerStyleGradient g = gradient;
    velmor::GradientDefinition& d = g.definition;
    d.form = static_cast<velmor::GradientForm>(form_combo->currentData().toInt());
    // Integer division cuts the fraction: 33 percent gives 1351, not 1351.68. Loading 1351
    // computes 32.98 and rounds to 33 again, so the shown percent does not drift.
    d.smoothness = static_cast<std::uint16_t>(smoothness_spin->value() * 4096 / 100);
    d.noise.seed = static_cast<std::uint32_t>(seed_spin->value());
    d.noise.roughness = static_cast<std::uint16_t>(roughness_spin->value() * 4096 / 100);
    d.noise.transparency = transparency_check->isChecked();
    d.noise.restrict_colors = restrict_colors_check->isChecked();
    d.noise.color_model = static_cast<velmor::GradientNoiseColorModel>(color_model_combo->currentData().toInt());
    for (std::size_t n = 0; n < 4; ++n) {
        d.noise.minimum[n] = static_cast<std::uint16_t>(channel_minimum_spins[n]->value());
        d.noise.maximum[n] = static_cast<std::uint16_t>(channel_maximum_spins[n]->value());
    }
    g.type = static_cast<velmor::LayerStyleGradientType>(style_combo->currentData().toInt());
    g.reverse = reverse_check->isChecked();
    g.dither = dither_check->isChecked();
    g.align_with_layer = align_check->isChecked();
    g.interpolation = static_cast<velmor::GradientInterpolationMethod>(method_combo->currentData().toInt());
    g.angle_degrees = static_cast<float>(angle_spin->value());
    g.scale = static_cast<float>(scale_spin->value()) / 100.0f;
    g.offset_x_percent = static_cast<float>(offset_x_spin->value());
    g.offset_y_percent = static_cast<float>(offset_y_spin->value());
    // The returned stops are sorted by location, while the working lists keep their own order
    // because selection and dialog refer to rows. An empty list is replaced by the default
    // gradient's stops.
    const velmor::LayerStyleGradient fallback = default_layer_style_gradient();
    d.color_stops = sorted_stops(color_stops.empty() ? fallback.definition.color_stops : color_stops);
    d.alpha_stops = sorted_stops(opacity_stops.empty() ? fallback.definition.alpha_stops : opacity_stops);
    return g;
}

// Closes the stop's color dialog if one is running. With `forget` its answer is dropped without a
// report, so the flag has to be cleared before the dialog closes; otherwise the color is committed
// as a final change.
void LayerStyleGradientControls::close_stop_color_picker(bool forget) {
    if (picker_stop < 0) {
        return;
    }
    if (forget) {
        picker_stop = -1;
    }
    accept_open_color_dialog();
}

// Creates the rows in display order, then installs sync and load, connects the signals and loads
// `gradient`. The context is kept by address and must outlive the controls. The handlers refer to
// the heap object itself, so moving the returned pointer does not disturb them.
std::unique_ptr<LayerStyleGradientControls> make_gradient_controls(
    LayerStyleGradientContext& context, QFormLayout* form, QWidget* parent, const QString& prefix,
    const velmor::LayerStyleGradient& gradient, const QString& color_dialog_title, bool shape_burst) {
    auto controls = std::make_unique<LayerStyleGradientControls>();
    Controls& c = *controls;
    c.connections = std::make_unique<QObject>();
    c.context = &context;
    c.prefix = prefix;
    c.color_dialog_title = color_dialog_title;
    // The prefix keeps the object names of several gradient groups apart.
    const auto name = [&](const char* suffix) { return prefix + QLatin1String(suffix); };

    auto* preset = new QPushButton(QObject::tr("Preset..."), parent);
    preset->setObjectName(name("PresetButton"));
    // Without a library the button is disabled, and its click is not connected further down.
    preset->setEnabled(context.gradient_library != nullptr);
    form->addRow(QObject::tr("Preset:"), preset);

    c.form_combo = new QComboBox(parent);
    c.form_combo->setObjectName(name("FormCombo"));
    // The numbers given as item data are cast to and from the enum by load_controls and value(),
    // so they must match its values; the order and text of the items are free. The same holds for
    // the other combos.
    c.form_combo->addItem(QObject::tr("Solid"), 0);
    c.form_combo->addItem(QObject::tr("Noise"), 1);
    form->addRow(QObject::tr("Gradient Type:"), c.form_combo);

    c.stops_row = new QWidget(parent);
    auto* stops_layout = new QVBoxLayout(c.stops_row);
    stops_layout->setContentsMargins(0, 0, 0, 0);
    stops_layout->setSpacing(6);
    c.stops_editor = new GradientStopsEditorWidget(c.stops_row);
    // The destructor reaches the editor through this guard and not through `stops_editor`, as the
    // editor may be gone first.
    c.editor_guard = c.stops_editor;
    c.stops_editor->setObjectName(name("StopsEditor"));
    c.stops_editor->set_opacity_track_enabled(true);
    stops_layout->addWidget(c.stops_editor);
    form->addRow(QObject::tr("Gradient:"), c.stops_row);

    c.selected_stop_row = new QWidget(parent);
    c.selected_stop_row->setObjectName(name("SelectedStopRow"));
    QHBoxLayout* selected = row_layout(c.selected_stop_row, 8);
    selected->addWidget(new QLabel(QObject::tr("Location:"), c.selected_stop_row));
    c.location_spin = plain_spin(c.selected_stop_row, name("StopLocationSpin"), 0, 100, 64, true);
    selected->addWidget(c.location_spin);
    // The color fields and the opacity fields share this row, and sync_controls shows the ones
    // that fit the selected stop.
    c.color_label = new QLabel(QObject::tr("Color:"), c.selected_stop_row);
    selected->addWidget(c.color_label);
    c.hex_edit = new QLineEdit(c.selected_stop_row);
    c.hex_edit->setObjectName(name("StopHexEdit"));
    c.hex_edit->setFixedWidth(72);
    c.hex_edit->setMaxLength(7);
    selected->addWidget(c.hex_edit);
    c.swatch_button = new QPushButton(c.selected_stop_row);
    c.swatch_button->setObjectName(name("StopSwatchButton"));
    c.swatch_button->setFixedSize(34, 24);
    c.swatch_button->setToolTip(QObject::tr("Choose Color..."));
    selected->addWidget(c.swatch_button);
    c.opacity_label = new QLabel(QObject::tr("Opacity:"), c.selected_stop_row);
    selected->addWidget(c.opacity_label);
    c.opacity_spin = plain_spin(c.selected_stop_row, name("StopOpacitySpin"), 0, 100, 64, true);
    selected->addWidget(c.opacity_spin);
    selected->addStretch(1);
    form->addRow(QString(), c.selected_stop_row);

    c.midpoint_row = new QWidget(parent);
    QHBoxLayout* midpoint = row_layout(c.midpoint_row, 8);
    c.midpoint_label = new QLabel(QObject::tr("Midpoint:"), c.midpoint_row);
    midpoint->addWidget(c.midpoint_label);
    c.midpoint_spin = plain_spin(c.midpoint_row, name("StopMidpointSpin"), 5, 95, 64, true);
    midpoint->addWidget(c.midpoint_spin);
    c.stop_buttons = new QWidget(c.midpoint_row);
    QHBoxLayout* buttons = row_layout(c.stop_buttons, 6);
    c.add_stop_button = new QPushButton(QObject::tr("Add Stop"), c.stop_buttons);
    c.add_stop_button->setObjectName(name("AddStopButton"));
    c.remove_stop_button = new QPushButton(QObject::tr("Remove Stop"), c.stop_buttons);
    c.remove_stop_button->setObjectName(name("RemoveStopButton"));
    buttons->addWidget(c.add_stop_button);
    buttons->addWidget(c.remove_stop_button);
    midpoint->addWidget(c.stop_buttons);
    midpoint->addStretch(1);
    form->addRow(QString(), c.midpoint_row);

    c.smoothness_spin = add_slider_spin_row(form, parent, QObject::tr("Smoothness:"), name("SmoothnessSpin"), 0, 100,
                                            100, percent_suffix(), 72, std::numeric_limits<int>::max());
    // The helper returns only the spin box, but hiding the row needs the widget around it. It is
    // taken from the form's last row, so this must run before another row is added.
    c.smoothness_row = form->itemAt(form->rowCount() - 1, QFormLayout::FieldRole)->widget();

    // The noise settings sit in one panel with its own form, so a single call shows or hides all
    // of them.
    c.noise_panel = new QWidget(parent);
    auto* noise = new QFormLayout(c.noise_panel);
    noise->setContentsMargins(0, 0, 0, 0);
    c.seed_spin = plain_spin(c.noise_panel, name("NoiseSeedSpin"), 0, 2147483647, 92, false);
    noise->addRow(QObject::tr("Seed:"), c.seed_spin);
    c.roughness_spin = plain_spin(c.noise_panel, name("NoiseRoughnessSpin"), 0, 100, 92, true);
    noise->addRow(QObject::tr("Roughness:"), c.roughness_spin);
    c.color_model_combo = new QComboBox(c.noise_panel);
    c.color_model_combo->setObjectName(name("NoiseColorModelCombo"));
    c.color_model_combo->addItem(QStringLiteral("RGB"), 0);
    c.color_model_combo->addItem(QStringLiteral("HSB"), 1);
    c.color_model_combo->addItem(QStringLiteral("Lab"), 2);
    noise->addRow(QObject::tr("Color Model:"), c.color_model_combo);
    c.transparency_check = new QCheckBox(QObject::tr("Add Transparency"), c.noise_panel);
    c.transparency_check->setObjectName(name("NoiseTransparencyCheck"));
    noise->addRow(QString(), c.transparency_check);
    c.restrict_colors_check = new QCheckBox(QObject::tr("Restrict Colors"), c.noise_panel);
    c.restrict_colors_check->setObjectName(name("NoiseRestrictColorsCheck"));
    noise->addRow(QString(), c.restrict_colors_check);
    // Names and labels count the channels from 1, the arrays from 0.
    for (int n = 1; n <= 4; ++n) {
        auto* range = new QWidget(c.noise_panel);
        QHBoxLayout* layout = row_layout(range, 6);
        QSpinBox* minimum =
            plain_spin(range, prefix + QStringLiteral("NoiseChannel%1MinimumSpin").arg(n), 0, 100, 64, true);
        auto* to = new QLabel(QObject::tr("to"), range);
        to->setProperty(kScrubLabelExemptProperty, true);
        QSpinBox* maximum =
            plain_spin(range, prefix + QStringLiteral("NoiseChannel%1MaximumSpin").arg(n), 0, 100, 64, true);
        layout->addWidget(minimum);
        layout->addWidget(to);
        layout->addWidget(maximum);
        layout->addStretch(1);
        noise->addRow(QObject::tr("Channel %1 Range:").arg(n), range);
        c.channel_minimum_spins[static_cast<std::size_t>(n - 1)] = minimum;
        c.channel_maximum_spins[static_cast<std::size_t>(n - 1)] = maximum;
    }
    form->addRow(QString(), c.noise_panel);

    auto* checks = new QWidget(parent);
    QHBoxLayout* checks_layout = row_layout(checks, 12);
    c.reverse_check = new QCheckBox(QObject::tr("Reverse"), checks);
    c.reverse_check->setObjectName(name("ReverseCheck"));
    c.dither_check = new QCheckBox(QObject::tr("Dither"), checks);
    c.dither_check->setObjectName(name("DitherCheck"));
    c.align_check = new QCheckBox(QObject::tr("Align with Layer"), checks);
    c.align_check->setObjectName(name("AlignCheck"));
    checks_layout->addWidget(c.reverse_check);
    checks_layout->addWidget(c.dither_check);
    checks_layout->addWidget(c.align_check);
    checks_layout->addStretch(1);
    form->addRow(QString(), checks);

    c.method_combo = new QComboBox(parent);
    c.method_combo->setObjectName(name("InterpolationCombo"));
    c.method_combo->addItem(QObject::tr("Classic"), 0);
    c.method_combo->addItem(QObject::tr("Perceptual"), 1);
    c.method_combo->addItem(QObject::tr("Linear", "gradient interpolation"), 2);
    c.method_combo->addItem(QObject::tr("Smooth", "gradient interpolation"), 3);
    c.method_combo->addItem(QObject::tr("Stripes", "gradient interpolation"), 4);
    form->addRow(QObject::tr("Method:"), c.method_combo);

    c.style_combo = new QComboBox(parent);
    c.style_combo->setObjectName(name("StyleCombo"));
    c.style_combo->addItem(QObject::tr("Linear"), 0);
    c.style_combo->addItem(QObject::tr("Radial"), 1);
    c.style_combo->addItem(QObject::tr("Angle", "gradient style"), 2);
    c.style_combo->addItem(QObject::tr("Reflected"), 3);
    c.style_combo->addItem(QObject::tr("Diamond"), 4);
    // Offered only on request. Without it, a loaded gradient of type 5 finds no item and shows as
    // Linear.
    if (shape_burst) {
        c.style_combo->addItem(QObject::tr("Shape Burst"), 5);
    }
    form->addRow(QObject::tr("Style:"), c.style_combo);

    c.angle_spin = add_angle_spin_row(form, parent, QObject::tr("Angle:"), name("AngleSpin"), -180, 180, 90);
    c.scale_spin = add_slider_spin_row(form, parent, QObject::tr("Scale:"), name("ScaleSpin"), 1, 1000, 100,
                                       percent_suffix(), 72, std::numeric_limits<int>::max());
    c.offset_x_spin = add_slider_spin_row(form, parent, QObject::tr("Horizontal Offset:"), name("OffsetXSpin"), -100,
                                          100, 0, percent_suffix(), 72, std::numeric_limits<int>::max());
    c.offset_y_spin = add_slider_spin_row(form, parent, QObject::tr("Vertical Offset:"), name("OffsetYSpin"), -100, 100,
                                          0, percent_suffix(), 72, std::numeric_limits<int>::max());
    c.reset_alignment_button = new QPushButton(QObject::tr("Reset Alignment"), parent);
    c.reset_alignment_button->setObjectName(name("ResetAlignmentButton"));
    form->addRow(QString(), c.reset_alignment_button);

    // Both must be set before the first load below, since load_controls itself goes through
    // `sync`.
    c.sync = [&c] { sync_controls(c); };
    c.load = [&c](const velmor::LayerStyleGradient& g) { load_controls(c, g); };
    install_stop_editing(c);

    QObject* context_object = c.connections.get();
    if (context.gradient_library != nullptr) {
        QObject::connect(preset, &QPushButton::clicked, context_object, [&c, preset] {
            // The popup either applies a picked preset directly or opens the manager, which starts
            // from the gradient as currently edited.
            GradientLibrary* library = c.context->gradient_library;
            show_gradient_preset_popup(
                preset, *library, [&c](const GradientLibraryEntry& entry) { apply_preset(c, entry); },
                [&c, library] {
                    const QString id =
                        request_gradient_manager(c.context->dialog, *library, QString(), c.value().definition);
                    // The manager answers with an id, which is looked up in the library after it
                    // closes. An empty or unknown id changes nothing.
                    for (const GradientLibraryEntry& entry : library->entries()) {
                        if (!id.isEmpty() && entry.id == id) {
                            apply_preset(c, entry);
                            return;
                        }
                    }
                });
        });
    }
    // The rows are switched even during a load, while the report is held back then. Choices made
    // in one step, such as combos and check boxes, count as finished edits.
    QObject::connect(c.form_combo, &QComboBox::currentIndexChanged, context_object, [&c] {
        set_solid_visibility(c, c.form_combo->currentData().toInt());
        report(c, true);
    });
    for (QCheckBox* check :
         {c.reverse_check, c.dither_check, c.align_check, c.transparency_check, c.restrict_colors_check}) {
        QObject::connect(check, &QCheckBox::toggled, context_object, [&c] { report(c, true); });
    }
    for (QComboBox* combo : {c.method_combo, c.style_combo, c.color_model_combo}) {
        QObject::connect(combo, &QComboBox::currentIndexChanged, context_object, [&c] { report(c, true); });
    }
    // Spin box changes come one step at a time, so they are reported as unfinished.
    for (QSpinBox* spin : {c.angle_spin, c.scale_spin, c.smoothness_spin, c.seed_spin, c.roughness_spin,
                           c.offset_x_spin, c.offset_y_spin}) {
        QObject::connect(spin, &QSpinBox::valueChanged, context_object, [&c] { report(c, false); });
    }
    for (std::size_t n = 0; n < 4; ++n) {
        QSpinBox* minimum = c.channel_minimum_spins[n];
        QSpinBox* maximum = c.channel_maximum_spins[n];
        // Keeps minimum at or below maximum by pushing the other end along. Raising the minimum to
        // 70 with a maximum of 40 sets the maximum to 70; its own handler then finds 70 not above
        // 70 and pushes nothing back, so the two cannot loop.
        QObject::connect(minimum, &QSpinBox::valueChanged, context_object, [&c, maximum](int v) {
            if (maximum->value() < v) {
                maximum->setValue(v);
            }
            report(c, false);
        });
        QObject::connect(maximum, &QSpinBox::valueChanged, context_object, [&c, minimum](int v) {
            if (minimum->value() > v) {
                minimum->setValue(v);
            }
            report(c, false);
        });
    }
    // Each offset that really changes first reports an unfinished edit; the last call finishes
    // them, and it is sent even if both were already 0.
    QObject::connect(c.reset_alignment_button, &QPushButton::clicked, context_object, [&c] {
        c.offset_x_spin->setValue(0);
        c.offset_y_spin->setValue(0);
        report(c, true);
    });

    // Runs after the connections so that the linked channel ranges already apply to the first
    // values. Nothing is reported, because load_controls holds reports back.
    c.load(gradient);
    return controls;
}

}  // namespace velmor::ui::layer_style_detail
