// The channel commands of the window: alpha channels made empty or from the
// selection, rows of the Channels panel loaded as selections or made into
// layers, and rename, invert, delete and reorder of alpha channels.

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPointer>
#include <QStatusBar>

#include <algorithm>
#include <exception>
#include <set>
#include <span>

#include "core/color/blend_mode.h"
#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "render/compositor.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/selection/path_selection_coverage.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/localization.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Turns channel rows into pixels, pixels into channels, selections or layers, and edits the saved
// channels of the active document. Derived rows such as Red or Cyan have no stored pixels, so
// channel_row_pixels computes them from the flattened document; alpha and spot rows are read from
// their channel. Commands that edit check their preconditions first, push an undo snapshot, take
// the document from the window again, edit it and then refresh the panel or the edit target.
// Channels are carried across snapshots and dialogs by id, as a pointer into the document may not
// outlive them.
QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// Gives the active canvas only when both it and the window have a document, so callers can use
// canvas->document() after one null check.
[[nodiscard]] CanvasWidget* document_canvas(const MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    return canvas != nullptr && canvas->document() != nullptr && window.has_active_document() ? canvas : nullptr;
}

void show_message(MainWindow& window, const QString& text) { window.statusBar()->showMessage(text); }

[[nodiscard]] bool at_channel_limit(const Document& document) {
    return document.channels().size() >= document.maximum_saved_channel_count(false);
}

// Adds an alpha channel of the coverage under one undo step and edits it.
void add_alpha_channel(MainWindow& window, PixelBuffer coverage, const char* undo_label, const char* title,
                       const char* status) {
    // Tested before an id, a name or an undo step is taken, so a full document stays as it was.
    if (at_channel_limit(window.document())) {
        window.show_status_error(tr("This document has reached the Photoshop channel limit"));
        return;
    }
    try {
        Document& document = window.document();
        // The id and the name come before the snapshot: if either throws, no undo step is left
        // behind without an edit.
        const std::uint64_t id = document.allocate_channel_id();
        const std::string name = document.next_alpha_channel_name();
        window.push_undo_snapshot(tr(undo_label));
        // The edit goes to the document as it stands after the snapshot. The coverage is brought
        // to that document's depth before the channel takes it over.
        Document& edited = window.document();
        edited.add_channel(DocumentChannel(id, name, DocumentChannelKind::alpha,
                                           coverage_at_document_depth(edited, std::move(coverage))));
        // Makes the new channel the edit target in plain grayscale, which also rebuilds the panel
        // rows. announce is false, so the status line gets the caller's text below.
        set_channel_edit_target(window, ChannelRowKind::Alpha, id, false, false);
        show_message(window, tr(status).arg(QString::fromStdString(name)));
    } catch (const std::exception& error) {
        show_warning_message(&window, tr(title), translate_data_text(error.what()), QMessageBox::Ok,
                             QMessageBox::Ok);
    }
}

// The flattened document over white as 8-bit RGBA (alpha 255) and the
// flattened colour and alpha before that.
struct FlatPixels {
    PixelBuffer rgb;                // 8-bit RGB, straight colour
    std::vector<std::uint8_t> alpha;  // one byte per pixel
};

// Gives 8-bit pixels whatever the document's depth. An 8-bit document is flattened straight to RGB
// with its alpha beside it; a deeper one is flattened to RGBA, converted down and split into the
// same two parts.
[[nodiscard]] FlatPixels flatten_document(const Document& document) {
    FlatPixels flat;
    if (document.color_state().depth == BitDepth::u8) {
        flat.rgb = Compositor().flatten_rgb8(document, &flat.alpha);
        return flat;
    }
    const PixelBuffer deep = convert_pixel_buffer_depth(Compositor().flatten_rgba_deep(document), BitDepth::u8,
                                                        SampleKind::color);
    const int width = deep.width();
    const int height = deep.height();
    flat.rgb = PixelBuffer(width, height, PixelFormat::rgb8());
    flat.alpha.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = deep.row(y).data();
        std::uint8_t* out = flat.rgb.row(y).data();
        for (int x = 0; x < width; ++x) {
            // Source pixels are four bytes wide and target pixels three: for x = 2, bytes 8 to 10
            // go to bytes 6 to 8, and byte 11 becomes the alpha.
            std::copy_n(in + static_cast<std::ptrdiff_t>(x) * 4, 3, out + static_cast<std::ptrdiff_t>(x) * 3);
            flat.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                in[static_cast<std::ptrdiff_t>(x) * 4 + 3];
        }
    }
    return flat;
}

