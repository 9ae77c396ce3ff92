// The Export for Web dialog's other reactions: animation playback in the
// result pane, presets, the coupled size fields and the pixel-art factor,
// which groups show for the format, the compare layout with its shared
// view and zoom, Reset, Save with a pending accept, and the first-show
// sizing of the controls column.

#include <QLocale>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/ui_text_size.h"
#include "ui/web_export/web_export_dialog_p.h"
#include "ui/web_export/web_export_pane.h"

namespace velmor::ui {

namespace {

// Halves go away from zero, so 112.5 becomes 113.
[[nodiscard]] int round_half_away(double value) { return static_cast<int>(std::lround(value)); }

// Upper limit in pixels for either side; results of the size arithmetic are clamped to 1 up to
// this.
constexpr int kMaxSide = 100000;

}  // namespace

// ---- Playback.

int WebExportDialogRun::frame_delay(int index) const {
    if (current_result.has_value() && index >= 0 &&
        index < static_cast<int>(current_result->frame_delays_ms.size())) {
        const int delay = current_result->frame_delays_ms[static_cast<std::size_t>(index)];
        // Very short delays play at 100 ms, as browsers commonly do: 10 becomes 100 while 20 stays
        // 20. This also keeps a delay of 0 from running the timer without pause.
        return delay < 20 ? 100 : delay;
    }
    // An index without a recorded delay gets the same 100 ms, so the timer and the frame label
    // have a usable value.
    return 100;
}

// Drops the decoded results along with the timer, so later calls to show_frame and playback_step
// return early. The wish to play and frame_index are kept, and the panes keep their last pictures.
void WebExportDialogRun::stop_playback() {
    playback_timer->stop();
    current_result.reset();
    current_result_key.clear();
    reduced_results[0].reset();
    reduced_results[1].reset();
    playback_controls->hide();
    result_pane->setProperty("webExportFrameIndex", QVariant());
    result_pane->setProperty("webExportFrameCount", 0U);
    result_pane->setProperty("webExportPlaying", false);
}

void WebExportDialogRun::show_frame(int index) {
    if (!current_result.has_value() || current_result->frames.empty()) {
        return;
    }
    const int n = static_cast<int>(current_result->frames.size());
    // The index is clamped, so one left over from a longer animation lands on the last frame.
    frame_index = std::clamp(index, 0, n - 1);
    const auto i = static_cast<std::size_t>(frame_index);
    // There can be fewer original frames than encoded ones; the rest are then compared with the
    // still original.
    const QImage reference =
        i < current_result->original_frames.size() ? current_result->original_frames[i] : current_result->original;
    result_pane->set_images(reference, current_result->frames[i]);
    // The null result makes this pane fall back to the original whatever its view mode.
    original_pane->set_images(reference, QImage());
    result_pane->setProperty("webExportFrameIndex", static_cast<unsigned>(frame_index));
    result_pane->setProperty("webExportFrameCount", static_cast<unsigned>(n));
    // isHidden tells whether the pane was hidden explicitly, so this also works before the dialog
    // is on screen. One test is enough because update_compare_layout shows and hides both reduced
    // panes together.
    if (!half_pane->isHidden()) {
        sync_reduced_frame(half_pane);
        sync_reduced_frame(quarter_pane);
    }
    // People count from 1 and the delay is given in seconds: index 0 with 100 ms in a result of 12
    // frames reads "Frame 1 of 12 (0.10 s)", with the decimal sign of the locale.
    frame_label->setText(web_export_text("Frame %1 of %2 (%3 s)")
                             .arg(frame_index + 1)
                             .arg(n)
                             .arg(QLocale().toString(frame_delay(frame_index) / 1000.0, 'f', 2)));
}

// Records the wish and the button text even when there is nothing to play; the timer needs a
// result with at least two frames.
void WebExportDialogRun::set_playing(bool on) {
    playing = on;
    play_button->setText(on ? web_export_text("Pause") : web_export_text("Play"));
    result_pane->setProperty("webExportPlaying", current_result.has_value() && on);
    if (on && current_result.has_value() && current_result->frames.size() > 1) {
        playback_timer->start(frame_delay(frame_index));
    } else {
        playback_timer->stop();
    }
}

void WebExportDialogRun::playback_step() {
    if (!current_result.has_value() || current_result->frames.size() <= 1) {
        return;
    }
    const int n = static_cast<int>(current_result->frames.size());
    int next = frame_index + 1;
    if (next >= n) {
        // Without looping, playback halts on the last frame and leaves it in view.
        if (!loop_check->isChecked()) {
            set_playing(false);
            return;
        }
        next = 0;
    }
    show_frame(next);
    // Started again for each step because every frame may have its own delay.
    playback_timer->start(frame_delay(next));
}

void WebExportDialogRun::play_clicked() {
    // At the end of an animation that doesn't loop, the next step would only stop again, so Play
    // starts over from the first frame. With 10 frames this applies at index 9.
    if (!playing && current_result.has_value() && !loop_check->isChecked() &&
        frame_index + 1 >= static_cast<int>(current_result->frames.size())) {
        show_frame(0);
    }
    set_playing(!playing);
}

void WebExportDialogRun::step_frame(int direction) {
    if (!current_result.has_value() || current_result->frames.empty()) {
        return;
    }
    const int n = static_cast<int>(current_result->frames.size());
    // Pauses first, so the timer doesn't move on from the frame the user has stepped to.
    set_playing(false);
    // Wraps at both ends. Adding n keeps the left side of the remainder from going negative: with
    // 5 frames, a step back from 0 gives (0 - 1 + 5) % 5 = 4.
    show_frame(direction < 0 ? (frame_index - 1 + n) % n : (frame_index + 1) % n);
}

void WebExportDialogRun::sync_reduced_frame(WebExportPane* pane) {
    const std::size_t slot = pane == half_pane ? 0 : 1;
    const std::optional<WebExportResult>& result = reduced_results[slot];
    if (!result.has_value() || result->frames.empty()) {
        // Nothing is decoded for this pane yet, so only the frame property is cleared and its
        // pictures stay as they are.
        pane->setProperty("webExportFrameIndex", QVariant());
        return;
    }
    const int n = static_cast<int>(result->frames.size());
    // The reduced result is encoded apart and may have fewer frames than the main one. The index
    // is limited locally, so frame 7 shows as 4 in a result of 5 and frame_index itself isn't
    // disturbed.
    const auto shown = static_cast<std::size_t>(std::min(n - 1, std::max(frame_index, 0)));
    const QImage reference =
        shown < result->original_frames.size() ? result->original_frames[shown] : result->original;
    pane->set_images(reference, result->frames[shown]);
    pane->setProperty("webExportFrameIndex", static_cast<unsigned>(shown));
}

void WebExportDialogRun::copy_delay(const AnimationRows& from) {
    if (syncing_delay) {
        return;
    }
    // Writing the other rows can raise their change signals and lead back here. The flag turns
    // those calls away, and settings_changed then runs once for the whole set instead of once per
    // row.
    syncing_delay = true;
    const int delay = animation_timing_delay_ms(from.timing);
    for (const AnimationRows& row : animation_rows) {
        if (&row != &from) {
            set_animation_timing_delay_ms(row.timing, delay);
        }
    }
    syncing_delay = false;
    settings_changed();
}

void WebExportDialogRun::copy_keep_earlier(const AnimationRows& from) {
    if (syncing_delay) {
        return;
    }
    // Shares the flag with copy_delay, so neither kind of copy can set off the other halfway
    // through.
    syncing_delay = true;
    const bool keep = from.timing.keep_earlier_frames_check->isChecked();
    for (const AnimationRows& row : animation_rows) {
        if (&row != &from) {
            row.timing.keep_earlier_frames_check->setChecked(keep);
        }
    }
    syncing_delay = false;
    settings_changed();
}

// ---- Presets.

std::optional<WebExportPreset> WebExportDialogRun::find_preset(const QString& key) const {
    if (key.startsWith(QLatin1String("b:"))) {
        bool ok = false;
        const int index = key.mid(2).toInt(&ok, 10);
        // A key whose number can't be read or lies outside the list yields no preset instead of
        // reading past the end.
        if (ok && index >= 0 && index < static_cast<int>(builtin_presets.size())) {
            return builtin_presets[static_cast<std::size_t>(index)];
        }
        return std::nullopt;
    }
    if (key.startsWith(QLatin1String("u:"))) {
        // Everything after the prefix is the name, so a user preset called "b:1" has the key
        // "u:b:1" and can't be taken for a built-in one.
        const QString name = key.mid(2);
        for (const WebExportPreset& preset : user_presets) {
            if (preset.name == name) {
                return preset;
            }
        }
    }
    return std::nullopt;
}

WebExportPreset WebExportDialogRun::normalised(WebExportPreset preset) const {
    // Fits a preset to what this document allows before it is compared or applied. Otherwise a
    // preset with animation could never match for a still picture, whose animate flags are off.
    if (!can_animate) {
        preset.settings.webp_animate = preset.settings.jxl_animate = false;
        preset.settings.png_animate = preset.settings.gif_animate = false;
    }
    // With nothing to convert the choice makes no difference, so a preset stored with it off
    // counts as on.
    if (!needs_srgb_conversion) {
        preset.settings.convert_to_srgb = true;
    }
    return preset;
}

// Selects the entry that agrees with the present settings. The first match wins unless the preset
// the user chose matches too: if entries 1 and 4 both match and 4 was chosen, 4 is selected. With
// no match the index is -1 and the box shows no selection.
void WebExportDialogRun::refresh_presets() {
    const WebExportSettings settings = read_settings();
    int winner = -1;
    for (int i = 0; i < preset_combo->count(); ++i) {
        const QString key = preset_combo->itemData(i).toString();
        const std::optional<WebExportPreset> preset = find_preset(key);
        if (!preset.has_value() || !web_export_preset_matches(normalised(*preset), settings, document_size)) {
            continue;
        }
        if (winner < 0) {
            winner = i;
        }
        if (key == chosen_preset_key) {
            winner = i;
            break;
        }
    }
    // The selection here only reflects the settings. Unblocked, it would announce a change of
    // index as if a preset had been picked.
    const bool blocked = preset_combo->blockSignals(true);
    preset_combo->setCurrentIndex(winner);
    preset_combo->blockSignals(blocked);
    // Only user presets can be deleted. With no selection the data is empty and the button is
    // disabled as well.
    preset_delete_button->setEnabled(preset_combo->currentData().toString().startsWith(QLatin1String("u:")));
}

void WebExportDialogRun::choose_preset(int index) {
    const QString key = preset_combo->itemData(index).toString();
    const std::optional<WebExportPreset> preset = find_preset(key);
    // Entries that carry no preset key are ignored, and so is an index of -1.
    if (!preset.has_value()) {
        return;
    }
    // Remembered so that refresh_presets prefers this entry if another preset has the same
    // settings.
    chosen_preset_key = key;
    apply_settings(apply_web_export_preset(normalised(*preset), read_settings(), document_size));
    settings_changed();
}

void WebExportDialogRun::save_preset() {
    const std::optional<WebExportPreset> current = find_preset(preset_combo->currentData().toString());
    // The name of a selected user preset is offered again, which makes overwriting it easy; a
    // built-in one leaves the field empty.
    const QString initial = current.has_value() && !current->builtin ? current->name : QString();
    const std::optional<QString> answer =
        request_text_input(dialog, QStringLiteral("webExportPresetNameDialog"), web_export_text("Save Preset"),
                           web_export_text("Preset name:"), initial);
    // The dialog may have gone while the name was being asked for, so its pointer is tested before
    // the answer and before any widget is used.
    if (dialog.isNull() || !answer.has_value() || answer->trimmed().isEmpty()) {
        return;
    }
    const QString name = answer->trimmed();
    WebExportPreset preset = make_web_export_preset(name, read_settings(), document_size);
    chosen_preset_key = QStringLiteral("u:") + name;
    const auto existing = std::find_if(user_presets.begin(), user_presets.end(),
                                       [&](const WebExportPreset& stored) { return stored.name == name; });
    // A preset of the same name is replaced in place and keeps its position in the list. Names are
    // compared exactly after trimming, so "Blog" and " Blog " are one preset while "blog" is
    // another.
    if (existing != user_presets.end()) {
        *existing = std::move(preset);
    } else {
        user_presets.push_back(std::move(preset));
    }
    save_web_export_user_presets(user_presets);
    // The box has to be filled before refresh_presets, which looks for the match among its
    // entries.
    fill_preset_combo();
    refresh_presets();
}

void WebExportDialogRun::delete_preset() {
    const QString key = preset_combo->currentData().toString();
    if (!key.startsWith(QLatin1String("u:"))) {
        return;
    }
    const QString name = key.mid(2);
    std::erase_if(user_presets, [&](const WebExportPreset& preset) { return preset.name == name; });
    save_web_export_user_presets(user_presets);
    // The key would otherwise name a preset that is gone. Once it is cleared, the first remaining
    // match is selected.
    chosen_preset_key.clear();
    fill_preset_combo();
    refresh_presets();
}

// ---- Size.

void WebExportDialogRun::set_size_fields(int width, int height, double scale) {
    // All three fields are written with their signals blocked. Otherwise writing the width would
    // start width_changed, which would rewrite the others from rounded values. The earlier
    // blocking states are restored, so a caller that had already blocked a field finds it still
    // blocked.
    const bool w = width_spin->blockSignals(true);
    const bool h = height_spin->blockSignals(true);
    const bool s = scale_spin->blockSignals(true);
    set_spin_value_unless_typing(width_spin, std::clamp(width, 1, kMaxSide));
    set_spin_value_unless_typing(height_spin, std::clamp(height, 1, kMaxSide));
    set_spin_value_unless_typing(scale_spin, scale);
    width_spin->blockSignals(w);
    height_spin->blockSignals(h);
    scale_spin->blockSignals(s);
}

void WebExportDialogRun::width_changed() {
    if (applying_settings) {
        return;
    }
    if (link_button->isChecked()) {
        const int width = width_spin->value();
        // With a 1600 x 900 document, a width of 800 gives 50 percent and a height of 450. The
        // height is worked out from the unrounded scale, not from the two decimals the field
        // shows. Very flat documents still get a height of at least 1.
        const double scale = width * 100.0 / std::max(1, document_size.width());
        const int height = std::clamp(round_half_away(std::max(1, document_size.height()) * scale / 100.0), 1, kMaxSide);
        set_size_fields(width, height, scale);
    }
    settings_changed();
}

void WebExportDialogRun::height_changed() {
    if (applying_settings) {
        return;
    }
    if (link_button->isChecked()) {
        const int height = height_spin->value();
        // The mirror of width_changed: for 1600 x 900, a height of 300 gives 33.33 percent and a
        // width of 533, and the entered height stays as it is.
        const double scale = height * 100.0 / std::max(1, document_size.height());
        const int width = std::clamp(round_half_away(std::max(1, document_size.width()) * scale / 100.0), 1, kMaxSide);
        set_size_fields(width, height, scale);
    }
    settings_changed();
}

void WebExportDialogRun::scale_changed() {
    if (applying_settings) {
        return;
    }
    const double scale = scale_spin->value();
    // Both sides come from the document size, never from the present fields, so repeated changes
    // don't pile up rounding. 1600 x 900 at 12.5 percent gives 200 x 113.
    const int width = std::clamp(round_half_away(std::max(1, document_size.width()) * scale / 100.0), 1, kMaxSide);
    const int height = std::clamp(round_half_away(std::max(1, document_size.height()) * scale / 100.0), 1, kMaxSide);
    set_size_fields(width, height, scale);
    settings_changed();
}

void WebExportDialogRun::link_toggled(bool checked) {
    // Runs for both states, because outside pixel art the scale field is usable only while the
    // sides are linked.
    apply_resample_mode();
    if (checked) {
        // Linking again keeps the width and derives height and scale from it, so a height entered
        // while unlinked is replaced.
        width_changed();
    }
}

void WebExportDialogRun::resample_changed() {
    if (applying_settings) {
        return;
    }
    // Must come before the size is written: a factor of 16 needs 1600 percent, which the ordinary
    // range ends short of at 1000.
    apply_resample_mode();
    if (resample_combo->currentData().toString() == QLatin1String("pixelArt")) {
        const int w = std::max(1, document_size.width());
        const int h = std::max(1, document_size.height());
        // Takes the whole factor nearest to the present width and applies it to both sides. A
        // document 100 wide with a width of 250 gets factor 3, so 300 pixels and 300 percent; a
        // width of 40 would round to 0 and is raised to 1.
        const int factor = std::clamp(round_half_away(static_cast<double>(width_spin->value()) / w), 1, 16);
        set_size_fields(w * factor, h * factor, factor * 100.0);
    }
    settings_changed();
}

void WebExportDialogRun::apply_resample_mode() {
    const bool pixel_art = resample_combo->currentData().toString() == QLatin1String("pixelArt");
    // A new range or fewer decimals can alter the value and signal it, which would start
    // scale_changed in the middle of the switch.
    const bool blocked = scale_spin->blockSignals(true);
    if (pixel_art) {
        scale_spin->setDecimals(0);
        // 100 to 1600 percent in steps of 100 corresponds to the factors 1 to 16 used in
        // resample_changed.
        scale_spin->setRange(100, 1600);
        scale_spin->setSingleStep(100);
    } else {
        scale_spin->setDecimals(2);
        scale_spin->setRange(1, 1000);
        scale_spin->setSingleStep(10);
    }
    scale_spin->blockSignals(blocked);
    // In pixel art the scale is the only way to set the size, so the two sides and the link are
    // locked. Otherwise the scale needs the link, since a single percentage can't describe two
    // independent sides.
    width_spin->setEnabled(!pixel_art);
    height_spin->setEnabled(!pixel_art);
    link_button->setEnabled(!pixel_art);
    scale_spin->setEnabled(pixel_art || link_button->isChecked());
}

// ---- Groups, layout, zoom.

void WebExportDialogRun::update_format_groups() {
    // Brings visibility and enabling in line with the present controls. It reads everything afresh
    // and changes no setting, so it can be called after any change.
    const WebExportFormat f = current_format();
    jpeg_group->setVisible(f == WebExportFormat::jpeg);
    webp_group->setVisible(f == WebExportFormat::webp);
    png_group->setVisible(f == WebExportFormat::png);
    gif_group->setVisible(f == WebExportFormat::gif);
    avif_group->setVisible(f == WebExportFormat::avif);
    jxl_group->setVisible(f == WebExportFormat::jxl);
    const auto enable_quality = [](QSpinBox* spin, bool on) {
        if (QWidget* row = spin->parentWidget()) {
            // Disabling the parent widget greys out the whole quality row and not just the number,
            // as quality doesn't apply to lossless output.
            row->setEnabled(on);
        }
    };
    enable_quality(webp_quality, !webp_lossless->isChecked());
    enable_quality(avif_quality, !avif_lossless->isChecked());
    enable_quality(jxl_quality, !jxl_lossless->isChecked());
    bool has_row = false;
    for (const AnimationRows& row : animation_rows) {
        const bool mine = row.format == f;
        has_row = has_row || mine;
        // Rows of other formats are hidden but keep their values.
        row.animate_check->setVisible(mine);
        row.timing.container->setVisible(mine);
        row.timing.explanation_label->setVisible(mine);
        row.timing.container->setEnabled(row.animate_check->isChecked());
    }
    // Formats without an animation row and documents that can't animate don't show the group at
    // all.
    animation_group->setVisible(has_row && can_animate);
    // JPEG has no alpha channel, so transparent areas must be filled with a colour.
    set_transparency_choice_forced_fill(transparency, f == WebExportFormat::jpeg);
    jpeg_background_info->setVisible(f == WebExportFormat::jpeg);
    thumbnail_check->setVisible(f == WebExportFormat::jpeg);
    const bool palette = png_colors->currentData().toString() == QLatin1String("palette");
    png_palette_box->setVisible(palette);
    png_note->setVisible(!palette);
    const bool png_animated = can_animate && png_animate->isChecked();
    // An animated PNG locks the colour choice and the palette but keeps both values, so they are
    // back when animation is switched off.
    png_colors->setEnabled(!png_animated);
    png_palette_box->setEnabled(!png_animated);
    png_animation_note->setVisible(png_animated);
    // GIF pixels are either opaque or fully transparent, which is what the note is for. It shows
    // for a palette PNG too, but not when that is animated, as the palette is then locked. When
    // transparency is filled, nothing is left to cut and the note is greyed out.
    transparency_cut_note->setVisible(f == WebExportFormat::gif ||
                                      (f == WebExportFormat::png && palette && !png_animated));
    transparency_cut_note->setEnabled(!transparency_choice_fills(transparency));
    png_palette.amount_spin->setEnabled(png_palette.dither_combo->currentData().toString() ==
                                        QLatin1String("diffusion"));
    gif_palette.amount_spin->setEnabled(gif_palette.dither_combo->currentData().toString() ==
                                        QLatin1String("diffusion"));
}

void WebExportDialogRun::update_compare_layout() {
    const int m = compare_mode();
    const bool two_columns = m == 1 || m == 3;
    const bool two_rows = m == 3;
    const int s = pane_grid->spacing();
    original_pane->setVisible(two_columns);
    half_pane->setVisible(two_rows);
    quarter_pane->setVisible(two_rows);
    for (WebExportPane* pane : {original_pane, result_pane, half_pane, quarter_pane}) {
        // The minimum is shared out so that the grid as a whole needs the same room in each mode.
        // With a spacing of 6, two columns get 147 each, and 147 + 6 + 147 is 300 again.
        pane->setMinimumSize(two_columns ? (300 - s) / 2 : 300, two_rows ? (420 - s) / 2 : 420);
    }
    pane_grid->setColumnStretch(0, two_columns ? 1 : 0);
    pane_grid->setRowStretch(1, two_rows ? 1 : 0);
    result_pane->show();
    // Only mode 0 splits the pane. In the others it shows just the encoded picture.
    result_pane->view_mode = m == 0 ? 0 : 2;
    result_pane->update();
    // Panes that were hidden missed the zoom and pan changes, since pane_zoom_changed passes them
    // over, so they take on the result pane's view as they appear.
    const ZoomableImagePreview::ViewState state = result_pane->view_state();
    for (WebExportPane* pane : {original_pane, half_pane, quarter_pane}) {
        if (!pane->isHidden()) {
            pane->set_view_state(state);
        }
    }
}

void WebExportDialogRun::pane_zoom_changed(WebExportPane* pane) {
    if (pane == result_pane) {
        // Done before the guard, because the result pane may be the one that has just received its
        // view from another pane, and the readout must follow then too.
        update_zoom_readout();
    }
    if (zoom_syncing || !pane->isVisible()) {
        return;
    }
    // Each set_view_state can report a change of its own. Without the flag the panes would keep
    // sending the view back and forth.
    zoom_syncing = true;
    const ZoomableImagePreview::ViewState state = pane->view_state();
    for (WebExportPane* other : {original_pane, result_pane, half_pane, quarter_pane}) {
        if (other != pane && other->isVisible()) {
            other->set_view_state(state);
        }
    }
    zoom_syncing = false;
}

void WebExportDialogRun::update_zoom_readout() {
    zoom_controls.zoom_label->setText(
        QStringLiteral("%1%").arg(result_pane->property("previewZoomPercent").toInt()));
    // The button shows the state of the pane here; a signal from it would look like a click on
    // Fit.
    const bool blocked = zoom_controls.fit->blockSignals(true);
    zoom_controls.fit->setChecked(result_pane->fit_mode());
    zoom_controls.fit->blockSignals(blocked);
}

void WebExportDialogRun::fit_controls_column() {
    for (QWidget* widget : controls->findChildren<QWidget*>()) {
        // Size hints depend on the font and style, which widgets may receive only when polished,
        // and layouts cache their hints. Both have to be renewed before anything is measured.
        widget->ensurePolished();
    }
    for (QLayout* layout : controls->findChildren<QLayout*>()) {
        layout->invalidate();
    }
    // Both boxes get the wider of the two hints, so their fields look alike when the format
    // changes.
    const int spin_width = std::max(avif_speed->sizeHint().width(), jxl_effort->sizeHint().width());
    avif_speed->setMinimumWidth(spin_width);
    jxl_effort->setMinimumWidth(spin_width);
    int need = preset_row->sizeHint().width();
    // Hidden groups are measured as well, so the column has room for each format and needn't
    // change width when another one is chosen.
    for (QGroupBox* group : controls->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        need = std::max(need, group->sizeHint().width());
    }
    // Room for the scroll bar is reserved even while it isn't shown. With a need of 350, a bar of
    // 14 and a frame of 1, the width is 350 + 14 + 2 + 2 = 368.
    const int width = need + controls_scroll->verticalScrollBar()->sizeHint().width() +
                      2 * controls_scroll->frameWidth() + 2;
    controls_scroll->setFixedWidth(std::clamp(width, ui_text_length(328), ui_text_length(410)));
    // Puts the new column width into effect at once, so the minimum size read below already
    // includes it.
    dialog->layout()->activate();
    if (first_show) {
        dialog->resize(dialog->minimumSizeHint().expandedTo(dialog->minimumSize()));
    }
}

// ---- Reset and Save.

void WebExportDialogRun::reset() {
    WebExportSettings defaults;
    const WebExportSettings current = read_settings();
    // The compare mode and the reveal choice concern how the user works, not the exported file, so
    // Reset keeps them.
    defaults.compare = current.compare;
    defaults.reveal_when_done = current.reveal_when_done;
    // The defaults don't know the document, so its own size is filled in before they are applied.
    defaults.output_width = document_size.width();
    defaults.output_height = document_size.height();
    defaults.pixel_scale = 1;
    apply_settings(defaults);
    settings_changed();
}

void WebExportDialogRun::save() {
    const WebExportJob job = current_job();
    // Accepts at once only when no refresh is waiting and the engine still holds the file for
    // exactly these settings.
    if (!refresh_timer->isActive() && engine->cached(job.key).has_value()) {
        accept_dialog();
        return;
    }
    // Set before the request below, so that a result arriving from then on finds the accept
    // pending. The disabled button prevents a second Save meanwhile.
    save_pending = true;
    save_button->setEnabled(false);
    if (refresh_timer->isActive()) {
        // Save doesn't wait for the rest of the delay: the timer is stopped, so it can't ask a
        // second time, and the previews are requested now.
        refresh_timer->stop();
        request_previews();
        // The file may already be in the cache from an earlier visit to the same settings, and
        // then there is nothing to wait for. Otherwise the accept stays pending.
        if (engine->cached(current_job().key).has_value()) {
            accept_dialog();
        }
    }
}

}  // namespace velmor::ui
