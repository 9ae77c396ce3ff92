/*
 * Shifts the whole document by half its size with wraparound, or undoes such a shift, depending on
 * whether the document's metadata holds a stored offset. That entry is both the record of the
 * amount and the flag for the direction, so the way back does not depend on the current size. The
 * checks come first and change nothing. After them an undo snapshot is pushed, the image and the
 * entry change together, and the canvas and panels are pointed at the result.
 */
#include "ui/window/tile_seam_command.h"

#include <QCoreApplication>
#include <QStatusBar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <string>

#include "core/edit/wrap_offset.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/layer_content.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

constexpr char kSeamOffsetKey[] = "velmor.tile.seamOffset";

[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// A base-10 integer that fits in 32 bits; anything else counts as 0.
int offset_part(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

}  // namespace

void toggle_tile_seam_offset(MainWindow& window) {
    if (!window.has_active_document()) {
        window.show_status_error(window_text("No document"));
        return;
    }
    Document& document = window.document();
    if (document_contains_smart_objects(document)) {
        window.show_status_error(window_text("Rasterize Smart Objects before changing document geometry"));
        return;
    }
    int dx = document.width() / 2;
    int dy = document.height() / 2;
    bool back = false;
    std::map<std::string, std::string>& entries = document.metadata().text_entries;
    // The entry reads "dx,dy". A 101 by 51 document stores "50,25", and the next run shifts by -50
    // and -25. Halving the size again would miss by one here, as 50 + 50 is 100. An entry without
    // exactly two parts is passed over and replaced by a fresh shift.
    if (const auto stored = entries.find(kSeamOffsetKey); stored != entries.end()) {
        const QStringList parts = QString::fromStdString(stored->second).split(QLatin1Char(','));
        if (parts.size() == 2) {
            back = true;
            // Negated in 64 bits: the negation of the smallest int does not fit.
            dx = static_cast<int>(-static_cast<std::int64_t>(offset_part(parts[0])));
            dy = static_cast<int>(-static_cast<std::int64_t>(offset_part(parts[1])));
        }
    }
    // A 1 by 1 document halves to 0 and 0 and stops here, before the undo step is made; 1 by 8
    // gives 0 and 4 and goes on.
    if (dx == 0 && dy == 0) {
        window.show_status_error(window_text("Document too small to shift seams"));
        return;
    }
    window.push_undo_snapshot(window_text("Shift seams"));
    Document& target = window.document();
    wrap_offset_document(target, dx, dy);
    if (back) {
        target.metadata().text_entries.erase(kSeamOffsetKey);
    } else {
        target.metadata().text_entries[kSeamOffsetKey] = std::to_string(dx) + "," + std::to_string(dy);
    }
    if (CanvasWidget* canvas = window.active_canvas()) {
        // The edit target, channel and mask display are read before set_document and handed back
        // after it, so the reset does not lose what the user was editing.
        canvas->clear_selection();
        const LayerEditTarget edit_target = canvas->layer_edit_target();
        const std::optional<std::uint64_t> channel = canvas->active_document_channel_id();
        const MaskDisplayMode mode = canvas->mask_display_mode();
        canvas->set_document(&target);
        restore_channel_target_after_document_reset(window, edit_target, channel, mode);
    }
    window.refresh_layer_list();
    window.refresh_layer_controls();
    window.refresh_document_info();
    window.statusBar()->showMessage(back ? window_text("Shifted seams back to the edges")
                                         : window_text("Shifted seams to the center"));
}

}  // namespace velmor::ui