// Position of a plate among the inks, Cyan 0 to Black 3. It relies on the four kinds being
// consecutive in the enum and means nothing for other kinds.
[[nodiscard]] int ink_index(ChannelRowKind kind) { return static_cast<int>(kind) - static_cast<int>(ChannelRowKind::Cyan); }

[[nodiscard]] bool is_plate(ChannelRowKind kind) {
    return kind == ChannelRowKind::Cyan || kind == ChannelRowKind::Magenta || kind == ChannelRowKind::Yellow ||
           kind == ChannelRowKind::Black;
}

[[nodiscard]] bool is_color_component(ChannelRowKind kind) {
    return kind == ChannelRowKind::Red || kind == ChannelRowKind::Green || kind == ChannelRowKind::Blue;
}


}  // namespace

// Computes a panel row as 8-bit coverage, plus a tinted RGBA picture when colored is set. The
// result is empty without a document, for Quick Mask and for an id that is not found. The tinted
// picture is made only for colour and plate rows; for Composite, alpha and spot rows it stays
// unset whatever colored says, so callers test it.
std::optional<ChannelRowPixels> channel_row_pixels(MainWindow& window, ChannelRowKind kind,
                                                   std::uint64_t channel_id, bool colored) {
    const CanvasWidget* canvas = document_canvas(window);
    if (canvas == nullptr || kind == ChannelRowKind::QuickMask) {
        return std::nullopt;
    }
    const Document& document = *canvas->document();
    ChannelRowPixels result;
    if (kind == ChannelRowKind::Alpha || kind == ChannelRowKind::Spot) {
        const DocumentChannel* channel = document.find_channel(channel_id);
        if (channel == nullptr) {
            return std::nullopt;
        }
        result.coverage = channel->pixels().format().depth == BitDepth::u8
                              ? channel->pixels()
                              : convert_pixel_buffer_depth(channel->pixels(), BitDepth::u8, SampleKind::coverage);
        result.name = QString::fromStdString(channel->name());
        return result;
    }
    const FlatPixels flat = flatten_document(document);
    const int width = flat.rgb.width();
    const int height = flat.rgb.height();
    const auto pixel_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The flattened pixels over white, as RGBA with alpha 255.
    std::vector<std::uint8_t> white(pixel_count * 4U);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = flat.rgb.row(y).data();
        for (int x = 0; x < width; ++x) {
            const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(x);
            const int alpha = flat.alpha.empty() ? 255 : flat.alpha[index];
            for (int c = 0; c < 3; ++c) {
                // Blends with white by alpha: a component of 100 at alpha 51 gives (100 * 51 + 204
                // * 255) / 255 = 224, and alpha 0 gives 255.
                white[index * 4U + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(
                    (in[static_cast<std::ptrdiff_t>(x) * 3 + c] * alpha + (255 - alpha) * 255) / 255);
            }
            white[index * 4U + 3U] = 255;
        }
    }
    std::vector<std::uint8_t> inks;
    std::shared_ptr<const CmykWorkingSpace> space;
    // Only plates need the separation; for other kinds inks stays empty and space null. The result
    // is read below as four bytes per pixel in ink_index order.
    if (is_plate(kind)) {
        space = working_cmyk_space();
        inks = space->separate_rgba8(std::span<const std::uint8_t>(white), {});
    }
    result.coverage = PixelBuffer(width, height, PixelFormat::gray8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = result.coverage.row(y).data();
        for (int x = 0; x < width; ++x) {
            const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(x);
            const std::uint8_t* pixel = white.data() + index * 4U;
            if (kind == ChannelRowKind::Composite) {
                // Integer luminance with weights that sum to 100, so white stays 255. The pixel
                // (200, 100, 50) gives 12450 / 100 = 124.
                out[x] = static_cast<std::uint8_t>((30 * pixel[0] + 59 * pixel[1] + 11 * pixel[2]) / 100);
            } else if (is_color_component(kind)) {
                out[x] = pixel[static_cast<int>(kind) - 1];
            } else {
                // Plate coverage is turned round: an ink byte of 51 gives 204 and no ink gives
                // 255, so heavy ink comes out dark. An index past the end of inks counts as no
                // ink.
                const std::size_t ink = index * 4U + static_cast<std::size_t>(ink_index(kind));
                out[x] = static_cast<std::uint8_t>(255 - (ink < inks.size() ? inks[ink] : 0));
            }
        }
    }
    if (colored && kind != ChannelRowKind::Composite) {
        result.colored = PixelBuffer(width, height, PixelFormat::rgba8());
        std::array<RgbColor, 256> table{};
        if (is_plate(kind)) {
            for (int i = 0; i < 256; ++i) {
                CmykPercent percent;
                // Fills a table of one colour per ink byte, so a plate pixel costs a lookup and no
                // conversion. Byte 51 becomes 20.0 percent. The pointers stand in ink_index order,
                // so just this plate's ink is set and the others keep the CmykPercent defaults.
                const double amount = i * 100.0 / 255.0;
                std::array<double*, 4> fields{&percent.cyan, &percent.magenta, &percent.yellow, &percent.black};
                *fields[static_cast<std::size_t>(ink_index(kind))] = amount;
                table[static_cast<std::size_t>(i)] = space->rgb_from_cmyk(percent);
            }
        }
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = flat.rgb.row(y).data();
            std::uint8_t* out = result.colored.row(y).data();
            for (int x = 0; x < width; ++x) {
                const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                          static_cast<std::size_t>(x);
                std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(x) * 4;
                if (is_color_component(kind)) {
                    const int component = static_cast<int>(kind) - 1;
                    // Colour rows keep the straight colour and the document's alpha, unlike the
                    // coverage above, which has white mixed in. Plates were separated over white
                    // already, so their pixels are opaque.
                    pixel[0] = pixel[1] = pixel[2] = 0;
                    pixel[component] = in[static_cast<std::ptrdiff_t>(x) * 3 + component];
                    pixel[3] = flat.alpha.empty() ? 255 : flat.alpha[index];
                } else {
                    const std::size_t ink = index * 4U + static_cast<std::size_t>(ink_index(kind));
                    const RgbColor color = table[ink < inks.size() ? inks[ink] : 0];
                    pixel[0] = color.r;
                    pixel[1] = color.g;
                    pixel[2] = color.b;
                    pixel[3] = 255;
                }
            }
        }
    }
    result.name = channel_row_name(kind);
    return result;
}

