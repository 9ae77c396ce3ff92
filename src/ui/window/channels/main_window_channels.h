#pragma once

// The window's side of the Channels panel: the panel's dock content with its
// actions and callbacks, the rows and thumbnails it is given, the channel
// view and edit target of the active canvas, and the channel commands (new,
// save and load selections, rename, invert, delete, reorder, new layers).
// All on the GUI thread; each does nothing without a canvas or document.

#include <QPixmap>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/channels/channel_panel.h"
#include "ui/channels/channel_view_rules.h"

namespace velmor {
class DocumentChannel;
}

namespace velmor::ui {

class MainWindow;

using ChannelRowKind = ChannelPanel::RowKind;

// Builds the panel, the eight channel actions and the five view actions
// (Ctrl+2 to Ctrl+6), and connects them; once per window.
[[nodiscard]] ChannelPanel* create_channel_panel(MainWindow& window);
[[nodiscard]] ChannelPanel* channel_panel(const MainWindow& window);

// ---- View and edit target.
void refresh_channel_panel(MainWindow& window);
void toggle_channel_eye(MainWindow& window, ChannelRowKind kind);
void apply_channel_view_change(MainWindow& window, const ChannelViewChange& change);
// "Composite", "Red", … "Black" for the fixed rows, translated; "Composite" for the others.
[[nodiscard]] QString channel_row_name(ChannelRowKind kind);
// The translated names of the visible components, joined by ", ".
[[nodiscard]] QString channel_view_names(const ChannelView& view);
void set_channel_edit_target(MainWindow& window, ChannelRowKind kind, std::uint64_t channel_id, bool overlay,
                             bool announce);
void show_channel_by_shortcut(MainWindow& window, int index);
[[nodiscard]] bool channel_shortcuts_pick_inks(const MainWindow& window);
void refresh_channel_row_shortcuts(MainWindow& window);
void refresh_saved_selection_actions(MainWindow& window);
// The status bar chip that names a target other than the layer pixels.
void refresh_edit_target_chip(MainWindow& window);
void restore_channel_target_after_document_reset(MainWindow& window, LayerEditTarget target,
                                                 std::optional<std::uint64_t> channel_id, MaskDisplayMode mode);

// ---- Thumbnails.
// The cached thumbnail, redrawn when the channel's content revision moved.
[[nodiscard]] QPixmap cached_channel_thumbnail(MainWindow& window, const DocumentChannel& channel);
// False when the canvas has no composite yet (try again later).
bool refresh_derived_channel_thumbnails(MainWindow& window);
// Retries every 120 ms, at most 100 times.
void schedule_derived_channel_thumbnails(MainWindow& window);

// ---- Commands on channels and saved selections.
struct ChannelRowPixels {
    PixelBuffer coverage;  // 8-bit gray, document size
    PixelBuffer colored;   // 8-bit RGBA, document size; only colour and plate rows, when asked
    QString name;
};

void create_alpha_channel(MainWindow& window);
void save_selection_as_channel(MainWindow& window);
// Operation 0 new, 1 add, 2 subtract, 3 intersect.
void load_channel_as_selection(MainWindow& window, ChannelRowKind kind, std::uint64_t channel_id, int operation);
// The panel's current row, as a new selection.
void load_channel_as_selection(MainWindow& window);
void load_saved_selection_dialog(MainWindow& window);
[[nodiscard]] std::optional<ChannelRowPixels> channel_row_pixels(MainWindow& window, ChannelRowKind kind,
                                                                 std::uint64_t channel_id, bool colored);
void new_layer_from_channel(MainWindow& window, bool colored);
void rename_active_channel(MainWindow& window);
void invert_active_channel(MainWindow& window);
void delete_active_channel(MainWindow& window);
void reorder_channels_from_panel(MainWindow& window, const std::vector<std::uint64_t>& ids);
[[nodiscard]] DocumentChannel* selected_panel_channel(MainWindow& window);

}  // namespace velmor::ui
