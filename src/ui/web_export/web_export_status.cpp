// What the Export for Web dialog shows while it is open: the change
// reaction and its debounced refresh, the format list's size column, the
// result panes and the status line, the 50 % and 25 % panes and the busy
// indicator, all answered from what the engine already holds.

#include <QLocale>

#include <cmath>

#include "ui/dialogs/activity_spinner.h"
#include "ui/web_export/web_export_dialog_p.h"
#include "ui/web_export/web_export_pane.h"

namespace velmor::ui {

// Labels are brought up to date at once from results already held, while encoding waits for
// refresh_timer. Starting a running QTimer restarts it, so a burst of edits leads to one timeout
// after the last of them. While applying_settings is set, the whole reaction is skipped.
void WebExportDialogRun::settings_changed() {
    if (applying_settings) {
        return;
    }
    update_format_groups();
    update_format_list();
    update_status();
    refresh_presets();
    refresh_timer->start();
}

// Falls back to JPEG both when no row is current and when the row's key is unknown, so callers
// need no empty case.
WebExportFormat WebExportDialogRun::current_format() const {
    const QTreeWidgetItem* item = format_list->currentItem();
    if (item == nullptr) {
        return WebExportFormat::jpeg;
    }
    return web_export_format_from_key(item->data(0, Qt::UserRole).toString()).value_or(WebExportFormat::jpeg);
}

// The job is built afresh from the controls on each call, so its key tells whether an arriving
// result still matches what the user has chosen.
WebExportJob WebExportDialogRun::current_job() const {
    const WebExportSettings settings = read_settings();
    return web_export_job(settings, settings.format, document_size);
}

// QButtonGroup reports -1 when nothing is checked, which becomes mode 0. Mode 3 is the one that
// uses the 50 % and 25 % panes.
int WebExportDialogRun::compare_mode() const { return std::max(0, compare_group->checkedId()); }

// A failed job counts as settled, not pending. Without the error check the busy indicator would
// run on for a job that has no result to come.
bool WebExportDialogRun::job_pending(const WebExportJob& job) const {
    return !engine->cached(job.key).has_value() && !encode_errors.contains(job.key);
}

// The traditional format counts in steps of 1024 but writes the short unit names, so 1536 bytes
// reads as 1.5 kB, with the decimal mark of the user's locale.
QString WebExportDialogRun::size_text(std::uint64_t bytes) const {
    return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

// Takes results for whichever job finished, not just the selected one. An error is stored under
// its key before update_format_list runs, because the list looks there to tell "failed" from
// "encoding...".
void WebExportDialogRun::on_preview_result(const WebExportJob& job, const WebExportResult& result) {
    // A result can arrive after the dialog is gone, and everything below touches its widgets.
    if (dialog.isNull()) {
        return;
    }
    if (!result.error.isEmpty()) {
        encode_errors[job.key] = result.error;
    }
    update_format_list();
    const WebExportJob current = current_job();
    // This result belongs to another format, a reduced pane or settings since changed. It may fill
    // the list or the small panes, but must not alter the status line or complete a pending save.
    if (job.key != current.key) {
        update_reduced_panes();
        update_busy_indicator();
        return;
    }
    if (!result.error.isEmpty()) {
        info_label->setText(web_export_text("Encoding failed: %1").arg(result.error));
        update_busy_indicator();
        // A save that was waiting for this job is called off and the button enabled again. If
        // save_pending stayed set, the next good result would close the dialog unasked.
        if (save_pending) {
            save_pending = false;
            save_button->setEnabled(true);
        }
        return;
    }
    update_status();
    // The user asked to save before the encoding was done, so the dialog is accepted now that the
    // result is there.
    if (save_pending) {
        accept_dialog();
    } else {
        update_busy_indicator();
    }
}

// The first match decides the size text: a cached result, a recorded failure, a slow format not
// yet visited, the last known size, and last the plain "encoding..." text. A cached result thus
// wins over an old error for the same key.
void WebExportDialogRun::update_format_list() {
    const WebExportSettings settings = read_settings();
    for (int i = 0; i < format_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = format_list->topLevelItem(i);
        const WebExportFormat format =
            web_export_format_from_key(item->data(0, Qt::UserRole).toString()).value_or(WebExportFormat::jpeg);
        item->setText(1, web_export_format_summary(settings, format));
        const WebExportJob job = web_export_job(settings, format, document_size);
        QString text;
        bool italic = false;
        if (const std::optional<WebExportResult> cached = engine->cached(job.key)) {
            text = size_text(cached->bytes ? cached->bytes->size() : 0);
            // Remembered per format, not per job, so that after a settings change the row can show
            // the old size with dots until the new one arrives.
            last_size_texts[format] = text;
        } else if (encode_errors.contains(job.key)) {
            text = web_export_text("failed");
        } else if (web_export_format_is_slow(format, settings, document_size) && !visited_formats.contains(format)) {
            // Slow formats wait until they have been visited, so the row invites a selection
            // instead of claiming that work is under way.
            text = web_export_text("select to encode");
        } else if (const auto last = last_size_texts.find(format); last != last_size_texts.end()) {
            text = last->second + QStringLiteral(" ...");
            italic = true;
        } else {
            text = web_export_text("encoding...");
            italic = true;
        }
        item->setText(2, text);
        QFont font = item->font(2);
        font.setItalic(italic);
        item->setFont(2, font);
        item->setToolTip(2, italic ? web_export_text("Encoding...") : QString());
    }
}

// Shows the selected job from the cache if it is there, otherwise as failed or encoding. It can be
// called repeatedly for the same job, and it also brings the reduced panes and the busy indicator
// up to date.
void WebExportDialogRun::update_status() {
    const WebExportSettings settings = read_settings();
    const WebExportJob job = web_export_job(settings, settings.format, document_size);
    const QString name = web_export_format_name(settings.format);
    const std::optional<WebExportResult> r = engine->cached(job.key);
    if (!job.animated) {
        stop_playback();
    }
    if (r.has_value()) {
        if (job.animated && r->frames.size() > 1) {
            // Repeated calls for the same animation must not disturb playback, so frames are set
            // up only when the key changes.
            if (job.key != current_result_key) {
                current_result = r;
                current_result_key = job.key;
                playback_controls->show();
                // The position is kept across a settings change if the new result has that many
                // frames: at frame 7, a result of 5 frames starts again at 0.
                show_frame(frame_index < static_cast<int>(r->frames.size()) ? frame_index : 0);
                set_playing(playing);
            }
        } else {
            stop_playback();
            result_pane->set_images(r->original, r->preview);
            original_pane->set_images(r->original, QImage());
        }
        const std::uint64_t byte_count = r->bytes ? r->bytes->size() : 0;
        const QString size = size_text(byte_count);
        QString label = name;
        const QString quality = web_export_quality_label(settings, settings.format);
        // In mode 3 the neighbouring panes show the same format at lower quality, so the caption
        // needs the quality to tell them apart.
        if (compare_mode() == 3 && !quality.isEmpty()) {
            label = QStringLiteral("%1, %2").arg(name, quality);
        }
        result_pane->left_caption = web_export_text("Original");
        result_pane->right_caption = QStringLiteral("%1: %2").arg(label, size);
        result_pane->update();
        original_pane->left_caption = web_export_text("Original");
        original_pane->right_caption.clear();
        original_pane->update();

        const qint64 w = r->preview.width();
        const qint64 h = r->preview.height();
        const qint64 channels = r->preview.hasAlphaChannel() ? 4 : 3;
        const qint64 uncompressed = std::max<qint64>(w, 0) * std::max<qint64>(h, 0) * channels;
        // Compares the output with raw pixels of 3 bytes, or 4 with alpha. An opaque 1000 x 500
        // image is 1,500,000 bytes raw, so an output of 150,000 bytes gives 10 %. An empty preview
        // gives 0 instead of dividing by zero.
        const qint64 percent =
            w * h == 0 ? 0 : std::llround(static_cast<double>(byte_count) * 100.0 / static_cast<double>(uncompressed));
        QString text = web_export_text("Output %1 x %2, %3 %4 (%5% of %6 uncompressed)")
                           .arg(w)
                           .arg(h)
                           .arg(name, size)
                           .arg(percent)
                           .arg(size_text(static_cast<std::uint64_t>(uncompressed)));
        if (r->frames.size() > 1) {
            int loop_ms = 0;
            for (const int delay : r->frame_delays_ms) {
                // Delays under 20 ms are counted as 100 ms, so frames of 10 and 40 ms add up to
                // 140 ms, shown as 0.14 s.
                loop_ms += delay < 20 ? 100 : delay;
            }
            text += QStringLiteral(", ") + web_export_text("%1 frames").arg(r->frame_count) + QStringLiteral(", ") +
                    web_export_text("%1 s per loop").arg(QLocale().toString(loop_ms / 1000.0, 'f', 2));
            if (static_cast<int>(r->frames.size()) < r->frame_count) {
                text += QLatin1Char(' ') + web_export_text("The preview plays the first %1 frames to save memory.")
                                               .arg(r->frames.size());
            }
        }
        for (const std::string& warning : r->warnings) {
            text += QLatin1Char(' ') + QString::fromUtf8(warning.data(), static_cast<qsizetype>(warning.size()));
        }
        info_label->setText(text);
        if (settings.format == WebExportFormat::png) {
            png_palette.swatches->set_colors(r->palette);
        } else if (settings.format == WebExportFormat::gif) {
            gif_palette.swatches->set_colors(r->palette);
        }
    } else {
        // The pictures are not replaced here, just the captions, so the earlier preview can stay
        // in view while the new one is encoded.
        result_pane->left_caption = web_export_text("Original");
        result_pane->right_caption = web_export_text("%1: encoding...").arg(name);
        result_pane->update();
        if (const auto error = encode_errors.find(job.key); error != encode_errors.end()) {
            info_label->setText(web_export_text("Encoding failed: %1").arg(error->second));
        } else {
            info_label->setText(web_export_text("Encoding %1...").arg(name));
        }
    }
    // Tells whether the pane's picture belongs to the current settings or is left from earlier
    // ones.
    result_pane->setProperty("webExportShowsCurrent", r.has_value());
    update_reduced_panes();
    update_busy_indicator();
}

// A pane's job stays empty when the settings have no quality that could be reduced. Both
// update_reduced_panes and update_busy_indicator rely on this to leave such a pane out of the
// waiting.
std::array<WebExportDialogRun::ReducedPane, 2> WebExportDialogRun::reduced_preview_jobs(
    const WebExportSettings& settings) const {
    std::array<ReducedPane, 2> panes{ReducedPane{half_pane, 50, std::nullopt},
                                     ReducedPane{quarter_pane, 25, std::nullopt}};
    for (ReducedPane& pane : panes) {
        if (const std::optional<WebExportSettings> reduced =
                web_export_reduced_settings(settings, settings.format, pane.percent)) {
            pane.job = web_export_job(*reduced, settings.format, document_size);
        }
    }
    return panes;
}

void WebExportDialogRun::update_reduced_panes() {
    if (compare_mode() != 3) {
        return;
    }
    const WebExportSettings settings = read_settings();
    const QString name = web_export_format_name(settings.format);
    const auto panes = reduced_preview_jobs(settings);
    for (std::size_t slot = 0; slot < panes.size(); ++slot) {
        WebExportPane* pane = panes[slot].pane;
        if (panes[slot].job.has_value()) {
            const WebExportJob& job = *panes[slot].job;
            pane->note.clear();
            pane->setProperty("webExportNote", QString());
            pane->update();
            // The job above exists only when this same call returned settings, so the dereference
            // below has a value.
            const std::optional<WebExportSettings> reduced =
                web_export_reduced_settings(settings, settings.format, panes[slot].percent);
            const QString quality = web_export_quality_label(*reduced, settings.format);
            const QString label = QStringLiteral("%1, %2").arg(name, quality);
            const std::optional<WebExportResult> r = engine->cached(job.key);
            // The bytes are required as well, since the caption reads their size.
            const bool cached = r.has_value() && r->bytes;
            if (cached) {
                if (job.animated && r->frames.size() > 1) {
                    // Slot 0 is the 50 % pane and slot 1 the 25 % pane. An animated result is held
                    // in its slot for frame syncing, while a still one empties the slot and goes
                    // straight to the pane.
                    reduced_results[slot] = r;
                    sync_reduced_frame(pane);
                } else {
                    reduced_results[slot].reset();
                    pane->setProperty("webExportFrameIndex", QVariant());
                    pane->set_images(r->original, r->preview);
                }
                pane->left_caption.clear();
                pane->right_caption = QStringLiteral("%1: %2").arg(label, size_text(r->bytes->size()));
            } else {
                pane->left_caption.clear();
                pane->right_caption = web_export_text("%1: encoding...").arg(label);
            }
            pane->update();
            pane->setProperty("webExportShowsCurrent", cached);
            pane->setProperty("webExportQualityLabel", quality);
        } else {
            reduced_results[slot].reset();
            pane->setProperty("webExportFrameIndex", QVariant());
            pane->left_caption.clear();
            pane->right_caption.clear();
            pane->note = web_export_text("%1 at these settings has no quality to reduce.").arg(name);
            pane->setProperty("webExportNote", pane->note);
            pane->update();
            // With nothing to encode there is nothing to wait for, so the pane counts as current.
            pane->setProperty("webExportShowsCurrent", true);
        }
    }
}

// Busy means that a job whose result is on view is still pending. Reduced jobs count in mode 3
// alone, because their panes are not updated in the other modes.
void WebExportDialogRun::update_busy_indicator() {
    const WebExportSettings settings = read_settings();
    bool active = job_pending(web_export_job(settings, settings.format, document_size));
    if (!active && compare_mode() == 3) {
        for (const ReducedPane& pane : reduced_preview_jobs(settings)) {
            active = active || (pane.job.has_value() && job_pending(*pane.job));
        }
    }
    busy_spinner->set_active(active);
    busy_spinner->setProperty("webExportBusy", active);
}

}  // namespace velmor::ui