// Finds the stored channel behind the selected row, or null for a derived row, Quick Mask or no
// row. Spot channels are returned too, so commands meant for alpha channels test the kind
// themselves. Across a snapshot or a dialog keep the id, not this pointer into the document.
DocumentChannel* selected_panel_channel(MainWindow& window) {
    const ChannelPanel* panel = channel_panel(window);
    if (!window.has_active_document() || panel == nullptr) {
        return nullptr;
    }
    const std::optional<ChannelPanel::Row> row = panel->selected_row();
    if (!row || (row->kind != ChannelRowKind::Alpha && row->kind != ChannelRowKind::Spot)) {
        return nullptr;
    }
    return window.document().find_channel(row->id);
}

void create_alpha_channel(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    const Document& document = window.document();
    PixelBuffer empty(document.width(), document.height(), PixelFormat::gray8());
    // The macro only marks the texts for extraction; add_alpha_channel translates them when it
    // uses them.
    add_alpha_channel(window, std::move(empty), QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New channel"),
                      QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Channel"),
                      QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Created channel %1"));
}

void save_selection_as_channel(MainWindow& window) {
    const CanvasWidget* canvas = document_canvas(window);
    if (canvas == nullptr) {
        return;
    }
    // add_alpha_channel makes the same test, but a full document is spared the rendering of its
    // selection here.
    if (at_channel_limit(window.document())) {
        window.show_status_error(tr("This document has reached the Photoshop channel limit"));
        return;
    }
    add_alpha_channel(window, canvas->selection_as_grayscale(),
                      QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Save selection as channel"),
                      QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Save Selection as Channel"),
                      QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Saved selection as %1"));
}

// Loads a row's coverage into the selection. operation is 0 to replace, 1 to add, 2 to subtract,
// and anything else intersects. Derived rows such as Red load as well, since channel_row_pixels
// does the reading; a row without pixels leaves the selection alone.
void load_channel_as_selection(MainWindow& window, ChannelRowKind kind, std::uint64_t channel_id, int operation) {
    std::optional<ChannelRowPixels> pixels = channel_row_pixels(window, kind, channel_id, false);
    CanvasWidget* canvas = document_canvas(window);
    if (!pixels || canvas == nullptr) {
        return;
    }
    const QString label = tr("Load channel as selection");
    if (operation == 0) {
        canvas->replace_selection_from_grayscale(pixels->coverage, label);
        show_message(window, tr("Loaded %1 as selection").arg(pixels->name));
        return;
    }
    const PixelBuffer& coverage = pixels->coverage;
    // The lambda refers to the coverage inside the local pixels, so the command has to run before
    // this method returns.
    canvas->run_selection_command(label, [canvas, &coverage, operation] {
        // The channel's coverage is the buffer that gets changed and the present selection the
        // other operand. Keep that order: a subtraction depends on it.
        PixelBuffer combined = coverage;
        combine_selection_coverage(combined, operation, canvas->selection_as_grayscale());
        canvas->apply_grayscale_to_selection(combined);
    });
    canvas->refresh_info_display();
    canvas->update();
    show_message(window, operation == 1   ? tr("Added to the selection")
                         : operation == 2 ? tr("Subtracted from the selection")
                                          : tr("Intersected with the selection"));
}

void load_channel_as_selection(MainWindow& window) {
    const ChannelPanel* panel = channel_panel(window);
    if (panel == nullptr) {
        return;
    }
    if (const std::optional<ChannelPanel::Row> row = panel->selected_row()) {
        load_channel_as_selection(window, row->kind, row->id, 0);
    }
}

void load_saved_selection_dialog(MainWindow& window) {
    CanvasWidget* canvas = document_canvas(window);
    if (canvas == nullptr) {
        return;
    }
    // The dialog runs an event loop in which the canvas may be deleted; the guard then reads as
    // null.
    const QPointer<CanvasWidget> guard(canvas);
    QDialog dialog(&window);
    dialog.setObjectName(QStringLiteral("loadSelectionDialog"));
    dialog.setWindowTitle(tr("Load Selection from Alpha Channel"));
    auto* form = new QFormLayout(&dialog);
    auto* channels = new QComboBox(&dialog);
    channels->setObjectName(QStringLiteral("savedSelectionChannel"));
    const std::optional<std::uint64_t> active = canvas->active_document_channel_id();
    for (const DocumentChannel& channel : canvas->document()->channels()) {
        if (channel.kind() != DocumentChannelKind::alpha) {
            continue;
        }
        channels->addItem(QString::fromStdString(channel.name()), QVariant::fromValue<qulonglong>(channel.id()));
        // active is an optional: without an active channel the comparison is false and the box
        // stays on its first entry.
        if (active == channel.id()) {
            channels->setCurrentIndex(channels->count() - 1);
        }
    }
    if (channels->count() == 0) {
        return;
    }
    auto* operation = new QComboBox(&dialog);
    operation->setObjectName(QStringLiteral("savedSelectionOperation"));
    // The row index is passed on as the operation number, so this order must match
    // load_channel_as_selection.
    operation->addItems({tr("New selection"), tr("Add to selection"), tr("Subtract from selection"),
                         tr("Intersect with selection")});
    form->addRow(tr("Channel:"), channels);
    form->addRow(tr("Operation:"), operation);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    // The chosen id belongs to the document the list was made from. With another canvas active it
    // could name a different channel, so the choice is dropped.
    if (guard == nullptr || window.active_canvas() != guard || !window.has_active_document()) {
        return;
    }
    load_channel_as_selection(window, ChannelRowKind::Alpha, channels->currentData().toULongLong(),
                              operation->currentIndex());
}

// Makes a layer from the selected row: opaque gray pixels, or the tinted picture when colored is
// set. The pixels are gathered before the edit target, the undo stack or the layers change, so an
// unusable row returns with the document untouched.
void new_layer_from_channel(MainWindow& window, bool colored) {
    const ChannelPanel* panel = channel_panel(window);
    CanvasWidget* canvas = document_canvas(window);
    if (panel == nullptr || canvas == nullptr) {
        return;
    }
    const std::optional<ChannelPanel::Row> row = panel->selected_row();
    if (!row) {
        return;
    }
    std::optional<ChannelRowPixels> pixels = channel_row_pixels(window, row->kind, row->id, colored);
    // Composite, alpha and spot rows have no tinted picture, so a colored request ends here for
    // them.
    if (!pixels || (colored && pixels->colored.empty())) {
        return;
    }
    PixelBuffer layer_pixels;
    if (colored) {
        layer_pixels = pixels->colored;
    } else {
        const int width = pixels->coverage.width();
        const int height = pixels->coverage.height();
        layer_pixels = PixelBuffer(width, height, PixelFormat::rgba8());
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = pixels->coverage.row(y).data();
            std::uint8_t* out = layer_pixels.row(y).data();
            for (int x = 0; x < width; ++x) {
                std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(x) * 4;
                pixel[0] = pixel[1] = pixel[2] = in[x];
                pixel[3] = 255;
            }
        }
    }
    const BitDepth depth = window.document().color_state().depth;
    if (depth != BitDepth::u8) {
        layer_pixels = convert_pixel_buffer_depth(layer_pixels, depth, SampleKind::color);
    }
    const QString name = colored ? pixels->name : tr("%1 channel").arg(pixels->name);
    // Screen lets colour layers add up: (200, 0, 0) screened with (0, 100, 0) gives (200, 100, 0),
    // because screening with 0 changes nothing. Multiply suits plates, as white leaves what lies
    // below unchanged and ink tints darken it.
    const BlendMode blend = !colored ? BlendMode::normal
                            : is_plate(row->kind) ? BlendMode::multiply
                                                  : BlendMode::screen;
    // Leaves a channel view for the composite first, so the canvas targets layer content when the
    // layer arrives. It is silent because the status text comes at the end.
    set_channel_edit_target(window, ChannelRowKind::Composite, 0, false, false);
    std::optional<std::uint64_t> anchor;
    // The new layer goes after the first selected layer, or after the active one when none is
    // selected. This is read before set_active_layer replaces the active layer.
    if (const std::vector<std::uint64_t> selected = window.selected_layer_ids(); !selected.empty()) {
        anchor = selected.front();
    } else {
        anchor = window.document().active_layer_id();
    }
    window.push_undo_snapshot(colored ? tr("New layer from channel color") : tr("New layer from channel"));
    Document& document = window.document();
    const std::uint64_t id = document.allocate_layer_id();
    Layer layer(id, name.toStdString(), std::move(layer_pixels));
    layer.set_blend_mode(blend);
    insert_layer_after_anchor(document, std::move(layer), anchor);
    document.set_active_layer(id);
    window.refresh_layer_list(true);
    window.refresh_layer_controls();
    if (CanvasWidget* active = window.active_canvas()) {
        active->document_changed();
    }
    show_message(window, tr("Created layer %1").arg(name));
}

// Renames the selected alpha channel. Its id and name are copied before the dialog opens, and the
// channel is looked up again afterwards, as the document may have changed while the dialog ran.
void rename_active_channel(MainWindow& window) {
    const DocumentChannel* channel = selected_panel_channel(window);
    if (channel == nullptr || channel->kind() != DocumentChannelKind::alpha) {
        return;
    }
    const std::uint64_t id = channel->id();
    const QString current = QString::fromStdString(channel->name());
    const std::optional<QString> text = request_text_input(&window, QStringLiteral("renameChannelDialog"),
                                                           tr("Rename Channel"), tr("Name:"), current);
    if (!text || !window.has_active_document()) {
        return;
    }
    const QString trimmed = text->trimmed();
    const DocumentChannel* still = window.document().find_channel(id);
    // A blank name, a channel that has gone and an unchanged name end here without an undo step.
    // Trimming comes first, so a name that differs only in outer spaces counts as unchanged.
    if (trimmed.isEmpty() || still == nullptr || trimmed == QString::fromStdString(still->name())) {
        return;
    }
    window.push_undo_snapshot(tr("Rename channel"));
    (void)window.document().rename_channel(id, trimmed.toStdString());
    refresh_channel_panel(window);
    show_message(window, tr("Renamed channel to %1").arg(trimmed));
}

// Inverts the selected alpha channel in place. It is looked up by id again after the snapshot, so
// the pixels changed are those of the document the window holds then.
void invert_active_channel(MainWindow& window) {
    const DocumentChannel* channel = selected_panel_channel(window);
    CanvasWidget* canvas = document_canvas(window);
    if (channel == nullptr || canvas == nullptr || channel->kind() != DocumentChannelKind::alpha) {
        return;
    }
    const std::uint64_t id = channel->id();
    window.push_undo_snapshot(tr("Invert channel"));
    Document& document = window.document();
    if (DocumentChannel* edited = document.find_channel(id)) {
        invert_coverage(edited->pixels());
    }
    // Inversion touches the whole channel, so the area reported to the canvas is the full
    // document.
    canvas->grayscale_target_changed(QRect(0, 0, document.width(), document.height()), DocumentChangeReason::Edit);
    refresh_channel_panel(window);
    show_message(window, tr("Inverted channel"));
}

void delete_active_channel(MainWindow& window) {
    const DocumentChannel* channel = selected_panel_channel(window);
    if (channel == nullptr || channel->kind() != DocumentChannelKind::alpha) {
        return;
    }
    const std::uint64_t id = channel->id();
    const QString name = QString::fromStdString(channel->name());
    window.push_undo_snapshot(tr("Delete channel"));
    (void)window.document().remove_channel(id);
    // The removed channel may have been the edit target, so the canvas goes back to the composite;
    // this also rebuilds the panel rows.
    set_channel_edit_target(window, ChannelRowKind::Composite, 0, false, false);
    show_message(window, tr("Deleted channel %1").arg(name));
}

// Applies the panel's row order to the document. The ids must name each channel exactly once and
// leave spot channels in place; another list is refused and the panel refreshed, which puts its
// rows back in document order.
void reorder_channels_from_panel(MainWindow& window, const std::vector<std::uint64_t>& ids) {
    if (!window.has_active_document()) {
        return;
    }
    const std::vector<DocumentChannel>& channels = window.document().channels();
    // The set exposes duplicates: 5, 5, 7 gives two members for three ids. Equal counts, distinct
    // ids and the lookups in the loop together show that the list is a permutation of the
    // channels.
    const std::set<std::uint64_t> distinct(ids.begin(), ids.end());
    if (ids.size() != channels.size() || distinct.size() != ids.size()) {
        refresh_channel_panel(window);
        return;
    }
    bool changed = false;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const DocumentChannel* named = window.document().find_channel(ids[i]);
        const DocumentChannel& here = channels[i];
        // A spot channel is pinned from both sides: its place must keep its id, and its id may not
        // turn up at another place.
        if (named == nullptr || (here.kind() == DocumentChannelKind::spot && ids[i] != here.id()) ||
            (named->kind() == DocumentChannelKind::spot && named != &here)) {
            refresh_channel_panel(window);
            return;
        }
        changed = changed || ids[i] != here.id();
    }
    if (!changed) {
        return;
    }
    window.push_undo_snapshot(tr("Reorder channels"));
    Document& document = window.document();
    // Works from the front, so after step j the places 0 to j hold their wanted ids. To turn 1, 2,
    // 3 into 3, 1, 2, step 0 finds 1 where 3 belongs and moves 3 there.
    for (std::size_t j = 0; j < ids.size(); ++j) {
        if (document.channels()[j].id() != ids[j]) {
            (void)document.reorder_channel(ids[j], j);
        }
    }
    refresh_channel_panel(window);
    show_message(window, tr("Reordered channels"));
}

}  // namespace velmor::ui
